/*
 * Wraps a Scintilla editor with SQL styling, an error mark, a status line and a table list that
 * pops up while typing. The lexer asks IsTable about words, and the answer comes from a set of
 * names read from the connection on first need and kept until SetProperties changes it. A typed
 * character goes through char_added to TablesOffered, which analyses the current text and decides
 * whether to offer the names. The editor works in UTF-8, so its positions and those of
 * TSqlAnalysis are the same byte offsets.
 */
#include "app/Core/sql_editor_frame.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/Core/db_connect_properties.h"
#include "app/Core/sql_analyzer.h"
#include "app/Core/sql_lexer.h"
#include "platform/string_list.h"

namespace app {

namespace {

// Used both for storing and for looking up table names, so the two match. Letters beyond ASCII
// keep their case and must be typed as the database gives them.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

QLabel* status_label(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// The editor's font: Consolas where it is installed (12 pt on screens up to
// 1200 pixels wide, 14 pt on wider ones), else the system's fixed font.
QFont editor_font() {
  for (const QString& family : QFontDatabase::families()) {
    if (family.compare(QStringLiteral("consolas"), Qt::CaseInsensitive) != 0) continue;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen, 1024 is assumed, which leads to the 12 pt size.
    const int width = screen != nullptr ? screen->geometry().width() : 1024;
    return QFont(family, width <= 1200 ? 12 : 14);
  }
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(10);
  return font;
}

}  // namespace

TSQLEditorFrame::TSQLEditorFrame(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Editor"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FEditor = new QsciScintilla(this);
  FEditor->setObjectName(QStringLiteral("SynEditor"));
  FEditor->setUtf8(true);
  FEditor->setFrameShape(QFrame::NoFrame);
  FEditor->setTabWidth(4);
  FEditor->setAutoIndent(true);
  FEditor->SendScintilla(QsciScintillaBase::SCI_SETMULTIPLESELECTION, 0L);
  FEditor->SendScintilla(QsciScintillaBase::SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 1L);
  // The horizontal scroll bar only for lines wider than the editor.
  FEditor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1L);
  // Tracking widens the scroll range from 1 to the longest line shown; without it, long lines
  // could not be scrolled fully into view.
  FEditor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1L);
  FEditor->setMarginType(0, QsciScintilla::NumberMargin);
  // The margin is made as wide as this text, five digits, in the font of the moment. SetFontSize
  // has to repeat it for that reason.
  FEditor->setMarginWidth(0, QStringLiteral("00000"));
  FEditor->setMarginWidth(1, 0);
  // Comments over several lines can be folded from the gutter.
  FEditor->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
  // The gutter: the button face blended 40 % with white.
  const QColor face = QApplication::palette().color(QPalette::Button);
  // Integer arithmetic with six parts face and four parts white: a face value of 240 gives (1440 +
  // 1020) / 10 = 246.
  const QColor gutter((face.red() * 6 + 255 * 4) / 10, (face.green() * 6 + 255 * 4) / 10,
                      (face.blue() * 6 + 255 * 4) / 10);
  FEditor->setMarginsBackgroundColor(gutter);
  FEditor->setFoldMarginColors(gutter, gutter);

  FLexer = new TSQLLexer(FEditor);
  // These keywords serve until SetProperties brings those of a connection.
  FLexer->SetKeywords(SplitKeywords(kGeneralKeywords));
  // Styling calls back into this object, and the first such call with an open connection reads the
  // table names.
  FLexer->SetTableCheck([this](std::string_view word) { return IsTable(word); });
  FEditor->setLexer(FLexer);

  FEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, TSQLLexer::kAliasIndicator,
                         QsciScintillaBase::INDIC_DOTS);
  FEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, TSQLLexer::kAliasIndicator,
                         QColor::fromRgb(TSQLLexer::kAliasColor));
  FEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, kErrorIndicator,
                         QsciScintillaBase::INDIC_SQUIGGLE);
  FEditor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kErrorIndicator, QColor(Qt::red));
  // The table list: one name a line (names may hold blanks), any case.
  FEditor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETSEPARATOR, static_cast<long>('\n'));
  FEditor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1L);
  FEditor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETAUTOHIDE, 1L);
  layout->addWidget(FEditor, 1);

  auto* status = new QWidget(this);
  status->setObjectName(QStringLiteral("Statusbar"));
  auto* status_layout = new QHBoxLayout(status);
  status_layout->setContentsMargins(4, 1, 4, 1);
  FliPos = status_label("liPos", QStringLiteral("0: 0"), status);
  FliMode = status_label("liMode", QStringLiteral("Insert"), status);
  FliModified = status_label("liModified", QString(), status);
  FliPos->setMinimumWidth(80);
  FliMode->setMinimumWidth(70);
  FliModified->setMinimumWidth(70);
  status_layout->addWidget(FliPos);
  status_layout->addWidget(FliMode);
  status_layout->addWidget(FliModified);
  status_layout->addStretch(1);
  layout->addWidget(status);

  connect(FEditor, &QsciScintilla::cursorPositionChanged, this, [this](int line, int index) {
    FliPos->setText(QStringLiteral("  %1: %2").arg(index + 1).arg(line + 1));
  });
  // Any edit may move or remove the faulty text, so the error mark goes with the first change.
  connect(FEditor, &QsciScintilla::textChanged, this, [this] {
    update_status();
    ClearError();
  });
  connect(FEditor, &QsciScintilla::modificationChanged, this, [this](bool) { update_status(); });
  connect(FEditor, &QsciScintillaBase::SCN_CHARADDED, this, [this](int c) { char_added(c); });
  // Wheel events are delivered to the viewport, not to the editor widget, so the filter sits
  // there.
  FEditor->viewport()->installEventFilter(this);

  const QFont font = editor_font();
  // Set first because SetFontSize starts from the editor's current font and changes its size
  // alone.
  FEditor->setFont(font);
  SetFontSize(font.pointSize());
  FEditor->setText(QString());
}

TSQLEditorFrame::~TSQLEditorFrame() = default;

void TSQLEditorFrame::update_status() {
  FliMode->setText(FEditor->overwriteMode() ? QStringLiteral("Overwrite") : QStringLiteral("Insert"));
  FliModified->setText(FEditor->isModified() ? QStringLiteral("Modified") : QString());
}

void TSQLEditorFrame::SetProperties(TDBConnectProperties* Value) {
  FProperties = Value;
  // Names of the former connection are dropped before the recolouring, which may ask for tables
  // again. With a null Value the lexer keeps its last keywords.
  FTables.reset();
  FTableNames.clear();
  if (Value != nullptr) FLexer->SetKeywords(SplitKeywords(Value->Keywords()));
  FEditor->recolor();
}

std::string TSQLEditorFrame::SQL() const { return FEditor->text().toStdString(); }

void TSQLEditorFrame::SetSQL(const std::string& Value) {
  FEditor->setText(QString::fromStdString(Value));
  // A text put in whole is the text to change from, not a change.
  FEditor->setModified(false);
  update_status();
}

void TSQLEditorFrame::SetFontSize(int Size) {
  // The size is not limited here; the wheel handler keeps to the limits before calling.
  FFontSize = Size;
  QFont font = FEditor->font();
  font.setPointSize(Size);
  FEditor->setFont(font);
  // Lexer styles carry their own fonts, so changing the editor's font alone would not resize
  // styled text.
  FLexer->SetAllFonts(font);
  QFont margin = font;
  margin.setPointSize(std::max(1, Size - 1));
  FEditor->setMarginsFont(margin);
  FEditor->setMarginWidth(0, QStringLiteral("00000"));
}

// Returns the lower-case names for lookup and fills FTableNames as a side effect. While there is
// no open connection it returns an empty set without storing it, so a later call tries again.
const std::unordered_set<std::string>& TSQLEditorFrame::Tables() {
  static const std::unordered_set<std::string> none;
  if (FTables) return *FTables;
  // Read once the connection can give them; not read again afterwards.
  if (FProperties == nullptr || !FProperties->GetConnected()) return none;
  // Created before the read, so from here on further calls return this set and do not query again.
  FTables = std::make_unique<std::unordered_set<std::string>>();
  platform::TStringList names;
  FProperties->GetTableNames(names);
  for (int i = 0; i < names.Count(); ++i) {
    // The list keeps the spelling of the database for display; the set holds lower-case copies for
    // IsTable.
    FTableNames << QString::fromStdString(names[i]);
    FTables->insert(lower_ascii(names[i]));
  }
  // Scintilla searches the list as a sorted one, and the order has to ignore case as the list's
  // matching does.
  FTableNames.sort(Qt::CaseInsensitive);
  return *FTables;
}

