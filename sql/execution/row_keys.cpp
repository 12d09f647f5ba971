#include "sql/execution/row_keys.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sql/results/large_block.h"
#include "sql/results/qdresultset.h"
#include "sql/results/qdrow_image.h"

namespace sql {

namespace {

std::size_t mix(std::size_t seed, std::size_t value) {
  value *= 0x9E3779B97F4A7C15ULL;
  value ^= value >> 29;
  return (seed ^ value) * 0xBF58476D1CE4E5B9ULL + 0x94D049BB133111EBULL;
}

}  // namespace

// Eight bytes at a time: the texts hashed are mostly short.
std::size_t hash_text(std::string_view text) {
  std::size_t hash = mix(0x2545F4914F6CDD1DULL, text.size());
  const char* at = text.data();
  std::size_t left = text.size();
  for (; left >= 8; at += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    hash = mix(hash, word);
  }
  // The last bytes read straight from the text (copying them into a word
  // first stalls its load); overlapping reads are fine, the length is in.
  if (left >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, at, sizeof low);
    std::memcpy(&high, at + left - 4, sizeof high);
    hash = mix(hash, low | std::uint64_t{high} << 32);
  } else if (left > 0) {
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])}; };
    hash = mix(hash, byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16);
  }
  return hash;
}

namespace {

std::size_t hash_value(const SlotValue& value, TExprType type) {
  if (value.null) return 0x51ED270B;
  switch (type) {
    case TExprType::ttString: return hash_text(value.text);
    case TExprType::ttFloat: {
      double number = value.number;
      if (number == 0.0) number = 0.0;  // -0.0 is 0.0
      if (std::isnan(number)) return 0x7FF8;
      std::uint64_t bits;
      std::memcpy(&bits, &number, sizeof bits);
      return static_cast<std::size_t>(bits);
    }
    case TExprType::ttInteger: return static_cast<std::size_t>(value.integer);
    case TExprType::ttBoolean: return value.boolean ? 2 : 1;
  }
  return 0;
}

std::size_t hash_slot(std::string_view row, const RowKeyColumn& key) {
  return hash_value(slot_value(row, key.slot, key.type), key.type);
}

// The first keys as unsigned numbers in the keys' order, so that most
// comparisons of a sort look at a few integers and not at the stored rows:
// a number's bits made to order, a text's first bytes and length. Equal
// words of two long texts fall back to the rows.
constexpr std::uint64_t kLongText = 9;

// From this many rows the radix sort costs less than comparisons.
constexpr std::size_t kRadixFrom = 64;

template <std::size_t N>
struct SortEntry {
  // Left unset: every entry a sort makes is written before it is read
  // (the vectors of a sort are not cleared first).
  SortEntry() {}
  std::uint64_t words[N];
  std::uint32_t index;
};

// Inline: taken for each key of every row sorted.
[[gnu::always_inline]] inline std::uint64_t ordered_bits(std::string_view row, const RowKeyColumn& key) {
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
    case TExprType::ttString: {
      // The first 7 bytes (compared unsigned, the first most significant),
      // then the length up to 8, plus one: equal words are equal texts
      // unless both are longer than 7 bytes (kLongText).
      const std::string_view text = row_image::text_at(row, key.slot);
      for (std::size_t i = 0; i < 7; ++i) {
        bits = (bits << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0U);
      }
      return (bits << 8) | (std::min<std::size_t>(text.size(), 8) + 1);
    }
  }
  // 0 is kept for NULL, which comes first.
  return bits == 0 ? 1 : bits;
}

// Entries ordered by their words, the first most significant, equal ones
// kept in their order: a stable sort by each byte that differs among the
// entries, the least significant first. Numbers and booleans order by their
// words alone; the keys of a few entries differ in a byte or two.
template <std::size_t N>
void radix_sort(BlockVector<SortEntry<N>>& entries) {
  BlockVector<SortEntry<N>> spare(entries.size());
  for (std::size_t k = N; k-- > 0;) {
    std::uint64_t differ = 0;
    for (const SortEntry<N>& e : entries) differ |= e.words[k] ^ entries.front().words[k];
    for (unsigned shift = 0; shift < 64; shift += 8) {
      if (((differ >> shift) & 0xFF) == 0) continue;
      std::size_t start[257] = {};
      for (const SortEntry<N>& e : entries) ++start[((e.words[k] >> shift) & 0xFF) + 1];
      for (std::size_t d = 1; d <= 256; ++d) start[d] += start[d - 1];
      for (const SortEntry<N>& e : entries) spare[start[(e.words[k] >> shift) & 0xFF]++] = e;
      entries.swap(spare);
    }
  }
}

