#include "sql/execution/rows_while_reading.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/dataset.h"
#include "sql/execution/group_aggregates.h"
#include "sql/execution/row_filler.h"
#include "sql/execution/stored_key_forms.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"

namespace sql {

namespace {

// The keys of `list`'s columns; false when one names no column of `rows`.
bool list_keys(const TOrderByList& list, const TResultSet& rows, bool with_direction,
               std::vector<RowKeyColumn>& keys) {
  for (int i = 0; i < list.Count(); ++i) {
    const TOrderByItem* item = list.GetItem(i);
    if (item->ColIndex < 0 || item->ColIndex >= rows.Fields().Count()) return false;
    keys.push_back(row_key_column(rows, item->ColIndex, with_direction && item->Desc));
  }
  return true;
}

// Kept rows by the hash of their keys, each named by its row (0-based),
// not by its bytes: a result set in a file moves its rows as it grows.
class RowTable {
 public:
  // The table is made when the first row comes (see KeyValueTable).
  explicit RowTable(std::vector<RowKeyColumn> keys) : keys_(std::move(keys)) {}
  const std::vector<RowKeyColumn>& keys() const { return keys_; }

  // The row kept with keys equal to the last row's; when there is none, the
  // last row is kept under its number, which is returned.
  std::int64_t find_or_add_last(const TResultSet& rows) {
    if (table_.empty()) table_.resize(16);
    const std::int64_t last = rows.RecordCount() - 1;
    const std::string_view row = rows.RowBytes(last + 1);
    const std::size_t hash = hash_row_keys(row, keys_);
    const std::size_t mask = table_.size() - 1;
    std::size_t at = hash & mask;
    for (; table_[at].row >= 0; at = (at + 1) & mask) {
      const Entry& entry = table_[at];
      if (entry.hash == hash && compare_row_keys(rows.RowBytes(entry.row + 1), row, keys_) == 0) return entry.row;
    }
    table_[at] = {hash, last};
    if (++size_ * 3 > table_.size() * 2) grow();
    return last;
  }

  // Every row of `rows` kept, none equal to another.
  void reset(const TResultSet& rows) {
    table_.assign(std::max<std::size_t>(table_.size(), 16), Entry{});
    size_ = 0;
    const std::size_t mask = table_.size() - 1;
    for (std::int64_t r = 0; r < rows.RecordCount(); ++r) {
      const std::size_t hash = hash_row_keys(rows.RowBytes(r + 1), keys_);
      std::size_t at = hash & mask;
      while (table_[at].row >= 0) at = (at + 1) & mask;
      table_[at] = {hash, r};
      if (++size_ * 3 > table_.size() * 2) grow();
    }
  }

 private:
  struct Entry {
    std::size_t hash = 0;
    std::int64_t row = -1;  // -1: empty
  };

  void grow() {
    grow_probe_table(table_, [](const Entry& entry) { return entry.row >= 0; });
  }

  std::vector<RowKeyColumn> keys_;
  std::vector<Entry> table_;
  std::size_t size_ = 0;
};

// Some columns of the row the sources are on, read without making the row.
class UnmadeValues {
 public:
  // False when a column of `columns` or `also` does not read plainly.
  bool plan(const TSqlAnalizer& query, RowFiller& filler, const std::vector<int>& columns,
            const std::vector<int>& also) {
    for (const int c : columns) {
      if (!filler.reads_plainly(c)) return false;
    }
    for (const int c : also) {
      if (!filler.reads_plainly(c)) return false;
    }
    values_.assign(columns.size(), SlotValue{});
    texts_.assign(columns.size(), std::string());
    for (std::size_t i = 0; i < columns.size(); ++i) {
      // A literal has its value once for all rows.
      if (filler.reads_constant(columns[i])) {
        filler.read_value(columns[i], values_[i], texts_[i]);
        continue;
      }
      // A field written alike in two columns (the arguments of COUNT(X)
      // and MIN(X)) has one value: it is read once.
      const std::string& text = query.FColumnList.GetItem(columns[i])->ColumnExpr;
      std::size_t j = 0;
      while (j < reads_.size() && query.FColumnList.GetItem(reads_[j].column)->ColumnExpr != text) ++j;
      if (j < reads_.size()) {
        copies_.push_back({i, reads_[j].at});
      } else {
        reads_.push_back({columns[i], i});
      }
    }
    return true;
  }

