/*
 * Styles the editor's whole text whenever Scintilla asks for any part of it. styleText fetches the
 * text, has it analysed with the current keywords, then walks the tokens in order to set styles
 * and alias underlines, and at last sets the fold levels of comments. The analysis stays in
 * FAnalysis for callers until the next pass. New keywords or a new table check therefore show only
 * after the text is styled again.
 */
#include "app/Core/sql_lexer.h"

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>
#include <algorithm>
#include <vector>

namespace app {

TSQLLexer::TSQLLexer(QObject* Parent) : QsciLexerCustom(Parent) {
  FFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setDefaultPaper(Qt::white);
}

QString TSQLLexer::description(int Style) const {
  switch (Style) {
    case Default: return QStringLiteral("Default");
    case Comment: return QStringLiteral("Comment");
    case Identifier: return QStringLiteral("Identifier");
    case Symbol: return QStringLiteral("Symbol");
    case String: return QStringLiteral("String");
    case Number: return QStringLiteral("Number");
    case Section: return QStringLiteral("Section");
    case Keyword: return QStringLiteral("Reserved word");
    case Unknown: return QStringLiteral("Unknown");
    case Table: return QStringLiteral("Table");
    case Alias: return QStringLiteral("Alias");
    // An empty description tells QScintilla that there is no style of this number.
    default: return {};
  }
}

QColor TSQLLexer::defaultColor(int Style) const {
  switch (Style) {
    case Comment: return QColor(0, 128, 0);
    case Symbol: return QColor(0, 0, 160);
    case String: return QColor(160, 32, 240);
    case Number: return QColor(0, 112, 192);
    case Section: return QColor(0, 0, 192);
    case Keyword: return QColor(0, 0, 255);
    case Unknown: return QColor(192, 0, 0);
    case Table: return QColor::fromRgb(kTableColor);
    default: return Qt::black;
  }
}

QFont TSQLLexer::defaultFont(int Style) const {
  QFont font = FFont;
  if (Style == Section || Style == Keyword || Style == Alias) font.setBold(true);
  if (Style == Comment) font.setItalic(true);
  return font;
}

void TSQLLexer::SetAllFonts(const QFont& Font) {
  // Must come first, since defaultFont derives each style's font from FFont. The loop below relies
  // on Default being the first style and Alias the last.
  FFont = Font;
  for (int style = Default; style <= Alias; ++style) setFont(defaultFont(style), style);
}

void TSQLLexer::styleText(int Start, int End) {
  (void)Start;
  (void)End;
  QsciScintilla* ed = editor();
  // A lexer that isn't attached to an editor has nothing to style.
  if (ed == nullptr) return;
  const long length = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  std::string text(static_cast<size_t>(length), '\0');
  // The extra byte is the closing zero, which lands on the string's own terminator.
  if (length > 0) ed->SendScintilla(QsciScintillaBase::SCI_GETTEXT, length + 1, text.data());
  // Token positions are byte offsets into this text, so they serve directly as Scintilla positions
  // below.
  FAnalysis = TSqlAnalysis(std::move(text), FKeywords);

  // The whole text is styled again: a change may move a FROM range anywhere.
  startStyling(0);
  // The first byte not styled yet. setStyling goes on from where the last call ended, so gaps
  // between tokens must be filled too: tokens at 0-1 and 3-4 need runs of 1, 2 and 1 bytes.
  int at = 0;
  ed->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kAliasIndicator);
  // Indicators are kept apart from styles, so underlines of former aliases would stay without
  // this.
  ed->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0, length);
  for (const TSqlToken& token : FAnalysis.Tokens()) {
    if (token.Start > at) setStyling(token.Start - at, Default);
    int style = Default;
    switch (token.Kind) {
      case TSqlTokenKind::Comment: style = Comment; break;
      case TSqlTokenKind::Symbol: style = Symbol; break;
      case TSqlTokenKind::String: style = String; break;
      case TSqlTokenKind::Integer:
      case TSqlTokenKind::Float: style = Number; break;
      case TSqlTokenKind::Section: style = Section; break;
      case TSqlTokenKind::Keyword: style = Keyword; break;
      case TSqlTokenKind::Unknown: style = Unknown; break;
      case TSqlTokenKind::Identifier: {
        const std::string_view word = FAnalysis.TokenText(token);
        // Without a table check no name counts as a table.
        style = FIsTable && FIsTable(word) ? Table : Identifier;
        if (FAnalysis.IsAlias(word)) {
          // The table style wins over the alias style; a name that is both keeps the table colour
          // and still gets the underline.
          if (style == Identifier) style = Alias;
          ed->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, token.Start, token.End - token.Start);
        }
        break;
      }
    }
    setStyling(token.End - token.Start, style);
    at = token.End;
  }
  if (length > at) setStyling(static_cast<int>(length) - at, Default);

  // Comments over several lines fold: their first line heads the lines after it.
  const long lines = ed->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
  std::vector<int> levels(static_cast<size_t>(lines), QsciScintillaBase::SC_FOLDLEVELBASE);
  for (const TSqlToken& token : FAnalysis.Tokens()) {
    if (token.Kind != TSqlTokenKind::Comment) continue;
    const long first = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, token.Start);
    // End lies one past the token, so the last byte is End - 1; the max keeps an empty token from
    // reaching back before its start.
    const long last = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, std::max(token.Start, token.End - 1));
    if (last <= first) continue;
    levels[static_cast<size_t>(first)] |= QsciScintillaBase::SC_FOLDLEVELHEADERFLAG;
    for (long line = first + 1; line <= last; ++line) levels[static_cast<size_t>(line)] = QsciScintillaBase::SC_FOLDLEVELBASE + 1;
  }
  for (long line = 0; line < lines; ++line)
    if (ed->SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, line) != levels[static_cast<size_t>(line)])
      ed->SendScintilla(QsciScintillaBase::SCI_SETFOLDLEVEL, line, levels[static_cast<size_t>(line)]);
}

}  // namespace app