// A few rows are sorted in room on the stack: most ORDER BYs of a statement
// run often order a handful of rows, for which the vectors cost more than
// the sort.
constexpr std::size_t kFewRows = 16;
// Up to this many rows are put in order by comparing them in place.
constexpr std::size_t kInsertedRows = 4;

template <std::size_t N>
std::vector<std::int64_t> sort_rows(const std::string_view* images, std::size_t count,
                                    std::span<const RowKeyColumn> keys) {
  SortEntry<N> few[kFewRows];
  BlockVector<SortEntry<N>> many(count > kFewRows ? count : 0);
  SortEntry<N>* entries = count > kFewRows ? many.data() : few;
  for (std::size_t i = 0; i < count; ++i) {
    SortEntry<N>& entry = entries[i];
    for (std::size_t k = 0; k < N; ++k) {
      const std::uint64_t bits = ordered_bits(images[i], keys[k]);
      entry.words[k] = keys[k].desc ? ~bits : bits;
    }
    entry.index = static_cast<std::uint32_t>(i);
  }
  // Equal words decide a key, but for two long texts: those are decided by
  // the rows, and so are the keys after them.
  bool text_word[N];
  for (std::size_t k = 0; k < N; ++k) text_word[k] = keys[k].type == TExprType::ttString;
  const auto long_text = [&](std::size_t k, std::uint64_t word) {
    return ((keys[k].desc ? ~word : word) & 0xFF) == kLongText;
  };
  const bool more_keys = keys.size() > N;
  bool words_decide = !more_keys;
  for (std::size_t k = 0; k < N; ++k) words_decide = words_decide && !text_word[k];
  if (words_decide && count >= kRadixFrom) {
    radix_sort(many);
    entries = many.data();  // the sort leaves them in another vector's room
  } else {
    std::sort(entries, entries + count, [&](const SortEntry<N>& a, const SortEntry<N>& b) {
      bool rows_decide = more_keys;
      for (std::size_t k = 0; k < N; ++k) {
        if (a.words[k] != b.words[k]) return a.words[k] < b.words[k];
        if (text_word[k] && long_text(k, a.words[k])) {
          rows_decide = true;
          break;
        }
      }
      if (rows_decide) {
        const int c = compare_row_keys(images[a.index], images[b.index], keys);
        if (c != 0) return c < 0;
      }
      return a.index < b.index;
    });
  }
  std::vector<std::int64_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = entries[i].index;
  return order;
}

}  // namespace

std::vector<std::int64_t> sorted_row_order(const TResultSet& rows, std::span<const RowKeyColumn> keys) {
  const auto count = static_cast<std::size_t>(rows.RecordCount());
  std::string_view few[kFewRows];
  BlockVector<std::string_view> many;
  if (count > kFewRows) {
    many = rows.RowImages();
  } else {
    for (std::size_t i = 0; i < count; ++i) few[i] = rows.RowImage(static_cast<std::int64_t>(i) + 1);
  }
  const std::string_view* const images = count > kFewRows ? many.data() : few;
  if (count <= kInsertedRows) {
    // Each row goes after the last of those before it that it does not
    // order before: equal rows keep their order.
    std::vector<std::int64_t> order(count);
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t at = i;
      for (; at > 0 && compare_row_keys(images[order[at - 1]], images[i], keys) > 0; --at) order[at] = order[at - 1];
      order[at] = static_cast<std::int64_t>(i);
    }
    return order;
  }
  switch (keys.size()) {
    case 1: return sort_rows<1>(images, count, keys);
    case 2: return sort_rows<2>(images, count, keys);
    default: return sort_rows<3>(images, count, keys);
  }
}

RowKeyColumn row_key_column(const TResultSet& rows, int index, bool desc) {
  const TqdField* field = rows.Fields().Items(index);
  return {field->BufferOffset(), field->DataType(), desc};
}

