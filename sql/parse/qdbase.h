// The statement model: what the SQL parser records of one statement, with
// every expression kept as text in the expression language (field references
// as field markers). Binding and the executor read these lists and attach
// datasets, fields and compiled expressions to their items.
//
// Ownership: a list owns its items; an item owns the sub-lists it holds.
// Datasets and fields referenced by items are never owned. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/spare_blocks.h"
#include "platform/string_list.h"

namespace platform {
class TDataSet;
class TField;
}  // namespace platform

namespace sql {

class TSqlAnalizer;

enum class TSQLStatement {
  ssSelect,
  ssUpdate,
  ssDelete,
  ssInsert,
  ssUnion,
  ssCreateTable,
  ssAlterTable,
  ssCreateIndex,
  ssDropTable,
  ssDropIndex,
  ssPackTable,
  ssZapTable,
  ssReindexTable
};

enum class TAggregateKind { akSUM, akAVG, akSTDEV, akMIN, akMAX, akCOUNT };

// Equality is recorded as ropBETWEEN with equal bounds.
enum class TRelationalOperator { ropBETWEEN, ropGT, ropGE, ropLT, ropLE, ropNEQ };

// An owning list of items whose first field points back to the list. The
// first four items and the list's pointers to them share one block, made at
// the first Add: a statement's lists mostly hold one to four items (columns,
// tables, terms), which would otherwise each be an allocation of their own,
// with one more for the pointers. Further items are allocated one by one.
// An item keeps its address while it is in the list. The block is one the
// last statement's lists gave back on the thread.
template <class Item, class List>
class TItemList {
 public:
  TItemList() = default;
  TItemList(const TItemList&) = delete;
  TItemList& operator=(const TItemList&) = delete;
  ~TItemList() {
    Clear();
    if (block_ != nullptr && items_ != block_->order) delete[] items_;
    delete block_;
  }

  // A new item owned by the list, appended and returned.
  Item* Add() {
    if (block_ == nullptr) {
      block_ = new Block;
      items_ = block_->order;
      capacity_ = kInBlock;
    }
    if (count_ == capacity_) grow();
    Item* item = nullptr;
    if (block_->used != kAllUsed) {
      unsigned slot = 0;
      while (block_->used & (1u << slot)) ++slot;
      item = ::new (static_cast<void*>(block_->room[slot])) Item(static_cast<List*>(this));
      block_->used |= 1u << slot;
    } else {
      item = new Item(static_cast<List*>(this));
    }
    items_[count_++] = item;
    return item;
  }
  int Count() const { return static_cast<int>(count_); }
  // REQUIRES: 0 <= index < Count().
  Item* GetItem(int index) const { return items_[static_cast<std::size_t>(index)]; }
  void Clear() {
    for (std::uint32_t i = 0; i < count_; ++i) destroy(items_[i]);
    count_ = 0;
  }

 protected:
  // REQUIRES: 0 <= index < Count().
  void erase(int index) {
    destroy(items_[index]);
    for (std::uint32_t i = static_cast<std::uint32_t>(index) + 1; i < count_; ++i) items_[i - 1] = items_[i];
    --count_;
  }

 private:
  static constexpr unsigned kInBlock = 4;
  static constexpr unsigned kAllUsed = (1u << kInBlock) - 1;
  struct Block : platform::MadeFromSpareBlocks {
    Item* order[kInBlock];
    alignas(Item) unsigned char room[kInBlock][sizeof(Item)];
    unsigned used = 0;  // a bit per slot holding an item
  };
  void destroy(Item* item) noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(item);
    const auto first = reinterpret_cast<std::uintptr_t>(block_->room[0]);
    if (at >= first && at < first + sizeof block_->room) {
      item->~Item();
      block_->used &= ~(1u << ((at - first) / sizeof(Item)));
    } else {
      delete item;
    }
  }
  void grow() {
    const std::uint32_t capacity = capacity_ * 2;
    Item** items = new Item*[capacity];
    for (std::uint32_t i = 0; i < count_; ++i) items[i] = items_[i];
    if (items_ != block_->order) delete[] items_;
    items_ = items;
    capacity_ = capacity;
  }

