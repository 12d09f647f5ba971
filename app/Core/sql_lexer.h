// The SQL editor's lexer: styles the text from its TSqlAnalysis. Sections,
// keywords, names, numbers, texts, symbols and comments each have a style;
// a name that is a table of the connection is dark red; an alias of the
// text is bold with a dotted underline (an indicator).
//
// Main thread only.
#pragma once

#include <Qsci/qscilexercustom.h>

#include <functional>
#include <string_view>

#include "app/Core/sql_analyzer.h"

namespace app {

class TSQLLexer : public QsciLexerCustom {
  Q_OBJECT

 public:
  enum Style { Default, Comment, Identifier, Symbol, String, Number, Section, Keyword, Unknown, Table, Alias };
  // The indicator that underlines aliases.
  static constexpr int kAliasIndicator = 8;
  // The colour of table names, RGB 128,0,0.
  static constexpr QRgb kTableColor = 0xFF800000;
  // The underline of aliases, the active caption's colour.
  static constexpr QRgb kAliasColor = 0xFF0054E3;

  explicit TSQLLexer(QObject* Parent = nullptr);

  const char* language() const override { return "SQL"; }
  QString description(int Style) const override;
  QColor defaultColor(int Style) const override;
  QFont defaultFont(int Style) const override;
  void styleText(int Start, int End) override;

  void SetKeywords(TSqlWordSet Value) { FKeywords = std::move(Value); }
  const TSqlWordSet& Keywords() const { return FKeywords; }
  // Whether a name is a table of the connection (asked for each name).
  void SetTableCheck(std::function<bool(std::string_view)> Value) { FIsTable = std::move(Value); }
  // Every style in Font, at its size.
  void SetAllFonts(const QFont& Font);
  // The analysis of the text as last styled.
  const TSqlAnalysis& Analysis() const { return FAnalysis; }

 private:
  TSqlWordSet FKeywords;
  std::function<bool(std::string_view)> FIsTable;
  TSqlAnalysis FAnalysis;
  QFont FFont;
};

}  // namespace app
