// TCorvaneDataSet: field values in the record buffers, converted between the
// table's stored form and the fields' native form.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/dataset/corvane_dataset.h"
#include "engine/dataset/corvane_record_pointer.h"
#include "engine/dataset/field_text_words.h"
#include "engine/base/gs_errors.h"
#include "engine/table/dbf_field_coding.h"
#include "engine/table/dbf_date_scan.h"
#include "platform/database_error.h"
#include "platform/datetime.h"
#include "platform/field.h"
#include "platform/number_text.h"

namespace engine {

using platform::TDataSetState;
using platform::TFieldType;

namespace {

using field_text::eight_digits;
using field_text::kEveryByte;
using field_text::kLittleEndian;
using field_text::nonzero_bytes;
using field_text::word_at;

std::string_view trimmed_right(const char* bytes, size_t length) {
  // Blanks and zeros are the bytes that set no bit but 0x20; in the last
  // word that holds text, the bytes after it are the high ones left zero.
  while (kLittleEndian && length >= 8) {
    const uint64_t text = (word_at(bytes + length - 8) | kEveryByte * 0x20) ^ kEveryByte * 0x20;
    if (text != 0) return {bytes, length - static_cast<size_t>(std::countl_zero(text)) / 8};
    length -= 8;
  }
  while (length > 0 && (bytes[length - 1] == ' ' || bytes[length - 1] == '\0')) --length;
  return {bytes, length};
}

std::string_view trimmed_left(std::string_view text) {
  while (kLittleEndian && text.size() >= 8) {
    const uint64_t other = word_at(text.data()) ^ kEveryByte * ' ';
    if (other != 0) {
      text.remove_prefix(static_cast<size_t>(std::countr_zero(other)) / 8);
      break;
    }
    text.remove_prefix(8);
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string_view trimmed(std::string_view text) {
  text = trimmed_left(text);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool ascii_only(std::string_view bytes) {
  uint64_t any = 0;
  if (bytes.size() >= 8) {
    any = word_at(bytes.data() + bytes.size() - 8);
    for (size_t at = 0; at + 8 <= bytes.size(); at += 8) any |= word_at(bytes.data() + at);
  } else {
    for (const char c : bytes) any |= static_cast<unsigned char>(c);
  }
  return (any & kEveryByte * 0x80) == 0;
}

// The digits of text[from, from + count) as a number; -1 when any is no digit.
int digits_at(std::string_view text, size_t from, size_t count) {
  int value = 0;
  for (size_t i = from; i < from + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The day number of a date (0001-01-01 is day 1); 0 when there is no such date.
int32_t day_number(int year, int month, int day) {
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > platform::DaysInMonth(year, month))
    return 0;
  // Days before the year, then before the month, counting March first so
  // that the leap day ends the counted year.
  const int y = month <= 2 ? year - 1 : year;
  const int m = month <= 2 ? month + 9 : month - 3;
  const int64_t days = int64_t{365} * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day;
  return static_cast<int32_t>(days - 306);
}

// Stored bytes to UTF-8 into `out` (room for 3 bytes per byte and the
// terminating zero written after them); ASCII bytes are copied as they are.
// The length written, the zero left out.
size_t decode_into(char* out, std::string_view bytes, platform::CodePage page) {
  if (ascii_only(bytes)) {
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = '\0';
    return bytes.size();
  }
  size_t at = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out[at++] = c;
      continue;
    }
    // A byte of a code page is a character of the first plane: two or
    // three bytes of UTF-8, written in place.
    const char32_t ch = platform::to_unicode(page, byte);
    if (ch < 0x800) {
      out[at++] = static_cast<char>(0xC0 | (ch >> 6));
    } else if (ch < 0x10000) {
      out[at++] = static_cast<char>(0xE0 | (ch >> 12));
      out[at++] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    } else {
      std::string utf8;
      platform::append_utf8(utf8, ch);
      for (char u : utf8) out[at++] = u;
      continue;
    }
    out[at++] = static_cast<char>(0x80 | (ch & 0x3F));
  }
  out[at] = '\0';
  return at;
}

// Whether a whole number fits the signed T (its maximum as a double would
// round up past it, so the bound above is the exclusive 2^(bits - 1)).
template <class T>
bool fits(double value) {
  const auto lowest = static_cast<double>(std::numeric_limits<T>::min());
  return value >= lowest && value < -lowest;
}

template <class T>
void store(T value, void* out) {
  std::memcpy(out, &value, sizeof value);
}

// A whole number stored as text, read in one pass straight from its digits
// so that none goes through a double: blanks, an optional sign, 1 to 18
// digits, blanks; blanks alone are 0. False for any other text.
bool text_whole(const char* bytes, size_t length, int64_t& out) {
  const std::string_view text = trimmed_left(std::string_view(bytes, length));
  out = 0;
  size_t at = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    at = 1;
  }
  const size_t first = at;
  uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const unsigned digit = static_cast<unsigned char>(text[at]) - unsigned{'0'};
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  const size_t count = at - first;
  for (; at < text.size(); ++at)
    if (text[at] != ' ') return false;
  if (count == 0) return text.empty();
  if (count > 18) return false;
  const auto whole = static_cast<int64_t>(value);
  out = negative ? -whole : whole;
  return true;
}

// A whole number of at most seven digits that ends its field, as numbers
// are stored, read from the field's last eight bytes without a loop over
// its digits (`end` is the field's end, with eight bytes of the record
// before it): blanks, an optional sign, the digits; or blanks alone (0).
// False for anything else, which text_whole then decides.
// Inline: a call of its own cost as much as its reading.
[[gnu::always_inline]] inline bool short_whole(const char* end, size_t length, uint64_t& magnitude,
                                               bool& negative) {
  if (!kLittleEndian) return false;
  // The bytes ahead of the last eight must be blanks: tested a word at a
  // time from the field's start, the last word's bytes past them masked off
  // (a byte loop here mispredicted its end on every field).
  if (length > 8) {
    const char* ahead = end - length;
    size_t count = length - 8;
    for (; count >= 8; count -= 8, ahead += 8)
      if (word_at(ahead) != kEveryByte * ' ') return false;
    if (count > 0 && ((word_at(ahead) ^ kEveryByte * ' ') & ((uint64_t{1} << (8 * count)) - 1)) != 0)
      return false;
  }
  uint64_t word = word_at(end - 8);
  if (length < 8) {
    const uint64_t before = (uint64_t{1} << (8 * (8 - length))) - 1;  // bytes ahead of the field
    word = (word & ~before) | (kEveryByte * ' ' & before);
  }
  // Digits are the bytes below 10 once '0' is taken off by the xor.
  const uint64_t values = word ^ kEveryByte * '0';
  const uint64_t other =
      (((values & kEveryByte * 0x7F) + kEveryByte * 0x76) | values) & kEveryByte * 0x80;
  if (other == 0 || (other >> 56) != 0) {  // eight digits, or the last byte none
    // Blanks alone (the bytes ahead of these are blanks too) are 0, as
    // text_whole reads them: a number field without a value is stored so.
    if (word != kEveryByte * ' ') return false;
    magnitude = 0;
    negative = false;
    return true;
  }
  const int top = (63 - std::countl_zero(other)) / 8;  // the last byte that is no digit
  const uint64_t ahead = (uint64_t{1} << (8 * top)) - 1;
  if (nonzero_bytes((word ^ kEveryByte * ' ') & ahead) != 0) return false;
  const auto lead = static_cast<unsigned char>(word >> (8 * top));
  if (lead != ' ' && lead != '-' && lead != '+') return false;
  magnitude = eight_digits(values & ~(ahead | (uint64_t{0xFF} << (8 * top))));
  negative = lead == '-';
  return true;
}

// A number field's (N, F) value read as a whole number from its bytes
// (`room`: the record's bytes up to the field's end); false when the text is
// no whole number of at most 18 digits. Blanks alone are 0.
[[gnu::always_inline]] inline bool whole_at(const char* bytes, size_t length, size_t room,
                                            int64_t& whole) {
  uint64_t magnitude = 0;
  bool negative = false;
  if (room >= 8 && short_whole(bytes + length, length, magnitude, negative)) {
    whole = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
  }
  return text_whole(bytes, length, whole);
}

// A number field's text read the general way: trimmed, then as
// text_to_double reads it. Out of line: the quick read before it is inlined
// where every record's fields are read.
[[gnu::noinline]] bool decimal_of_text(const char* bytes, size_t length, double& value) {
  const std::string_view digits = trimmed(std::string_view(bytes, length));
  if (digits.empty()) {
    value = 0;
    return true;
  }
  const std::optional<double> read = platform::text_to_double(digits);
  if (!read) return false;
  value = *read;
  return true;
}

// A number field's value read as a double from its bytes; false when the
// text is no number. Blanks alone are 0.
[[gnu::always_inline]] inline bool decimal_at(const char* bytes, size_t length, size_t room,
                                              double& value) {
  return field_text::decimal_from_end(bytes + length, length, room, value) ||
         decimal_of_text(bytes, length, value);
}

// A character field's text, trimmed and decoded, into `out`; false when
// blank (`out` left as it was).
bool text_at(const char* bytes, size_t length, platform::CodePage page, std::string& out) {
  const std::string_view text = trimmed_right(bytes, length);
  if (text.empty()) return false;
  if (ascii_only(text)) {
    out.assign(text);
    return true;
  }
  // Decoded on the stack where it fits (every field of up to 255 bytes):
  // growing `out` to the room first would clear that room at every read.
  if (char room[3 * 255 + 1]; text.size() <= 255) {
    out.assign(room, decode_into(room, text, page));
    return true;
  }
  out.resize(text.size() * 3 + 1);
  out.resize(decode_into(out.data(), text, page));
  return true;
}

// A character field's text in `value`, trimmed: viewed in the record where
// every byte is ASCII, decoded into the value's own text otherwise; `has`
// false when blank (the text left as it was). Inline where a scan reads its
// records' fields, the decoding out of line.
[[gnu::noinline]] void decode_plain_text(std::string_view text, platform::CodePage page,
                                         platform::TPlainValue& value) {
  if (char room[3 * 255 + 1]; text.size() <= 255) {
    value.set_decoded(std::string_view(room, decode_into(room, text, page)));
    return;
  }
  value.decoded.resize(text.size() * 3 + 1);
  value.decoded.resize(decode_into(value.decoded.data(), text, page));
  value.text = value.decoded;
}

[[gnu::always_inline]] inline void plain_text_at(const char* bytes, size_t length, platform::CodePage page,
                                                 platform::TPlainValue& value) {
  const std::string_view text = trimmed_right(bytes, length);
  value.has = !text.empty();
  if (!value.has) return;
  // A text shorter than a word in a field of a word or more: its bytes
  // tested in one word, those past it masked off.
  const bool ascii = text.size() < 8 && length >= 8 && kLittleEndian
                         ? (word_at(bytes) & ((uint64_t{1} << (8 * text.size())) - 1) & kEveryByte * 0x80) == 0
                         : ascii_only(text);
  if (ascii) {
    value.text = text;
  } else {
    decode_plain_text(text, page, value);
  }
}

// Whether a whole number fits the native width of its field type.
bool whole_fits(TFieldType type, int64_t whole) {
  switch (type) {
    case TFieldType::ftSmallint:
      return whole >= std::numeric_limits<int16_t>::min() && whole <= std::numeric_limits<int16_t>::max();
    case TFieldType::ftInteger:
      return whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max();
    default:
      return true;
  }
}

// Stores a whole number in the native width of its field type; false when
// it does not fit there.
bool store_whole(TFieldType type, int64_t whole, void* out) {
  if (!whole_fits(type, whole)) return false;
  switch (type) {
    case TFieldType::ftSmallint:
      store(static_cast<int16_t>(whole), out);
      return true;
    case TFieldType::ftInteger:
      store(static_cast<int32_t>(whole), out);
      return true;
    default:
      store(whole, out);
      return true;
  }
}

}  // namespace

std::string TCorvaneDataSet::decode_text(std::string_view bytes) const {
  return platform::decode_to_utf8(
      FTranslateASCII ? platform::CodePage::Oem437 : platform::CodePage::Ansi1252, bytes);
}

std::string TCorvaneDataSet::encode_text(std::string_view utf8) const {
  return platform::encode_from_utf8(
      FTranslateASCII ? platform::CodePage::Oem437 : platform::CodePage::Ansi1252, utf8);
}

int TCorvaneDataSet::Translate(const char* Src, char* Dest, bool ToOem) const {
  if (Src == nullptr) {
    if (Dest != nullptr) Dest[0] = '\0';
    return 0;
  }
  const size_t length = std::strlen(Src);
  if (!FTranslateASCII) {
    std::memmove(Dest, Src, length + 1);
  } else if (ToOem) {
    platform::ansi_to_oem(Src, Dest, length);
  } else {
    platform::oem_to_ansi(Src, Dest, length);
  }
  Dest[length] = '\0';
  return static_cast<int>(length);
}

char* TCorvaneDataSet::field_buffer() {
  if (!FDBFHandle) return nullptr;
  if (State() == TDataSetState::dsFilter) {
    platform::TRecordBuffer* tested = FilterBuffer();
    return tested != nullptr ? reinterpret_cast<char*>(tested->data()) : FDBFHandle->CurRecord;
  }
  return reinterpret_cast<char*>(StateBuffer());
}

bool TCorvaneDataSet::GetFieldData(const platform::TField& Field, void* Buffer) {
  char* record = field_buffer();
  if (record == nullptr) return false;
  const FieldMap& map = map_of(Field);
  const TFieldType type = Field.DataType();
  void* const out = Buffer;
  // A value read fills its native form whole (text up to its terminating
  // zero); only an absent one leaves the buffer to be cleared.
  auto absent = [&] {
    if (out != nullptr) std::memset(out, 0, Field.DataSize());
    return false;
  };
  // The forms a scan meets in nearly every table are read here from the
  // record's bytes; the rest, and every value the text forms do not hold,
  // go through the table's own reading.
  const char* bytes = record + map.offset;
  const auto length = static_cast<size_t>(map.length);
  const bool text_number = map.letter == 'N' || map.letter == 'F';
  switch (type) {
    case TFieldType::ftString: {
      const std::string_view text = trimmed_right(bytes, length);
      if (text.empty()) return absent();
      if (out != nullptr)
        decode_into(static_cast<char*>(out), text,
                    FTranslateASCII ? platform::CodePage::Oem437 : platform::CodePage::Ansi1252);
      return true;
    }
    case TFieldType::ftDate: {
      int year = 0, month = 0, day = 0;
      if (length != 8 || !gsScanDateDigits(bytes, year, month, day)) {
        const std::string_view text = trimmed_right(bytes, length);
        if (text.size() != 8) return absent();
        year = digits_at(text, 0, 4);
        month = digits_at(text, 4, 2);
        day = digits_at(text, 6, 2);
      }
      // "00000000" and any other day that is no date: no value.
      const int32_t number = day_number(year, month, day);
      if (number == 0) return absent();
      if (out != nullptr) std::memcpy(out, &number, sizeof number);
      return true;
    }
    case TFieldType::ftBoolean:
      if (out != nullptr) store<int16_t>(length > 0 && gsLogicalValue(bytes[0]) ? -1 : 0, out);
      return true;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
      if (out == nullptr) return true;
      int64_t whole = 0;
      if (text_number && whole_at(bytes, length, map.offset + length, whole) &&
          store_whole(type, whole, out))
        return true;
      break;
    }
    case TFieldType::ftFloat: {
      if (!text_number) break;
      if (out == nullptr) return true;
      if (double value = 0; decimal_at(bytes, length, map.offset + length, value)) {
        store(value, out);
        return true;
      }
      break;  // not a number: the table's own reading says so
    }
    default:
      break;
  }
  return read_through_table(map, type, record, out) || absent();
}

bool TCorvaneDataSet::GetFieldText(const platform::TField& Field, std::string& out) {
  if (Field.DataType() != TFieldType::ftString) return TDataSet::GetFieldText(Field, out);
  const char* record = field_buffer();
  if (record == nullptr) return false;
  const FieldMap& map = map_of(Field);
  // GetFieldData's text, written into `out` at once.
  return text_at(record + map.offset, static_cast<size_t>(map.length),
                 FTranslateASCII ? platform::CodePage::Oem437 : platform::CodePage::Ansi1252, out);
}

void TCorvaneDataSet::plan_plain_read(const platform::TField& field, platform::TPlainPlace& place) const {
  const FieldMap& map = map_of(field);
  const bool text_number = map.letter == 'N' || map.letter == 'F';
  PlainKind kind = kPlainOther;
  switch (field.DataType()) {
    case TFieldType::ftString: kind = kPlainText; break;
    case TFieldType::ftSmallint: kind = text_number ? kPlainWhole16 : kPlainOther; break;
    case TFieldType::ftInteger: kind = text_number ? kPlainWhole32 : kPlainOther; break;
    case TFieldType::ftLargeint: kind = text_number ? kPlainWhole64 : kPlainOther; break;
    case TFieldType::ftFloat: kind = text_number ? kPlainDecimal : kPlainOther; break;
    default: break;
  }
  place.offset = static_cast<uint32_t>(map.offset);
  place.length = static_cast<uint32_t>(map.length);
  place.kind = kind;
  place.layout = plain_layout_;
}

void TCorvaneDataSet::ReadPlainValues(const platform::TField* const* fields, size_t count,
                                      platform::TPlainValue* values) {
  if (count == 1) {
    read_plain_value(fields, values);
  } else {
    read_plain_values(fields, count, values);
  }
}

// A field's value read from the record by its place, decided under the
// present layout; false where the bytes do not give it (the field's own
// read decides then). Inline in both reads below.
[[gnu::always_inline]] inline bool TCorvaneDataSet::read_placed(
    const platform::TField& field, const char* record, platform::TPlainValue& value) const {
  const platform::TPlainPlace& place = field.PlainPlace();
  const char* const bytes = record + place.offset;
  const size_t length = place.length;
  const size_t room = place.offset + length;
  switch (place.kind) {
    case kPlainText:
      plain_text_at(bytes, length,
                    FTranslateASCII ? platform::CodePage::Oem437 : platform::CodePage::Ansi1252,
                    value);
      return true;
    case kPlainWhole16:
    case kPlainWhole32:
    case kPlainWhole64:
      return value.has = whole_at(bytes, length, room, value.whole) &&
                         (place.kind == kPlainWhole64 || whole_fits(field.DataType(), value.whole));
    case kPlainDecimal:
      return value.has = decimal_at(bytes, length, room, value.number);
    default:
      return false;
  }
}

void TCorvaneDataSet::read_plain_value(const platform::TField* const* fields,
                                       platform::TPlainValue* values) {
  // The loop's steps for one field whose place is decided; any other read
  // goes the loop's way.
  const platform::TField& field = *fields[0];
  const char* const record = field_buffer();
  if (record != nullptr && field.PlainPlace().layout == plain_layout_ && !field.Validating() &&
      read_placed(field, record, values[0]))
    return;
  read_plain_values(fields, 1, values);
}

void TCorvaneDataSet::read_plain_values(const platform::TField* const* fields, size_t count,
                                        platform::TPlainValue* values) {
  // The record's bytes read as GetFieldText and GetFieldData read them; any
  // value they would not take from the bytes (a whole number beyond its
  // kind, a number that is no number, a kind without a reading of its own
  // here) goes through the field's own read. Where each field's value lies
  // and how it reads is decided once a layout (plan_plain_read).
  const char* const record = field_buffer();
  for (size_t i = 0; i < count; ++i) {
    const platform::TField& field = *fields[i];
    if (record != nullptr && !field.Validating()) {
      platform::TPlainPlace& place = field.PlainPlace();
      if (place.layout != plain_layout_) [[unlikely]]
        plan_plain_read(field, place);
      if (read_placed(field, record, values[i])) continue;
    }
    TDataSet::ReadPlainValues(&fields[i], 1, &values[i]);
  }
}

bool TCorvaneDataSet::StoredPlace(const platform::TField& field, size_t& offset, size_t& length) const {
  if (!FDBFHandle || &field.DataSet() != this) return false;
  const FieldMap& map = map_of(field);
  if (map.letter != 'C' && map.letter != 'N' && map.letter != 'F') return false;
  offset = static_cast<size_t>(map.offset);
  length = static_cast<size_t>(map.length);
  return true;
}

// No field validates a value in browse state: ReadPlainValues reads the
// bytes this gives.
const char* TCorvaneDataSet::StoredRecord() {
  return State() == TDataSetState::dsBrowse ? field_buffer() : nullptr;
}

bool TCorvaneDataSet::FieldAlwaysHasValue(const platform::TField& Field) const {
  if (!FDBFHandle || &Field.DataSet() != this || Field.FieldNo() < 1 ||
      static_cast<size_t>(Field.FieldNo()) > field_maps_.size())
    return false;
  const char letter = map_of(Field).letter;
  switch (Field.DataType()) {
    case TFieldType::ftBoolean: return true;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat: return letter == 'N' || letter == 'F';
    default: return false;
  }
}

bool TCorvaneDataSet::read_through_table(const FieldMap& map, TFieldType type, char* record,
                                         void* out) {
  DBFObject& table = *FDBFHandle;
  if (type == TFieldType::ftBlob || type == TFieldType::ftMemo) {
    if (record == reinterpret_cast<char*>(ActiveBuffer().data())) {
      auto pending = pending_memos_.find(map.dbf_no);
      if (pending != pending_memos_.end()) return !pending->second.empty();
    }
    CurrentRecordAt at(table, record);
    return std::nearbyint(table.gsNumberGetN(map.dbf_no)) != 0;
  }
  CurrentRecordAt at(table, record);
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
      // Binary fields, decimals, exponents and more than 18 digits are the
      // table's to read; a whole number that does not fit the field's width
      // is refused.
      if (out == nullptr) return true;
      int64_t whole = 0;
      bool read = (map.letter == 'N' || map.letter == 'F') &&
                  text_whole(record + map.offset, static_cast<size_t>(map.length), whole);
      if (!read) {
        const double value = std::nearbyint(table.gsNumberGetN(map.dbf_no));
        read = fits<int64_t>(value);
        if (read) whole = static_cast<int64_t>(value);
      }
      if (!read || !store_whole(type, whole, out))
        gsRaiseError(GSMsg::InvalidNumeric, {table.qualified_name(map.dbf_no)});
      return true;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
      const double v = table.gsNumberGetN(map.dbf_no);
      if (out != nullptr) std::memcpy(out, &v, sizeof v);
      return true;
    }
    case TFieldType::ftDateTime: {
      // The table's number is milliseconds counted as the native form counts
      // them (0001-01-01 00:00 is one day).
      const double v = table.gsNumberGetN(map.dbf_no);
      if (v == 0) return false;
      if (out != nullptr) std::memcpy(out, &v, sizeof v);
      return true;
    }
    default:
      return false;
  }
}

