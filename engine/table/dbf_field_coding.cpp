/*
 * Translates between the stored bytes of table fields and their values. gsFieldCoding picks a
 * coding from the type letter and the table type, gsBinaryWidth gives the size of the binary ones,
 * and the caller then uses the matching decode or encode function on the field's bytes. Unusable
 * numbers raise an error naming the field, whereas memo block numbers report failure through an
 * empty or false result.
 */
#include "engine/table/dbf_field_coding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_types.h"
#include "engine/base/le_coding.h"
#include "platform/number_text.h"

namespace engine {
namespace {

const unsigned char* ubytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }
unsigned char* ubytes(char* p) { return reinterpret_cast<unsigned char*>(p); }

// NUL bytes count as blanks at both ends, so a field of zero bytes reads as empty. Blanks inside
// the text stay.
std::string_view blank_trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

constexpr int kMaxDecimals = 30;

}  // namespace

TgsFieldCoding gsFieldCoding(char type, uint8_t db_type) {
  // The same letter can mean different bytes: 'B' is an 8-byte double in a Fox table but a memo
  // block number written as text elsewhere. Letters without a case of their own are treated as
  // text.
  const bool fox = gsIsFoxBinary(db_type);
  switch (type) {
    case 'C':
      return TgsFieldCoding::Text;
    case 'D':
      return TgsFieldCoding::Date;
    case 'L':
      return TgsFieldCoding::Logical;
    case 'N':
    case 'F':
      return TgsFieldCoding::Number;
    case 'M':
    case 'G':
      return fox ? TgsFieldCoding::MemoBinary : TgsFieldCoding::MemoText;
    case 'B':
      return fox ? TgsFieldCoding::Double : TgsFieldCoding::MemoText;
    case 'I':
      return fox ? TgsFieldCoding::Integer : TgsFieldCoding::Text;
    case 'T':
      return fox ? TgsFieldCoding::DateTime : TgsFieldCoding::Text;
    case 'Y':
      return fox ? TgsFieldCoding::Currency : TgsFieldCoding::Text;
    default:
      return TgsFieldCoding::Text;
  }
}

int gsBinaryWidth(TgsFieldCoding coding) {
  switch (coding) {
    case TgsFieldCoding::MemoBinary:
    case TgsFieldCoding::Integer:
      return 4;
    case TgsFieldCoding::Double:
    case TgsFieldCoding::DateTime:
    case TgsFieldCoding::Currency:
      return 8;
    default:
      // 0 means that the coding has no fixed size and the field's declared length counts.
      return 0;
  }
}

void gsPutText(std::string_view value, char* dst, int length) {
  // Text too long for the field is cut without notice, unlike in gsPutRightAligned.
  const size_t n = std::min(value.size(), static_cast<size_t>(std::max(length, 0)));
  std::memcpy(dst, value.data(), n);
  std::memset(dst + n, ' ', static_cast<size_t>(length) - n);
}

bool gsPutRightAligned(std::string_view value, char* dst, int length) {
  // Refuses before writing anything, so dst keeps its old bytes on failure. "12.5" in 6 characters
  // becomes two blanks and the text.
  if (length < 0 || value.size() > static_cast<size_t>(length)) return false;
  const size_t pad = static_cast<size_t>(length) - value.size();
  std::memset(dst, ' ', pad);
  std::memcpy(dst + pad, value.data(), value.size());
  return true;
}

char gsLogicalChar(bool value) { return value ? 'T' : 'F'; }

int32_t gsDecodeDate(std::string_view stored) { return gsDateGlobal().CTOD(stored); }

void gsEncodeDate(int32_t jul, char* dst) {
  const std::string text = gsDateGlobal().DTOS(jul);
  // Copies eight bytes without asking for the field's length, so dst must have room for them.
  std::memcpy(dst, text.data(), 8);
}

