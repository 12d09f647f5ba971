// TDataFrame: the record grid. It shows the rows of any dataset (a query's
// result in the SQL editor, a page of a table on an object page) without
// keeping the dataset: Open copies the rows into a TRecordStore of its own,
// and the caller frees the dataset right after.
//
// The copy is made first and shown afterwards: past 1000 rows it asks once
// whether to load them all, while no view has the copy yet; anything but OK
// keeps the first 1001 rows.
//
// The first column "NN" numbers the rows from Offset + 1; the others are the
// dataset's fields, showing their display text cut to 255 characters. With
// the option dotShowNull a null cell shows "{null}" in grey. Ctrl+Ins (the
// grid's menu item "Copy") puts the focused cell's whole text on the
// clipboard: "null" for a null cell; a binary field is refused with a
// message.
//
// Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <initializer_list>
#include <memory>

#include "app/Core/record_store.h"

class QAction;
class QMenu;

namespace platform {
class TDataSet;
}

namespace app {

class TGridView;

enum TDataOptionsType { dotShowNull };

// A set of TDataOptionsType.
class TDataOptions {
 public:
  constexpr TDataOptions() = default;
  constexpr TDataOptions(std::initializer_list<TDataOptionsType> Options) {
    for (TDataOptionsType o : Options) FBits |= 1u << o;
  }
  constexpr bool Contains(TDataOptionsType O) const { return (FBits >> O) & 1u; }
  void Include(TDataOptionsType O) { FBits |= 1u << O; }
  void Exclude(TDataOptionsType O) { FBits &= ~(1u << O); }
  constexpr bool operator==(const TDataOptions&) const = default;

 private:
  unsigned FBits = 0;
};

// The grid's model over a record store.
class TRecordModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The most characters a cell shows.
  static constexpr int kMaxShownChars = 255;
  // Background of the "NN" column, RGB 224,236,254; text of nulls, grey.
  static constexpr QRgb kNumberColor = 0xFFE0ECFE;
  static constexpr QRgb kNullColor = 0xFF808080;

  using QAbstractTableModel::QAbstractTableModel;

  // Shows Data (may be null: no columns, no rows), numbered from Offset + 1.
  void Reset(const TRecordStore* Data, int Offset);
  void SetOptions(TDataOptions Value);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

 private:
  const TRecordStore* FData = nullptr;
  int FOffset = 0;
  TDataOptions FOptions;
};

class TDataFrame : public QWidget {
  Q_OBJECT

 public:
  // The question asked past this many rows.
  static constexpr int kRowsWithoutQuestion = 1000;

  explicit TDataFrame(QWidget* Parent = nullptr);
  ~TDataFrame() override;

  // Shows a copy of Dataset's rows, numbered from Offset + 1; a null Dataset
  // empties the grid. Errors of Dataset pass on; the rows read until then
  // are shown.
  void Open(platform::TDataSet* Dataset, int Offset);

  // The copy shown; nullptr before the first Open.
  const TRecordStore* Data() const { return FData.get(); }
  // The number of rows shown.
  int RowCount() const;

  bool Connected() const;
  // Enables or disables the grid, white or grey (RGB 232,232,232).
  void SetConnected(bool Value);

  TDataOptions Options() const { return FOptions; }
  void SetOptions(TDataOptions Value);

  // Puts the focused cell on the clipboard (Ctrl+Ins).
  void miCopyFieldClick();

  TGridView* View() const { return FView; }
  TRecordModel* Model() const { return FModel; }
  QMenu* pmTable() const { return FpmTable; }
  QAction* miCopyField = nullptr;

 private:
  void progress(int RecNo, bool& Cancel);

  TGridView* FView;
  TRecordModel* FModel;
  QMenu* FpmTable;
  std::unique_ptr<TRecordStore> FData;
  TDataOptions FOptions;
  int FOffset = 0;
  bool FFirst1000 = false;
};

}  // namespace app