void TCorvaneDataSet::SetFieldData(platform::TField& Field, const void* Buffer) {
  RequireEditState(Field);
  if (State() == TDataSetState::dsSetKey && !GetIsIndexField(Field))
    platform::DatabaseError("Field '" + Field.DisplayName() +
                            "' is not indexed and cannot be modified");
  Field.Validate(Buffer);
  char* record = field_buffer();
  if (record == nullptr) platform::DatabaseError("Dataset not in edit or insert mode");
  write_data_field(map_of(Field), Field.DataType(), record, Buffer);
  const TDataSetState state = State();
  if (state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter)
    DataEvent(platform::TDataEvent::deFieldChange, 0, &Field);
}

void TCorvaneDataSet::write_data_field(const FieldMap& map, TFieldType type, char* record,
                                       const void* in) {
  DBFObject& table = *FDBFHandle;
  CurrentRecordAt at(table, record);
  const int n = map.dbf_no;
  // No value: a number or logical stored as text is left blank, which every
  // reader of the format takes for no value (a 0 would be a value). The
  // binary kinds have no empty form and take 0 below.
  if (in == nullptr && (map.letter == 'N' || map.letter == 'F' || map.letter == 'L')) {
    table.gsFieldPutN(n, std::string(static_cast<size_t>(map.length), ' '));
    return;
  }
  switch (type) {
    case TFieldType::ftString:
      table.gsStringPutN(n,
                         in == nullptr ? std::string() : encode_text(static_cast<const char*>(in)));
      return;
    case TFieldType::ftSmallint: {
      int16_t v = 0;
      if (in != nullptr) std::memcpy(&v, in, sizeof v);
      table.gsNumberPutN(n, v);
      return;
    }
    case TFieldType::ftInteger: {
      int32_t v = 0;
      if (in != nullptr) std::memcpy(&v, in, sizeof v);
      table.gsNumberPutN(n, v);
      return;
    }
    case TFieldType::ftLargeint: {
      int64_t v = 0;
      if (in != nullptr) std::memcpy(&v, in, sizeof v);
      // Digits straight to text: a double would lose those beyond 2^53.
      char text[24];
      const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
      const auto count = static_cast<size_t>(end - text);
      if (ec == std::errc() && count <= static_cast<size_t>(map.length)) {
        table.gsFieldPutN(n, std::string_view(text, count));
      } else {
        table.gsNumberPutN(n, static_cast<double>(v));  // refuses what does not fit
      }
      return;
    }
    case TFieldType::ftBoolean: {
      int16_t v = 0;
      if (in != nullptr) std::memcpy(&v, in, sizeof v);
      table.gsLogicPutN(n, v != 0);
      return;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime: {
      double v = 0;
      if (in != nullptr) std::memcpy(&v, in, sizeof v);
      table.gsNumberPutN(n, v);
      return;
    }
    case TFieldType::ftDate: {
      int32_t day = 0;
      if (in != nullptr) std::memcpy(&day, in, sizeof day);
      std::string text(8, ' ');
      if (in != nullptr && day > 0) {
        uint16_t y = 0, m = 0, d = 0;
        platform::DecodeDate(platform::DateNumberToDateTime(day), y, m, d);
        if (y >= 1 && y <= 9999) {
          const unsigned digits = static_cast<unsigned>(y) * 10000 + m * 100 + d;
          char eight[8];
          const auto [end, ec] = std::to_chars(eight, eight + sizeof eight, digits);
          const auto count = static_cast<size_t>(end - eight);
          if (ec == std::errc()) text.replace(8 - count, count, eight, count);
          text.replace(0, 8 - count, 8 - count, '0');
        }
      }
      table.gsFieldPutN(n, text);
      return;
    }
    default:
      return;  // blob contents go through the memo stream
  }
}

}  // namespace engine