  Block* block_ = nullptr;
  Item** items_ = nullptr;
  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
};

class TAggregateList;
struct TAggregateItem {
  explicit TAggregateItem(TAggregateList* owner) : AggregateList(owner) {}
  TAggregateList* AggregateList;
  std::string AggregateStr;  // the argument's text; "0" for COUNT(*)
  int ColIndex = 0;
  TAggregateKind Aggregate = TAggregateKind::akSUM;
  bool IsDistinctAg = false;
};

class TAggregateList : public TItemList<TAggregateItem, TAggregateList> {
 public:
  // Clears this list and copies every item's text, column, kind and DISTINCT.
  void Assign(const TAggregateList& other);
};

// A column's aggregates. Most columns have none: those share one empty list
// instead of each making its own. The list is read through -> and *; Own()
// gives it to be changed, made when there is none.
class TColumnAggregates {
 public:
  const TAggregateList* operator->() const { return list_ ? list_.get() : &kNone; }
  const TAggregateList& operator*() const { return *operator->(); }
  TColumnAggregates& operator=(std::unique_ptr<TAggregateList> list) {
    list_ = std::move(list);
    return *this;
  }
  TAggregateList& Own() {
    if (!list_) list_ = std::make_unique<TAggregateList>();
    return *list_;
  }

 private:
  static const TAggregateList kNone;
  std::unique_ptr<TAggregateList> list_;
};

class TColumnList;
struct TColumnItem {
  explicit TColumnItem(TColumnList* owner);
  ~TColumnItem();
  TColumnList* ColumnList;
  // Aggregates appear as "{Aggregate n}", select-list subqueries as
  // "{Subquery n}", n the position in AggregateList or SubqueryList.
  std::string ColumnExpr;
  std::string AsAlias;
  bool IsAsExplicit = false;
  bool AutoFree = true;
  bool IsTemporaryCol = false;  // the hidden column carrying HAVING
  std::uint16_t CastType = 0;   // SQL token number of the CAST type, 0 for none
  std::uint16_t CastLen = 0;
  TColumnAggregates AggregateList;
  std::vector<std::unique_ptr<TSqlAnalizer>> SubqueryList;
};

class TColumnList : public TItemList<TColumnItem, TColumnList> {
 public:
  // REQUIRES: 0 <= index < Count().
  void Delete(int index) { erase(index); }
};

class TTableList;
struct TTableItem {
  explicit TTableItem(TTableList* owner) : TableList(owner) {}
  TTableList* TableList;
  std::string TableName;  // as written, or the file path without its quotes
  std::string Alias;
  platform::TDataSet* DataSet = nullptr;
  bool IsFullPath = false;
  int NumSubquery = -1;  // a derived table: its position in the subquery list
};
class TTableList : public TItemList<TTableItem, TTableList> {};

class TOrderByList;
struct TOrderByItem {
  explicit TOrderByItem(TOrderByList* owner) : OrderByList(owner) {}
  TOrderByList* OrderByList;
  int ColIndex = -1;  // 0-based select column for a number, else -1
  std::string Alias;  // the name or expression text when not a number
  bool Desc = false;
};
class TOrderByList : public TItemList<TOrderByItem, TOrderByList> {};

class TUpdateList;
struct TUpdateItem {
  explicit TUpdateItem(TUpdateList* owner) : UpdateList(owner) {}
  TUpdateList* UpdateList;
  std::string ColName;
  std::string ColExpr;  // empty for NULL
  platform::TField* Field = nullptr;
};
class TUpdateList : public TItemList<TUpdateItem, TUpdateList> {
 public:
  int SyntaxUsed = 0;  // 0: a value per column; 1: the values come from a subquery
};

