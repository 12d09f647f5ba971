// The object page and its pages, opened through the main window's router on
// a folder of DBF tables: tab rows from the definition file ("@" tabs with a
// row of their own), one page per object and database, the data page's
// steps and count, the column, index, trigger and foreign-key grids and the
// definition text; the definition file's errors.
#include "app/Core/action_frame.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QToolBar>
#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Core/bus_topics.h"
#include "app/Core/data_frame.h"
#include "app/Core/message_box.h"
#include "app/Core/page_control.h"
#include "app/Core/sql_edit_frame.h"
#include "app/Core/sql_editor_frame.h"
#include "app/Core/table_pages.h"
#include "app/main_form.h"
#include "app/project_data.h"
#include "engine/dataset/corvane_dataset.h"
#include "foundation/xml_node.h"
#include "tests/app/page_items.h"
#include "tests/app/screenshot.h"
#include "tests/support/error_of.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using page_testing::Folder;
using page_testing::TableItem;

// Three action definitions for the tests below. "Table" has two plain pages and an "@" page whose
// child pages fill a second tab row, "view" has a short row, and "broken" puts an unknown page
// name between two good ones, so a test can see how far building gets before it stops.
constexpr const char* kDefinition = R"(<tree><node class="server"><node class="table" action="table"/></node></tree>
<actions>
  <action name="Table">
    <page name="TableData" caption="Data"/>
    <page name="TableColumns" caption="Columns"/>
    <page name="@more" caption="More">
      <page name="TableIndexes" caption="Indexes"/>
      <page name="TableTriggers" caption="Triggers"/>
      <page name="TableForeignKeys" caption="Foreign keys"/>
      <page name="TableDDL" caption="DDL"/>
    </page>
  </action>
  <action name="view">
    <page name="ViewColumns" caption="Columns"/>
    <page name="ViewDDL" caption="DDL"/>
  </action>
  <action name="broken">
    <page name="TableData" caption="Data"/>
    <page name="NoSuchPage" caption="Nothing"/>
    <page name="TableDDL" caption="DDL"/>
  </action>
</actions>)";

// Returns the captions from left to right, so one comparison checks the number of tabs, their
// order and their text.
std::vector<std::string> tab_captions(const QTabWidget* tabs) {
  std::vector<std::string> out;
  for (int i = 0; i < tabs->count(); ++i) out.push_back(tabs->tabText(i).toStdString());
  return out;
}

// Returns the horizontal header texts in column order; comparing the whole list also catches an
// extra or missing column.
std::vector<std::string> header(const QAbstractItemModel* model) {
  std::vector<std::string> out;
  for (int i = 0; i < model->columnCount(); ++i)
    out.push_back(model->headerData(i, Qt::Horizontal).toString().toStdString());
  return out;
}

// Sets up a project on a temporary folder and a main form, then opens object pages by publishing a
// request rather than by building frames directly. Members are destroyed in reverse order of
// declaration, so the form goes before the project, and the project before the folder that holds
// its files. Keep that order when adding members.
class ObjectPages : public ::testing::Test {
 protected:
  ObjectPages() {
    // The definition file is written before the project and the form are created, so it is in
    // place whenever they come to read it.
    fs::create_directories(dir.path() / "bin/XML");
    testing_support::write_file(dir.file("bin/XML/DBF.xml"), kDefinition);
    // The slash after "bin" is added by hand because the path's string has none at its end.
    project = TProjectData::Create<TDBFProjectData>(
        {"Tabulon", (dir.path() / "bin").string() + "/", (dir.path() / "config").string()});
    form = std::make_unique<TFileMainForm>(nullptr);
    form->resize(900, 600);
    // The two values differ in letter case from the definition's "Table" and "view". Both must
    // still open their pages, so the tests also check that an action is found whatever its case.
    table_scheme.SetValues("action", "table");
    view_scheme.SetValues("action", "VIEW");
  }
  // Asks the router for the object page of Item.
  TActionFrame* open(IDataItemPtr item, foundation::TxmlNode* scheme) {
    // Publish calls the subscribers before it returns, so the requested page is already the active
    // tab on the next line. An exception thrown while the page is being built comes out of this
    // method too, which the test of definition errors relies on.
    Bus()->Publish(kTopicRequestFrame, FrameRequestData("ObjectAction", std::move(item), scheme));
    return qobject_cast<TActionFrame*>(form->pgMain()->ActiveItem()->Frame());
  }
  // Returns the frame on the tab at index. The cast is unchecked, so the caller must name the
  // class that belongs to that position in the definition: index 0 of "Table" is TTableDataFrame.
  // A tab made from an "@" page has a null Frame and can't be read this way.
  template <class Page>
  static Page* page(const QTabWidget* tabs, int index) {
    return static_cast<Page*>(static_cast<TActionFrame::TPageItem*>(tabs->widget(index))->Frame);
  }

