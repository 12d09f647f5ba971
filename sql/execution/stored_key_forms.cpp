#include "sql/execution/stored_key_forms.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/unaligned_word.h"
#include "sql/execution/row_keys.h"

namespace sql {

namespace {

using platform::word_at;

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

// A product's high bits depend on all of its factor's bits, its low bits
// on the low bits alone: swapped, the table's index (the low bits) tells
// apart keys that differ only in the last bytes of a word ("ABC00001" and
// "ABC00002"), which would otherwise all probe one run of the table.
std::size_t finished_hash(std::uint64_t hash) {
  return static_cast<std::size_t>(__builtin_bswap64(hash));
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
  bool bytewise = false;
  for (const Place& place : places) {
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
      bytewise = true;
    }
  }
  words_.assign(reads_.size(), 0);
  find_ = &find_words<0>;
  if (!bytewise) {
    switch (reads_.size()) {
      case 1:
        find_ = &find_words<1>;
        break;
      case 2:
        find_ = &find_words<2>;
        break;
      case 3:
        find_ = &find_words<3>;
        break;
      case 4:
        find_ = &find_words<4>;
        break;
      default:
        break;
    }
  }
  on_ = !reads_.empty();
  if (!on_) find_ = &find_nothing;
  return on_;
}

const StoredKeyForms::Entry StoredKeyForms::kNoEntry{};

template <std::size_t kWords>
std::int64_t StoredKeyForms::find_words(StoredKeyForms& forms) {
  const char* const record = forms.dataset_->StoredRecord();
  if (record == nullptr) return find_nothing(forms);
  // kWords words in registers, or words_ for any count and reads.
  std::uint64_t unrolled[kWords == 0 ? 1 : kWords];
  std::uint64_t* const words = kWords == 0 ? forms.words_.data() : unrolled;
  const std::size_t count = kWords == 0 ? forms.reads_.size() : kWords;
  const Read* const reads = forms.reads_.data();
  std::uint64_t hash = count;
  for (std::size_t i = 0; i < count; ++i) {
    const Read& read = reads[i];
    const char* const from = record + read.offset;
    std::uint64_t word = 0;
    if (kWords > 0 || read.count == 0) {
      word = word_at(from) >> read.shift;
    } else {
      for (std::size_t k = 0; k < read.count; ++k)
        word |= std::uint64_t{static_cast<unsigned char>(from[k])} << (8 * k);
    }
    words[i] = word;
    hash = (hash ^ word) * kMultiplier;
  }
  const std::size_t key_hash = finished_hash(hash);
  // The table's size is kept as its mask: no division by an entry's size
  // a row.
  const std::size_t mask = forms.mask_;
  for (std::size_t at = key_hash & mask;; at = (at + 1) & mask) {
    const Entry& entry = forms.entries_[at];
    if (entry.value < 0) break;
    if (entry.hash != key_hash) continue;
    const std::uint64_t* const kept = kWords > 0 ? entry.words : forms.kept_.data() + entry.first;
    std::uint64_t other = 0;
    for (std::size_t i = 0; i < count; ++i) other |= kept[i] ^ words[i];
    if (other == 0) return entry.value;
  }
  // Kept for add(); a word at a time, so that the words stay in registers.
  if constexpr (kWords > 0) {
    for (std::size_t i = 0; i < kWords; ++i) forms.words_[i] = unrolled[i];
  }
  forms.read_ = true;
  forms.hash_ = key_hash;
  return -1;
}

std::int64_t StoredKeyForms::find_nothing(StoredKeyForms& forms) {
  forms.read_ = false;
  return -1;
}

void StoredKeyForms::add(std::int64_t value) {
  if (!read_) return;
  if (size_ == kKept) {
    on_ = false;
    find_ = &find_nothing;
    return;
  }
  if (table_.empty()) {
    table_.resize(32);
    kept_.reserve(words_.size() * 16);
  }
  const std::size_t first = kept_.size();
  kept_.insert(kept_.end(), words_.begin(), words_.end());
  const std::size_t mask = table_.size() - 1;
  std::size_t at = hash_ & mask;
  while (table_[at].value >= 0) at = (at + 1) & mask;
  Entry& entry = table_[at];
  entry = {hash_, value, first, {}};
  std::copy_n(words_.begin(), std::min(words_.size(), kEntryWords), entry.words);
  if (++size_ * 3 > table_.size() * 2) {
    grow_probe_table(table_, [](const Entry& entry) { return entry.value >= 0; });
  }
  entries_ = table_.data();
  mask_ = table_.size() - 1;
}

}  // namespace sql