  const SlotValue* read(RowFiller& filler) {
    for (const Read& r : reads_) filler.read_value(r.column, values_[r.at], texts_[r.at]);
    for (const Copy& c : copies_) values_[c.to] = values_[c.from];
    return values_.data();
  }

 private:
  struct Read {
    int column;
    std::size_t at;
  };
  struct Copy {
    std::size_t to, from;
  };
  std::vector<Read> reads_;
  std::vector<Copy> copies_;
  std::vector<SlotValue> values_;
  std::vector<std::string> texts_;
};

// <0, 0 or >0 as rows holding the values `a` and `b` (one a key, as their
// columns' slots would hold them) order by the keys: as compare_row_keys
// compares two rows.
int compare_values(const SlotValue* a, const SlotValue* b, const std::vector<RowKeyColumn>& keys) {
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const RowKeyColumn& key = keys[k];
    const SlotValue& x = a[k];
    const SlotValue& y = b[k];
    int c = 0;
    if (x.null || y.null) {
      c = static_cast<int>(!x.null) - static_cast<int>(!y.null);
    } else {
      switch (key.type) {
        case TExprType::ttString:
          c = x.text.compare(y.text);
          break;
        case TExprType::ttFloat: {
          const bool x_nan = std::isnan(x.number), y_nan = std::isnan(y.number);
          c = x_nan || y_nan ? static_cast<int>(x_nan) - static_cast<int>(y_nan)
                             : (x.number < y.number ? -1 : (y.number < x.number ? 1 : 0));
          break;
        }
        case TExprType::ttInteger:
          c = x.integer < y.integer ? -1 : (y.integer < x.integer ? 1 : 0);
          break;
        case TExprType::ttBoolean:
          c = static_cast<int>(x.boolean) - static_cast<int>(y.boolean);
          break;
      }
    }
    if (c != 0) return key.desc ? -c : c;
  }
  return 0;
}

// Groups (or DISTINCT's rows) told by the bytes their key fields are stored
// in (StoredKeyForms): only of a table read alone, an outer join reading a
// disabled table's fields as NULL whatever its bytes.
class StoredKeyGroups {
 public:
  // False when a key is no field of the one table read, or the statement
  // joins tables.
  bool plan(const TSqlAnalizer& query, const RowFiller& filler, const std::vector<int>& keys) {
    if (query.FJoinList.Count() > 0 || !query.FJoinSteps.empty() || keys.empty()) return false;
    std::vector<const platform::TField*> fields;
    for (const int c : keys) {
      const platform::TField* field = filler.plain_field(c);
      if (field == nullptr) return false;
      fields.push_back(field);
    }
    return forms_.plan(fields.front()->DataSet(), fields.data(), fields.size());
  }

  // Bytes are looked up: plan() found them, and add() has kept fewer
  // than StoredKeyForms::kKept forms.
  bool on() const { return forms_.on(); }
  // The group of the current record's key bytes, or -1 (then add() may
  // keep them for the group its values are found in).
  std::int64_t find() { return forms_.find(); }
  // Keeps the bytes find() last read (and did not find) for `group`.
  void add(std::int64_t group) { forms_.add(group); }

 private:
  StoredKeyForms forms_;
};

// Whether rows are decided by their values before they are made (kBytes:
// a grouping's, or DISTINCT's, also by its keys' stored bytes).
enum class ByValues { kUnknown, kYes, kNo, kBytes };

// kPlainSteps where the aggregates' steps call nothing
// (GroupAggregates::calls_nothing): a class of its own, so that neither
// kind asks which it is, row after row.
template <bool kPlainSteps>
class GroupsWhileReading : public RowsWhileReading {
 public:
  GroupsWhileReading(const TSqlAnalizer& query, std::vector<RowKeyColumn> keys, std::vector<int> key_columns,
                     GroupAggregates* aggregates, const TResultSet& rows)
      : query_(query), keyed_(!keys.empty()), groups_(std::move(keys)), aggregates_(aggregates) {
    std::vector<int> arguments;
    if (aggregates_ != nullptr) {
      aggregates_->begin_rows(rows);
      arguments = aggregates_->argument_columns();
    }
    plan(query, std::move(key_columns), arguments);
  }