bool TSQLEditorFrame::IsTable(std::string_view Word) { return Tables().count(lower_ascii(Word)) != 0; }

const TSqlAnalysis& TSQLEditorFrame::Analysis() const { return FLexer->Analysis(); }

QStringList TSQLEditorFrame::TablesOffered() {
  // Analyses the text as it stands now and so does not depend on how far the lexer has got.
  const TSqlAnalysis analysis(SQL(), FLexer->Keywords());
  const int caret = static_cast<int>(FEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
  if (!analysis.OffersTables(caret)) return {};
  // Called for its side effect of filling FTableNames, which stays empty without an open
  // connection.
  Tables();
  return FTableNames;
}

void TSQLEditorFrame::char_added(int Char) {
  const QChar c(Char);
  if (!(c.isLetterOrNumber() || c == QLatin1Char('_'))) return;
  const long caret = FEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  // Steps back one whole character, which may be several bytes.
  const long start = FEditor->SendScintilla(QsciScintillaBase::SCI_POSITIONBEFORE, caret);
  if (start > 0) {
    const long before = FEditor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, start - 1);
    // The list opens at the first character of a word after a blank or line break. On later
    // letters of the word this returns, and Scintilla narrows the open list itself.
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r') return;
  }
  const QStringList names = TablesOffered();
  if (names.isEmpty()) return;
  const QByteArray list = names.join(QLatin1Char('\n')).toUtf8();
  // The length tells Scintilla how many bytes before the caret are already typed: 1 for "t", 2 for
  // "é".
  FEditor->SendScintilla(QsciScintillaBase::SCI_AUTOCSHOW, caret - start, list.constData());
}

bool TSQLEditorFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FEditor->viewport() && Event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(Event);
    // Tests for Ctrl alone; with further modifiers the event takes its normal way.
    if (wheel->modifiers() == Qt::ControlModifier) {
      if (wheel->angleDelta().y() <= 0) {
        if (FFontSize > kMinFontSize) SetFontSize(FFontSize - 1);
      } else if (FFontSize < kMaxFontSize) {
        SetFontSize(FFontSize + 1);
      }
      // Consuming the event, even at a size limit, keeps Scintilla's own zoom from acting beside
      // FFontSize.
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TSQLEditorFrame::MarkError(int Line, int Column, int Length) {
  ClearError();
  // In "select x", 8 bytes long, column 9 lies past the end: start is cut from 8 to 7 and end is
  // 8, so the x is marked. An empty text gives start 0 and end 0, and nothing is marked.
  const int length = static_cast<int>(FEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  // A place past the end (the end of the text itself) marks the last character.
  const int start = std::min(FEditor->positionFromLineIndex(std::max(0, Line - 1), std::max(0, Column - 1)),
                             std::max(0, length - 1));
  int end = FEditor->positionFromLineIndex(std::max(0, Line - 1), std::max(0, Column - 1 + Length));
  // At least one byte is covered, but not beyond the text.
  end = std::min(std::max(end, start + 1), length);
  if (end <= start) return;
  // The fill call works on the current indicator, so this has to come first. Its last argument is
  // a length, not an end position.
  FEditor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kErrorIndicator);
  FEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, start, end - start);
  // Brings the place into view. Moving the caret changes no text, so the new mark is not cleared
  // by the textChanged handler.
  FEditor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, start);
}

void TSQLEditorFrame::ClearError() {
  const long length = FEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  // Selecting the indicator limits the clearing to error marks; the alias dots use another one and
  // stay.
  FEditor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kErrorIndicator);
  FEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0L, length);
}

bool TSQLEditorFrame::IsErrorAt(int Position) const {
  return FEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, kErrorIndicator, Position) != 0;
}

}  // namespace app
