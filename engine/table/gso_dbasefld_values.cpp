// GSO_dBaseFld: typed get and put of field values.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/table/dbf_field_coding.h"
#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_number_round.h"
#include "engine/table/gso_dbasefld.h"
#include "platform/format_settings.h"
#include "platform/number_text.h"

namespace engine {
namespace {

constexpr double kMsPerDay = 86400000.0;
// Taking this from a Julian day number leaves a count in which 1 January of year 1, Julian day
// 1721426, is day 1. The DateTime branches below work in milliseconds of that count.
constexpr int32_t kJulianDayOfYear1 = 1721425;

std::string_view trim_right_spaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim_spaces(std::string_view s) {
  s = trim_right_spaces(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

// These types start at the first byte and are padded on the right; gsFieldPutN pushes text of
// other types against the right edge.
bool left_aligned(char type) { return type == 'C' || type == 'D' || type == 'L'; }

[[noreturn]] void invalid_value(std::string_view what, std::string_view field_name) {
  gsRaiseError(GSMsg::InvalidFieldValue, {what, field_name});
}

[[noreturn]] void too_big(std::string_view field_name, std::string_view text) {
  const std::string what = std::string(field_name) + " - " + std::string(text);
  gsRaiseError(GSMsg::NumericTooBig, {what});
}

}  // namespace

// The file version is asked first because one type letter can mean text in one version and binary
// bytes in another. The getters and setters branch on this before they touch the field's bytes.
bool GSO_dBaseFld::binary_coding(const TgsFieldInfo& f) const {
  if (!gsIsFoxBinary(FileVers)) return false;
  return gsBinaryWidth(gsFieldCoding(f.type, FileVers)) > 0;
}

void GSO_dBaseFld::incorrect_type(const TgsFieldInfo& f) const {
  gsRaiseError(GSMsg::IncorrectFieldType, {f.name});
}

// ---- raw text ----

std::string GSO_dBaseFld::gsFieldGetN(int n) { return std::string(field_view(n)); }

// Raw write without any check of the content. Text longer than the field keeps its first length
// bytes, and blanks are laid down first so nothing of a longer old value remains.
bool GSO_dBaseFld::gsFieldPutN(int n, std::string_view text) {
  const TgsFieldInfo* f = field(n);
  if (!f) return false;
  char* bytes = field_bytes(*f);
  const auto length = static_cast<size_t>(f->length);
  std::memset(bytes, ' ', length);
  const size_t count = std::min(text.size(), length);
  // For "42" in a numeric field five wide the offset is 5 - 2 = 3, which gives three blanks and
  // then the digits.
  std::memcpy(bytes + (left_aligned(f->type) ? 0 : length - count), text.data(), count);
  mark_changed(n);
  return true;
}

// ---- numbers ----

double GSO_dBaseFld::gsNumberGetN(int n) {
  const TgsFieldInfo* f = field(n);
  if (!f) return 0;
  const char* bytes = field_bytes(*f);
  if (binary_coding(*f)) {
    switch (gsFieldCoding(f->type, FileVers)) {
      case TgsFieldCoding::Double:
        return gsDecodeDouble(bytes);
      case TgsFieldCoding::MemoBinary:
      case TgsFieldCoding::Integer:
        // Four blanks are an integer that was never filled in. Decoded as a number they would give
        // 538976288 (0x20202020) instead of 0.
        return std::memcmp(bytes, "    ", 4) == 0 ? 0.0 : gsDecodeInteger(bytes);
      case TgsFieldCoding::DateTime: {
        static const char kZero[8] = {};
        // Eight zero bytes stand for an empty value. Without this test they would decode to a
        // moment 1721425 days before the start of the count.
        if (std::memcmp(bytes, kZero, 8) == 0) return 0;
        // The first four bytes hold the Julian day and the next four the milliseconds of that day:
        // day 1721426 with 3600000 gives 86400000 + 3600000 = 90000000.
        return (static_cast<double>(gsDecodeInteger(bytes)) - kJulianDayOfYear1) * kMsPerDay +
               gsDecodeInteger(bytes + 4);
      }
      case TgsFieldCoding::Currency:
        // Currency is stored as a whole number of ten-thousandths, so 125000 reads as 12.5.
        return static_cast<double>(gsDecodeCurrency(bytes)) / 10000.0;
      default:
        break;
    }
  }
  const std::string_view text =
      trim_spaces(std::string_view(bytes, static_cast<size_t>(f->length)));
  // A blank field counts as 0; other text that does not parse raises an error that names the field
  // and shows the text.
  if (text.empty()) return 0;
  const auto value = platform::text_to_double(text);
  if (!value) {
    const std::string what = qualified_name(n) + " (" + std::string(text) + ")";
    gsRaiseError(GSMsg::InvalidNumeric, {what});
  }
  return *value;
}

// Writes only the field's bytes; gsNumberPutN marks the record as changed afterwards. Range checks
// come before the encoding, so a refused value leaves the old bytes alone. A Double field takes
// any value, while the other codings refuse NaN.
void GSO_dBaseFld::put_binary_number(const TgsFieldInfo& f, double value) {
  char* bytes = field_bytes(f);
  const auto coding = gsFieldCoding(f.type, FileVers);
  if (coding == TgsFieldCoding::Double) {
    gsEncodeDouble(value, bytes);
    return;
  }
  if (std::isnan(value)) invalid_value("Number", f.name);
  const std::string shown = std::isfinite(value) ? gsFormatFixed(value, 4) : std::string("inf");
  switch (coding) {
    case TgsFieldCoding::MemoBinary:
    case TgsFieldCoding::Integer: {
      const double whole = std::trunc(value);
      // The range is tested while the value is still a double, since converting an out-of-range
      // double to int32_t is undefined. The fraction is already cut toward zero, so -2.9 is stored
      // as -2.
      if (!(whole >= std::numeric_limits<int32_t>::min() &&
            whole <= std::numeric_limits<int32_t>::max()))
        too_big(f.name, shown);
      gsEncodeInteger(static_cast<int32_t>(whole), bytes);
      return;
    }
    case TgsFieldCoding::DateTime: {
      // Zero is written as the empty pattern that gsNumberGetN turns back into 0, not as a Julian
      // day.
      if (value == 0) {
        std::memset(bytes, 0, 8);
        return;
      }
      // Reverses the sum in gsNumberGetN: 90000000 gives day 1, stored as 1721426, and a remainder
      // of 3600000 milliseconds.
      const double day = std::trunc(value / kMsPerDay);
      const double julian = day + kJulianDayOfYear1;
      if (!(julian >= 1 && julian <= std::numeric_limits<int32_t>::max())) too_big(f.name, shown);
      gsEncodeInteger(static_cast<int32_t>(julian), bytes);
      gsEncodeInteger(static_cast<int32_t>(std::trunc(value - day * kMsPerDay)), bytes + 4);
      return;
    }
    case TgsFieldCoding::Currency: {
      // Rounding instead of cutting keeps a product that lands just below a whole ten-thousandth,
      // as binary fractions can, from losing one unit.
      const double scaled = std::round(value * 10000.0);
      // 2^63 itself is not representable as an int64.
      if (!(scaled > -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
        too_big(f.name, shown);
      gsEncodeCurrency(static_cast<int64_t>(scaled), bytes);
      return;
    }
    default:
      return;
  }
}

bool GSO_dBaseFld::gsNumberPutN(int n, double value) {
  const TgsFieldInfo* f = field(n);
  if (!f) return false;
  const bool fox = gsIsFoxBinary(FileVers);
  // B, G and M pass because their fields can hold a block number, which is written as a number
  // too. I, T and Y are accepted only in a file version with binary fields.
  if (std::string_view("BFGMN").find(f->type) == std::string_view::npos &&
      !(fox && std::string_view("ITY").find(f->type) != std::string_view::npos))
    incorrect_type(*f);
  if (binary_coding(*f)) {
    put_binary_number(*f, value);
  } else {
    if (std::isnan(value)) invalid_value("Number", f->name);
    const int width = FieldPtr->dbFieldLgth, decimals = FieldPtr->dbFieldDec;
    if (!std::isfinite(value)) too_big(f->name, value > 0 ? "inf" : "-inf");
    const std::string text = gsFormatFixed(value, decimals);
    // The width is checked on the finished text, before the field is cleared. With width 5 and 2
    // decimals, 99.5 becomes "99.50" and fits, while 123.45 needs six characters and is refused
    // with the old value intact.
    if (static_cast<int>(text.size()) > width) too_big(f->name, text);
    char* bytes = field_bytes(*f);
    std::memset(bytes, ' ', static_cast<size_t>(f->length));
    std::memcpy(bytes + f->length - static_cast<int>(text.size()), text.data(), text.size());
  }
  mark_changed(n);
  return true;
}

// ---- dates and logicals ----

int32_t GSO_dBaseFld::gsDateGetN(int n) {
  const TgsFieldInfo* f = field(n);
  if (!f) return 0;
  const std::string_view text(field_bytes(*f), static_cast<size_t>(f->length));
  try {
    return gsDateGlobal().CTOD(text);
  } catch (const platform::Exception&) {
    // The failure is raised anew as InvalidDate so that the message names the field and shows the
    // text it holds.
    const std::string what = qualified_name(n) + " (" + std::string(text) + ")";
    gsRaiseError(GSMsg::InvalidDate, {what});
  }
}

// A missing field or one of another type gives false, whereas gsLogicPutN raises for a wrong type.
// A day of -1 is refused; gsStringPutN hands over CTOD's result unchecked, so this test covers
// that path as well.
bool GSO_dBaseFld::gsDatePutN(int n, int32_t day) {
  const TgsFieldInfo* f = field(n);
  if (!f || f->type != 'D') return false;
  if (day == -1) invalid_value("Date", f->name);
  return gsFieldPutN(n, gsDateGlobal().DTOS(day));
}

bool GSO_dBaseFld::gsLogicGetN(int n) {
  const TgsFieldInfo* f = field(n);
  // Only the first byte counts, and a missing field reads as false.
  return f && f->length > 0 && gsLogicalValue(field_bytes(*f)[0]);
}

bool GSO_dBaseFld::gsLogicPutN(int n, bool value) {
  const TgsFieldInfo* f = field(n);
  if (!f) return false;
  if (f->type != 'L') invalid_value("Logical", f->name);
  return gsFieldPutN(n, value ? "T" : "F");
}

// ---- memos ----

int32_t GSO_dBaseFld::gsMemoSizeN(int n) {
  GSobjMemo* memo = gsMemoFieldCheck(n);
  if (!memo) return 0;
  // The block number is read through gsNumberGetN, so fields that hold it as text and as binary
  // work alike, and a blank field gives block 0, meaning no memo.
  return memo->moMemoSize(static_cast<int32_t>(gsNumberGetN(n)));
}

// On entry count is the room in buffer, on return the number of bytes read. A count of 0 or less
// reads nothing and still returns true.
bool GSO_dBaseFld::gsMemoLoadN(int n, char* buffer, int32_t& count) {
  GSobjMemo* memo = gsMemoFieldCheck(n);
  if (!memo) return false;
  memo->moMemoRead(buffer, static_cast<int32_t>(gsNumberGetN(n)), count);
  return true;
}

int32_t GSO_dBaseFld::gsMemoSaveN(int n, const char* buffer, int32_t& count) {
  GSobjMemo* memo = gsMemoFieldCheck(n);
  if (!memo) return 0;
  int32_t block = static_cast<int32_t>(gsNumberGetN(n));
  // The memo is written before the field is changed, so if the write throws, the record still
  // points at its old memo.
  const int32_t result = memo->moMemoWrite(buffer, block, count);
  const TgsFieldInfo* f = field(n);
  // An empty memo clears the reference in the field even when the write returned a block number.
  // moMemoWrite has already raised a negative count to 0, so that case ends here too.
  const uint32_t stored = count == 0 ? 0u : static_cast<uint32_t>(result);
  gsEncodeMemoBlock(stored, field_bytes(*f), f->length, binary_coding(*f));
  mark_changed(n);
  return result;
}

std::string GSO_dBaseFld::memo_text(int n) {
  GSobjMemo* memo = gsMemoFieldCheck(n);
  if (!memo) return {};
  return memo->moReadText(static_cast<int32_t>(gsNumberGetN(n)));
}

// ---- display text ----

std::string GSO_dBaseFld::gsStringGetN(int n) {
  const TgsFieldInfo* f = field(n);
  if (!f) return {};
  const std::string_view raw(field_bytes(*f), static_cast<size_t>(f->length));
  if (binary_coding(*f)) {
    switch (gsFieldCoding(f->type, FileVers)) {
      case TgsFieldCoding::Double:
        return platform::double_to_text(gsNumberGetN(n));
      case TgsFieldCoding::Integer:
        return platform::int_to_text(static_cast<int64_t>(gsNumberGetN(n)));
      case TgsFieldCoding::Currency:
        return gsFormatFixed(gsNumberGetN(n), 4);
      case TgsFieldCoding::DateTime: {
        const double ms = gsNumberGetN(n);
        if (ms == 0) return {};
        // Rounding down keeps the time part from going negative for moments before the count
        // starts: -1000 ms gives day -1 and 86399 seconds, shown as 23:59:59.
        const double day = std::floor(ms / kMsPerDay);
        const auto seconds = static_cast<int64_t>((ms - day * kMsPerDay) / 1000);
        auto two = [](int64_t v) {
          return std::string(v < 10 ? "0" : "") + platform::int_to_text(v);
        };
        return gsDateGlobal().DTOC(static_cast<int32_t>(day) + kJulianDayOfYear1) + " " +
               two(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
      }
      default:
        break;  // memo fields: the memo text below
    }
  }
  const std::string_view text = trim_right_spaces(raw);
  switch (f->type) {
    case 'B':
      // This compares text, not numbers: for a block number held as text, an empty one or "0"
      // gives the lower-case marker and "12" the upper-case one.
      return trim_spaces(text) > "0" ? "--BINARY--" : "--binary--";
    case 'G':
      return trim_spaces(text) > "0" ? "-GENERAL--" : "-general--";
    case 'D': {
      const int32_t day = gsDateGetN(n);
      return day == 0 ? std::string() : std::string(trim_right_spaces(gsDateGlobal().DTOC(day)));
    }
    case 'F':
    case 'N': {
      const std::string_view number = trim_spaces(text);
      // A blank number is shown as zero with the field's decimals, for example "0.00" for two.
      return number.empty() ? gsFormatFixed(0, f->decimals) : std::string(number);
    }
    case 'L':
      return gsLogicGetN(n) ? "T" : "F";
    case 'M':
      return memo_text(n);
    default:
      return std::string(text);
  }
}

// Turns the text into the field's own kind of value and passes it to the typed setter, which
// checks the range and marks the record as changed.
bool GSO_dBaseFld::gsStringPutN(int n, std::string_view text) {
  const TgsFieldInfo* f = field(n);
  if (!f) return false;
  auto to_number = [&](std::string_view t, std::string_view what) -> double {
    std::string value(trim_spaces(t));
    if (value.empty()) return 0;
    const char separator = platform::ReadFormatSettings().DecimalSeparator;
    // Both replacements happen in one pass, so a point just made from the separator is not turned
    // into a comma again. With a comma as separator, "1,5" becomes "1.5" and "1.5" becomes "1,5".
    for (char& c : value) {
      if (c == separator)
        c = '.';
      else if (c == '.')
        c = ',';  // a point is no separator in this locale: refuse it
    }
    const auto number = platform::text_to_double(value);
    if (!number) invalid_value(what, f->name);
    return *number;
  };
  if (binary_coding(*f)) {
    switch (gsFieldCoding(f->type, FileVers)) {
      case TgsFieldCoding::Double:
      case TgsFieldCoding::Integer:
      case TgsFieldCoding::Currency:
        return gsNumberPutN(n, to_number(text, "Number"));
      case TgsFieldCoding::DateTime: {
        const int32_t day = gsDateGlobal().CTOD(text);
        // Day 0 has to stay 0, which stores the empty value; shifted like other days it would land
        // far before year 1. CTOD gives whole days, so the stored time part is 0.
        return gsNumberPutN(n, day == 0 ? 0 : (day - kJulianDayOfYear1) * kMsPerDay);
      }
      default:
        break;  // memo fields below
    }
  }
  switch (f->type) {
    case 'D':
      return gsDatePutN(n, gsDateGlobal().CTOD(text));
    case 'F':
    case 'N':
      return gsNumberPutN(n, to_number(text, "Number"));
    case 'L': {
      // Empty text means false. Text that starts with none of the letters below is read as a
      // number.
      const char first = text.empty() ? 'F' : text.front();
      if (std::string_view("TtYyJj").find(first) != std::string_view::npos)
        return gsLogicPutN(n, true);
      if (std::string_view("FfNn").find(first) != std::string_view::npos)
        return gsLogicPutN(n, false);
      const auto number = platform::text_to_double(platform::trim_blanks(text));
      if (!number) invalid_value("Logical", f->name);
      // The fraction is cut first, so 0.5 counts as false and 2 as true.
      return gsLogicPutN(n, std::trunc(*number) != 0);
    }
    case 'M': {
      // gsMemoSaveN takes the count by reference and may change it, so it needs a variable of its
      // own.
      int32_t count = static_cast<int32_t>(text.size());
      gsMemoSaveN(n, text.data(), count);
      return true;
    }
    default:
      return gsFieldPutN(n, text);
  }
}

// ---- by name ----

std::string GSO_dBaseFld::gsFieldGet(std::string_view name) {
  // The name passes through gsAnalyzeField before gsFieldNo turns it into a number. The typed
  // forms below call gsCheckField with a type letter instead, and the memo forms take their number
  // from gsMemoFieldNumber. The numbered method then does the work, so its rules hold here too.
  gsAnalyzeField(name);
  return gsFieldGetN(gsFieldNo(name));
}
bool GSO_dBaseFld::gsFieldPut(std::string_view name, std::string_view text) {
  gsAnalyzeField(name);
  return gsFieldPutN(gsFieldNo(name), text);
}
std::string GSO_dBaseFld::gsStringGet(std::string_view name) {
  gsAnalyzeField(name);
  return gsStringGetN(gsFieldNo(name));
}
bool GSO_dBaseFld::gsStringPut(std::string_view name, std::string_view text) {
  gsAnalyzeField(name);
  return gsStringPutN(gsFieldNo(name), text);
}
double GSO_dBaseFld::gsNumberGet(std::string_view name) {
  gsCheckField(name, 'N');
  return gsNumberGetN(gsFieldNo(name));
}
bool GSO_dBaseFld::gsNumberPut(std::string_view name, double value) {
  gsCheckField(name, 'N');
  return gsNumberPutN(gsFieldNo(name), value);
}
int32_t GSO_dBaseFld::gsDateGet(std::string_view name) {
  gsCheckField(name, 'D');
  return gsDateGetN(gsFieldNo(name));
}
bool GSO_dBaseFld::gsDatePut(std::string_view name, int32_t day) {
  gsCheckField(name, 'D');
  return gsDatePutN(gsFieldNo(name), day);
}
bool GSO_dBaseFld::gsLogicGet(std::string_view name) {
  gsCheckField(name, 'L');
  return gsLogicGetN(gsFieldNo(name));
}
bool GSO_dBaseFld::gsLogicPut(std::string_view name, bool value) {
  gsCheckField(name, 'L');
  return gsLogicPutN(gsFieldNo(name), value);
}
int32_t GSO_dBaseFld::gsMemoSize(std::string_view name) {
  return gsMemoSizeN(gsMemoFieldNumber(name));
}
bool GSO_dBaseFld::gsMemoLoad(std::string_view name, char* buffer, int32_t& count) {
  return gsMemoLoadN(gsMemoFieldNumber(name), buffer, count);
}
int32_t GSO_dBaseFld::gsMemoSave(std::string_view name, const char* buffer, int32_t& count) {
  return gsMemoSaveN(gsMemoFieldNumber(name), buffer, count);
}

}  // namespace engine
