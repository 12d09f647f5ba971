// TSQLEditorFrame: the SQL text editor with its status line. It highlights
// sections, the connection's keywords, table names of the connection (dark
// red) and aliases (bold, dotted underline), offers the connection's tables
// when a word begins inside a FROM clause, and shows the caret's place
// ("  column: line"), the typing mode and whether the text was changed.
// Ctrl+wheel changes the font size between 6 and 72. It also serves as the
// read-only viewer of definition texts.
//
// The table names are read from the connection once, when first needed.
//
// Main thread only.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>
#include <string>
#include <unordered_set>

class QLabel;
class QsciScintilla;

namespace app {

class TDBConnectProperties;
class TSQLLexer;
class TSqlAnalysis;

class TSQLEditorFrame : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinFontSize = 6;
  static constexpr int kMaxFontSize = 72;
  // The indicator that marks an error's place.
  static constexpr int kErrorIndicator = 9;

  explicit TSQLEditorFrame(QWidget* Parent = nullptr);
  ~TSQLEditorFrame() override;

  TDBConnectProperties* Properties() const { return FProperties; }
  // Takes the connection and its keywords (split at ";").
  void SetProperties(TDBConnectProperties* Value);

  std::string SQL() const;
  void SetSQL(const std::string& Value);

  int FontSize() const { return FFontSize; }
  void SetFontSize(int Size);

  // The table names of the connection, lower case (read on first use).
  const std::unordered_set<std::string>& Tables();
  // Whether Word is one of them, in any case.
  bool IsTable(std::string_view Word);
  // The analysis of the text as last styled.
  const TSqlAnalysis& Analysis() const;
  // The names offered at the caret; empty when none would be.
  QStringList TablesOffered();

  // Marks Length bytes from Line and Column (both from 1) as an error and
  // puts the caret there; Clear takes every mark away.
  void MarkError(int Line, int Column, int Length);
  void ClearError();
  // Whether a byte of the text is marked as an error.
  bool IsErrorAt(int Position) const;

  QsciScintilla* Editor() const { return FEditor; }
  TSQLLexer* Lexer() const { return FLexer; }
  QLabel* liPos() const { return FliPos; }
  QLabel* liMode() const { return FliMode; }
  QLabel* liModified() const { return FliModified; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void char_added(int Char);
  void update_status();

  TDBConnectProperties* FProperties = nullptr;
  QsciScintilla* FEditor;
  TSQLLexer* FLexer;
  QLabel* FliPos;
  QLabel* FliMode;
  QLabel* FliModified;
  std::unique_ptr<std::unordered_set<std::string>> FTables;
  QStringList FTableNames;
  int FFontSize = 10;
};

}  // namespace app
