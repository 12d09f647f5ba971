/*
 * Handles the parts of a row image whose size varies, texts and bookmarks, along with the simple
 * slot operations that are not inline. A text or long bookmark is an offset and a length in the
 * fixed part, pointing at bytes in the tail, and put_referenced decides where those bytes go.
 * Offset 0 means no place yet, which is unambiguous because a row begins with its header. Writing
 * may reallocate the row, so views taken from it earlier must not be used afterwards.
 */
#include "sql/results/qdrow_image.h"

#include <cstring>

#include "sql/base/qd_errors.h"

namespace sql::row_image {
namespace {

using detail::kNull;
using detail::kPresent;

using detail::load;
using detail::referenced;
using detail::store;

// A text reference: where the bytes lie in the row and how many there are.
struct TextRef {
  std::uint32_t offset;
  std::uint32_t length;
};

TextRef ref_at(std::string_view row, std::uint32_t at) {
  return {load<std::uint32_t>(row, at), load<std::uint32_t>(row, at + 4)};
}

// Places `text` for the reference at `at`, reusing the old bytes' place when
// the text fits there or the old bytes end the row.
void put_referenced(std::string& row, std::uint32_t at, std::string_view text) {
  // Offsets and lengths have 32 bits. The sum counts the text as appended even where it would
  // reuse its old place, and the throw comes before the row is changed.
  if (text.size() > UINT32_MAX || row.size() + text.size() > UINT32_MAX) {
    throw EQandorError("Row too large");
  }
  const TextRef old = ref_at(row, at);
  std::uint32_t offset;
  if (old.offset == 0 && !text.empty()) {
    // A slot filled for the first time, as every value of a new row is.
    offset = static_cast<std::uint32_t>(row.size());
    row.append(text);
    store(row, at, offset);
    store(row, at + 4, static_cast<std::uint32_t>(text.size()));
    return;
  }
  // The stored length is the current text's, not the room it once had: after 10 bytes shrink to 4,
  // a text of 6 no longer fits here.
  if (old.offset != 0 && text.size() <= old.length) {
    offset = old.offset;
  } else if (old.offset != 0 && old.offset + std::uint64_t{old.length} == row.size()) {
    offset = old.offset;
    // With 4 old bytes at offset 30 of a 34-byte row, a text of 9 keeps offset 30 and the row
    // grows to 39.
    row.resize(old.offset + text.size());
  } else if (text.empty()) {
    offset = 0;
  } else {
    // The old bytes, if there were some, stay in the tail with nothing pointing at them.
    offset = static_cast<std::uint32_t>(row.size());
    row.resize(row.size() + text.size());
  }
  if (!text.empty()) std::memcpy(row.data() + offset, text.data(), text.size());
  store(row, at, offset);
  store(row, at + 4, static_cast<std::uint32_t>(text.size()));
}

}  // namespace

std::uint32_t slot_size(TExprType type) {
  switch (type) {
    case TExprType::ttString:
    case TExprType::ttFloat:
    case TExprType::ttInteger:
      // One flag byte plus eight: a double, a 64-bit integer, or a text's 4-byte offset and 4-byte
      // length.
      return 9;
    case TExprType::ttBoolean:
      return 2;
  }
  return 9;
}

std::string blank(std::uint32_t fixed_size) { return std::string(fixed_size, '\0'); }

std::int64_t recno(std::string_view row) { return load<std::int64_t>(row, kRecnoOffset); }

void set_recno(std::string& row, std::int64_t recno) { store(row, kRecnoOffset, recno); }

std::string_view bookmark(std::string_view row) { return referenced(row, kBookmarkOffset); }

void set_bookmark(std::string& row, std::string_view bookmark) {
  put_referenced(row, kBookmarkOffset, bookmark);
}

namespace {

// Equals the size of a text reference, so both forms of bookmark fit the same bytes 1 to 8 of the
// header.
constexpr std::uint8_t kInlineBookmark = 8;
// Inline lengths end at 8, so this value cannot be mistaken for one.
constexpr std::uint8_t kBookmarkInTail = 0xFF;

}  // namespace

std::string_view result_bookmark(std::string_view row) {
  const auto length = static_cast<std::uint8_t>(row[0]);
  if (length == kBookmarkInTail) return referenced(row, 1);
  return row.substr(1, length);
}

void set_other_result_bookmark(std::string& row, std::string_view bookmark) {
  if (bookmark.size() <= kInlineBookmark) {
    row[0] = static_cast<char>(bookmark.size());
    if (!bookmark.empty()) std::memcpy(row.data() + 1, bookmark.data(), bookmark.size());
    return;
  }
  // A first byte of 0xFF means a real reference is in place, whose tail bytes can be reused: a
  // 12-byte bookmark replacing a 20-byte one keeps its offset. Otherwise the reference is zeroed,
  // which makes put_referenced append.
  if (static_cast<std::uint8_t>(row[0]) != kBookmarkInTail) {
    // The bytes in place are no reference to reuse.
    store(row, 1, std::uint32_t{0});
    store(row, 5, std::uint32_t{0});
    row[0] = static_cast<char>(kBookmarkInTail);
  }
  put_referenced(row, 1, bookmark);
}

void set_null(std::string& row, std::uint32_t slot) { row[slot] = kNull; }

std::string_view text_at(std::string_view row, std::uint32_t slot) {
  // A slot made NULL still refers to its old bytes, so the flag has to be tested first.
  if (is_null(row, slot)) return {};
  return referenced(row, slot + 1);
}

bool boolean_at(std::string_view row, std::uint32_t slot) {
  return !is_null(row, slot) && row[slot + 1] != 0;
}

void put_other_text(std::string& row, std::uint32_t slot, std::string_view text) {
  put_referenced(row, slot + 1, text);
  // Set last, so that a "Row too large" error leaves the slot as it was.
  row[slot] = kPresent;
}

}  // namespace sql::row_image