  testing_support::TempDir dir;
  std::unique_ptr<TProjectData> project;
  std::unique_ptr<TFileMainForm> form;
  foundation::TxmlNode table_scheme, view_scheme;
};

TEST_F(ObjectPages, TabRowsComeFromTheDefinitionFileWithAtPagesHoldingARowBelow) {
  Folder folder;
  {
    // Adds an index to the table through a dataset of its own. The inner block ends the dataset's
    // life before the connection is opened again below.
    engine::TCorvaneDataSet ds;
    ds.SetDatabaseName(folder.dir.path().string());
    ds.SetTableName("CUSTOMER.dbf");
    ds.Open();
    // These arguments come back in the index grid further down: the name BYNAME, the expression
    // NAME+CITY as its columns, and Unique as a checked box.
    ds.IndexOn("CUSTOMER.mdx", "BYNAME", "NAME+CITY", "", engine::TgsIndexUnique::Unique,
               engine::TgsSortStatus::Ascending);
  }
  // The index was made without the connection taking part, so the connection is reopened before a
  // page asks it for the table's indexes.
  folder.connection().Disconnect();
  folder.connection().Connect("");
  TActionFrame* action = open(folder.table("CUSTOMER"), &table_scheme);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->Caption(), "CUSTOMER");
  EXPECT_EQ(action->ObjectName(), "CUSTOMER");

  QTabWidget* top = action->Tabs();
  EXPECT_EQ(tab_captions(top), (std::vector<std::string>{"Data", "Columns", "More"}));
  EXPECT_EQ(top->tabPosition(), QTabWidget::North);
  auto* more = static_cast<TActionFrame::TPageItem*>(top->widget(2));
  // An "@" tab has no frame of its own. It keeps its definition node and holds a nested tab
  // widget, which is looked up as a child.
  EXPECT_EQ(more->Frame, nullptr);
  EXPECT_EQ(more->Node->GetValues("name"), "@more");
  auto* bottom = more->findChild<QTabWidget*>();
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ(bottom->tabPosition(), QTabWidget::South);
  EXPECT_EQ(tab_captions(bottom), (std::vector<std::string>{"Indexes", "Triggers", "Foreign keys", "DDL"}));

  // Every page was filled when the object page opened.
  auto* data = page<TTableDataFrame>(top, 0);
  // The 25 rows fit in one step of 100, so this page is both the first and the last, and none of
  // the four step buttons has anywhere to go.
  EXPECT_EQ(data->liCount()->text(), "1 - 25 / 25");
  for (QAction* step : {data->miFirst, data->miPrev, data->miNext, data->miLast}) EXPECT_FALSE(step->isEnabled());
  EXPECT_EQ(data->DataFrame()->RowCount(), 25);

  auto* columns = page<TTableColumnsFrame>(top, 1);
  const QAbstractItemModel* model = columns->View()->model();
  EXPECT_EQ(header(model),
            (std::vector<std::string>{"NN", "Name", "Type", "Primary", "Not null", "Default", "Comment"}));
  ASSERT_EQ(model->rowCount(), 3);
  // NN counts from 1 while model rows count from 0, so row 1 shows "2".
  EXPECT_EQ(model->index(1, 0).data().toString(), "2");
  EXPECT_EQ(model->index(1, 1).data().toString(), "NAME");
  // The expected type is taken from the connection, so the test doesn't depend on how a type is
  // spelled.
  EXPECT_EQ(model->index(1, 2).data().toString().toStdString(), folder.connection().GetColumns("CUSTOMER")->Items(1)->Datatype);
  EXPECT_EQ(model->index(1, 3).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_EQ(columns->View()->currentIndex().row(), 0);
  // The widest type is not cut on the focused row: its column has room for
  // the focused row's inset text (4 pixels further in, 3 of margin each side).
  const QFontMetrics metrics(columns->View()->font());
  // Measures the widest text in the Type column with the view's own font. The column must then be
  // at least 2 * 3 + 4 = 10 pixels wider than that text.
  int widest = 0;
  for (int row = 0; row < model->rowCount(); ++row)
    widest = std::max(widest, metrics.horizontalAdvance(model->index(row, 2).data().toString()));
  EXPECT_GE(columns->View()->columnWidth(2), widest + 2 * 3 + 4);

  auto* indexes = page<TTableIndexesFrame>(bottom, 0);
  model = indexes->View()->model();
  EXPECT_EQ(header(model), (std::vector<std::string>{"NN", "Name", "Columns", "Unique"}));
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->index(0, 1).data().toString(), "BYNAME");
  EXPECT_EQ(model->index(0, 2).data().toString(), "NAME+CITY");
  EXPECT_EQ(model->index(0, 3).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  // Unlike the columns grid, which starts on row 0, the index grid opens with no current row.
  EXPECT_FALSE(indexes->View()->currentIndex().isValid());

  auto* triggers = page<TTableTriggersFrame>(bottom, 1);
  // This connection reports no triggers and no foreign keys for the table; both grids must still
  // show their full headers over zero rows.
  EXPECT_EQ(header(triggers->View()->model()), (std::vector<std::string>{"NN", "Name", "Event", "Type", "For each row"}));
  EXPECT_EQ(triggers->View()->model()->rowCount(), 0);
  auto* keys = page<TTableForeignKeysFrame>(bottom, 2);
  EXPECT_EQ(header(keys->View()->model()), (std::vector<std::string>{"NN", "Columns", "Foreign table", "Foreign columns",
                                                                      "Update rule", "Delete rule"}));
  EXPECT_EQ(keys->View()->model()->rowCount(), 0);

  auto* ddl = page<TTableDDLFrame>(bottom, 3);
  EXPECT_EQ(ddl->Editor()->SQL(), folder.connection().GetMetaSQL(TDBMetadata::dbmTable, "CUSTOMER"));
  // The comparison above would also pass if both texts were empty, so this checks that there is a
  // real statement.
  EXPECT_NE(ddl->Editor()->SQL().find("create table"), std::string::npos);
  EXPECT_TRUE(ddl->Editor()->Editor()->isReadOnly());

  // The pictures come last because they show the form and switch tabs, while the checks above read
  // the pages as they were when opened.
  form->show();
  testing_support::KeepScreenshot(form->grab().toImage(), "object_page_data.png");
  top->setCurrentIndex(2);
  bottom->setCurrentIndex(0);
  testing_support::KeepScreenshot(form->grab().toImage(), "object_page_indexes.png");
}

