#include "sql/execution/row_keys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "sql/results/qdresultset.h"
#include "sql/results/qdrow_image.h"

namespace sql {

namespace {

std::size_t mix(std::size_t seed, std::size_t value) {
  value *= 0x9E3779B97F4A7C15ULL;
  value ^= value >> 29;
  return (seed ^ value) * 0xBF58476D1CE4E5B9ULL + 0x94D049BB133111EBULL;
}

std::size_t hash_slot(std::string_view row, const RowKeyColumn& key) {
  if (row_image::is_null(row, key.slot)) return 0x51ED270B;
  switch (key.type) {
    case TExprType::ttString: return std::hash<std::string_view>{}(row_image::text_at(row, key.slot));
    case TExprType::ttFloat: {
      double value = row_image::float_at(row, key.slot);
      if (value == 0.0) value = 0.0;  // -0.0 is 0.0
      if (std::isnan(value)) return 0x7FF8;
      std::uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      return static_cast<std::size_t>(bits);
    }
    case TExprType::ttInteger: return static_cast<std::size_t>(row_image::integer_at(row, key.slot));
    case TExprType::ttBoolean: return row_image::boolean_at(row, key.slot) ? 2 : 1;
  }
  return 0;
}

// A numeric first key as an unsigned number in the key's order, so that most
// comparisons of a sort look at one integer and not at the stored rows.
struct SortEntry {
  std::uint64_t first;
  std::uint32_t index;
};

std::uint64_t ordered_bits(std::string_view row, const RowKeyColumn& key) {
  if (row_image::is_null(row, key.slot)) return 0;
  std::uint64_t bits = 0;
  switch (key.type) {
    case TExprType::ttInteger:
      bits = static_cast<std::uint64_t>(row_image::integer_at(row, key.slot)) ^ (1ULL << 63);
      break;
    case TExprType::ttFloat: {
      double value = row_image::float_at(row, key.slot);
      if (std::isnan(value)) {
        bits = ~0ULL;
        break;
      }
      if (value == 0.0) value = 0.0;
      std::memcpy(&bits, &value, sizeof bits);
      bits = (bits & (1ULL << 63)) ? ~bits : bits | (1ULL << 63);
      break;
    }
    case TExprType::ttBoolean: bits = row_image::boolean_at(row, key.slot) ? 2 : 1; break;
    case TExprType::ttString: return 0;
  }
  // 0 is kept for NULL, which comes first.
  return bits == 0 ? 1 : bits;
}

}  // namespace

std::vector<std::int64_t> sorted_row_order(const TResultSet& rows, const std::vector<RowKeyColumn>& keys) {
  const std::int64_t count = rows.RecordCount();
  std::vector<std::string_view> images(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) images[static_cast<std::size_t>(i)] = rows.RowImage(i + 1);
  std::vector<SortEntry> entries(images.size());
  const bool numeric_first = keys.front().type != TExprType::ttString;
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::uint64_t first = numeric_first ? ordered_bits(images[i], keys.front()) : 0;
    if (keys.front().desc) first = ~first;
    entries[i] = {first, static_cast<std::uint32_t>(i)};
  }
  std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
    if (a.first != b.first) return a.first < b.first;
    const int c = compare_row_keys(images[a.index], images[b.index], keys);
    return c != 0 ? c < 0 : a.index < b.index;
  });
  std::vector<std::int64_t> order;
  order.reserve(entries.size());
  for (const SortEntry& entry : entries) order.push_back(entry.index);
  return order;
}

RowKeyColumn row_key_column(const TResultSet& rows, int index, bool desc) {
  const TqdField* field = rows.Fields().Items(index);
  return {field->BufferOffset(), field->DataType(), desc};
}

int compare_row_keys(std::string_view a, std::string_view b, const std::vector<RowKeyColumn>& keys) {
  for (const RowKeyColumn& key : keys) {
    const int c = row_image::compare(a, b, key.slot, key.type);
    if (c != 0) return key.desc ? -c : c;
  }
  return 0;
}

std::size_t hash_row_keys(std::string_view row, const std::vector<RowKeyColumn>& keys) {
  std::size_t hash = keys.size();
  for (const RowKeyColumn& key : keys) hash = mix(hash, hash_slot(row, key));
  return hash;
}

RowKeySet::RowKeySet(std::vector<RowKeyColumn> keys, std::size_t expected_rows) : keys_(std::move(keys)) {
  std::size_t capacity = 16;
  while (capacity < expected_rows + expected_rows / 2) capacity *= 2;
  table_.resize(capacity);
}

void RowKeySet::grow() {
  std::vector<Entry> old(table_.size() * 2);
  old.swap(table_);
  const std::size_t mask = table_.size() - 1;
  for (const Entry& entry : old) {
    if (entry.number < 0) continue;
    std::size_t at = entry.hash & mask;
    while (table_[at].number >= 0) at = (at + 1) & mask;
    table_[at] = entry;
  }
}

std::int64_t RowKeySet::find_or_add(std::string_view row, std::int64_t number) {
  const std::size_t hash = hash_row_keys(row, keys_);
  const std::size_t mask = table_.size() - 1;
  std::size_t at = hash & mask;
  while (table_[at].number >= 0) {
    const Entry& entry = table_[at];
    if (entry.hash == hash && compare_row_keys(entry.row, row, keys_) == 0) return entry.number;
    at = (at + 1) & mask;
  }
  table_[at] = {row, number, hash};
  if (++size_ * 3 > table_.size() * 2) grow();
  return number;
}

}  // namespace sql
