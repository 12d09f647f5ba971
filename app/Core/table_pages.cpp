/*
 * Implements the pages that show one table or view: its rows, its definition text, and grids of
 * its columns, indexes, triggers and foreign keys. Init prepares a page for its connection and
 * DoRefresh loads the content, so Init has to come first. The data page reads a window of kStep
 * rows from FStart. The grid pages keep the fetched list as a member, and the grid asks
 * GetCellText for each cell it needs, so the row count and the list must always change together.
 */
#include "app/Core/table_pages.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Core/data_frame.h"
#include "app/Core/image_list.h"
#include "app/Core/message_box.h"
#include "app/Core/sql_editor_frame.h"
#include "app/project_data.h"
#include "platform/dataset.h"
#include "platform/delphi_format.h"
#include "platform/field.h"

#include <Qsci/qsciscintilla.h>

namespace app {

namespace {

QVBoxLayout* fill_layout(QWidget* w) {
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

// Name as the connection's dialect quotes a table name.
std::string quoted_table(const TDBConnectProperties& Connection, const std::string& Name) {
  return Connection.BeginTableQuote + Name + Connection.EndTableQuote;
}

}  // namespace

void RegisterTablePages() {
  RegisterNamedClass<TTableDataFrame>("TableData");
  RegisterNamedClass<TTableIndexesFrame>("TableIndexes");
  RegisterNamedClass<TTableTriggersFrame>("TableTriggers");
  RegisterNamedClass<TTableForeignKeysFrame>("TableForeignKeys");
  RegisterNamedClass<TTableDDLFrame>("TableDDL");
  RegisterNamedClass<TViewDDLFrame>("ViewDDL");
  RegisterNamedClass<TTableColumnsFrame>("TableColumns");
  RegisterNamedClass<TViewColumnsFrame>("ViewColumns");
}

// --- TTableDataFrame ---

TTableDataFrame::TTableDataFrame(QWidget* Owner) : TCommonTableFrame(Owner) {
  QVBoxLayout* layout = fill_layout(this);
  const TProjectData* project = ProjectData();
  auto* toolbar = new QToolBar(this);
  toolbar->setObjectName(QStringLiteral("Toolbar"));
  toolbar->setIconSize(QSize(16, 16));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Without project data the button has no icon, only its text.
  miRefresh = toolbar->addAction(project ? project->ilSQLEdit().Icon(2) : QIcon(), QStringLiteral("Refresh"));
  miRefresh->setObjectName(QStringLiteral("miRefresh"));
  miRefresh->setShortcut(QKeySequence(Qt::Key_F5));
  // F5 acts only while the focus is inside this page, so other pages can have an F5 of their own.
  // The addAction below ties the shortcut to the page; with the toolbar alone it would work only
  // from within the toolbar.
  miRefresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(miRefresh);
  toolbar->addSeparator();
  miStructure = toolbar->addAction(project ? project->ilSQLEdit().Icon(3) : QIcon(), QStringLiteral("Structure"));
  miStructure->setObjectName(QStringLiteral("miStructure"));
  layout->addWidget(toolbar);

  FDataFrame = new TDataFrame(this);
  layout->addWidget(FDataFrame, 1);

  auto* status = new QToolBar(this);
  status->setObjectName(QStringLiteral("Statusbar"));
  status->setIconSize(QSize(16, 16));
  status->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  auto* caption = new QLabel(QStringLiteral("Records:"), status);
  caption->setObjectName(QStringLiteral("liCountCaption"));
  status->addWidget(caption);
  FliCount = new QLabel(status);
  FliCount->setObjectName(QStringLiteral("liCount"));
  FliCount->setContentsMargins(6, 0, 6, 0);
  status->addWidget(FliCount);
  auto* spacer = new QWidget(status);
  spacer->setObjectName(QStringLiteral("ra1"));
  // Takes up the free width and so pushes the buttons after it to the right edge.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  spacer->setMinimumWidth(0);
  status->addWidget(spacer);
  // The order of the names fixes the image numbers passed to step below.
  const TImageList ilStatus("status", {"first", "prev", "next", "last"}, 16);
  auto step = [&](const char* name, const char* text, int image) {
    QAction* action = status->addAction(ilStatus.Icon(image), QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  miFirst = step("miFirst", "First", 0);
  miPrev = step("miPrev", "Prev", 1);
  status->addSeparator();
  miNext = step("miNext", "Next", 2);
  miLast = step("miLast", "Last", 3);
  layout->addWidget(status);

  connect(miFirst, &QAction::triggered, this, Guarded([this](bool) { go(0); }));
  // With fewer than kStep rows before the window, it starts at row 0.
  connect(miPrev, &QAction::triggered, this, Guarded([this](bool) { go(std::max(0, FStart - kStep)); }));
  // There is no upper limit here; DoRefresh disables Next once the window reaches the last record.
  connect(miNext, &QAction::triggered, this, Guarded([this](bool) { go(FStart + kStep); }));
  // Shows a full last window instead of keeping to multiples of kStep: were kStep 100, 250 records
  // would give a start of 150.
  connect(miLast, &QAction::triggered, this, Guarded([this](bool) { go(std::max(0, FRecordCount - kStep)); }));
  connect(miRefresh, &QAction::triggered, this, Guarded([this](bool) { DoRefresh(); }));
}

// Counts the records for the status line and the buttons. DoRefresh doesn't count again, so the
// total stays as it was at Init.
void TTableDataFrame::Init() {
  std::unique_ptr<platform::TDataSet> count =
      Properties()->OpenSQL("select count(*) from " + quoted_table(*Properties(), TableName()));
  // A missing or fieldless result counts as 0 records, which keeps Next and Last disabled.
  FRecordCount = count && count->FieldCount() > 0 ? static_cast<int>(count->Fields()[0].AsInteger()) : 0;
}

void TTableDataFrame::go(int Start) {
  FStart = Start;
  DoRefresh();
}

void TTableDataFrame::DoRefresh() {
  std::unique_ptr<platform::TDataSet> dataset = Properties()->OpenTable(TableName(), FStart, kStep);
  FDataFrame->Open(dataset.get(), FStart);
  // Releases the dataset as soon as the grid has been filled; from here on only FDataFrame is
  // asked.
  dataset.reset();
  const int rows = FDataFrame->RowCount();
  // FStart counts from 0, the display from 1: a start of 100 with 50 rows of 150 reads "101 - 150
  // / 150" and disables Next. An empty table reads "1 - 0 / 0".
  FliCount->setText(QString::fromStdString(
      platform::Format("%d - %d / %d", {std::int64_t{FStart + 1}, std::int64_t{rows + FStart}, std::int64_t{FRecordCount}})));
  miPrev->setEnabled(FStart > 0);
  miNext->setEnabled(rows + FStart < FRecordCount);
  miFirst->setEnabled(miPrev->isEnabled());
  miLast->setEnabled(miNext->isEnabled());
}

// --- DDL ---

TCommonDDLFrame::TCommonDDLFrame(QWidget* Owner) : TCommonTableFrame(Owner) {
  fill_layout(this)->addWidget(FEditor = new TSQLEditorFrame(this));
}

void TCommonDDLFrame::Init() {
  FEditor->SetProperties(Properties());
  FEditor->Editor()->setReadOnly(true);
}

void TCommonDDLFrame::DoRefresh() {
  // Scintilla refuses changes from code as well while read-only, so the lock is lifted just for
  // setting the text.
  FEditor->Editor()->setReadOnly(false);
  FEditor->SetSQL(Properties()->GetMetaSQL(MetadataKind(), TableName()));
  FEditor->Editor()->setReadOnly(true);
}

// --- Grids ---

TCommonTableGridFrame::TCommonTableGridFrame(QWidget* Owner) : TCommonTableFrame(Owner) {
  fill_layout(this);
  FView = new TDataGrid(this);
  // The model gets a callback instead of texts. GetCellText is overridden by each grid page, so
  // this one line serves them all.
  FView->Model()->SetCellText([this](int Row, int Column) { return GetCellText(Row, Column); });
  layout()->addWidget(FView);
}

void TCommonTableGridFrame::Init() {
  // Column 0 belongs to the grid itself, so a count above 1 means the columns exist already.
  // Running Init again then doesn't add them twice.
  if (FView->Model()->columnCount() <= 1) CreateColumns();
}

// Sets the row count before fitting the widths, as the fit depends on the cells. Call it only when
// the page's list and any texts derived from it are ready, since the grid may ask for cells at
// once.
void TCommonTableGridFrame::ShowRows(int Rows, bool FocusFirst) {
  FView->Model()->SetRowCount(Rows);
  FView->FitColumns();
  FitColumnsToCaptions(FView->horizontalHeader());
  // Column 1 is the first with data. This also fires currentRowChanged, through which the trigger
  // page loads its text.
  if (FocusFirst && Rows > 0) FView->setCurrentIndex(FView->Model()->index(0, 1));
}

void TCommonTableColumnsFrame::CreateColumns() {
  // Indexed by the bit number in ColumnSet; entry 0 only keeps the indexes aligned, as the loop
  // starts at 1.
  static const struct {
    const char* caption;
    TColumnType type;
  } kinds[8] = {{"", ctString},        {"Name", ctString},      {"Origin", ctString},
                {"Type", ctString},    {"Primary", ctBoolean},  {"Not null", ctBoolean},
                {"Default", ctString}, {"Comment", ctString}};
  for (int bit = 1; bit <= 7; ++bit) {
    if (!((ColumnSet() >> bit) & 1u)) continue;
    View()->AddColumn(kinds[bit].type, kinds[bit].caption);
    // Records which kind each grid column shows. With bits 1, 3 and 7 set, FKinds is {1, 3, 7},
    // and grid column 2 shows kind 3, the type.
    FKinds.push_back(bit);
  }
}

void TCommonTableColumnsFrame::DoRefresh() {
  // Empties the grid before the list is replaced, so that no cell is asked for with a row of the
  // old list.
  View()->Model()->SetRowCount(0);
  FColumns = Properties()->GetColumns(TableName());
  ShowRows(FColumns ? FColumns->Count() : 0, true);
}

std::string TCommonTableColumnsFrame::GetCellText(int Row, int Column) {
  // Row isn't checked here; it is valid because DoRefresh keeps the row count equal to the list's
  // count.
  if (!FColumns || Column < 1 || Column > static_cast<int>(FKinds.size())) return {};
  const TDBColumn& c = *FColumns->Items(Row);
  switch (FKinds[static_cast<size_t>(Column - 1)]) {
    case 1: return c.Field;
    case 2: return c.Origin;
    case 3: return c.Datatype;
    case 4: return c.IsKey ? "1" : "0";
    // Inverted, because the column is headed "Not null".
    case 5: return !c.IsNull ? "1" : "0";
    case 6: return c.DefaultValue;
    case 7: return c.Comment;
    default: return {};
  }
}

void TTableIndexesFrame::CreateColumns() {
  View()->AddColumn(ctString, "Name");
  View()->AddColumn(ctString, "Columns");
  View()->AddColumn(ctBoolean, "Unique");
}

void TTableIndexesFrame::DoRefresh() {
  View()->Model()->SetRowCount(0);
  FIndexes = Properties()->GetIndexes(TableName());
  // The joined column names are built once per refresh, as the grid may ask for a cell often.
  // Entry i belongs to index i, so both lists must be filled before ShowRows. Fields a and b give
  // "a,b".
  FColumnTexts.clear();
  for (int i = 0; FIndexes && i < FIndexes->Count(); ++i) {
    std::string text;
    const TDBIndexColumnList& columns = FIndexes->Items(i)->Columns;
    for (int k = 0; k < columns.Count(); ++k) text += (k > 0 ? "," : "") + columns.Items(k)->Field;
    FColumnTexts.push_back(text);
  }
  ShowRows(FIndexes ? FIndexes->Count() : 0, false);
}

std::string TTableIndexesFrame::GetCellText(int Row, int Column) {
  if (!FIndexes || Row >= FIndexes->Count()) return {};
  const TDBIndex& index = *FIndexes->Items(Row);
  switch (Column) {
    case 1: return index.Name;
    case 2: return FColumnTexts[static_cast<size_t>(Row)];
    case 3: return index.IsUnique ? "1" : "0";
    default: return {};
  }
}

TTableTriggersFrame::TTableTriggersFrame(QWidget* Owner) : TCommonTableGridFrame(Owner) {
  // The grid above, the trigger's text below.
  auto* splitter = new QSplitter(Qt::Vertical, this);
  // The base constructor has put the grid into the layout; it is taken out here to go into the
  // splitter.
  layout()->removeWidget(View());
  splitter->addWidget(View());
  FEditor = new TSQLEditorFrame(splitter);
  splitter->addWidget(FEditor);
  splitter->setSizes({150, 250});
  layout()->addWidget(splitter);
  // The connection belongs to the present selection model. Giving the view another model would
  // replace that and end the updates of the text.
  connect(View()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            const int row = current.isValid() ? current.row() : -1;
            // Skips a row whose text is loaded already. Without a current row FLastNode becomes -1
            // and the last text stays.
            if (row == FLastNode) return;
            FLastNode = row;
            if (FTriggers && row >= 0 && row < FTriggers->Count()) FEditor->SetSQL(FTriggers->Items(row)->SQL);
          });
}

void TTableTriggersFrame::Init() {
  TCommonTableGridFrame::Init();
  FEditor->SetProperties(Properties());
}

void TTableTriggersFrame::CreateColumns() {
  View()->AddColumn(ctString, "Name");
  View()->AddColumn(ctString, "Event");
  View()->AddColumn(ctString, "Type");
  View()->AddColumn(ctBoolean, "For each row");
}

void TTableTriggersFrame::DoRefresh() {
  // Must precede ShowRows: it makes row 0 current, and if FLastNode were still 0, the handler
  // would skip loading the new text.
  FLastNode = -1;
  View()->Model()->SetRowCount(0);
  FTriggers = Properties()->GetTriggers(TableName());
  ShowRows(FTriggers ? FTriggers->Count() : 0, true);
}

std::string TTableTriggersFrame::GetCellText(int Row, int Column) {
  if (!FTriggers || Row >= FTriggers->Count()) return {};
  const TDBTrigger& t = *FTriggers->Items(Row);
  // The enum values are used as indexes, so the strings must keep the enums' order and the values
  // must stay within 0 to 3. Value 0 shows as blank.
  static const char* const events[] = {"", "Insert", "Update", "Delete"};
  static const char* const types[] = {"", "Before", "After", "Instead Of"};
  switch (Column) {
    case 1: return t.Name;
    case 2: return events[static_cast<int>(t.Event)];
    case 3: return types[static_cast<int>(t.TriggerType)];
    case 4: return t.EachRow ? "1" : "0";
    default: return {};
  }
}

void TTableForeignKeysFrame::CreateColumns() {
  // The order must match cases 1 to 5 in GetCellText.
  for (const char* caption : {"Columns", "Foreign table", "Foreign columns", "Update rule", "Delete rule"})
    View()->AddColumn(ctString, caption);
}

void TTableForeignKeysFrame::DoRefresh() {
  View()->Model()->SetRowCount(0);
  FKeys = Properties()->GetForeignKeys(TableName());
  ShowRows(FKeys ? FKeys->Count() : 0, true);
}

std::string TTableForeignKeysFrame::GetCellText(int Row, int Column) {
  // A missing list or a row past its end gives a blank cell.
  if (!FKeys || Row >= FKeys->Count()) return {};
  const TDBForeignKey& k = *FKeys->Items(Row);
  switch (Column) {
    case 1: return k.Columns;
    case 2: return k.ForeignTable;
    case 3: return k.ForeignColumns;
    case 4: return k.UpdateRule;
    case 5: return k.DeleteRule;
    default: return {};
  }
}

}  // namespace app