TEST_F(ObjectPages, ViewPagesShowOriginAndNoPrimaryColumn) {
  Folder folder;
  // The item is given the kind "view" although the folder holds ITEMS as a table. Together with
  // the scheme's action this leads to the view pages, and the table's single column gives the one
  // row expected below.
  TActionFrame* action = open(std::make_shared<TableItem>(folder.server, "ITEMS", "view"), &view_scheme);
  auto* columns = page<TViewColumnsFrame>(action->Tabs(), 0);
  EXPECT_EQ(header(columns->View()->model()), (std::vector<std::string>{"NN", "Name", "Origin", "Type"}));
  EXPECT_EQ(columns->View()->model()->rowCount(), 1);
}

TEST_F(ObjectPages, OnePagePerObjectAndDatabase) {
  Folder folder, other;
  open(folder.table("CUSTOMER"), &table_scheme);
  open(folder.table("ITEMS"), &table_scheme);
  open(folder.table("CUSTOMER"), &table_scheme);
  // Three requests but two pages: the second request for CUSTOMER brings its existing page to the
  // front instead of adding another.
  EXPECT_EQ(form->pgMain()->ItemCount(), 2);
  EXPECT_EQ(form->pgMain()->ActiveItem()->Frame()->Caption(), "CUSTOMER");
  // A column's item leads to its table's page.
  auto column = std::make_shared<page_testing::ObjectItem>(folder.table("ITEMS"), "NO: numeric", "field_numeric");
  open(column, &table_scheme);
  EXPECT_EQ(form->pgMain()->ItemCount(), 2);
  EXPECT_EQ(form->pgMain()->ActiveItem()->Frame()->Caption(), "ITEMS");
  // The same name in another database is another page; letter case counts.
  open(other.table("CUSTOMER"), &table_scheme);
  EXPECT_EQ(form->pgMain()->ItemCount(), 3);
  open(folder.table("customer"), &table_scheme);
  EXPECT_EQ(form->pgMain()->ItemCount(), 4);
}

