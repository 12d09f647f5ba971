// Tree skinning: views at any depth are skinned once, the focused row is
// painted in the skin's colours and no column is narrower than its caption.
#include "app/Core/tree_skin.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include "tests/app/screenshot.h"

namespace app {
namespace {

void fill(QStandardItemModel& model) {
  model.setHorizontalHeaderLabels({"Field name", "Type", "Len"});
  for (int row = 0; row < 4; ++row) {
    QList<QStandardItem*> items;
    items << new QStandardItem(QStringLiteral("FIELD%1").arg(row)) << new QStandardItem("C")
          << new QStandardItem("10");
    items[2]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    model.appendRow(items);
  }
}

TEST(TreeSkin, ViewsAtAnyDepthAreSkinnedOnce) {
  QWidget page;
  auto* inner = new QWidget(&page);
  auto* tree = new QTreeView(inner);
  auto* table = new QTableView(&page);
  QStandardItemModel model;
  fill(model);
  tree->setModel(&model);
  table->setModel(&model);
  SkinVirtualTrees(&page);
  EXPECT_TRUE(IsSkinned(tree));
  EXPECT_TRUE(IsSkinned(table));
  auto* delegate = tree->itemDelegate();
  EXPECT_NE(qobject_cast<TSkinnedItemDelegate*>(delegate), nullptr);
  SkinVirtualTrees(&page);
  EXPECT_EQ(tree->itemDelegate(), delegate);
}

TEST(TreeSkin, ColumnsAreAtLeastTheirCaptionWide) {
  QStandardItemModel model;
  fill(model);
  QTreeView tree;
  tree.setModel(&model);
  SkinVirtualTree(&tree);
  tree.resizeColumnToContents(2);  // "10" is narrower than "Len"
  tree.header()->resizeSection(1, 5);
  const QFontMetrics metrics = tree.header()->fontMetrics();
  EXPECT_GE(tree.header()->sectionSize(1), metrics.horizontalAdvance("Type") + 20);
  EXPECT_GE(tree.header()->sectionSize(2), metrics.horizontalAdvance("Len") + 20);
}

// The focused row of a view that selects rows is light yellow beside the
// focused cell's frame; the other rows keep the base colour.
TEST(TreeSkin, TheFocusedRowIsPaintedInTheSkinsColours) {
  QStandardItemModel model;
  fill(model);
  QTreeView tree;
  tree.setModel(&model);
  tree.setRootIsDecorated(false);
  tree.setSelectionBehavior(QAbstractItemView::SelectRows);
  SkinVirtualTree(&tree);
  tree.resize(360, 160);
  tree.show();
  tree.setCurrentIndex(model.index(1, 0));
  const QImage image = tree.viewport()->grab().toImage();
  const QRect row = tree.visualRect(model.index(1, 1));
  const QRect other = tree.visualRect(model.index(2, 1));
  // Right of the short text "C", inside the second column.
  const QPoint inside(row.right() - 4, row.center().y());
  // Full-row trees frame the whole row in the focused cell's column only, so
  // column 1 shows the row colour.
  EXPECT_EQ(image.pixel(inside * tree.devicePixelRatio()) & 0xFFFFFF, kFocusedRowColor & 0xFFFFFF);
  EXPECT_EQ(QColor(image.pixel(QPoint(other.right() - 4, other.center().y()) *
                               tree.devicePixelRatio())),
            QColor(Qt::white));
  // The focused cell carries the amber frame.
  const QRect cell = tree.visualRect(model.index(1, 0));
  const QColor frame(image.pixel(QPoint(cell.right() - 3, cell.center().y()) * tree.devicePixelRatio()));
  EXPECT_GT(frame.red(), frame.blue() + 60) << frame.name().toStdString();
  EXPECT_TRUE(testing_support::KeepScreenshot(tree.grab().toImage(), "skinned_tree.png"));
}

}  // namespace
}  // namespace app