  // A row of a group seen before adds its aggregates' arguments without
  // being made, when the keys and the arguments are fields or literals.
  // Inline only a row of a group seen before, by its keys' stored bytes or
  // their values: the rest keeps its registers out of those rows' way.
  bool take_unmade(const TResultSet& rows, RowFiller& filler) override {
    std::int64_t group;
    if (by_values_ == ByValues::kBytes) {
      group = stored_keys_.find();
      if (group < 0) return take_new_bytes(rows, filler);
    } else if (by_values_ == ByValues::kYes && keyed_) {
      group = group_of_values(rows, filler);
      if (group < 0) return false;
    } else {
      return take_other(rows, filler);
    }
    if (aggregates_ != nullptr) add_arguments(group, filler);
    return true;
  }

  // A row of a group seen before by its keys' stored bytes adds its
  // aggregates' arguments, and nothing else, in this one call.
  void take_row(TSqlAnalizer& query, TResultSet& rows, platform::TDataSet& dataset,
                RowFiller& filler) override {
    if (by_values_ != ByValues::kBytes)
      return RowsWhileReading::take_row(query, rows, dataset, filler);
    const std::int64_t group = stored_keys_.find();
    if (group < 0) return take_new_bytes_row(query, rows, dataset, filler);
    filler.begin_row();
    if (aggregates_ != nullptr) add_arguments(group, filler);
  }

  // A row of a group seen before gives only its aggregates' arguments.
  Fill decide(TResultSet& rows) override {
    const std::int64_t last = rows.RecordCount() - 1;
    // Every row kept before the last is a group's first.
    group_ = last;
    if (keyed_ && (by_values_ == ByValues::kYes || by_values_ == ByValues::kBytes)) {
      // take_unmade found its group new, and read its keys.
      group_values_->add(new_keys_, new_hash_, last);
    } else if (keyed_) {
      group_ = groups_.find_or_add_last(rows);
    } else if (last > 0) {
      group_ = 0;
    }
    return group_ == last ? Fill::kAll : Fill::kNeeded;
  }

  void added(TResultSet& rows) override {
    const std::int64_t last = rows.RecordCount() - 1;
    const std::int64_t group = group_;
    drop_last_ = group != last;
    if (!drop_last_) ++groups_made_;
    if (aggregates_ == nullptr) return;
    if (!drop_last_) aggregates_->add_group();
    aggregates_->add_row(group, rows.RowBytes(last + 1));
  }

  bool grouped() const override { return true; }

 protected:
  // The group seen before with the keys of the row the sources are on, or
  // -1 (the keys kept for decide()).
  std::int64_t group_of_values(const TResultSet& rows, RowFiller& filler) {
    new_keys_ = keys_.read(filler);
    return group_values_->hash_and_find(new_keys_, new_hash_, &rows);
  }

  // The rows take_unmade leaves: the first (which plans how rows are
  // decided), every row where values do not decide, and the rows of a
  // grouping without keys.
  [[gnu::noinline]] bool take_other(const TResultSet& rows, RowFiller& filler) {
    if (by_values_ == ByValues::kUnknown) {
      const bool plain =
          keys_.plan(query_, filler, first_columns(), needed()) &&
          (aggregates_ == nullptr || arguments_.plan(query_, filler, aggregates_->argument_columns(), {}));
      by_values_ = plain ? ByValues::kYes : ByValues::kNo;
      if (plain && keyed_) {
        group_values_.emplace(groups_.keys());
        if (stored_keys_.plan(query_, filler, first_columns())) by_values_ = ByValues::kBytes;
      }
      if (plain && aggregates_ != nullptr) share_alike();
      if (plain && aggregates_ != nullptr) plan_plain_reads(filler);
      if (plain && keyed_) return GroupsWhileReading::take_unmade(rows, filler);
    }
    // Without keys, the one group once made.
    if (by_values_ != ByValues::kYes || keyed_ || groups_made_ == 0) return false;
    if (aggregates_ != nullptr) add_arguments(0, filler);
    return true;
  }

  // A row whose keys' stored bytes were not seen before: its group found by
  // their values, and the bytes kept for it.
  [[gnu::noinline]] bool take_new_bytes(const TResultSet& rows, RowFiller& filler) {
    // Past the forms the bytes' table keeps, the values alone decide.
    if (!stored_keys_.on()) by_values_ = ByValues::kYes;
    const std::int64_t group = group_of_values(rows, filler);
    if (group < 0) return false;
    stored_keys_.add(group);
    if (aggregates_ != nullptr) add_arguments(group, filler);
    return true;
  }