TEST_F(ObjectPages, TheDataPageStepsAHundredRowsAtATime) {
  Folder folder(250);
  TActionFrame* action = open(folder.table("CUSTOMER"), &table_scheme);
  auto* data = page<TTableDataFrame>(action->Tabs(), 0);
  const TRecordModel& rows = *data->DataFrame()->Model();
  // Checks one step of the data page. Both the first and the second cell of the top row must equal
  // first, so a row number that moved without its record, or the reverse, would fail. Previous and
  // First share one flag, as do Next and Last.
  auto shows = [&](const char* status, int first, bool prev, bool next) {
    EXPECT_EQ(data->liCount()->text().toStdString(), status);
    EXPECT_EQ(rows.index(0, 0).data().toString().toInt(), first);
    EXPECT_EQ(rows.index(0, 1).data().toString().toInt(), first);
    EXPECT_EQ(data->miPrev->isEnabled(), prev);
    EXPECT_EQ(data->miFirst->isEnabled(), prev);
    EXPECT_EQ(data->miNext->isEnabled(), next);
    EXPECT_EQ(data->miLast->isEnabled(), next);
  };
  shows("1 - 100 / 250", 1, false, true);
  data->miNext->trigger();
  shows("101 - 200 / 250", 101, true, true);
  // Row 99 is the last of the hundred, so starting at 101 it must be 200 in both cells.
  EXPECT_EQ(rows.index(99, 0).data().toString(), "200");
  EXPECT_EQ(rows.index(99, 1).data().toString(), "200");
  data->miNext->trigger();
  shows("201 - 250 / 250", 201, true, false);
  // After two full steps 250 - 200 = 50 rows remain, and the model shrinks to that number.
  EXPECT_EQ(data->DataFrame()->RowCount(), 50);
  data->miPrev->trigger();
  shows("101 - 200 / 250", 101, true, true);
  // Last shows the final hundred rows, not the final step: 250 - 100 + 1 = 151, whereas stepping
  // with Next ended on 201.
  data->miLast->trigger();
  shows("151 - 250 / 250", 151, true, false);
  data->miFirst->trigger();
  shows("1 - 100 / 250", 1, false, true);
  data->miRefresh->trigger();
  shows("1 - 100 / 250", 1, false, true);
}

TEST_F(ObjectPages, ATableNamedLikeAKeywordIsCounted) {
  Folder folder;
  // ORDER is a reserved word in SQL, so a count that put the bare name into a query would fail.
  // The file is added after the folder was connected, hence the reconnect. Each record fills the
  // field's width of 4.
  table_testing::write_table(folder.dir.file("ORDER.dbf"), 0x03, {{"NO", 'N', 4}}, {"   1", "   2"});
  folder.connection().Disconnect();
  folder.connection().Connect("");
  TActionFrame* action = open(folder.table("ORDER"), &table_scheme);
  auto* data = page<TTableDataFrame>(action->Tabs(), 0);
  EXPECT_EQ(data->RecordCount(), 2);
  EXPECT_EQ(data->liCount()->text(), "1 - 2 / 2");
}

// A folder connection whose tables have two triggers and a foreign key.
class ConnectionWithTriggers : public TDBFConnectProperties {
 public:
  // Ignores the table name and gives the same two triggers for any table. They differ in all their
  // fields, and the second has an unknown event to show what the grid does with one.
  std::unique_ptr<TDBTriggerList> GetTriggers(const std::string&) override {
    auto list = std::make_unique<TDBTriggerList>();
    TDBTrigger* first = list->Add();
    *first = {"T_INS", TDBTriggerEvent::teInsert, TDBTriggerType::ttBefore, true, "begin one end"};
    TDBTrigger* second = list->Add();
    *second = {"T_ANY", TDBTriggerEvent::teUnknown, TDBTriggerType::ttInsteadOf, false, "begin two end"};
    return list;
  }
  std::unique_ptr<TDBForeignKeyList> GetForeignKeys(const std::string&) override {
    auto list = std::make_unique<TDBForeignKeyList>();
    *list->Add() = {"CUST", "CUSTOMER", "ID", "cascade", "restrict"};
    return list;
  }
};

