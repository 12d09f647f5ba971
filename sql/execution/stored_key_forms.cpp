#include "sql/execution/stored_key_forms.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "sql/execution/row_keys.h"

namespace sql {

namespace {

std::uint64_t word_at(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Every key is `n` bytes: words of eight, the last ones overlapping.
std::size_t hash_bytes(const char* at, std::size_t n) {
  if (n < 8) return hash_text(std::string_view(at, n));
  std::uint64_t hash = n;
  for (std::size_t i = 0; i + 8 < n; i += 8)
    hash = (hash ^ word_at(at + i)) * 0x9E3779B97F4A7C15ULL;
  hash = (hash ^ word_at(at + n - 8)) * 0xBF58476D1CE4E5B9ULL;
  return hash ^ hash >> 31;
}

bool same_bytes(const char* a, const char* b, std::size_t n) {
  if (n < 8) return std::memcmp(a, b, n) == 0;
  std::uint64_t other = word_at(a + n - 8) ^ word_at(b + n - 8);
  for (std::size_t i = 0; i + 8 < n; i += 8) other |= word_at(a + i) ^ word_at(b + i);
  return other == 0;
}

}  // namespace

bool StoredKeyForms::plan(platform::TDataSet& dataset, const platform::TField* const* fields,
                          std::size_t count) {
  *this = StoredKeyForms{};
  dataset_ = &dataset;
  std::vector<Place> places;
  places.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Place place;
    if (&fields[i]->DataSet() != dataset_ ||
        !dataset_->StoredPlace(*fields[i], place.offset, place.length)) {
      *this = StoredKeyForms{};
      return false;
    }
    if (place.length > 0) places.push_back(place);
  }
  // Equal bytes in the places joined are equal bytes in each field: the
  // fewer places, the fewer words a record.
  std::sort(places.begin(), places.end(),
            [](const Place& a, const Place& b) { return a.offset < b.offset; });
  std::size_t kept = 0;
  for (const Place& place : places) {
    if (kept > 0 && place.offset <= places[kept - 1].offset + places[kept - 1].length) {
      Place& last = places[kept - 1];
      last.length = std::max(last.length, place.offset + place.length - last.offset);
    } else {
      places[kept++] = place;
    }
  }
  places.resize(kept);
  const std::vector<Place>& joined = places;
  one_ = joined.size() == 1;
  if (one_) {
    one_place_ = joined.front();
    width_ = one_place_.length;
  }
  for (std::size_t p = 0; p < joined.size() && joined.size() > 1; ++p) {
    const Place& place = joined[p];
    const std::size_t end = place.offset + place.length;
    std::size_t at = place.offset;
    for (; at + 8 <= end; at += 8) reads_.push_back({static_cast<std::uint32_t>(at), 0, 0});
    const std::size_t left = end - at;
    if (left == 0) continue;
    if (std::endian::native == std::endian::little && end >= 8) {
      reads_.push_back(
          {static_cast<std::uint32_t>(end - 8), static_cast<std::uint8_t>(8 * (8 - left)), 0});
    } else {
      reads_.push_back({static_cast<std::uint32_t>(at), 0, static_cast<std::uint8_t>(left)});
      bytewise_ = true;
    }
  }
  if (!reads_.empty()) {
    words_.assign(reads_.size(), 0);
    width_ = reads_.size() * sizeof(std::uint64_t);
  }
  on_ = width_ > 0;
  return on_;
}

template <bool kBytewise>
std::size_t StoredKeyForms::read_words(const char* record) {
  std::uint64_t* out = words_.data();
  std::uint64_t hash = reads_.size();
  for (const Read& read : reads_) {
    const char* const from = record + read.offset;
    std::uint64_t word = 0;
    if (!kBytewise || read.count == 0) {
      word = word_at(from) >> read.shift;
    } else {
      for (std::size_t k = 0; k < read.count; ++k)
        word |= std::uint64_t{static_cast<unsigned char>(from[k])} << (8 * k);
    }
    *out++ = word;
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
  }
  return hash ^ hash >> 31;
}

std::int64_t StoredKeyForms::find() {
  bytes_ = nullptr;
  if (!on_) return -1;
  const char* record = dataset_->StoredRecord();
  if (record == nullptr) return -1;
  const char* bytes = record + one_place_.offset;
  std::size_t hash = 0;
  if (one_) {
    hash = hash_bytes(bytes, width_);
  } else {
    hash = bytewise_ ? read_words<true>(record) : read_words<false>(record);
    bytes = reinterpret_cast<const char*>(words_.data());
  }
  bytes_ = bytes;
  hash_ = hash;
  if (size_ == 0) return -1;
  // The table's size is kept as its mask: no division by an entry's size
  // a row.
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Entry& entry = entries_[at];
    if (entry.value < 0) return -1;
    if (entry.hash == hash && same_bytes(kept_.data() + entry.first, bytes, width_))
      return entry.value;
  }
}

void StoredKeyForms::add(std::int64_t value) {
  if (bytes_ == nullptr) return;
  if (size_ == kKept) {
    on_ = false;
    return;
  }
  if (table_.empty()) {
    table_.resize(32);
    kept_.reserve(width_ * 16);
  }
  const std::size_t first = kept_.size();
  kept_.append(bytes_, width_);
  const std::size_t mask = table_.size() - 1;
  std::size_t at = hash_ & mask;
  while (table_[at].value >= 0) at = (at + 1) & mask;
  table_[at] = {hash_, value, first};
  if (++size_ * 3 > table_.size() * 2) {
    grow_probe_table(table_, [](const Entry& entry) { return entry.value >= 0; });
  }
  entries_ = table_.data();
  mask_ = table_.size() - 1;
}

}  // namespace sql