  // take_row's row whose keys' stored bytes find() did not find: taken by
  // its values, or made.
  [[gnu::noinline]] void take_new_bytes_row(TSqlAnalizer& query, TResultSet& rows,
                                            platform::TDataSet& dataset, RowFiller& filler) {
    filler.begin_row();
    if (!take_new_bytes(rows, filler)) add_made_row(query, rows, dataset, filler, this);
  }

  // The row's aggregate arguments added to `group`'s totals.
  void add_arguments(std::int64_t group, RowFiller& filler) {
    if (by_plain_reads_) {
      aggregates_->add_plain_reads<!kPlainSteps>(group, reads_fields_ ? filler.plain_row(plain_reads_) : nullptr);
    } else if constexpr (kPlainSteps) {
      aggregates_->add_plain_values(group, arguments_.read(filler));
    } else {
      aggregates_->add_values(group, arguments_.read(filler));
    }
  }

  // Arguments that are literals, or fields of one source read plainly, are
  // added from the filler's reads of that source, as read_value gives
  // them, with no values made of them a row (by_plain_reads_).
  void plan_plain_reads(RowFiller& filler) {
    const std::vector<int> columns = aggregates_->argument_columns();
    std::vector<GroupAggregates::PlainArgument> arguments(columns.size());
    bool reads_found = false;
    std::size_t reads = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      GroupAggregates::PlainArgument& argument = arguments[i];
      if (filler.reads_constant(columns[i])) {
        // Only its NULL and its number are kept: a text is only counted.
        std::string text;
        argument.constant = true;
        filler.read_value(columns[i], argument.value, text);
        argument.value.text = {};
        continue;
      }
      std::size_t at = 0, slot = 0;
      if (!filler.plain_place(columns[i], at, slot) || (reads_found && at != reads)) return;
      reads_found = true;
      reads = at;
      argument.slot = static_cast<std::uint32_t>(slot);
    }
    if (!aggregates_->plan_plain_reads(arguments)) return;
    by_plain_reads_ = true;
    reads_fields_ = aggregates_->reads_fields();
    plain_reads_ = reads;
  }

  // Aggregates alike over one field or literal (COUNT(*) of the select list
  // and of HAVING) keep one set of totals. Only plain arguments: two
  // evaluations of the same text elsewhere need not give the same value.
  void share_alike() {
    const std::vector<int> arguments = aggregates_->argument_columns();
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      const std::string& text = query_.FColumnList.GetItem(arguments[i])->ColumnExpr;
      for (std::size_t j = 0; j < i; ++j) {
        if (query_.FColumnList.GetItem(arguments[j])->ColumnExpr != text) continue;
        if (aggregates_->share(static_cast<int>(i), static_cast<int>(j))) break;
      }
    }
  }

  const TSqlAnalizer& query_;
  bool keyed_;
  RowTable groups_;
  // The groups' keys, where rows are decided before they are made.
  std::optional<KeyValueTable> group_values_;
  GroupAggregates* aggregates_;
  std::int64_t group_ = 0;  // of the row being added
  std::int64_t groups_made_ = 0;
  ByValues by_values_ = ByValues::kUnknown;
  UnmadeValues keys_, arguments_;
  // The arguments are added from the plain reads
  // `plain_reads_` of the filler (none where reads_fields_ is false).
  bool by_plain_reads_ = false;
  bool reads_fields_ = false;
  std::size_t plain_reads_ = 0;
  // Groups found by their keys' stored bytes first (ByValues::kBytes).
  StoredKeyGroups stored_keys_;
  // The keys take_unmade found new.
  const SlotValue* new_keys_ = nullptr;
  std::size_t new_hash_ = 0;
};

// A grouping without keys: its one group, once made, takes every later row
// whose aggregates' arguments are fields or literals by those values alone,
// with none of the keyed look-ups' registers.
template <bool kPlainSteps>
class OneGroupWhileReading final : public GroupsWhileReading<kPlainSteps> {
  using Base = GroupsWhileReading<kPlainSteps>;

 public:
  using Base::Base;

  void take_row(TSqlAnalizer& query, TResultSet& rows, platform::TDataSet& dataset,
                RowFiller& filler) override {
    if (takes_every_row_) {
      filler.begin_row();
      this->add_arguments(0, filler);
      return;
    }
    RowsWhileReading::take_row(query, rows, dataset, filler);
  }