TEST_F(ObjectPages, TriggersShowTheFocusedOnesTextAndForeignKeysTheirFields) {
  Folder folder(3, 3, std::make_unique<ConnectionWithTriggers>());
  TActionFrame* action = open(folder.table("ITEMS"), &table_scheme);
  const QTabWidget* bottom = static_cast<TActionFrame::TPageItem*>(action->Tabs()->widget(2))->findChild<QTabWidget*>();
  auto* triggers = page<TTableTriggersFrame>(bottom, 1);
  const QAbstractItemModel* model = triggers->View()->model();
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->index(0, 2).data().toString(), "Insert");
  EXPECT_EQ(model->index(0, 3).data().toString(), "Before");
  EXPECT_EQ(model->index(0, 4).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  // An unknown event is shown as an empty cell, not as a word.
  EXPECT_EQ(model->index(1, 2).data().toString(), "");
  EXPECT_EQ(model->index(1, 3).data().toString(), "Instead Of");
  EXPECT_EQ(model->index(1, 4).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // No row has been chosen by the test yet, so the editor must start with the first trigger's
  // text.
  EXPECT_EQ(triggers->Editor()->SQL(), "begin one end");
  // Moving the current row is what changes the text; the column passed here plays no part in the
  // check.
  triggers->View()->setCurrentIndex(model->index(1, 1));
  EXPECT_EQ(triggers->Editor()->SQL(), "begin two end");
  // A refresh forgets the focused row and shows the first trigger again.
  triggers->DoRefresh();
  EXPECT_EQ(triggers->Editor()->SQL(), "begin one end");

  auto* keys = page<TTableForeignKeysFrame>(bottom, 2);
  std::vector<std::string> row;
  // Starts at column 1 because column 0 is the row number NN.
  for (int c = 1; c < 6; ++c) row.push_back(keys->View()->model()->index(0, c).data().toString().toStdString());
  EXPECT_EQ(row, (std::vector<std::string>{"CUST", "CUSTOMER", "ID", "cascade", "restrict"}));
}

// The SQL editor page hears its database's connects and disconnects on the
// bus while it is open, and nothing once its tab has closed.
TEST_F(ObjectPages, TheSQLEditorFollowsItsDatabaseUntilItsTabCloses) {
  Folder folder;
  Bus()->Publish(kTopicRequestFrame, FrameRequestData("SQLEditor", folder.server, nullptr));
  auto* editor = qobject_cast<TSQLEditFrame*>(form->pgMain()->ActiveItem()->Frame());
  ASSERT_NE(editor, nullptr);
  folder.connection().Disconnect();
  // The test publishes the topic itself after changing the connection, with that connection as the
  // payload, which is how the page can tell its own database from another.
  Bus()->Publish(kTopicServerDisconnect, ConnectionData(&folder.connection()));
  EXPECT_FALSE(editor->Toolbar()->isEnabled());
  folder.connection().Connect("");
  Bus()->Publish(kTopicServerConnect, ConnectionData(&folder.connection()));
  EXPECT_TRUE(editor->Toolbar()->isEnabled());

  // The count is taken while the page is open and compared afterwards, so the test doesn't depend
  // on how many other subscribers the topic has.
  const int subscribers = static_cast<TMessageBus*>(Bus())->SubscriberCount(kTopicServerDisconnect);
  form->pgMain()->CloseTab(form->pgMain()->currentIndex());
  // Qt carries out deleteLater through an event, and no event loop runs here. Sending the pending
  // deletions by hand destroys the closed page, and its subscription goes with it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(static_cast<TMessageBus*>(Bus())->SubscriberCount(kTopicServerDisconnect), subscribers - 1);
  folder.connection().Disconnect();
  // There is nothing to compare here: the publish must simply get through without reaching the
  // page that has gone.
  Bus()->Publish(kTopicServerDisconnect, ConnectionData(&folder.connection()));
}

TEST_F(ObjectPages, DefinitionErrorsAreRefusedWithTheirMessages) {
  Folder folder;
  foundation::TxmlNode none;
  none.SetValues("action", "nosuch");
  const std::string undefined = testing_support::error_of([&] { open(folder.table("ITEMS"), &none); });
  // The message goes on with a source line number, which moves with edits, so just the beginning
  // is compared.
  EXPECT_TRUE(undefined.starts_with("Action nosuch not defined (action_frame.cpp, line ")) << undefined;

  foundation::TxmlNode broken;
  broken.SetValues("action", "broken");
  const std::string missing = testing_support::error_of([&] { open(folder.table("CUSTOMER"), &broken); });
  EXPECT_TRUE(missing.starts_with("Frame for page NoSuchPage not found (")) << missing;
  // The object page stays with the pages built so far.
  auto* action = qobject_cast<TActionFrame*>(form->pgMain()->ActiveItem()->Frame());
  ASSERT_NE(action, nullptr);
  // The tab "Nothing" is there because its caption is added before its frame is looked up and
  // found missing. The error then ends the building, so the DDL page after it is not reached.
  EXPECT_EQ(tab_captions(action->Tabs()), (std::vector<std::string>{"Data", "Nothing"}));

  // A frame created outside an object page has no owner to take its table from, and Init must
  // refuse it with a message.
  TTableDataFrame loose(nullptr);
  EXPECT_TRUE(testing_support::error_of([&] { loose.Init(); }).starts_with("Owner frame is invalid ("));
}

}  // namespace
}  // namespace app
