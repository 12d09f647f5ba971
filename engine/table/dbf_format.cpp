/*
 * Converts between the raw bytes ahead of a table's first record and the structures the engine
 * works with. Reading runs from gsDecodeHeader through gsCheckHeader to gsDecodeTableLayout, which
 * deciphers the descriptor area if needed, decodes it one descriptor at a time and derives each
 * field's offset from the lengths before it. gsDecodeTablePrefix runs that sequence over one
 * buffer, and gsEncodeTablePrefix builds such a buffer without validating it. The functions share
 * no state, but a header must be checked before its Location sizes anything, because the area
 * length can otherwise be negative.
 */
#include "engine/table/dbf_format.h"

#include <cstring>

#include "engine/table/dbf_field_coding.h"
#include "engine/table/gs_cipher.h"
#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"

namespace engine {
namespace {

using namespace coding;

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

constexpr int kDateWidth = 8;  // "yyyymmdd"
// Widest text memo field: a block number of ten digits.
constexpr int kMaxMemoTextWidth = 10;

// A width the field's type can have. A wrong one means the descriptor is
// damaged, and every field after it would be read from the wrong bytes.
bool possible_width(const TgsFieldInfo& f, uint8_t db_type) {
  const TgsFieldCoding coding = gsFieldCoding(f.type, db_type);
  switch (coding) {
    case TgsFieldCoding::Date:
      return f.length == kDateWidth;
    case TgsFieldCoding::Logical:
      return f.length == 1;
    case TgsFieldCoding::MemoText:
      // Zero needs no test here, since plausible rejects it before calling this.
      return f.length <= kMaxMemoTextWidth;
    default: {
      const int width = gsBinaryWidth(coding);
      return width == 0 || f.length == width;
    }
  }
}

// A field the record can hold: a name, a length, and a width its type allows.
bool plausible(const TgsFieldInfo& f, uint8_t db_type) {
  return !f.name.empty() && f.length > 0 && possible_width(f, db_type);
}

[[noreturn]] void invalid(std::string_view file_name) {
  gsRaiseError(GSMsg::InvalidHeader, {file_name});
}

}  // namespace

// Picks each member from its fixed offset instead of casting the buffer, so struct padding and
// alignment play no part.
GSR_DBFHeader gsDecodeHeader(const unsigned char* b) {
  namespace h = dbf_header;
  GSR_DBFHeader r;
  r.DBType = b[h::kDBType];
  r.Year = b[h::kYear];
  r.Month = b[h::kMonth];
  r.Day = b[h::kDay];
  r.RecordCount = get_i32(b + h::kRecordCount);
  r.Location = get_u16(b + h::kLocation);
  r.RecordLen = get_u16(b + h::kRecordLen);
  r.Reserve1 = get_u16(b + h::kReserve1);
  r.TranIncmpl = b[h::kTranIncmpl];
  r.Encrypted = b[h::kEncrypted];
  r.MultUseFlg = get_i32(b + h::kMultUseFlg);
  r.UserIDLast = get_i32(b + h::kUserIDLast);
  std::memcpy(r.Reserve2.data(), b + h::kReserve2, r.Reserve2.size());
  r.DBTableFlag = b[h::kDBTableFlag];
  r.LangID = b[h::kLangID];
  std::memcpy(r.Reserve3.data(), b + h::kReserve3, r.Reserve3.size());
  return r;
}

// The members cover all 32 bytes without a gap, so the buffer needs no clearing first and the
// reserved bytes of a decoded header survive a rewrite.
void gsEncodeHeader(const GSR_DBFHeader& r, unsigned char* b) {
  namespace h = dbf_header;
  b[h::kDBType] = r.DBType;
  b[h::kYear] = r.Year;
  b[h::kMonth] = r.Month;
  b[h::kDay] = r.Day;
  put_i32(b + h::kRecordCount, r.RecordCount);
  put_u16(b + h::kLocation, r.Location);
  put_u16(b + h::kRecordLen, r.RecordLen);
  put_u16(b + h::kReserve1, r.Reserve1);
  b[h::kTranIncmpl] = r.TranIncmpl;
  b[h::kEncrypted] = r.Encrypted;
  put_i32(b + h::kMultUseFlg, r.MultUseFlg);
  put_i32(b + h::kUserIDLast, r.UserIDLast);
  std::memcpy(b + h::kReserve2, r.Reserve2.data(), r.Reserve2.size());
  b[h::kDBTableFlag] = r.DBTableFlag;
  b[h::kLangID] = r.LangID;
  std::memcpy(b + h::kReserve3, r.Reserve3.data(), r.Reserve3.size());
}

GSR_DBFField gsDecodeField(const unsigned char* b) {
  namespace f = dbf_field;
  GSR_DBFField r;
  // The bound matters: a name of 11 characters fills its slot and has no zero after it.
  size_t n = 0;
  while (n < f::kNameSize && b[f::kName + n] != 0) ++n;
  r.dbFieldName.assign(reinterpret_cast<const char*>(b + f::kName), n);
  r.dbFieldType = static_cast<char>(b[f::kType]);
  r.dbFieldOffset = get_u32(b + f::kOffset);
  r.dbFieldLgth = b[f::kLength];
  r.dbFieldDec = b[f::kDecimals];
  r.dbFieldFlag = b[f::kFlag];
  std::memcpy(r.ResBytes.data(), b + f::kResBytes, r.ResBytes.size());
  r.ResWord = get_u16(b + f::kResWord);
  r.dbFieldNum = get_u16(b + f::kNumber);
  std::memcpy(r.dbFiller.data(), b + f::kFiller, r.dbFiller.size());
  return r;
}

void gsEncodeField(const GSR_DBFField& r, unsigned char* b) {
  namespace f = dbf_field;
  // Clearing first gives short names their zero padding; longer names are cut to 11 bytes.
  std::memset(b + f::kName, 0, f::kNameSize);
  std::memcpy(b + f::kName, r.dbFieldName.data(), std::min(r.dbFieldName.size(), f::kNameSize));
  b[f::kType] = static_cast<unsigned char>(r.dbFieldType);
  put_u32(b + f::kOffset, r.dbFieldOffset);
  b[f::kLength] = r.dbFieldLgth;
  b[f::kDecimals] = r.dbFieldDec;
  b[f::kFlag] = r.dbFieldFlag;
  std::memcpy(b + f::kResBytes, r.ResBytes.data(), r.ResBytes.size());
  put_u16(b + f::kResWord, r.ResWord);
  put_u16(b + f::kNumber, r.dbFieldNum);
  std::memcpy(b + f::kFiller, r.dbFiller.data(), r.dbFiller.size());
}

bool gsIsAcceptedVersion(uint8_t t) {
  return t == kVersionDBase3 || t == kVersionDBase3Alt || t == kVersionFoxBinary ||
         t == kVersionDBase3Memo || t == kVersionDBase4Memo || t == kVersionFox2Memo;
}

int gsHeaderYear(uint8_t year_byte) {
  // Byte 124 gives 2024, as does byte 24 below; 80 gives 1980 and 79 gives 2079.
  if (year_byte >= 100) return 1900 + year_byte;
  return year_byte < 80 ? 2000 + year_byte : 1900 + year_byte;
}

// The second modulo keeps the result in 0..99 for negative years too: -1 gives 99.
uint8_t gsYearByte(int year) { return static_cast<uint8_t>(((year % 100) + 100) % 100); }

// Packs the time into bit groups: 10 bits of milliseconds, 6 of seconds, 6 of minutes, then the
// hour. Later times of one day therefore compare greater; 01:02:03.004 gives 4328452.
int32_t gsUpdateStamp(int hour, int minute, int second, int millisecond) {
  return ((hour * 64 + minute) * 64 + second) * 1024 + millisecond;
}

// A Location of 97 leaves 97 - 33 = 64 bytes, room for two descriptors.
int32_t gsDescriptorAreaLength(const GSR_DBFHeader& header) {
  const int32_t before = header.DBType == kVersionFoxBinary
                             ? static_cast<int32_t>(dbf_header::kSize + 1 + kFoxReservedAreaSize)
                             : static_cast<int32_t>(dbf_header::kSize + 1);
  return static_cast<int32_t>(header.Location) - before;
}

int gsFieldLength(const GSR_DBFField& f) {
  // A C field with length byte 44 and decimals byte 1 is 44 + 256 = 300 bytes long.
  return f.dbFieldType == 'C' ? f.dbFieldLgth + 256 * f.dbFieldDec : f.dbFieldLgth;
}

int gsFieldDecimals(const GSR_DBFField& f) { return f.dbFieldType == 'C' ? 0 : f.dbFieldDec; }

uint64_t gsRecordPosition(const GSR_DBFHeader& header, uint32_t recno) {
  // The cast comes before the multiplication so that large tables do not wrap at 32 bits. With
  // Location 97 and RecordLen 20, record 3 starts at 137; recno 0 gives the position of record 1.
  return header.Location + static_cast<uint64_t>(header.RecordLen) * (recno > 0 ? recno - 1 : 0);
}

void gsCheckHeader(const GSR_DBFHeader& header, std::string_view file_name) {
  // The smallest Location that passes is 65, or 328 for version 0x30.
  if (!gsIsAcceptedVersion(header.DBType) || header.RecordCount < 0 || header.RecordLen < 1 ||
      gsDescriptorAreaLength(header) < static_cast<int32_t>(dbf_field::kSize))
    invalid(file_name);
}

TgsTableLayout gsDecodeTableLayout(const GSR_DBFHeader& header, std::string_view area,
                                   std::string_view password, std::string_view file_name) {
  gsCheckHeader(header, file_name);
  const bool enciphered = header.Encrypted != 0;
  if (enciphered && password.empty()) gsRaiseEncryption(GSMsg::NoPassword, {file_name});
  if (!enciphered && !password.empty()) gsRaiseEncryption(GSMsg::PasswordForPlainFile, {file_name});
  const auto area_length = static_cast<size_t>(gsDescriptorAreaLength(header));
  if (area.size() < area_length) gsRaiseError(GSMsg::ReadError, {file_name});

  // A private copy, because the area is a read-only view and deciphering works in place.
  std::string plain(area.substr(0, area_length));
  if (enciphered)
    gsCryptBuffer(password, plain.data(), plain.data(), static_cast<int32_t>(plain.size()), 0);

  TgsTableLayout layout;
  layout.header = header;
  // Bytes left over after the last whole descriptor are ignored.
  const size_t max_fields = area_length / dbf_field::kSize;
  // Byte 0 of a record is the deletion flag. Fields of 8 and 11 bytes get offsets 1 and 9, and the
  // running total ends at 20, the record length they need.
  uint32_t offset = 1;
  for (size_t i = 0; i < max_fields; ++i) {
    const unsigned char* d = bytes_of(plain) + i * dbf_field::kSize;
    // The enciphered area holds exactly its descriptors; in a plain one the
    // terminator may come early, with other writers' bytes behind it.
    if (!enciphered && d[0] == kHeaderTerminator) break;
    TgsFieldInfo field;
    field.desc = gsDecodeField(d);
    field.name = field.desc.dbFieldName;
    field.type = field.desc.dbFieldType;
    field.length = gsFieldLength(field.desc);
    field.decimals = gsFieldDecimals(field.desc);
    field.offset = offset;
    field.number = static_cast<int>(i) + 1;
    offset += static_cast<uint32_t>(field.length);
    // Tested for each field, so the total stops growing as soon as it passes the 16-bit RecordLen
    // and cannot overflow.
    if (offset > header.RecordLen) {
      if (enciphered) gsRaiseEncryption(GSMsg::InvalidPassword, {file_name});
      invalid(file_name);
    }
    // An enciphered table waits for the total below, so that implausible fields are reported as a
    // wrong password and not as a damaged header.
    if (!enciphered && !plausible(field, header.DBType)) invalid(file_name);
    layout.fields.push_back(std::move(field));
  }
  if (enciphered) {
    // Stricter than for a plain table, whose records may be longer than their fields: here the
    // total must match exactly, which is the main test of the password.
    if (offset != header.RecordLen) gsRaiseEncryption(GSMsg::InvalidPassword, {file_name});
    for (const TgsFieldInfo& f : layout.fields)
      if (!plausible(f, header.DBType)) gsRaiseEncryption(GSMsg::InvalidPassword, {file_name});
  }
  // Reached with no fields when a plain area starts with the terminator.
  if (layout.fields.empty()) invalid(file_name);
  return layout;
}

TgsTableLayout gsDecodeTablePrefix(std::string_view bytes, std::string_view password,
                                   std::string_view file_name) {
  // Both the header decoding and the substr below rely on these 32 bytes being there.
  if (bytes.size() < dbf_header::kSize) gsRaiseError(GSMsg::ReadError, {file_name});
  const GSR_DBFHeader header = gsDecodeHeader(bytes_of(bytes));
  gsCheckHeader(header, file_name);
  return gsDecodeTableLayout(header, bytes.substr(dbf_header::kSize), password, file_name);
}

// The header's Location has to agree with the number of fields, since the reader sizes the area
// from it: two fields need 97, or 360 for version 0x30.
std::string gsEncodeTablePrefix(const GSR_DBFHeader& header,
                                const std::vector<GSR_DBFField>& fields,
                                std::string_view password) {
  std::string out(dbf_header::kSize + fields.size() * dbf_field::kSize, '\0');
  auto* b = reinterpret_cast<unsigned char*>(out.data());
  gsEncodeHeader(header, b);
  for (size_t i = 0; i < fields.size(); ++i)
    gsEncodeField(fields[i], b + dbf_header::kSize + i * dbf_field::kSize);
  if (header.Encrypted != 0 && !password.empty()) {
    char* area = out.data() + dbf_header::kSize;
    // Runs before the terminator is appended, which keeps that byte plain and starts the cipher's
    // position count at the first descriptor, as gsDecodeTableLayout expects.
    gsCryptBuffer(password, area, area, static_cast<int32_t>(fields.size() * dbf_field::kSize), 1);
  }
  out += static_cast<char>(kHeaderTerminator);
  if (header.DBType == kVersionFoxBinary) out.append(kFoxReservedAreaSize, '\0');
  return out;
}

}  // namespace engine
