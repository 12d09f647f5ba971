// Values told by the bytes a record's key fields are stored in: a field read
// from its bytes alone (platform::TDataSet::StoredPlace) reads equal bytes
// as equal values, so a record whose key fields hold bytes seen before has
// the value found for them then, without its keys being read, decoded or
// hashed as values. Bytes that differ may still be one value ("Oslo" padded
// with blanks or with zeros, " 7" and "+7"): each such form is found once
// through the values and then kept too. At most kKept forms are kept: past
// that many the keys rarely repeat, and the look-up stops.
//
// The caller decides where the bytes stand for the values: an outer join
// reads a table it left out as NULL whatever its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dataset.h"

namespace sql {

class StoredKeyForms {
 public:
  static constexpr std::size_t kKept = 256;

  // Forgets every form kept; false (and off) when a field has no stored
  // place in `dataset` (every field must be its).
  bool plan(platform::TDataSet& dataset, const platform::TField* const* fields, std::size_t count);

  // Forms are looked up: plan() found the places, and add() has kept fewer
  // than kKept forms.
  bool on() const { return on_; }

  // The value kept for the current record's key bytes, or -1 (then add()
  // may keep them with the value found for them). A call of the find made
  // for the key's words, or of one that finds nothing while off.
  std::int64_t find() { return find_(*this); }

  // Keeps the bytes find() last read (and did not find) with `value` (not
  // negative).
  [[gnu::noinline]] void add(std::int64_t value);

 private:
  // A field's place in the record.
  struct Place {
    std::size_t offset = 0, length = 0;
  };
  // The key's bytes are read as words of eight from the places of the
  // record its fields take (joined where they meet or overlap), a place's
  // last word holding its bytes left over (1 to 7) and zeros after them. A
  // word is the eight bytes at `offset` shifted right by `shift` bits (a
  // place's bytes left over read as the word that ends the place, its first
  // bytes shifted out: they lie in the record), or, where those eight bytes
  // would begin before the record, the `count` bytes at `offset` one by one.
  struct Read {
    std::uint32_t offset = 0;
    std::uint8_t shift = 0;
    std::uint8_t count = 0;  // 0: a word read whole
  };
  // A key's first words are kept in its entry, where a find of 1 to 4
  // words compares them without looking elsewhere.
  static constexpr std::size_t kEntryWords = 4;
  struct Entry {
    std::size_t hash = 0;
    std::int64_t value = -1;  // -1: empty
    std::size_t first = 0;    // of its words in kept_
    std::uint64_t words[kEntryWords] = {};
  };
  // find() for keys of kWords words (1 to 4) read whole, its loops
  // unrolled, or (0) of any reads; each called through find_, with only
  // the registers its count needs.
  template <std::size_t kWords>
  static std::int64_t find_words(StoredKeyForms& forms);
  // find() while off.
  static std::int64_t find_nothing(StoredKeyForms& forms);
  static const Entry kNoEntry;

  bool on_ = false;
  platform::TDataSet* dataset_ = nullptr;
  std::vector<Read> reads_;
  // find_words<reads_.size()> where every read is a whole word and there
  // are at most 4 of them, else find_words<0>.
  // find_nothing while off.
  std::int64_t (*find_)(StoredKeyForms&) = &find_nothing;
  std::vector<std::uint64_t> words_;  // of the last find() that missed
  std::vector<Entry> table_;
  // table_'s, or kNoEntry while there is none: a find need not ask.
  const Entry* entries_ = &kNoEntry;
  std::size_t mask_ = 0;  // table_.size() - 1
  std::size_t size_ = 0;
  std::vector<std::uint64_t> kept_;  // the words of every entry, one after another
  bool read_ = false;                // find() read words_ (and did not find them)
  std::size_t hash_ = 0;             // of words_
};

}  // namespace sql
