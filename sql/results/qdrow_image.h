// The byte image of one stored row, shared by the sort lists and the result
// sets in both their memory and their file storage, so that the two storages
// hold the same bytes and order them the same way.
//
// Layout, in bytes from the start of the row (integers little-endian, as the
// machine stores them; the image never leaves the process):
//   0   8  the source row number (64-bit signed)
//   8   8  the source bookmark: a text reference (below); no bookmark is empty
//   16  ..  one slot per typed value, in the order the values were laid out:
//           1 byte flag (0 = NULL, 1 = a value is present), then
//           text:    4 bytes offset of the bytes in the row, 4 bytes length
//           float:   8 bytes IEEE double
//           integer: 8 bytes signed
//           boolean: 1 byte, 0 or 1
//   ..  ..  the tail: the bytes of texts and bookmarks, of any length.
//
// A result set's rows (qdresultset.h) have no row number, and the source
// bookmark, mostly a few bytes of one dataset's, lies in their first
// kResultHeaderSize bytes instead of the 16 above: one byte of length and up
// to 8 bytes in place, or, for a longer one, the byte 0xFF and a text
// reference to the tail. The slots follow.
//
// A NULL is its own state, never the empty text, 0 or False: it compares
// equal only to NULL and orders before every value. Texts are never cut; a
// text that grows is placed at the end of the tail (in place when it already
// ends the row), a shorter one overwrites the old bytes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sql/expression/qdexpr.h"

