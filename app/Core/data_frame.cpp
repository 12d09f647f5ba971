/*
 * Shows a dataset as a grid by way of a private copy: Open fills a TRecordStore, TRecordModel
 * translates cells of that store for the view, and TDataFrame ties both to a menu and the
 * clipboard. The model only borrows the store, so it has to be detached before the store is
 * replaced or destroyed. View column 0 is the row number and view column n is field n - 1, a shift
 * that the model and the copy command both make. Copying reads the store directly, not the model,
 * so neither shortening nor null display affects it.
 */
#include "app/Core/data_frame.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include "app/Core/grid_view.h"
#include "app/Core/message_box.h"
#include "app/Core/skinned_dialog.h"
#include "platform/dataset.h"

namespace app {

namespace {

// Text up to its first Count characters (not bytes).
std::string first_chars(const std::string& Text, int Count) {
  // UTF-8 continuation bytes (10xxxxxx) are skipped, so a cut falls just before the first byte of
  // a character and never splits one. With "aéb" and Count 2, i = 3 is reached with chars = 2, and
  // the result is the 3 bytes of "aé".
  int chars = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) == 0x80) continue;
    // Tested before counting, so a text of exactly Count characters runs to the end and comes back
    // whole.
    if (chars == Count) return Text.substr(0, i);
    ++chars;
  }
  return Text;
}

}  // namespace

void TRecordModel::Reset(const TRecordStore* Data, int Offset) {
  // Both fields change inside the reset pair, since views discard their indexes and ask for counts
  // and texts again once it ends.
  beginResetModel();
  FData = Data;
  FOffset = Offset;
  endResetModel();
}

void TRecordModel::SetOptions(TDataOptions Value) {
  FOptions = Value;
  // An empty model has no last cell to name in dataChanged, so nothing is emitted then.
  if (rowCount() > 0 && columnCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int TRecordModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() || FData == nullptr ? 0 : FData->RecordCount();
}

// An inactive store has no columns at all, not even the number column; an active one with 4 fields
// gives 5.
int TRecordModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() || FData == nullptr || !FData->Active() ? 0 : FData->ColumnCount() + 1;
}

QVariant TRecordModel::data(const QModelIndex& Index, int Role) const {
  if (FData == nullptr || !Index.isValid()) return {};
  const int row = Index.row();
  // The number column becomes field -1, and each test for field < 0 below means that column.
  const int field = Index.column() - 1;
  // The field >= 0 test comes before IsNull, so -1 is not passed to the store.
  const bool show_null = FOptions.Contains(dotShowNull) && field >= 0 && FData->IsNull(row, field);
  switch (Role) {
    case Qt::DisplayRole:
      if (show_null) return QStringLiteral("{null}");
      // With Offset 100 the first row reads 101.
      if (field < 0) return QString::number(row + 1 + FOffset);
      return QString::fromStdString(first_chars(FData->Text(row, field), kMaxShownChars));
    case Qt::ForegroundRole:
      if (show_null) return QColor::fromRgb(kNullColor);
      return {};
    case Qt::BackgroundRole:
      if (field < 0) return QColor::fromRgb(kNumberColor);
      return {};
    case Qt::TextAlignmentRole:
      if (field < 0) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default:
      return {};
  }
}