class TWhereOptimizeList;
struct TWhereOptimizeItem {
  explicit TWhereOptimizeItem(TWhereOptimizeList* owner) : WhereOptimizeList(owner) {}
  TWhereOptimizeList* WhereOptimizeList;
  platform::TDataSet* DataSet = nullptr;
  std::string FieldNames;  // the field marker of the left operand
  std::string RangeStart;  // bounds, one pair of enclosing quotes removed
  std::string RangeEnd;
  TRelationalOperator RelOperator = TRelationalOperator::ropBETWEEN;
  bool CanOptimize = false;
};
class TWhereOptimizeList : public TItemList<TWhereOptimizeItem, TWhereOptimizeList> {};

struct TCreateField {
  std::string FieldName;
  int FieldType = 0;  // SQL token number of the type
  int Scale = 0;
  int Precision = 0;
  int Size = 0;
  int BlobType = 0;
  bool MustDrop = false;
};

class TCreateFields {
 public:
  void AddField(const std::string& AName, int AFieldType, int AScale, int APrecision, int ASize,
                int ABlobType, bool AMustDrop);
  int Count() const { return static_cast<int>(fields_.size()); }
  // nullptr outside 0..Count()-1.
  const TCreateField* GetItem(int index) const;
  void Clear() { fields_.clear(); }

 private:
  std::vector<TCreateField> fields_;
};

class TCreateTableList;
struct TCreateTableItem {
  explicit TCreateTableItem(TCreateTableList* owner) : CreateTableList(owner) {}
  TCreateTableList* CreateTableList;
  TCreateFields Fields;
  std::string TableName;  // the file name without its quotes
  platform::TStringList PrimaryKey;
  int FieldCount() const { return Fields.Count(); }
};
class TCreateTableList : public TItemList<TCreateTableItem, TCreateTableList> {};

class TInsertList;
struct TInsertItem {
  explicit TInsertItem(TInsertList* owner) : InsertList(owner) {}
  TInsertList* InsertList;
  std::string TableName;
  bool IsFullPath = false;
  platform::TStringList FieldNames;  // empty for "(*)"
  platform::TStringList ExprList;    // value texts; empty when a subquery gives them
  int NumSubquery = -1;              // the subquery giving the rows: its position in the list
  platform::TDataSet* DataSet = nullptr;
};
class TInsertList : public TItemList<TInsertItem, TInsertList> {};

// SET RANGE FOR FIELDS ... FROM ... TO ... USING INDEX ... of a statement.
struct TUserDefinedRange {
  platform::TStringList ForFields;
  platform::TStringList StartValues;
  platform::TStringList EndValues;
  std::string UsingIndex;  // without its quotes
};

// Named texts that the expression language reads like fields.
class TParamsAsFields;
class TParamsAsFieldsItem {
 public:
  explicit TParamsAsFieldsItem(TParamsAsFields* owner) : collection_(owner) {}
  const std::string& Name() const { return name_; }
  // Throws EQandorError "ParamsAsFields: duplicate name" when another item
  // already has the name (giving an item its own name again is allowed).
  void SetName(const std::string& name);
  const std::string& Value() const { return value_; }
  void SetValue(const std::string& value) { value_ = value; }
  // Name + " - " + Value, or `fallback` when both are empty.
  std::string DisplayName(const std::string& fallback) const;
  void Assign(const TParamsAsFieldsItem& other);

 private:
  TParamsAsFields* collection_;
  std::string name_;
  std::string value_;
};

class TParamsAsFields : public TItemList<TParamsAsFieldsItem, TParamsAsFields> {
 public:
  // The first item whose name equals `Value` exactly; nullptr when none.
  TParamsAsFieldsItem* ParamByName(const std::string& Value) const;
};

class TqdIntegerList {
 public:
  int Add(int Item) {
    items_.push_back(Item);
    return Count() - 1;
  }
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  // REQUIRES: 0 <= index < Count().
  int operator[](int index) const { return items_[static_cast<std::size_t>(index)]; }

 private:
  std::vector<int> items_;
};

}  // namespace sql