  bool take_unmade(const TResultSet& rows, RowFiller& filler) override {
    if (takes_every_row_) {
      this->add_arguments(0, filler);
      return true;
    }
    return take_first(rows, filler);
  }

  void added(TResultSet& rows) override {
    Base::added(rows);
    // Only its arguments from now on.
    takes_every_row_ = this->by_values_ == ByValues::kYes && this->groups_made_ > 0 &&
                       this->aggregates_ != nullptr;
  }

 private:
  // Every row is taken by its arguments alone.
  bool takes_every_row_ = false;

  // Out of line: the first rows, or every row where the values do not
  // decide.
  [[gnu::noinline]] bool take_first(const TResultSet& rows, RowFiller& filler) {
    return Base::take_unmade(rows, filler);
  }
};

// The values of a row's ORDER BY keys read before the row is made (each
// column a field or literal), and those of one kept row to compare them
// with.
class OrderValues {
 public:
  // nullptr when a key's column does not read plainly.
  static std::unique_ptr<OrderValues> plan(const TSqlAnalizer& query, const TResultSet& rows, RowFiller& filler,
                                           const std::vector<RowKeyColumn>& keys) {
    auto values = std::make_unique<OrderValues>();
    values->keys_ = &keys;
    for (int k = 0; k < query.FOrderByList.Count(); ++k) {
      const int column = query.FOrderByList.GetItem(k)->ColIndex;
      if (!filler.reads_plainly(column)) return nullptr;
      int from = 0;
      while (from < k && values->columns_[static_cast<std::size_t>(from)] != column) ++from;
      // A column twice in the order is read once.
      values->columns_.push_back(from < k ? -1 : column);
      if (from < k) values->copies_.push_back({static_cast<std::size_t>(k), static_cast<std::size_t>(from)});
      TqdField* field = rows.Fields().Items(column);
      values->text_fields_.push_back(from == k && field->DataType() == TExprType::ttString ? field : nullptr);
    }
    values->values_.resize(values->columns_.size());
    values->texts_.resize(values->columns_.size());
    values->plains_.resize(values->columns_.size());
    return values;
  }

  // The keys of a kept row, copied: the rows may move as more are added.
  void keep(std::string_view row) {
    kept_.resize(keys_->size());
    kept_texts_.resize(keys_->size());
    for (std::size_t k = 0; k < keys_->size(); ++k) {
      const RowKeyColumn& key = (*keys_)[k];
      SlotValue& value = kept_[k];
      value = slot_value(row, key.slot, key.type);
      if (!value.null && key.type == TExprType::ttString) {
        kept_texts_[k].assign(value.text);
        value.text = kept_texts_[k];
      }
    }
  }

  // <0, 0 or >0 as the row the sources are on orders before, with or
  // after the kept row.
  int read_and_compare(RowFiller& filler) {
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      if (columns_[k] >= 0) filler.read_value_alone(columns_[k], values_[k], plains_[k], texts_[k]);
    }
    for (const Copy& copy : copies_) values_[copy.to] = values_[copy.from];
    return compare_values(values_.data(), kept_.data(), *keys_);
  }

  // The texts read count in their columns' widths, as though the row had
  // stored them.
  void note_texts() {
    for (std::size_t k = 0; k < columns_.size(); ++k) {
      if (text_fields_[k] != nullptr && !values_[k].null) text_fields_[k]->NoteText(values_[k].text);
    }
  }

 private:
  struct Copy {
    std::size_t to, from;
  };
  const std::vector<RowKeyColumn>* keys_ = nullptr;
  // Each key's column, or -1 where an earlier key reads it (copies_).
  std::vector<int> columns_;
  std::vector<Copy> copies_;
  std::vector<TqdField*> text_fields_;  // of the text columns read
  std::vector<SlotValue> values_;
  std::vector<std::string> texts_;
  std::vector<platform::TPlainValue> plains_;
  std::vector<SlotValue> kept_;
  std::vector<std::string> kept_texts_;
};