QVariant TRecordModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || FData == nullptr) return {};
  if (Role == Qt::DisplayRole) {
    if (Section == 0) return QStringLiteral("NN");
    if (Section - 1 < FData->ColumnCount())
      return QString::fromStdString(FData->Column(Section - 1).FieldName);
  }
  if (Role == Qt::TextAlignmentRole && Section == 0) return int(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

TDataFrame::TDataFrame(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("DataFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FView = new TGridView(this);
  FView->setObjectName(QStringLiteral("View"));
  FModel = new TRecordModel(FView);
  FView->setModel(FModel);
  layout->addWidget(FView);

  FpmTable = new QMenu(this);
  FpmTable->setObjectName(QStringLiteral("pmTable"));
  miCopyField = FpmTable->addAction(QStringLiteral("Copy"));
  miCopyField->setObjectName(QStringLiteral("miCopyField"));
  miCopyField->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
  miCopyField->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The shortcut works through the widget that holds the action, so being in the menu alone would
  // not bring the key to the grid.
  FView->addAction(miCopyField);
  connect(miCopyField, &QAction::triggered, this, Guarded([this](bool) { miCopyFieldClick(); }));
  // The view's own copy request triggers the same action, so menu, key and view share one path.
  connect(FView, &TGridView::CopyRequested, miCopyField, &QAction::trigger);
  FView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Scroll areas report this position in viewport coordinates, hence the mapping through the
  // viewport and not through the view.
  connect(FView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FpmTable->popup(FView->viewport()->mapToGlobal(at)); });
}

// Members are destroyed before the QWidget base deletes its children, so FData goes while view and
// model still exist.
TDataFrame::~TDataFrame() {
  // The view must not read a copy that is already gone.
  FModel->Reset(nullptr, 0);
}

int TDataFrame::RowCount() const { return FModel->rowCount(); }

void TDataFrame::progress(int RecNo, bool& Cancel) {
  // Record 1 marks a new copy and arms the question again; at record 1001 it is asked and
  // disarmed.
  if (RecNo == 1) FFirst1000 = true;
  if (RecNo > kRowsWithoutQuestion && FFirst1000) {
    // Cleared before the dialog opens, so later records pass without asking, whatever the answer.
    FFirst1000 = false;
    if (MessageDlg("Too many records. Do you want to load them all?", {mbOK, mbCancel}, mtWarning) !=
        mrOk)
      Cancel = true;
  }
}

void TDataFrame::Open(platform::TDataSet* Dataset, int Offset) {
  FOffset = Offset;
  // Detached first, because the next line frees the store that the model may still point to.
  FModel->Reset(nullptr, Offset);
  FData = std::make_unique<TRecordStore>();
  // The copy is complete (and any question answered) before the view sees it.
  auto show = [this] {
    FModel->Reset(FData.get(), FOffset);
    if (FModel->rowCount() > 0) {
      FView->FitColumns();
      // Focus starts on the first field when there is one, not on the row number.
      FView->setCurrentIndex(FModel->index(0, FModel->columnCount() > 1 ? 1 : 0));
    }
  };
  try {
    CopyDataSet(*FData, Dataset,
                [this](TRecordStore&, platform::TDataSet&, int RecNo, bool& Cancel) { progress(RecNo, Cancel); });
  } catch (...) {
    // The partly filled store is attached before the error goes on, so the model does not stay
    // empty.
    show();
    throw;
  }
  show();
}

bool TDataFrame::Connected() const { return FView->isEnabled(); }

// No flag is kept: Connected reads the widget's enabled state back.
void TDataFrame::SetConnected(bool Value) {
  FView->setEnabled(Value);
  // A style sheet, since the application's style sheet outranks a palette.
  FView->setStyleSheet(Value ? QString() : QStringLiteral("QTableView { background-color: #E8E8E8; }"));
}

void TDataFrame::SetOptions(TDataOptions Value) {
  // The frame's copy answers Options; the model's copy decides what cells show.
  FOptions = Value;
  FModel->SetOptions(Value);
  FView->viewport()->update();
}

void TDataFrame::miCopyFieldClick() {
  const QModelIndex current = FView->currentIndex();
  if (!current.isValid() || FData == nullptr) return;
  const int row = current.row();
  const int field = current.column() - 1;
  QString text;
  if (field < 0) {
    // The same sum as in the model's data, so the copied number matches the one shown.
    text = QString::number(row + 1 + FOffset);
  } else if (FData->IsNull(row, field)) {
    // Chosen whether or not dotShowNull is set, and before the blob test, so a null blob is copied
    // as "null" and not refused.
    text = QStringLiteral("null");
  } else if (FData->Column(field).DataType == platform::TFieldType::ftBlob) {
    DialogMessage("Can not put blob data to clipboard", "Can not put blob data to clipboard", mtError);
    // Leaves before setText, so the clipboard keeps its former content.
    return;
  } else {
    text = QString::fromStdString(FData->Text(row, field));
  }
  QGuiApplication::clipboard()->setText(text);
}

}  // namespace app
