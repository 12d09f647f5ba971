// TSQLEditFrame: the SQL editor page (registered as "SQLEditor"), one per
// connection. The toolbar runs the editor's text (Execute, F9) and switches
// the {null} marks of the result grid; above the editor the history lists
// the statements run (a double-click puts one back into the editor); below
// it the result grid; the status line gives the rows of the last result and
// the time its statement took.
//
// When the page's database disconnects, the editor, the grid and the
// toolbar are disabled and greyed; they come back when it connects again.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/Core/common_frame.h"
#include "app/Core/message_bus.h"

class QAction;
class QLabel;
class QSplitter;
class QToolBar;
class QToolButton;

namespace app {

class TDataFrame;
class TSQLEditorFrame;
class TSQLHistoryFrame;

// Where an SQL error message says the error is: "... at line : L, Column:
// C, token: T", L counted from 1 and C the number of characters before T on
// its line. Found is false for a message without a place.
struct TSqlErrorPlace {
  bool Found = false;
  int Line = 0;
  int Column = 0;   // of the token's first character, from 1
  int Length = 0;   // the token's characters (at least 1)
};
TSqlErrorPlace SqlErrorPlace(const std::string& Message);

class TSQLEditFrame : public TCommonFrame, public TBusClient {
  Q_OBJECT

 public:
  // The colour of the disabled editor and grid, RGB 232,232,232.
  static constexpr QRgb kDisabledColor = 0xFFE8E8E8;

  explicit TSQLEditFrame(QWidget* Owner);
  ~TSQLEditFrame() override;

  // Throws EAssertionFailed "Properties is nil" for no connection.
  void SetProperties(TDBConnectProperties* Value) override;
  bool Accept(const IDataItemPtr& DataItem, foundation::TxmlNode* Scheme) override;
  void Open(const IDataItemPtr& DataItem, foundation::TxmlNode* Scheme) override;

  // Runs SQL (a text of blanks only does nothing): adds it to the history,
  // opens it through the connection and shows the result, its row count and
  // the time the connection took. An error is shown and marked in the
  // editor; the page stays as it was.
  void Execute(const std::string& SQL);
  void miExecuteClick();
  void miShowNullClick();
  // Bus handler of "server.connect" and "server.disconnect".
  void ConnectionChanged(IMessageBus* Sender, const std::string& Subject, const BusVariant& Data);

  // The milliseconds clock of Execute (the platform's tick count by default).
  static std::function<std::uint64_t()>& TickCount();

  TSQLEditorFrame* Editor() const { return FEditor; }
  TDataFrame* DataFrame() const { return FDataFrame; }
  TSQLHistoryFrame* HistoryFrame() const { return FHistoryFrame; }
  QToolBar* Toolbar() const { return FToolbar; }
  QLabel* liCount() const { return FliCount; }
  QLabel* liTime() const { return FliTime; }
  QAction* miExecute = nullptr;
  QAction* miShowNull = nullptr;

 private:
  TSQLEditorFrame* FEditor;
  TDataFrame* FDataFrame;
  TSQLHistoryFrame* FHistoryFrame;
  QWidget* FpnHistory;
  QToolBar* FToolbar;
  QSplitter* Fsp1;
  QLabel* FliCount;
  QLabel* FliTime;
};

}  // namespace app