// SELECT DISTINCT, TOP or both (distinct_keys empty without DISTINCT, top
// 0 without TOP).
class KeptRowsWhileReading final : public RowsWhileReading {
 public:
  KeptRowsWhileReading(const TSqlAnalizer& query, std::vector<RowKeyColumn> order, std::int64_t top,
                       std::vector<RowKeyColumn> distinct_keys, std::vector<int> distinct_columns)
      : query_(query),
        order_(std::move(order)),
        top_(top),
        limit_(top + std::max<std::int64_t>(top, 256)),
        distinct_(!distinct_keys.empty()),
        seen_(std::move(distinct_keys)) {
    // A row of TOP's order is decided by its ORDER BY columns alone, a
    // row of DISTINCT without TOP by its visible columns.
    std::vector<int> first;
    if (top_ > 0 && !distinct_) {
      for (int i = 0; i < query.FOrderByList.Count(); ++i) {
        const int column = query.FOrderByList.GetItem(i)->ColIndex;
        if (std::find(first.begin(), first.end(), column) == first.end()) first.push_back(column);
      }
    } else if (distinct_ && top_ <= 0) {
      distinct_first_ = true;
      first = std::move(distinct_columns);
    }
    plan(query, std::move(first), {});
    // Until the best rows are first picked, TOP keeps every row it is given.
    keeps_next_row_whole_ = top_ > 0 && !distinct_;
  }

  // DISTINCT without TOP drops a duplicate before it is made, when its
  // visible columns are fields or literals and nothing else needs reading;
  // so does TOP a row that orders after its n-th best row or with it.
  bool take_unmade(const TResultSet& rows, RowFiller& filler) override {
    if (!distinct_first_) return cutoff_ >= 0 && after_cutoff(rows, filler);
    if (by_values_ == ByValues::kUnknown) {
      by_values_ = values_.plan(query_, filler, first_columns(), needed()) ? ByValues::kYes : ByValues::kNo;
      if (by_values_ == ByValues::kYes) seen_values_.emplace(seen_.keys());
    }
    if (by_values_ == ByValues::kNo) return false;
    if (by_values_ == ByValues::kBytes) return take_by_bytes(rows, filler);
    new_values_ = values_.read(filler);
    if (seen_values_->hash_and_find(new_values_, new_hash_, &rows) < 0) return false;
    // Rows are found by their bytes once a duplicate shows they may be:
    // rows all distinct (each value's first record) pay no look-up.
    if (!bytes_planned_) plan_bytes(filler);
    return true;
  }

  Fill decide(TResultSet& rows) override {
    const std::int64_t last = rows.RecordCount();
    if (distinct_first_ && (by_values_ == ByValues::kYes || by_values_ == ByValues::kBytes)) {
      // take_unmade found it new, and read its values (and bytes).
      seen_values_->add(new_values_, new_hash_, last - 1);
      if (by_values_ == ByValues::kBytes) stored_rows_.add(last - 1);
      return Fill::kAll;
    }
    // A later row equal to a kept one orders with it (the ORDER BY reads
    // visible columns only), so the earlier is the one DISTINCT keeps.
    if (distinct_first_) return seen_.find_or_add_last(rows) == last - 1 ? Fill::kAll : Fill::kDrop;
    if (first_columns().empty() || cutoff_ < 0) return Fill::kAll;
    return compare_row_keys(rows.RowBytes(last), rows.RowBytes(cutoff_ + 1), order_) >= 0 ? Fill::kDrop
                                                                                             : Fill::kAll;
  }

  void added(TResultSet& rows) override {
    const std::int64_t last = rows.RecordCount();
    if (cutoff_ >= 0 && first_columns().empty()) {
      drop_last_ = compare_row_keys(rows.RowBytes(last), rows.RowBytes(cutoff_ + 1), order_) >= 0;
      if (drop_last_) return;
    }
    if (distinct_ && !distinct_first_) {
      drop_last_ = seen_.find_or_add_last(rows) != last - 1;
      if (drop_last_) return;
    }
    if (top_ > 0 && order_.empty()) {
      complete_ = last >= top_;
    } else if (top_ > 0 && last >= limit_) {
      keep_best(rows);
    }
  }

  bool removed_duplicates() const override { return distinct_; }

 private:
  // A row of TOP's order whose ORDER BY columns are fields or literals,
  // and whose other columns raise nothing, is decided by their values
  // before it is made: a row ordering after the n-th best kept, or with it,
  // is dropped. The fields are read alone: most rows are dropped, and
  // their other fields are never needed.
  // Out of line: the registers it takes would cost every row of the other
  // reductions.
  [[gnu::noinline]] bool after_cutoff(const TResultSet& rows, RowFiller& filler) {
    if (!order_planned_) {
      // TOP DISTINCT keeps no first columns: its rows are made.
      if (needed().empty() && !first_columns().empty()) order_values_ = OrderValues::plan(query_, rows, filler, order_);
      order_planned_ = true;
    }
    if (!order_values_) return false;
    if (!cutoff_read_) {
      order_values_->keep(rows.RowBytes(cutoff_ + 1));
      cutoff_read_ = true;
    }
    if (order_values_->read_and_compare(filler) < 0) return false;
    order_values_->note_texts();
    return true;
  }

