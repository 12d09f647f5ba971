/*
 * Builds the SQL page from a toolbar, a splitter with history, editor and result grid, and a
 * status line, and runs statements through the page's connection. Text flows from the editor or a
 * caller into Execute, which records it in the history, opens it, and hands the dataset to the
 * grid. A failure goes through SqlErrorPlace back to the editor as a mark. Connection messages
 * from the bus switch the page on and off. SetProperties has to come before Open and Execute,
 * since both work with the connection it sets.
 */
#include "app/Core/sql_edit_frame.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Core/assertion.h"
#include "app/Core/bus_topics.h"
#include "app/Core/data_frame.h"
#include "app/Core/db_connect_properties.h"
#include "app/Core/message_box.h"
#include "app/Core/sql_editor_frame.h"
#include "app/Core/sql_history_frame.h"
#include "app/Core/sql_lexer.h"
#include "app/project_data.h"
#include "foundation/graphics_utils.h"
#include "platform/clock.h"
#include "platform/dataset.h"
#include "platform/delphi_format.h"
#include "platform/exception.h"

namespace app {

TSqlErrorPlace SqlErrorPlace(const std::string& Message) {
  static const QRegularExpression place(QStringLiteral("at line : (\\d+), Column: (\\d+), token: (.*)$"));
  const QRegularExpressionMatch match = place.match(QString::fromStdString(Message));
  TSqlErrorPlace result;
  if (!match.hasMatch()) return result;
  result.Found = true;
  result.Line = match.captured(1).toInt();
  // Counted in UTF-32, so a character outside the basic plane, two units in a QString, counts
  // once. An empty token still gets length 1 below, so that there is something to mark.
  const int length = static_cast<int>(match.captured(3).toStdU32String().size());
  result.Length = std::max(1, length);
  result.Column = match.captured(2).toInt() + 1;
  return result;
}

// Returns a reference to one function shared by the pages, so assigning to it replaces the clock
// for them all. Execute therefore writes two pairs of brackets: one gets the function, the other
// calls it.
std::function<std::uint64_t()>& TSQLEditFrame::TickCount() {
  static std::function<std::uint64_t()> clock = [] { return platform::tick_count_ms(); };
  return clock;
}

TSQLEditFrame::TSQLEditFrame(QWidget* Owner) : TCommonFrame(Owner) {
  // Several pages may exist at once: the page has no name of its own.
  setObjectName(QString());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FToolbar = new QToolBar(this);
  FToolbar->setObjectName(QStringLiteral("Toolbar"));
  FToolbar->setIconSize(QSize(16, 16));
  FToolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  const TProjectData* project = ProjectData();
  // Without project data the actions get empty icons and the page still works.
  auto icon = [project](int index) { return project != nullptr ? project->ilSQLEdit().Icon(index) : QIcon(); };
  miExecute = FToolbar->addAction(icon(0), QStringLiteral("Execute [F9]"));
  miExecute->setObjectName(QStringLiteral("miExecute"));
  miExecute->setShortcut(QKeySequence(Qt::Key_F9));
  // F9 acts when the focus is in the widget holding the action or in a child of it, so several
  // open pages do not compete for the key.
  miExecute->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  FToolbar->addSeparator()->setObjectName(QStringLiteral("si2"));
  miShowNull = FToolbar->addAction(icon(1), QStringLiteral("Show {null} values"));
  miShowNull->setObjectName(QStringLiteral("miShowNull"));
  miShowNull->setCheckable(true);
  // The page itself must hold the action too. With the toolbar as its sole holder, F9 would not
  // work from the editor.
  addAction(miExecute);
  layout->addWidget(FToolbar);
  connect(miExecute, &QAction::triggered, this, Guarded([this](bool) { miExecuteClick(); }));
  connect(miShowNull, &QAction::triggered, this, Guarded([this](bool) { miShowNullClick(); }));

  Fsp1 = new QSplitter(Qt::Vertical, this);
  Fsp1->setObjectName(QStringLiteral("sp1"));
  Fsp1->setChildrenCollapsible(false);

  // The history panel at the top, with its caption and a button that
  // folds it to its caption.
  FpnHistory = new QWidget(Fsp1);
  FpnHistory->setObjectName(QStringLiteral("pnHistory"));
  auto* history_layout = new QVBoxLayout(FpnHistory);
  history_layout->setContentsMargins(0, 0, 0, 0);
  history_layout->setSpacing(0);
  auto* caption = new QWidget(FpnHistory);
  caption->setObjectName(QStringLiteral("pnHistoryCaption"));
  caption->setStyleSheet(QStringLiteral(
      "#pnHistoryCaption { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #e3efff, stop:1 #c4dcf8);"
      " border-bottom: 1px solid #a6caf0; }"));
  auto* caption_layout = new QHBoxLayout(caption);
  caption_layout->setContentsMargins(6, 1, 2, 1);
  caption_layout->addWidget(new QLabel(QStringLiteral("History"), caption), 1);
  auto* fold = new QToolButton(caption);
  fold->setObjectName(QStringLiteral("miMinimizeHistory"));
  fold->setAutoRaise(true);
  fold->setText(QStringLiteral("\u2212"));
  caption_layout->addWidget(fold);
  history_layout->addWidget(caption);
  FHistoryFrame = new TSQLHistoryFrame(FpnHistory);
  history_layout->addWidget(FHistoryFrame, 1);
  connect(fold, &QToolButton::clicked, this, [this, fold] {
    // The frame's visibility is the fold state; no separate flag is kept.
    const bool folding = FHistoryFrame->isVisible();
    FHistoryFrame->setVisible(!folding);
    fold->setText(folding ? QStringLiteral("+") : QStringLiteral("\u2212"));
    // Hiding the frame alone would leave its space in the splitter. Limiting the panel to the
    // height of layout item 0, the caption, gives the space back; QWIDGETSIZE_MAX lifts the limit
    // again.
    FpnHistory->setMaximumHeight(folding ? FpnHistory->layout()->itemAt(0)->sizeHint().height() : QWIDGETSIZE_MAX);
  });

  auto* pnEditor = new QWidget(Fsp1);
  pnEditor->setObjectName(QStringLiteral("pnEditor"));
  auto* editor_layout = new QVBoxLayout(pnEditor);
  editor_layout->setContentsMargins(0, 0, 0, 0);
  FEditor = new TSQLEditorFrame(pnEditor);
  editor_layout->addWidget(FEditor);
  // The editor's menu: the toolbar's commands.
  FEditor->Editor()->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* pmEditor = new QMenu(this);
  pmEditor->setObjectName(QStringLiteral("pmEditor"));
  // The menu shares the toolbar's action objects, so enabled and checked states agree in both
  // places.
  pmEditor->addAction(miExecute);
  pmEditor->addSeparator();
  pmEditor->addAction(miShowNull);
  connect(FEditor->Editor(), &QWidget::customContextMenuRequested, this, [this, pmEditor](const QPoint& at) {
    pmEditor->popup(FEditor->Editor()->mapToGlobal(at));
  });

  auto* pnGrid = new QWidget(Fsp1);
  pnGrid->setObjectName(QStringLiteral("pnGrid"));
  auto* grid_layout = new QVBoxLayout(pnGrid);
  grid_layout->setContentsMargins(0, 0, 0, 0);
  FDataFrame = new TDataFrame(pnGrid);
  grid_layout->addWidget(FDataFrame);

  // The order here sets the indexes 0, 1 and 2 used by the stretch factors and sizes. With factor
  // 0 the history keeps its height while editor and grid share the extra space.
  Fsp1->addWidget(FpnHistory);
  Fsp1->addWidget(pnEditor);
  Fsp1->addWidget(pnGrid);
  Fsp1->setStretchFactor(0, 0);
  Fsp1->setStretchFactor(1, 1);
  Fsp1->setStretchFactor(2, 1);
  Fsp1->setSizes({80, 200, 220});
  layout->addWidget(Fsp1, 1);

  auto* status = new QWidget(this);
  status->setObjectName(QStringLiteral("Statusbar"));
  auto* status_layout = new QHBoxLayout(status);
  status_layout->setContentsMargins(4, 2, 4, 2);
  auto label = [status, status_layout](const char* name, const QString& text) {
    auto* l = new QLabel(text, status);
    l->setObjectName(QString::fromLatin1(name));
    status_layout->addWidget(l);
    return l;
  };
  label("liCountCaption", QStringLiteral("Count: "));
  FliCount = label("liCount", QString());
  FliCount->setMinimumWidth(60);
  auto* separator = new QFrame(status);
  separator->setObjectName(QStringLiteral("si1"));
  separator->setFrameShape(QFrame::VLine);
  status_layout->addWidget(separator);
  label("liTimeCaption", QStringLiteral("Time: "));
  FliTime = label("liTime", QString());
  status_layout->addStretch(1);
  layout->addWidget(status);

  // Choosing a history entry replaces the editor's text but does not run it.
  FHistoryFrame->SetOnSelect([this](QObject*, const std::string& SQL) { FEditor->SetSQL(SQL); });

  if (IMessageBus* bus = Bus())
    bus->Subscribe({kTopicServerDisconnect, kTopicServerConnect},
                   TMessageBusClientEvent::Of(this, &TSQLEditFrame::ConnectionChanged));
}

TSQLEditFrame::~TSQLEditFrame() = default;

void TSQLEditFrame::SetProperties(TDBConnectProperties* Value) {
  // Checked before anything is stored, so a null value leaves the base class and the editor with
  // their former connection.
  ShellAssert(Value != nullptr, "Properties is nil");
  TCommonFrame::SetProperties(Value);
  FEditor->SetProperties(Value);
}

bool TSQLEditFrame::Accept(const IDataItemPtr& DataItem, foundation::TxmlNode*) {
  // Compares pointers: an item belongs to this page when it leads to the very same connection
  // object.
  return ServerConnection(DataItem) == Properties();
}

void TSQLEditFrame::Open(const IDataItemPtr& DataItem, foundation::TxmlNode* Scheme) {
  TCommonFrame::Open(DataItem, Scheme);
  // Reads through Properties() without a check, so a connection must have been set before.
  const std::string database = Properties()->GetDatabase();
  SetCaption(database.empty() ? "SQL Editor" : "SQL Editor: " + database);
}

void TSQLEditFrame::miExecuteClick() { Execute(FEditor->SQL()); }

void TSQLEditFrame::miShowNullClick() {
  TDataOptions options = FDataFrame->Options();
  // The triggered signal comes after the check state has changed, so isChecked() is the new state.
  // The options are read, changed in one flag and set back, which keeps the others.
  if (miShowNull->isChecked())
    options.Include(dotShowNull);
  else
    options.Exclude(dotShowNull);
  FDataFrame->SetOptions(options);
}

void TSQLEditFrame::Execute(const std::string& SQL) {
  if (SQL.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return;
  // Added before the statement runs, so one that fails can be fetched from the history as well.
  FHistoryFrame->Add(SQL);
  ShellAssert(Properties() != nullptr, "Properties is nil");
  // Removes the mark of an earlier failure, which would otherwise remain after a successful run of
  // the same text.
  FEditor->ClearError();
  const std::uint64_t t0 = TickCount()();
  std::unique_ptr<platform::TDataSet> dataset;
  try {
    // Both handlers below return early, so count, time and grid keep the previous result. EAbort
    // is listed first because handlers are tried in order.
    dataset = Properties()->OpenSQL(SQL);
  } catch (const platform::EAbort&) {
    // Stopped by the user's answer to a question: nothing more to say.
    return;
  } catch (const std::exception& e) {
    const TSqlErrorPlace place = SqlErrorPlace(e.what());
    if (place.Found) FEditor->MarkError(place.Line, place.Column, place.Length);
    ShowMessageBox(e.what(), TMessageKind::Error);
    return;
  }
  // The clock is read before the grid copies the rows, so the time covers OpenSQL alone. Unsigned
  // subtraction stays right even if the counter wraps between the two readings.
  FliTime->setText(QString::fromStdString(foundation::FormatMSecs(static_cast<std::int64_t>(TickCount()() - t0))));
  // The dataset is freed once copied, also when the copy fails.
  FDataFrame->Open(dataset.get(), 0);
  dataset.reset();
  // The count comes from the grid's own copy, so it can be read after the dataset is gone.
  FliCount->setText(QString::fromStdString(platform::FormatFloat(",0", FDataFrame->RowCount())));
}

void TSQLEditFrame::ConnectionChanged(IMessageBus*, const std::string&, const BusVariant& Data) {
  // Messages about other connections are ignored. The null test is needed as well, because a
  // message without a connection would equal a page without one.
  if (DataConnection(Data) != Properties() || Properties() == nullptr) return;
  // The state is asked of the connection, not taken from the subject, so one handler serves both
  // topics.
  const bool enabled = Properties()->GetConnected();
  FEditor->setEnabled(enabled);
  const QColor paper = enabled ? QColor(Qt::white) : QColor::fromRgb(kDisabledColor);
  // Style -1 addresses all the lexer's styles, which colour the text; the editor's own paper is
  // set separately.
  FEditor->Lexer()->setPaper(paper, -1);
  FEditor->Editor()->setPaper(paper);
  FDataFrame->SetConnected(enabled);
  FToolbar->setEnabled(enabled);
  // Disabling the toolbar does not disable its actions. F9 and the context menu use miExecute
  // directly, so it needs its own switch.
  miExecute->setEnabled(enabled);
}

}  // namespace app
