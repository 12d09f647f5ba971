// Keys made of result columns, read in place from stored rows
// (sql/results/qdrow_image.h): the ordering of ORDER BY, and the equality and
// hashing of DISTINCT, UNION and GROUP BY. A NULL equals only NULL and orders
// before every value (after every value in a descending key); texts compare
// by their bytes; -0.0 and 0.0 are one value.
//
// RowKeySet finds, for a row, the first row seen with an equal key: one hash
// probe per row, never a sort, so that grouping and duplicate removal stay
// linear in the rows. It keeps views of the rows it was given: the rows must
// not change while it is in use. Main thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/texts_equal.h"
#include "sql/expression/qdexpr.h"
#include "sql/results/large_block.h"

namespace sql {

class TResultSet;

// Doubles a table of linear probes (a power of two of entries, each keeping
// its `hash`) and puts back every entry `used` tells is in use.
template <class Table, class Used>
void grow_probe_table(Table& table, Used used) {
  Table old(table.size() * 2);
  old.swap(table);
  const std::size_t mask = table.size() - 1;
  for (auto& entry : old) {
    if (!used(entry)) continue;
    std::size_t at = entry.hash & mask;
    while (used(table[at])) at = (at + 1) & mask;
    table[at] = std::move(entry);
  }
}

struct RowKeyColumn {
  std::uint32_t slot;  // the column's BufferOffset
  TExprType type;
  bool desc = false;
};

// The key of result column `index` of `rows`.
RowKeyColumn row_key_column(const TResultSet& rows, int index, bool desc = false);

// A value as a slot of its column's type holds it (the member of that type;
// a text's bytes are the caller's), so that a row can be decided by its
// values before it is made, or its values taken without reading them back.
struct SlotValue {
  bool null = true;
  std::string_view text;
  double number = 0;
  std::int64_t integer = 0;
  bool boolean = false;
};
SlotValue slot_value(std::string_view row, std::uint32_t slot, TExprType type);
// A hash of the text's bytes, equal for equal texts.
std::size_t hash_text(std::string_view text);
using platform::texts_equal;

// The two values are equal as their rows would compare them.
inline bool key_values_equal(const SlotValue& a, const SlotValue& b, TExprType type) {
  if (a.null || b.null) return a.null == b.null;
  switch (type) {
    case TExprType::ttString: return texts_equal(a.text, b.text);
    case TExprType::ttFloat:
      // NaN equals NaN, -0 equals 0.
      if (std::isnan(a.number) || std::isnan(b.number)) return std::isnan(a.number) == std::isnan(b.number);
      return a.number == b.number;
    case TExprType::ttInteger: return a.integer == b.integer;
    case TExprType::ttBoolean: return a.boolean == b.boolean;
  }
  return false;
}

// Keys of rows kept by their values, each with the number of the row kept
// for it, for rows decided before they are made. The first kCopied keys
// are copied into the table (most statements keep a few); later ones are
// compared with their kept row's slots, so that many distinct keys cost
// the table no more memory than their rows' numbers (a result set in a
// file keeps its rows out of memory).
class KeyValueTable {
 public:
  static constexpr std::size_t kCopied = 256;

  explicit KeyValueTable(std::vector<RowKeyColumn> keys);
  const std::vector<RowKeyColumn>& keys() const { return keys_; }
  // The hash of `values` (one a key), equal for equal values.
  std::size_t hash(const SlotValue* values) const;
  // The number added with keys equal to `values` (whose hash is `hash`),
  // or -1. `rows` holds the kept rows (row `number` 0-based), read for the
  // keys that were not copied (none before kCopied were added).
  std::int64_t find(const SlotValue* values, std::size_t hash, const TResultSet* rows) const;
  // Adds `values` (found in no entry) under `number`, their row's.
  void add(const SlotValue* values, std::size_t hash, std::int64_t number);
  // hash() then find() in one call, as a row's keys are looked up.
  std::int64_t hash_and_find(const SlotValue* values, std::size_t& hash, const TResultSet* rows) const;

 private:
  static constexpr std::size_t kInRow = ~std::size_t{0};
  struct Entry {
    std::size_t hash = 0;
    std::int64_t number = -1;  // -1: empty
    std::size_t first = 0;     // of its values in kept_, or kInRow
  };
  bool holds(const Entry& entry, const SlotValue* values, const TResultSet* rows) const;
  std::int64_t find_one_key(const SlotValue* values, std::size_t hash, const TResultSet* rows) const;
  void grow();

  std::vector<RowKeyColumn> keys_;
  BlockVector<Entry> table_;
  std::size_t size_ = 0;
  BlockVector<SlotValue> kept_;  // the keys of each entry, one after another
  // kept_'s texts, which stay in place (a list: nothing allocated before
  // the first text).
  std::list<std::string> texts_;
};


// Values of one type seen per group (a DISTINCT aggregate's, while the rows
// are read), equal as the rows compare them; NULL is never added.
class GroupValueSet {
 public:
  // No value seen; the values to come are of `type`.
  void reset(TExprType type);
  // True when `value` (not NULL) is new to `group`; it is then kept.
  bool insert(std::int64_t group, const SlotValue& value);

 private:
  struct Entry {
    std::size_t hash = 0;
    std::int64_t group = -1;  // -1: empty
    SlotValue value;          // a text's bytes are `text`
    std::string text;
  };
  void grow();

  TExprType type_ = TExprType::ttInteger;
  std::vector<Entry> table_;
  std::size_t size_ = 0;
};

// <0, 0 or >0 as row a orders before, with or after row b by the keys.
int compare_row_keys(std::string_view a, std::string_view b, std::span<const RowKeyColumn> keys);
std::size_t hash_row_keys(std::string_view row, const std::vector<RowKeyColumn>& keys);

// The 0-based row indexes of `rows` in the order of the keys; rows with
// equal keys keep their order. REQUIRES: keys not empty.
std::vector<std::int64_t> sorted_row_order(const TResultSet& rows, std::span<const RowKeyColumn> keys);

class RowKeySet {
 public:
  RowKeySet(std::vector<RowKeyColumn> keys, std::size_t expected_rows);

  // The number of the first row added with a key equal to `row`'s; when
  // there is none, `row` is added under `number` and `number` is returned.
  std::int64_t find_or_add(std::string_view row, std::int64_t number);
  std::size_t size() const { return size_; }

 private:
  struct Entry {
    std::string_view row;
    std::int64_t number = -1;  // -1: empty
    std::size_t hash = 0;
  };
  void grow();

  std::vector<RowKeyColumn> keys_;
  std::vector<Entry> table_;
  std::size_t size_ = 0;
};

// Rows grouped by equal keys: group_of[r] is the 0-based group of row r, in
// order of the groups' first rows, which first_rows lists. Without keys
// every row is in group 0 (first_rows then empty).
struct RowGroups {
  std::vector<std::int64_t> group_of;
  std::vector<std::int64_t> first_rows;
};
RowGroups group_row_images(const std::vector<std::string_view>& images, const std::vector<RowKeyColumn>& keys);

}  // namespace sql