SlotValue slot_value(std::string_view row, std::uint32_t slot, TExprType type) {
  SlotValue value;
  value.null = row_image::is_null(row, slot);
  if (value.null) return value;
  switch (type) {
    case TExprType::ttString: value.text = row_image::text_at(row, slot); break;
    case TExprType::ttFloat: value.number = row_image::float_at(row, slot); break;
    case TExprType::ttInteger: value.integer = row_image::integer_at(row, slot); break;
    case TExprType::ttBoolean: value.boolean = row_image::boolean_at(row, slot); break;
  }
  return value;
}

// The table is made when the first key comes: most statements keep a few
// keys or none, and a block of 1 KB or more costs the allocator a sweep of
// the blocks freed before.
KeyValueTable::KeyValueTable(std::vector<RowKeyColumn> keys) : keys_(std::move(keys)) {}

namespace {

// A value's hash for a KeyValueTable, which hashes nothing else: texts of
// up to 16 bytes in a step (the usual keys), the longer ones as rows hash
// them.
[[gnu::always_inline]] inline std::size_t quick_hash(const SlotValue& value, TExprType type) {
  if (type != TExprType::ttString || value.null) return hash_value(value, type);
  const std::string_view text = value.text;
  const char* at = text.data();
  const std::size_t n = text.size();
  std::uint64_t low = 0, high = 0;
  if (n >= 8) {
    if (n > 16) return hash_text(text);
    std::memcpy(&low, at, 8);
    std::memcpy(&high, at + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, at, 4);
    std::memcpy(&b, at + n - 4, 4);
    low = a | std::uint64_t{b} << 32;
  } else if (n > 0) {
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])}; };
    low = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16;
  }
  return (low * 0x9E3779B97F4A7C15ULL) ^ ((high ^ n) * 0xC2B2AE3D27D4EB4FULL);
}

}  // namespace

namespace {

// KeyValueTable::hash's steps, inline in the look-up of a row's keys.
[[gnu::always_inline]] inline std::size_t key_values_hash(const SlotValue* values,
                                                         const std::vector<RowKeyColumn>& keys) {
  if (keys.empty()) return 0;
  std::size_t hash = quick_hash(values[0], keys[0].type);
  for (std::size_t k = 1; k < keys.size(); ++k) hash = mix(hash, quick_hash(values[k], keys[k].type));
  // The table's slot is taken from the low bits.
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ULL;
  return hash ^ hash >> 32;
}

}  // namespace

std::size_t KeyValueTable::hash(const SlotValue* values) const { return key_values_hash(values, keys_); }

// Inline in both look-ups: most tables keep one key, copied.
[[gnu::always_inline]] inline std::int64_t KeyValueTable::find_one_key(const SlotValue* values, std::size_t hash,
                                                                       const TResultSet* rows) const {
  const std::size_t mask = table_.size() - 1;
  const Entry* entries = table_.data();
  const TExprType type = keys_[0].type;
  const SlotValue* kept = kept_.data();
  for (std::size_t at = hash & mask; entries[at].number >= 0; at = (at + 1) & mask) {
    const Entry& entry = entries[at];
    if (entry.hash != hash) continue;
    if (entry.first != kInRow ? key_values_equal(kept[entry.first], values[0], type) : holds(entry, values, rows)) {
      return entry.number;
    }
  }
  return -1;
}

std::int64_t KeyValueTable::hash_and_find(const SlotValue* values, std::size_t& hash, const TResultSet* rows) const {
  hash = key_values_hash(values, keys_);
  if (size_ == 0 || keys_.size() != 1) return find(values, hash, rows);
  return find_one_key(values, hash, rows);
}

bool KeyValueTable::holds(const Entry& entry, const SlotValue* values, const TResultSet* rows) const {
  const std::size_t n = keys_.size();
  if (entry.first != kInRow) {
    const SlotValue* kept = kept_.data() + entry.first;
    for (std::size_t k = 0; k < n; ++k) {
      if (!key_values_equal(kept[k], values[k], keys_[k].type)) return false;
    }
    return true;
  }
  const std::string_view row = rows->RowBytes(entry.number + 1);
  for (std::size_t k = 0; k < n; ++k) {
    if (!key_values_equal(slot_value(row, keys_[k].slot, keys_[k].type), values[k], keys_[k].type)) return false;
  }
  return true;
}