  [[gnu::noinline]] void plan_bytes(RowFiller& filler) {
    bytes_planned_ = true;
    if (stored_rows_.plan(query_, filler, first_columns())) by_values_ = ByValues::kBytes;
  }

  // DISTINCT's take_unmade where the columns are fields of one table read
  // alone: a row whose stored bytes were seen before is a duplicate;
  // another is decided by its values, and its bytes kept for the row kept
  // with them. Out of line: the rows decided by values alone (a join's)
  // keep their registers.
  [[gnu::noinline]] bool take_by_bytes(const TResultSet& rows, RowFiller& filler) {
    if (stored_rows_.find() >= 0) return true;
    new_values_ = values_.read(filler);
    const std::int64_t kept = seen_values_->hash_and_find(new_values_, new_hash_, &rows);
    // Past the forms the bytes' table keeps, the values alone decide.
    if (!stored_rows_.on()) {
      by_values_ = ByValues::kYes;
    } else if (kept >= 0) {
      stored_rows_.add(kept);
    }
    return kept >= 0;
  }

  // Keeps the first top_ rows of the order, in the order they came.
  void keep_best(TResultSet& rows) {
    std::vector<std::int64_t> order = sorted_row_order(rows, order_);
    order.resize(static_cast<std::size_t>(top_));
    const std::int64_t worst = order.back();
    std::sort(order.begin(), order.end());
    cutoff_ = std::lower_bound(order.begin(), order.end(), worst) - order.begin();
    cutoff_read_ = false;
    keeps_next_row_whole_ = false;
    rows.Reorder(order);
    if (distinct_) seen_.reset(rows);
  }

  const TSqlAnalizer& query_;
  std::vector<RowKeyColumn> order_;
  std::int64_t top_;
  // Rows kept before the best are picked again.
  std::int64_t limit_;
  // The row (0-based) of the top_-th best row kept, once picked.
  std::int64_t cutoff_ = -1;
  bool distinct_;
  // DISTINCT without TOP: decide() keeps or drops the row.
  bool distinct_first_ = false;
  bool order_planned_ = false;
  bool cutoff_read_ = false;
  RowTable seen_;
  ByValues by_values_ = ByValues::kUnknown;
  std::optional<KeyValueTable> seen_values_;  // made by take_unmade's plan
  // DISTINCT's rows found by their columns' stored bytes first
  // (ByValues::kBytes), once a duplicate came: the row kept with them.
  StoredKeyGroups stored_rows_;
  bool bytes_planned_ = false;
  UnmadeValues values_;
  // The values take_unmade found new.
  const SlotValue* new_values_ = nullptr;
  std::size_t new_hash_ = 0;
  // TOP's rows decided by their ORDER BY values (after_cutoff), compared
  // with the cutoff_ row's once read for it; nullptr where they are not
  // (once order_planned_).
  std::unique_ptr<OrderValues> order_values_;
};

}  // namespace

void RowsWhileReading::plan(const TSqlAnalizer& query, std::vector<int> first, const std::vector<int>& more) {
  const int columns = query.FColumnList.Count();
  first_.assign(static_cast<std::size_t>(columns), false);
  for (const int c : first) first_[static_cast<std::size_t>(c)] = true;
  first_columns_ = std::move(first);
  std::vector<bool> need(static_cast<std::size_t>(columns), false);
  for (const int c : more) need[static_cast<std::size_t>(c)] = true;
  needed_.clear();
  for (int c = 0; c < columns; ++c) {
    const auto i = static_cast<std::size_t>(c);
    if (first_[i] || query.FColumnList.GetItem(c)->AggregateList->Count() > 0) continue;
    const TExpression* expression = query.FColumnResolvers[i].Expression();
    const bool plain = expression == nullptr || expression->ReadsPlainValue();
    if (need[i] || !plain) needed_.push_back(c);
  }
}

