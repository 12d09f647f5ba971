// The small vocabulary shared by the dataset layer (platform/dataset.h and its
// companions): field types, dataset states, record-fetch modes and results,
// bookmark flags, locate and filter options, data events, and the byte
// vectors that stand for record buffers and bookmarks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace platform {

// The field types the datasets of the system produce. Text is UTF-8 in every
// string kind; ftWideString differs from ftString only in name.
enum class TFieldType {
  ftUnknown,
  ftString,
  ftWideString,
  ftSmallint,
  ftInteger,
  ftLargeint,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftDate,
  ftTime,
  ftDateTime,
  ftBlob,
  ftMemo
};

// The name of a field type as error messages show it ("String", "Integer"...).
const char* FieldTypeName(TFieldType type);
bool IsStringFieldType(TFieldType type);  // ftString, ftWideString
// ftSmallint, ftInteger, ftLargeint, ftFloat, ftCurrency.
inline bool IsNumberFieldType(TFieldType type) {
  return type == TFieldType::ftSmallint || type == TFieldType::ftInteger ||
         type == TFieldType::ftLargeint || type == TFieldType::ftFloat ||
         type == TFieldType::ftCurrency;
}
// ftBlob, ftMemo; inline: asked of every column of every row a query adds.
inline bool IsBlobFieldType(TFieldType type) {
  return type == TFieldType::ftBlob || type == TFieldType::ftMemo;
}

// dsFilter is the state in which a record is being tested by a filter; the
// record being tested is the dataset's filter buffer.
enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsFilter };

enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };

// Where a record buffer stands: on a record (bfCurrent), before the first
// (bfBOF), after the last (bfEOF), or a new record being inserted before the
// record its bookmark names (bfInserted).
enum class TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// What a dataset tells the data links of its data sources.
enum class TDataEvent {
  deFieldChange,     // a field of the active record changed (info: the field)
  deRecordChange,    // the active record changed as a whole
  deDataSetChange,   // the records shown changed (open, first, last, resync)
  deDataSetScroll,   // the active record moved (info: distance)
  deLayoutChange,    // fields came or went
  deUpdateState,     // the state changed
  deCheckBrowseMode  // the dataset is about to leave an edit state
};

// A set of enumerators, as the option sets of Locate and Filter.
template <class E>
class EnumSet {
 public:
  constexpr EnumSet() = default;
  constexpr EnumSet(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }
  constexpr bool Contains(E e) const { return (bits_ & bit(e)) != 0; }
  constexpr void Include(E e) { bits_ |= bit(e); }
  constexpr void Exclude(E e) { bits_ &= ~bit(e); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const EnumSet&) const = default;

 private:
  static constexpr std::uint32_t bit(E e) { return std::uint32_t{1} << static_cast<unsigned>(e); }
  std::uint32_t bits_ = 0;
};

enum class TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = EnumSet<TLocateOption>;

enum class TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = EnumSet<TFilterOption>;

// A record buffer: the bytes of one record as the dataset lays them out.
// Sizes are size_t: long records never wrap.
using TRecordBuffer = std::vector<std::uint8_t>;

// A bookmark: the bytes that name one record of one dataset (empty: none).
using TBookmark = std::vector<std::uint8_t>;

}  // namespace platform
