// The record grid: the copy made before it is shown, the question past 1000
// rows, row numbers with an offset, {null} marks, what a cell shows and what
// Ctrl+Ins copies.
#include "app/Core/data_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/Core/grid_view.h"
#include "app/Core/skinned_dialog.h"
#include "app/Core/tree_skin.h"
#include "tests/app/screenshot.h"
#include "tests/platform/mem_dataset.h"

namespace app {
namespace {

using tabulon_test::MemDataSet;
using platform::TFieldType;
using platform::Variant;

// Builds an open set whose IDs run from 1 to rows, so the ID in a row is its index plus one and
// shows which records a grid kept.
std::unique_ptr<MemDataSet> numbers(int rows) {
  auto ds = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{{"ID", TFieldType::ftInteger}});
  ds->Open();
  for (int i = 1; i <= rows; ++i) ds->AddRow({i});
  return ds;
}

// Reads the text that a cell displays. Column 0 holds the row numbers, so the first dataset field
// is column 1.
QString cell(const TDataFrame& grid, int row, int column) {
  return grid.Model()->index(row, column).data().toString();
}

// Answers every question with Answer and counts the questions.
struct Questions {
  // The handler captures this and writes to count and text. The scope is therefore declared last:
  // it is set up after both members and destroyed before them. A copy of this object would leave
  // the handler pointing at the first one.
  explicit Questions(int answer)
      : scope([this, answer](TSpTBXDialog& d) {
          ++count;
          text = d.lbMessage()->text().toStdString();
          return answer;
        }) {}
  int count = 0;
  std::string text;
  TScopedDialogAnswer scope;
};

TEST(DataFrame, AsksOnceOnlyPastAThousandRowsAndKeepsTheFirst1001OnCancel) {
  // The limit is tested on both sides: 1000 rows load without a question, 1001 bring one. With
  // exactly 1001 rows both answers show the same number, while with 2500 Cancel stops at 1001.
  struct Case {
    int rows;
    int answer;
    int questions;
    int shown;
  } cases[] = {{1000, mrOk, 0, 1000}, {1001, mrOk, 1, 1001}, {2500, mrOk, 1, 2500},
               {2500, mrCancel, 1, 1001}, {1001, mrCancel, 1, 1001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    auto ds = numbers(c.rows);
    TDataFrame grid;
    // Made anew for each case, so the count starts at zero.
    Questions counted(c.answer);
    grid.Open(ds.get(), 0);
    EXPECT_EQ(counted.count, c.questions);
    EXPECT_EQ(grid.RowCount(), c.shown);
    if (c.questions > 0) {
      EXPECT_EQ(counted.text, "Too many records. Do you want to load them all?");
    }
    // The last visible row must carry the ID equal to the number shown. With 2500 rows and Cancel,
    // row index 1000 holds ID 1001, which proves that the records kept are the first ones.
    EXPECT_EQ(cell(grid, c.shown - 1, 1), QString::number(c.shown));
  }
}

TEST(DataFrame, NoQuestionWhileTheViewHoldsAModel) {
  auto ds = numbers(1001);
  TDataFrame grid;
  // Five rows are loaded first, so that the zero seen during the question means an emptied view
  // and not one that was never filled.
  auto first = numbers(5);
  grid.Open(first.get(), 0);
  // A row count is never -1, so the check below also fails if the question was not asked.
  int rows_in_view = -1;
  TScopedDialogAnswer answer([&](TSpTBXDialog&) {
    rows_in_view = grid.Model()->rowCount();
    return int(mrOk);
  });
  grid.Open(ds.get(), 0);
  // While the question was open the view showed nothing of a half-filled copy.
  EXPECT_EQ(rows_in_view, 0);
  EXPECT_EQ(grid.RowCount(), 1001);
}

TEST(DataFrame, NumbersFromTheOffsetAndMarksNullsOnlyWhenAsked) {
  MemDataSet ds({{"NAME", TFieldType::ftString, 20}, {"QTY", TFieldType::ftInteger}});
  ds.Open();
  ds.AddRow({"apple", 3});
  ds.AddRow({"pear", Variant()});
  TDataFrame grid;
  // Numbering starts after the offset: with 100, row index 0 shows 101 and index 1 shows 102.
  grid.Open(&ds, 100);
  TRecordModel& model = *grid.Model();
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "NN");
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "NAME");
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "QTY");
  EXPECT_EQ(cell(grid, 0, 0), "101");
  EXPECT_EQ(cell(grid, 1, 0), "102");
  // Only the right-align bit is compared, because the role's value can also hold a vertical
  // alignment.
  EXPECT_EQ(model.index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_EQ(model.index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(224, 236, 254));
  EXPECT_EQ(cell(grid, 1, 2), "");
  EXPECT_FALSE(model.index(1, 2).data(Qt::ForegroundRole).isValid());

  // The option takes effect on the grid already open, with no second Open, and it is taken back
  // the same way below. Values that are not null and the row numbers keep their text.
  grid.SetOptions({dotShowNull});
  EXPECT_EQ(cell(grid, 1, 2), "{null}");
  EXPECT_EQ(model.index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
  EXPECT_EQ(cell(grid, 0, 2), "3");
  EXPECT_EQ(cell(grid, 1, 0), "102");
  grid.SetOptions({});
  EXPECT_EQ(cell(grid, 1, 2), "");

  // The numbers stay the first column.
  grid.View()->horizontalHeader()->moveSection(0, 2);
  EXPECT_EQ(grid.View()->horizontalHeader()->visualIndex(0), 0);
  // The other columns can still be moved. Sections are given by visual position, so QTY, logical
  // column 2, goes from the third place to the second, ahead of NAME.
  grid.View()->horizontalHeader()->moveSection(2, 1);
  EXPECT_EQ(grid.View()->horizontalHeader()->logicalIndex(1), 2);

  SkinVirtualTrees(&grid);
  grid.SetOptions({dotShowNull});
  grid.resize(360, 120);
  testing_support::KeepScreenshot(grid.grab().toImage(), "record_grid.png");
}

TEST(DataFrame, NoDatasetEmptiesTheGrid) {
  auto ds = numbers(3);
  TDataFrame grid;
  grid.Open(ds.get(), 0);
  ASSERT_EQ(grid.RowCount(), 3);
  grid.Open(nullptr, 0);
  EXPECT_EQ(grid.RowCount(), 0);
  // The row number column goes away too, not only the fields.
  EXPECT_EQ(grid.Model()->columnCount(), 0);
}

TEST(DataFrame, CtrlInsCopiesTheWholeValueOfTheFocusedCell) {
  // The cut at 255 falls among the b's: the cell shows 150 a's and 105 b's, while the copy must
  // hold all 300 characters.
  const std::string long_text = std::string(150, 'a') + std::string(150, 'b');
  // Each of the two last characters takes two bytes in UTF-8, so the text has 258 bytes but 256
  // characters. This tells a limit counted in characters from one counted in bytes, which would
  // split the first of the two.
  const std::string wide_text = std::string(254, 'x') + "\xC3\xA9\xC3\xA9";  // 256 characters
  MemDataSet ds({{"TEXT", TFieldType::ftString, 300},
                 {"NOTE", TFieldType::ftString, 10},
                 {"DATA", TFieldType::ftBlob}});
  ds.Open();
  ds.AddRow({long_text, Variant(), "\x01\x02"});
  ds.AddRow({wide_text, "n", Variant()});
  TDataFrame grid;
  grid.resize(400, 200);
  grid.show();
  grid.Open(&ds, 0);
  // A cell shows at most 255 characters.
  EXPECT_EQ(cell(grid, 0, 1).toStdString(), long_text.substr(0, 255));
  EXPECT_EQ(cell(grid, 1, 1).size(), 255);
  EXPECT_EQ(cell(grid, 1, 1).back(), QChar(0xE9));

  QClipboard* clipboard = QGuiApplication::clipboard();
  auto copy = [&](int row, int column) {
    // A known text is put there first, so a copy that leaves the clipboard alone can be told from
    // one that writes to it.
    clipboard->setText("before");
    grid.View()->setCurrentIndex(grid.Model()->index(row, column));
    grid.View()->setFocus();
    QTest::keyClick(grid.View(), Qt::Key_Insert, Qt::ControlModifier);
    return clipboard->text().toStdString();
  };
  EXPECT_EQ(copy(0, 1), long_text);
  EXPECT_EQ(copy(1, 1), wide_text);
  // A null is copied as the word null, although its cell is blank here and would show {null} with
  // the option on.
  EXPECT_EQ(copy(0, 2), "null");
  EXPECT_EQ(copy(1, 2), "n");
  EXPECT_EQ(copy(1, 0), "2");
  // A null blob is copied like any other null; only a blob holding data is refused, with the
  // message checked below.
  EXPECT_EQ(copy(1, 3), "null");
  Questions shown(mrOk);
  EXPECT_EQ(copy(0, 3), "before");
  EXPECT_EQ(shown.text, "Can not put blob data to clipboard");
}

TEST(DataFrame, DisconnectedGridIsGreyAndDisabled) {
  auto ds = numbers(2);
  TDataFrame grid;
  grid.resize(200, 150);
  grid.Open(ds.get(), 0);
  // Takes a fresh picture at each call and reads one point near the lower right corner, away from
  // the first rows and columns.
  auto empty_area = [&] { return grid.grab().toImage().pixelColor(150, 130); };
  const QColor enabled = empty_area();
  grid.SetConnected(false);
  EXPECT_FALSE(grid.Connected());
  EXPECT_EQ(empty_area(), QColor(232, 232, 232));
  grid.SetConnected(true);
  EXPECT_TRUE(grid.Connected());
  EXPECT_EQ(empty_area(), enabled);
  // Without this check the test would also pass if the grid were grey all the time.
  EXPECT_NE(enabled, QColor(232, 232, 232));
}

}  // namespace
}  // namespace app
