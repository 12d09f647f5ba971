// The pages of an object page (registered by name, see common_table_frame.h):
//
// | name               | page                                              |
// |--------------------|---------------------------------------------------|
// | "TableData"        | the table's rows, 100 a step, First/Prev/Next/Last |
// | "TableDDL"         | the table's definition text, read-only            |
// | "ViewDDL"          | a view's definition text, read-only               |
// | "TableColumns"     | Name, Type, Primary, Not null, Default, Comment   |
// | "ViewColumns"      | Name, Origin, Type                                |
// | "TableIndexes"     | Name, Columns (key fields joined by ","), Unique  |
// | "TableTriggers"    | Name, Event, Type, For each row, and the trigger's |
// |                    | text below the grid                               |
// | "TableForeignKeys" | Columns, Foreign table, Foreign columns, Update    |
// |                    | rule, Delete rule                                 |
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/Core/common_table_frame.h"
#include "app/Core/data_grid.h"
#include "app/Core/db_connect_properties.h"

class QAction;
class QLabel;
class QToolBar;

namespace app {

class TDataFrame;
class TSQLEditorFrame;

// Registers the pages under their names.
void RegisterTablePages();

class TTableDataFrame : public TCommonTableFrame {
  Q_OBJECT

 public:
  // Rows a step.
  static constexpr int kStep = 100;

  explicit TTableDataFrame(QWidget* Owner);
  // Counts the table's rows ("select count(*) from [name]").
  void Init() override;
  // Shows the rows of the step from Start.
  void DoRefresh() override;

  int RecordCount() const { return FRecordCount; }
  int Start() const { return FStart; }
  TDataFrame* DataFrame() const { return FDataFrame; }
  QLabel* liCount() const { return FliCount; }
  QAction* miFirst = nullptr;
  QAction* miPrev = nullptr;
  QAction* miNext = nullptr;
  QAction* miLast = nullptr;
  QAction* miRefresh = nullptr;
  QAction* miStructure = nullptr;

 private:
  void go(int Start);

  TDataFrame* FDataFrame;
  QLabel* FliCount;
  int FRecordCount = 0;
  int FStart = 0;
};

class TCommonDDLFrame : public TCommonTableFrame {
  Q_OBJECT

 public:
  explicit TCommonDDLFrame(QWidget* Owner);
  virtual TDBMetadata MetadataKind() const = 0;
  // Gives the editor the connection's keywords and makes it read-only.
  void Init() override;
  void DoRefresh() override;
  TSQLEditorFrame* Editor() const { return FEditor; }

 private:
  TSQLEditorFrame* FEditor;
};

class TTableDDLFrame : public TCommonDDLFrame {
  Q_OBJECT

 public:
  using TCommonDDLFrame::TCommonDDLFrame;
  TDBMetadata MetadataKind() const override { return TDBMetadata::dbmTable; }
};

class TViewDDLFrame : public TCommonDDLFrame {
  Q_OBJECT

 public:
  using TCommonDDLFrame::TCommonDDLFrame;
  TDBMetadata MetadataKind() const override { return TDBMetadata::dbmView; }
};

class TCommonTableGridFrame : public TCommonTableFrame {
  Q_OBJECT

 public:
  explicit TCommonTableGridFrame(QWidget* Owner);
  // Makes the columns.
  void Init() override;
  TDataGrid* View() const { return FView; }

 protected:
  virtual void CreateColumns() = 0;
  // The text of a cell of a column after "NN" (Column from 1).
  virtual std::string GetCellText(int Row, int Column) = 0;
  // Shows Rows rows: columns fitted, the first row focused when asked.
  void ShowRows(int Rows, bool FocusFirst);

 private:
  TDataGrid* FView;
};

class TCommonTableColumnsFrame : public TCommonTableGridFrame {
  Q_OBJECT

 public:
  using TCommonTableGridFrame::TCommonTableGridFrame;
  // Bits 1 to 7: Name, Origin, Type, Primary, Not null, Default, Comment.
  virtual std::uint8_t ColumnSet() const = 0;
  void DoRefresh() override;

 protected:
  void CreateColumns() override;
  std::string GetCellText(int Row, int Column) override;

 private:
  std::unique_ptr<TDBColumnList> FColumns;
  std::vector<int> FKinds;
};

class TTableColumnsFrame : public TCommonTableColumnsFrame {
  Q_OBJECT

 public:
  using TCommonTableColumnsFrame::TCommonTableColumnsFrame;
  std::uint8_t ColumnSet() const override { return 250; }
};

class TViewColumnsFrame : public TCommonTableColumnsFrame {
  Q_OBJECT

 public:
  using TCommonTableColumnsFrame::TCommonTableColumnsFrame;
  std::uint8_t ColumnSet() const override { return 14; }
};

class TTableIndexesFrame : public TCommonTableGridFrame {
  Q_OBJECT

 public:
  using TCommonTableGridFrame::TCommonTableGridFrame;
  void DoRefresh() override;

 protected:
  void CreateColumns() override;
  std::string GetCellText(int Row, int Column) override;

 private:
  std::unique_ptr<TDBIndexList> FIndexes;
  std::vector<std::string> FColumnTexts;
};

class TTableTriggersFrame : public TCommonTableGridFrame {
  Q_OBJECT

 public:
  explicit TTableTriggersFrame(QWidget* Owner);
  void Init() override;
  void DoRefresh() override;
  TSQLEditorFrame* Editor() const { return FEditor; }

 protected:
  void CreateColumns() override;
  std::string GetCellText(int Row, int Column) override;

 private:
  std::unique_ptr<TDBTriggerList> FTriggers;
  TSQLEditorFrame* FEditor;
  int FLastNode = -1;
};

class TTableForeignKeysFrame : public TCommonTableGridFrame {
  Q_OBJECT

 public:
  using TCommonTableGridFrame::TCommonTableGridFrame;
  void DoRefresh() override;

 protected:
  void CreateColumns() override;
  std::string GetCellText(int Row, int Column) override;

 private:
  std::unique_ptr<TDBForeignKeyList> FKeys;
};

}  // namespace app