void RowsWhileReading::take_row(TSqlAnalizer& query, TResultSet& rows, platform::TDataSet& dataset,
                                RowFiller& filler) {
  filler.begin_row();
  std::string_view bookmark;
  if (keeps_next_row_whole() && filler.plain_only() && dataset.ViewBookmark(bookmark)) {
    begin_row();
    filler.make_plain_row(bookmark);
    return added(rows);
  }
  if (take_unmade(rows, filler)) return;
  add_made_row(query, rows, dataset, filler, this);
}

void RowsWhileReading::finish(TResultSet& rows) {
  if (!drop_last_) return;
  rows.SetRecno(rows.RecordCount());
  rows.Delete();
  drop_last_ = false;
}

bool groups_rows(const TSqlAnalizer& query) {
  return query.HasAggregates() || query.FGroupByList.Count() > 0 || query.FHavingCol >= 0;
}

int top_row_count(const TSqlAnalizer& query) {
  // TOP written before SELECT limits the rows of each group; a grouped
  // result has one row per group, so it removes nothing there, and over
  // rows that were not grouped it limits them like TOP after SELECT.
  if (query.FTopNInGroupBy > 0) {
    return query.FGroupByList.Count() == 0 && !query.HasAggregates() ? query.FTopNInGroupBy : 0;
  }
  return std::max(query.FTopNInSelect, 0);
}

bool may_reduce_rows(const TSqlAnalizer& query) {
  if (query.FStatement != TSQLStatement::ssSelect || query.IsTransform()) return false;
  return groups_rows(query) || top_row_count(query) > 0 || query.FIsDistinct || query.FUnionAnalizer != nullptr ||
         query.FUnionSecond;
}

std::unique_ptr<RowsWhileReading> rows_while_reading(const TSqlAnalizer& query, const TResultSet& rows) {
  // Returns nullptr wherever may_reduce_rows is false.
  if (query.FStatement != TSQLStatement::ssSelect || query.IsTransform()) return nullptr;
  std::vector<RowKeyColumn> keys;
  if (groups_rows(query)) {
    if (!list_keys(query.FGroupByList, rows, false, keys)) return nullptr;
    std::vector<int> key_columns;
    for (int i = 0; i < query.FGroupByList.Count(); ++i) key_columns.push_back(query.FGroupByList.GetItem(i)->ColIndex);
    GroupAggregates* aggregates = query.FGroupAggregates.get();
    if (keys.empty()) {
      if (aggregates != nullptr && aggregates->calls_nothing()) {
        return std::make_unique<OneGroupWhileReading<true>>(query, std::move(keys), std::move(key_columns),
                                                            aggregates, rows);
      }
      return std::make_unique<OneGroupWhileReading<false>>(query, std::move(keys), std::move(key_columns),
                                                           aggregates, rows);
    }
    if (aggregates != nullptr && aggregates->calls_nothing()) {
      return std::make_unique<GroupsWhileReading<true>>(query, std::move(keys), std::move(key_columns), aggregates,
                                                        rows);
    }
    return std::make_unique<GroupsWhileReading<false>>(query, std::move(keys), std::move(key_columns), aggregates,
                                                       rows);
  }
  const int top = top_row_count(query);
  if (!list_keys(query.FOrderByList, rows, true, keys)) return nullptr;
  std::vector<RowKeyColumn> distinct_keys;
  std::vector<int> distinct_columns;
  // UNION keeps the first of equal rows of the whole result: either
  // SELECT's later duplicates are gone either way, unless its own TOP
  // counts them first.
  const bool union_part = (query.FUnionAnalizer != nullptr || query.FUnionSecond) && top <= 0;
  if (query.FIsDistinct || union_part) {
    // Rows equal in the visible columns must order alike for the first of
    // them to be the one kept.
    for (int i = 0; i < query.FOrderByList.Count(); ++i) {
      if (query.FColumnList.GetItem(query.FOrderByList.GetItem(i)->ColIndex)->IsTemporaryCol) return nullptr;
    }
    for (int i = 0; i < query.FColumnList.Count() && i < rows.Fields().Count(); ++i) {
      if (query.FColumnList.GetItem(i)->IsTemporaryCol) continue;
      distinct_keys.push_back(row_key_column(rows, i));
      distinct_columns.push_back(i);
    }
    if (distinct_keys.empty()) return nullptr;
  }
  if (top <= 0 && distinct_keys.empty()) return nullptr;
  return std::make_unique<KeptRowsWhileReading>(query, std::move(keys), top, std::move(distinct_keys),
                                                std::move(distinct_columns));
}

}  // namespace sql