std::int64_t KeyValueTable::find(const SlotValue* values, std::size_t hash, const TResultSet* rows) const {
  if (size_ == 0) return -1;
  const std::size_t mask = table_.size() - 1;
  const Entry* entries = table_.data();
  if (keys_.size() == 1) return find_one_key(values, hash, rows);
  const std::size_t n = keys_.size();
  for (std::size_t at = hash & mask; entries[at].number >= 0; at = (at + 1) & mask) {
    const Entry& entry = entries[at];
    if (entry.hash != hash) continue;
    if (entry.first == kInRow) {
      if (holds(entry, values, rows)) return entry.number;
      continue;
    }
    const SlotValue* kept = kept_.data() + entry.first;
    std::size_t k = 0;
    while (k < n && key_values_equal(kept[k], values[k], keys_[k].type)) ++k;
    if (k == n) return entry.number;
  }
  return -1;
}

void KeyValueTable::add(const SlotValue* values, std::size_t hash, std::int64_t number) {
  if (table_.empty()) table_.resize(16);
  std::size_t first = kInRow;
  if (size_ < kCopied) {
    first = kept_.size();
    for (std::size_t k = 0; k < keys_.size(); ++k) {
      SlotValue value = values[k];
      if (keys_[k].type == TExprType::ttString && !value.null) value.text = texts_.emplace_back(value.text);
      kept_.push_back(value);
    }
  }
  const std::size_t mask = table_.size() - 1;
  std::size_t at = hash & mask;
  while (table_[at].number >= 0) at = (at + 1) & mask;
  table_[at] = {hash, number, first};
  if (++size_ * 3 > table_.size() * 2) grow();
}

void KeyValueTable::grow() {
  grow_probe_table(table_, [](const Entry& entry) { return entry.number >= 0; });
}


void GroupValueSet::reset(TExprType type) {
  type_ = type;
  // Made by the first insert: only DISTINCT aggregates use theirs.
  table_.clear();
  size_ = 0;
}

bool GroupValueSet::insert(std::int64_t group, const SlotValue& value) {
  if (table_.empty()) table_.resize(16);
  std::size_t hash = quick_hash(value, type_) ^ static_cast<std::size_t>(group) * 0xC2B2AE3D27D4EB4FULL;
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ULL;
  hash ^= hash >> 32;
  const std::size_t mask = table_.size() - 1;
  std::size_t at = hash & mask;
  for (; table_[at].group >= 0; at = (at + 1) & mask) {
    const Entry& entry = table_[at];
    if (entry.hash != hash || entry.group != group) continue;
    if (type_ == TExprType::ttString ? texts_equal(entry.text, value.text) : key_values_equal(entry.value, value, type_)) {
      return false;
    }
  }
  Entry& entry = table_[at];
  entry.hash = hash;
  entry.group = group;
  entry.value = value;
  entry.value.text = {};
  if (type_ == TExprType::ttString) entry.text.assign(value.text);
  if (++size_ * 3 > table_.size() * 2) grow();
  return true;
}

void GroupValueSet::grow() {
  grow_probe_table(table_, [](const Entry& entry) { return entry.group >= 0; });
}

int compare_row_keys(std::string_view a, std::string_view b, std::span<const RowKeyColumn> keys) {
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
  grow_probe_table(table_, [](const Entry& entry) { return entry.number >= 0; });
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

RowGroups group_row_images(const std::vector<std::string_view>& images, const std::vector<RowKeyColumn>& keys) {
  RowGroups out;
  out.group_of.assign(images.size(), 0);
  if (keys.empty()) return out;
  RowKeySet groups(keys, images.size() / 4);
  std::vector<std::int64_t> group_of_first(images.size(), -1);
  for (std::size_t r = 0; r < images.size(); ++r) {
    const auto number = static_cast<std::int64_t>(r);
    const std::int64_t first = groups.find_or_add(images[r], number);
    if (first == number) {
      group_of_first[r] = static_cast<std::int64_t>(out.first_rows.size());
      out.first_rows.push_back(number);
    }
    out.group_of[r] = group_of_first[static_cast<std::size_t>(first)];
  }
  return out;
}

}  // namespace sql