namespace sql::row_image {

constexpr std::uint32_t kRecnoOffset = 0;
constexpr std::uint32_t kBookmarkOffset = 8;
constexpr std::uint32_t kHeaderSize = 16;

// Bytes of a slot of that type, flag included.
std::uint32_t slot_size(TExprType type);

// A row of `fixed_size` zero bytes: row number 0, no bookmark, every slot NULL.
std::string blank(std::uint32_t fixed_size);

std::int64_t recno(std::string_view row);
void set_recno(std::string& row, std::int64_t recno);
std::string_view bookmark(std::string_view row);
void set_bookmark(std::string& row, std::string_view bookmark);

// The header of a result set's row.
constexpr std::uint32_t kResultHeaderSize = 9;
std::string_view result_bookmark(std::string_view row);
void set_other_result_bookmark(std::string& row, std::string_view bookmark);
// Inline for a table's bookmark, its record number's four bytes: written
// for every row a scan keeps.
inline void set_result_bookmark(std::string& row, std::string_view bookmark) {
  if (bookmark.size() != 4) return set_other_result_bookmark(row, bookmark);
  row[0] = 4;
  std::memcpy(row.data() + 1, bookmark.data(), 4);
}

// A result set's row written whole at once into memory of its own size
// (fixed part, then the tail), every byte of it, with the bytes the calls
// above would leave there: the header, each slot of the fixed part, then
// each text's bytes in the tail. Inline: a scan writes every row it keeps.
// The header for a bookmark of at most 8 bytes.
inline void write_result_header(char* row, std::string_view bookmark);
// A NULL slot of 9 bytes (text, float or integer).
inline void write_null(char* row, std::uint32_t slot);
inline void write_float(char* row, std::uint32_t slot, double value);
inline void write_integer(char* row, std::uint32_t slot, std::int64_t value);
// A text whose bytes lie at `offset` in the row: put_text's slot for them.
// An empty text is present and has no bytes (offset 0).
inline void write_text(char* row, std::uint32_t slot, std::uint32_t offset, std::uint32_t length);

// The slot at byte offset `slot`. REQUIRES: the slot lies in the row and was
// laid out for the type read or written. Inline (below): a sort reads a
// key of every row.
inline bool is_null(std::string_view row, std::uint32_t slot);
// Marks the slot NULL; a text slot keeps its bytes for reuse.
void set_null(std::string& row, std::uint32_t slot);

// The value of a slot; a NULL reads as the empty text, 0.0, 0 or false.
std::string_view text_at(std::string_view row, std::uint32_t slot);
inline double float_at(std::string_view row, std::uint32_t slot);
inline std::int64_t integer_at(std::string_view row, std::uint32_t slot);
bool boolean_at(std::string_view row, std::uint32_t slot);

// Stores a value and marks the slot present. A text may make the row longer.
// Inline (below): a scan puts every value of every row it keeps.
inline void put_text(std::string& row, std::uint32_t slot, std::string_view text);
inline void put_float(std::string& row, std::uint32_t slot, double value);
inline void put_integer(std::string& row, std::uint32_t slot, std::int64_t value);
inline void put_boolean(std::string& row, std::uint32_t slot, bool value);
// put_text's text where the slot held one before, or the row is long.
void put_other_text(std::string& row, std::uint32_t slot, std::string_view text);

// Three-way comparison (<0, 0, >0) of the slot in two rows: NULL before any
// value and equal to NULL; texts by their bytes (code-point order for
// UTF-8, case-sensitive); floats by value, a NaN after every number and equal
// to NaN; integers signed; false before true.
inline int compare(std::string_view a, std::string_view b, std::uint32_t slot, TExprType type);

// ------------------------------------------------------------ inline parts
// The comparison runs inside sorts of millions of rows, so it is inline.

namespace detail {

template <typename T>
T load(std::string_view row, std::uint32_t offset) {
  T value;
  std::memcpy(&value, row.data() + offset, sizeof value);
  return value;
}

inline std::string_view referenced(std::string_view row, std::uint32_t at) {
  const auto offset = load<std::uint32_t>(row, at);
  const auto length = load<std::uint32_t>(row, at + 4);
  if (length == 0) return {};
  // The row's own bytes: the offset and length were written with it.
  return {row.data() + offset, length};
}

template <typename T>
void store(std::string& row, std::uint32_t offset, T value) {
  std::memcpy(row.data() + offset, &value, sizeof value);
}

constexpr char kNull = 0;
constexpr char kPresent = 1;

template <typename T>
int three_way(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace detail

inline bool is_null(std::string_view row, std::uint32_t slot) { return row[slot] == detail::kNull; }

inline double float_at(std::string_view row, std::uint32_t slot) {
  return is_null(row, slot) ? 0.0 : detail::load<double>(row, slot + 1);
}

inline std::int64_t integer_at(std::string_view row, std::uint32_t slot) {
  return is_null(row, slot) ? 0 : detail::load<std::int64_t>(row, slot + 1);
}

inline void put_text(std::string& row, std::uint32_t slot, std::string_view text) {
  // A slot filled for the first time, as every text of a new row is: the
  // text goes at the row's end.
  const std::size_t end = row.size();
  if (detail::load<std::uint32_t>(row, slot + 1) != 0 || text.empty() || text.size() >= (1u << 30) ||
      end >= (1u << 30)) {
    return put_other_text(row, slot, text);
  }
  row.append(text);
  detail::store(row, slot + 1, static_cast<std::uint32_t>(end));
  detail::store(row, slot + 5, static_cast<std::uint32_t>(text.size()));
  row[slot] = detail::kPresent;
}

inline void put_float(std::string& row, std::uint32_t slot, double value) {
  detail::store(row, slot + 1, value);
  row[slot] = detail::kPresent;
}

inline void put_integer(std::string& row, std::uint32_t slot, std::int64_t value) {
  detail::store(row, slot + 1, value);
  row[slot] = detail::kPresent;
}

inline void put_boolean(std::string& row, std::uint32_t slot, bool value) {
  row[slot + 1] = value ? 1 : 0;
  row[slot] = detail::kPresent;
}

inline void write_result_header(char* row, std::string_view bookmark) {
  const std::uint64_t none = 0;
  std::memcpy(row + 1, &none, 8);
  row[0] = static_cast<char>(bookmark.size());
  // A table's bookmark is its record number's four bytes.
  if (bookmark.size() == 4) {
    std::memcpy(row + 1, bookmark.data(), 4);
  } else if (!bookmark.empty()) {
    std::memcpy(row + 1, bookmark.data(), bookmark.size());
  }
}

inline void write_null(char* row, std::uint32_t slot) {
  const std::uint64_t none = 0;
  row[slot] = detail::kNull;
  std::memcpy(row + slot + 1, &none, 8);
}

inline void write_float(char* row, std::uint32_t slot, double value) {
  row[slot] = detail::kPresent;
  std::memcpy(row + slot + 1, &value, 8);
}

inline void write_integer(char* row, std::uint32_t slot, std::int64_t value) {
  row[slot] = detail::kPresent;
  std::memcpy(row + slot + 1, &value, 8);
}

inline void write_text(char* row, std::uint32_t slot, std::uint32_t offset, std::uint32_t length) {
  row[slot] = detail::kPresent;
  if (length == 0) offset = 0;
  std::memcpy(row + slot + 1, &offset, 4);
  std::memcpy(row + slot + 5, &length, 4);
}

inline int compare(std::string_view a, std::string_view b, std::uint32_t slot, TExprType type) {
  using detail::load;
  using detail::three_way;
  const bool a_null = a[slot] == 0;
  const bool b_null = b[slot] == 0;
  if (a_null || b_null) return three_way(!a_null, !b_null);
  switch (type) {
    case TExprType::ttString:
      return three_way(detail::referenced(a, slot + 1).compare(detail::referenced(b, slot + 1)), 0);
    case TExprType::ttFloat: {
      const double x = load<double>(a, slot + 1);
      const double y = load<double>(b, slot + 1);
      const bool x_nan = std::isnan(x);
      const bool y_nan = std::isnan(y);
      if (x_nan || y_nan) return three_way(x_nan, y_nan);
      return three_way(x, y);
    }
    case TExprType::ttInteger:
      return three_way(load<std::int64_t>(a, slot + 1), load<std::int64_t>(b, slot + 1));
    case TExprType::ttBoolean:
      return three_way(a[slot + 1] != 0, b[slot + 1] != 0);
  }
  return 0;
}

}  // namespace sql::row_image
