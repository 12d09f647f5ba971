// How each field type is stored in a record, and the coding of its values.
// The functions work on one field's bytes inside a record buffer; the caller
// passes exactly the field's length (TgsFieldInfo::length), which the layout
// decoder has checked against the binary widths below.
//
//   C text      the bytes, left-aligned, space-padded
//   D date      "yyyymmdd", blank when empty
//   L logical   one of "TtYyJj" is true, anything else false; written T / F
//   N, F        decimal text with a point, right-aligned
//   M, G        memo block: decimal text (right-aligned), blank or 0 = none;
//               in 0x30 tables a 4-byte signed integer (four spaces = 0)
//   B           as M; in 0x30 tables an 8-byte double
//   I, T, Y     text; in 0x30 tables a 4-byte integer, two 4-byte integers
//               (day number, milliseconds; all zero = empty) and an 8-byte
//               integer of the amount times 10000
//   others      text
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/base/gs_types.h"

namespace engine {

enum class TgsFieldCoding {
  Text,
  Date,
  Logical,
  Number,
  MemoText,
  MemoBinary,
  Double,
  Integer,
  DateTime,
  Currency
};

TgsFieldCoding gsFieldCoding(char type, uint8_t db_type);
// Bytes a binary coding needs (0 for the text codings).
int gsBinaryWidth(TgsFieldCoding coding);

// Text, left-aligned: `value` cut or padded with spaces to `length`.
void gsPutText(std::string_view value, char* dst, int length);
// Right-aligned text (numbers, memo block numbers); false when it does not fit.
bool gsPutRightAligned(std::string_view value, char* dst, int length);

// One lookup rather than a search of the letters: scans read it for every
// record.
inline bool gsLogicalValue(char stored) {
  static constexpr std::array<bool, 256> kTrue = [] {
    std::array<bool, 256> table{};
    for (const char c : kLogicalTrueLetters) table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  return kTrue[static_cast<unsigned char>(stored)];
}
char gsLogicalChar(bool value);

// Day number of a stored date (0 when blank). Throws platform::EConvertError
// for anything that is not a date.
int32_t gsDecodeDate(std::string_view stored);
// DTOS of the day number into 8 bytes.
void gsEncodeDate(int32_t jul, char* dst);

// The number of a stored N/F field: nullopt when blank. Throws
// ECorvaneError "Invalid numeric value in field %s" for other text.
std::optional<double> gsDecodeNumber(std::string_view stored, std::string_view field_name);
// Writes `value` with `decimals` decimals, right-aligned. Throws
// ECorvaneError "numeric value too big in field %s" when it does not fit and
// "Invalid numeric value in field %s" for NaN or infinity.
void gsEncodeNumber(double value, int decimals, char* dst, int length, std::string_view field_name);
// Blank field.
void gsEncodeBlank(char* dst, int length);

// The memo block of a stored M/B/G field (0 = no memo); nullopt when the
// text is not a block number.
std::optional<uint32_t> gsDecodeMemoBlock(std::string_view stored, bool binary);
// Writes a block number (0 as blanks in text, as zero in binary); false
// when the number does not fit the text field (nothing is written then).
bool gsEncodeMemoBlock(uint32_t block, char* dst, int length, bool binary);

// Binary codings of 0x30 tables; REQUIRES the coding's width in bytes.
int32_t gsDecodeInteger(const char* src);
void gsEncodeInteger(int32_t value, char* dst);
double gsDecodeDouble(const char* src);
void gsEncodeDouble(double value, char* dst);
// Currency amount times 10000.
int64_t gsDecodeCurrency(const char* src);
void gsEncodeCurrency(int64_t scaled, char* dst);

struct TgsDateTimeValue {
  int32_t jul = 0;   // day number; 0 with msec 0 = empty
  int32_t msec = 0;  // milliseconds since midnight
  bool empty() const { return jul == 0 && msec == 0; }
};
TgsDateTimeValue gsDecodeDateTime(const char* src);
void gsEncodeDateTime(const TgsDateTimeValue& value, char* dst);

}  // namespace engine