std::optional<double> gsDecodeNumber(std::string_view stored, std::string_view field_name) {
  const std::string_view text = blank_trimmed(stored);
  // A blank field is no value, which callers can tell from a stored 0.
  if (text.empty()) return std::nullopt;
  const auto value = platform::text_to_double(text);
  // Text that parses to an infinity or NaN is refused like text that is no number.
  if (!value || !std::isfinite(*value)) gsRaiseError(GSMsg::InvalidNumeric, {field_name});
  return *value;
}

void gsEncodeNumber(double value, int decimals, char* dst, int length,
                    std::string_view field_name) {
  if (!std::isfinite(value)) gsRaiseError(GSMsg::InvalidNumeric, {field_name});
  const std::string text = platform::double_to_fixed(value, std::clamp(decimals, 0, kMaxDecimals));
  // A number is never cut to fit, as lost digits would change its value: 1234.5 with 2 decimals
  // needs 7 characters, so a field of 6 raises the error and stays as it was.
  if (!gsPutRightAligned(text, dst, length)) gsRaiseError(GSMsg::NumericTooBig, {field_name});
}

void gsEncodeBlank(char* dst, int length) {
  std::memset(dst, ' ', static_cast<size_t>(std::max(length, 0)));
}

std::optional<uint32_t> gsDecodeMemoBlock(std::string_view stored, bool binary) {
  if (binary) {
    if (stored.size() < 4) return std::nullopt;
    // Four blanks mean block 0. Read as an integer they would be 0x20202020, block 538976288.
    if (stored.substr(0, 4) == "    ") return 0u;
    const int32_t block = coding::get_i32(ubytes(stored.data()));
    if (block < 0) return std::nullopt;
    return static_cast<uint32_t>(block);
  }
  const std::string_view text = blank_trimmed(stored);
  if (text.empty()) return 0u;
  const auto value = platform::text_to_int(text);
  // An empty result marks an unreadable number, while blank text above is a valid 0. The range
  // test has to come before the cast, which would wrap silently.
  if (!value || *value < 0 || *value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

bool gsEncodeMemoBlock(uint32_t block, char* dst, int length, bool binary) {
  if (binary) {
    // Larger numbers would come back negative from gsDecodeMemoBlock and be refused there.
    if (block > INT32_MAX) return false;
    coding::put_u32(ubytes(dst), block);
    return true;
  }
  // Block 0 is written as blanks, which decoding turns back into 0; other numbers fail when their
  // digits exceed the length.
  if (block != 0) return gsPutRightAligned(platform::int_to_text(block), dst, length);
  gsEncodeBlank(dst, length);
  return true;
}

// From here on the functions read or write a fixed 4 or 8 bytes and check no length; gsBinaryWidth
// tells how many the field needs.
int32_t gsDecodeInteger(const char* src) { return coding::get_i32(ubytes(src)); }
void gsEncodeInteger(int32_t value, char* dst) { coding::put_i32(ubytes(dst), value); }
double gsDecodeDouble(const char* src) { return coding::get_f64(ubytes(src)); }
void gsEncodeDouble(double value, char* dst) { coding::put_f64(ubytes(dst), value); }
// The integer passes through as stored; applying the scale is left to the caller.
int64_t gsDecodeCurrency(const char* src) { return coding::get_i64(ubytes(src)); }
void gsEncodeCurrency(int64_t scaled, char* dst) { coding::put_i64(ubytes(dst), scaled); }

TgsDateTimeValue gsDecodeDateTime(const char* src) {
  // The day number comes first and the milliseconds in the next four bytes; gsEncodeDateTime has
  // to keep the same order.
  return {coding::get_i32(ubytes(src)), coding::get_i32(ubytes(src + 4))};
}

void gsEncodeDateTime(const TgsDateTimeValue& value, char* dst) {
  coding::put_i32(ubytes(dst), value.jul);
  coding::put_i32(ubytes(dst + 4), value.msec);
}

}  // namespace engine
