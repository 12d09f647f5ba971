// The byte layout of a table file, and its validated decoding.
//
//   offset 0     header record, 32 bytes (GSR_DBFHeader, offsets in dbf_header)
//   offset 32    field descriptors, 32 bytes each (GSR_DBFField, dbf_field)
//   then         terminator 0x0D; version 0x30 reserves 263 bytes after it
//   Location     records, RecordLen bytes each: deletion flag, then fields
//   after last   end-of-file byte 0x1A
//
// The descriptor area is Location - 33 bytes long (Location - 296 for 0x30);
// that is an upper bound on the fields: the list ends at the 0x0D terminator,
// because writers leave other bytes behind it. Integers are little-endian.
// Enciphered tables (Encrypted != 0) encipher the descriptor area as one
// buffer and each record as one buffer; header, terminator and 0x1A never.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace dbf_header {
inline constexpr size_t kSize = 32;
inline constexpr size_t kDBType = 0;        // 1: version byte
inline constexpr size_t kYear = 1;          // 1: year of last update (see gsHeaderYear)
inline constexpr size_t kMonth = 2;         // 1
inline constexpr size_t kDay = 3;           // 1
inline constexpr size_t kRecordCount = 4;   // 4: signed
inline constexpr size_t kLocation = 8;      // 2: header length, offset of record 1
inline constexpr size_t kRecordLen = 10;    // 2: including the deletion flag
inline constexpr size_t kReserve1 = 12;     // 2
inline constexpr size_t kTranIncmpl = 14;   // 1
inline constexpr size_t kEncrypted = 15;    // 1: non-zero = enciphered
inline constexpr size_t kMultUseFlg = 16;   // 4: update stamp
inline constexpr size_t kUserIDLast = 20;   // 4
inline constexpr size_t kReserve2 = 24;     // 4
inline constexpr size_t kDBTableFlag = 28;  // 1: kFlag* bits
inline constexpr size_t kLangID = 29;       // 1
inline constexpr size_t kReserve3 = 30;     // 2
}  // namespace dbf_header

namespace dbf_field {
inline constexpr size_t kSize = 32;
inline constexpr size_t kName = 0;  // 11: zero-padded
inline constexpr size_t kNameSize = 11;
inline constexpr size_t kType = 11;      // 1: type letter
inline constexpr size_t kOffset = 12;    // 4: ignored on read
inline constexpr size_t kLength = 16;    // 1
inline constexpr size_t kDecimals = 17;  // 1: for type C the high byte of the length
inline constexpr size_t kFlag = 18;      // 1
inline constexpr size_t kResBytes = 19;  // 5
inline constexpr size_t kResWord = 24;   // 2
inline constexpr size_t kNumber = 26;    // 2: ignored on read
inline constexpr size_t kFiller = 28;    // 4
}  // namespace dbf_field

inline constexpr uint8_t kHeaderTerminator = 0x0D;
inline constexpr size_t kFoxReservedAreaSize = 263;  // after the terminator of 0x30 tables
inline constexpr uint8_t kFlagProductionIndex = 0x01;
inline constexpr uint8_t kFlagMemo = 0x02;
inline constexpr uint8_t kFlagDbc = 0x04;
inline constexpr char kLiveRecord = ' ';
inline constexpr char kDeletedRecord = '*';

inline constexpr uint8_t kVersionDBase3 = 0x03;
inline constexpr uint8_t kVersionDBase3Alt = 0x04;
inline constexpr uint8_t kVersionFoxBinary = 0x30;
inline constexpr uint8_t kVersionDBase3Memo = 0x83;
inline constexpr uint8_t kVersionDBase4Memo = 0x8B;
inline constexpr uint8_t kVersionFox2Memo = 0xF5;

struct GSR_DBFHeader {
  uint8_t DBType = kVersionDBase3;
  uint8_t Year = 0;
  uint8_t Month = 1;
  uint8_t Day = 1;
  int32_t RecordCount = 0;
  uint16_t Location = 0;
  uint16_t RecordLen = 0;
  uint16_t Reserve1 = 0;
  uint8_t TranIncmpl = 0;
  uint8_t Encrypted = 0;
  int32_t MultUseFlg = 0;
  int32_t UserIDLast = 0;
  std::array<uint8_t, 4> Reserve2{};
  uint8_t DBTableFlag = 0;
  uint8_t LangID = 0;
  std::array<uint8_t, 2> Reserve3{};
  bool operator==(const GSR_DBFHeader&) const = default;
};

struct GSR_DBFField {
  std::string dbFieldName;  // the bytes before the first zero, at most 11
  char dbFieldType = 'C';
  uint32_t dbFieldOffset = 0;
  uint8_t dbFieldLgth = 0;
  uint8_t dbFieldDec = 0;
  uint8_t dbFieldFlag = 0;
  std::array<uint8_t, 5> ResBytes{};
  uint16_t ResWord = 0;
  uint16_t dbFieldNum = 0;
  std::array<uint8_t, 4> dbFiller{};
  bool operator==(const GSR_DBFField&) const = default;
};

// Raw coding of the two records; REQUIRES 32 readable / writable bytes. No
// checks: see gsDecodeTableLayout for validation.
GSR_DBFHeader gsDecodeHeader(const unsigned char* bytes);
void gsEncodeHeader(const GSR_DBFHeader& header, unsigned char* out);
GSR_DBFField gsDecodeField(const unsigned char* bytes);
void gsEncodeField(const GSR_DBFField& field, unsigned char* out);

bool gsIsAcceptedVersion(uint8_t db_type);
// Whether the version keeps I, T, Y, B and memo block numbers in binary.
inline bool gsIsFoxBinary(uint8_t db_type) { return db_type == kVersionFoxBinary; }

// The calendar year of a header's year byte: 100 and above count from 1900
// (as most writers store year - 1900); below 100 the byte is the year modulo
// 100, read as 1980..2079.
int gsHeaderYear(uint8_t year_byte);
// The byte this engine writes for a year: the year modulo 100.
uint8_t gsYearByte(int year);
// Update stamp of a write at the given local time.
int32_t gsUpdateStamp(int hour, int minute, int second, int millisecond);

// Length of the descriptor area that Location announces (may be negative for
// a broken header).
int32_t gsDescriptorAreaLength(const GSR_DBFHeader& header);
// The length of a field: type C counts the decimals byte as the high byte.
int gsFieldLength(const GSR_DBFField& field);
// Decimals of a field (0 for type C).
int gsFieldDecimals(const GSR_DBFField& field);
// Byte position of record `recno` (from 1) in the file; 64-bit.
uint64_t gsRecordPosition(const GSR_DBFHeader& header, uint32_t recno);

// One field as the engine uses it.
struct TgsFieldInfo {
  GSR_DBFField desc;  // as read
  std::string name;   // desc.dbFieldName
  char type = 'C';
  int length = 0;
  int decimals = 0;
  uint32_t offset = 0;  // in the record; field 1 starts at 1
  int number = 0;       // from 1
};

struct TgsTableLayout {
  GSR_DBFHeader header;
  std::vector<TgsFieldInfo> fields;
  bool encrypted() const { return header.Encrypted != 0; }
  bool has_production_index() const { return header.DBTableFlag & kFlagProductionIndex; }
  bool has_memo_flag() const { return header.DBTableFlag & kFlagMemo; }
};

// Validates a header record before anything is read after it. Throws
// ECorvaneError "Table Header for %s is invalid" for an unknown version, a
// negative record count, a record length of 0 or a Location too small for
// one descriptor.
void gsCheckHeader(const GSR_DBFHeader& header, std::string_view file_name);

// Decodes the descriptor area (gsDescriptorAreaLength bytes from offset 32)
// of a checked header, deciphering it with `password` when the table is
// enciphered. Throws:
//  - ECorvaneEncryption "No Password for encrypted file %s" /
//    "A Password is included for unencrypted file %s" when the password does
//    not fit the table, "Invalid Password for encrypted file %s" when the
//    deciphered lengths do not add up to RecordLen;
//  - ECorvaneError "Table Header for %s is invalid" when no field precedes
//    the terminator, a name is empty, a length is 0, a width is impossible
//    for the type (D not 8, L not 1, a text memo field over 10, a binary
//    field of a 0x30 table not exactly its coding's width), or 1 + the sum
//    of the lengths exceeds RecordLen;
//  - ECorvaneError "Error on Read of file %s" when `area` is shorter than the
//    header announces.
TgsTableLayout gsDecodeTableLayout(const GSR_DBFHeader& header, std::string_view area,
                                   std::string_view password, std::string_view file_name);

// The whole sequence over the first bytes of a file (a read error when fewer
// than 32, or fewer than Location - 1, bytes are given).
TgsTableLayout gsDecodeTablePrefix(std::string_view bytes, std::string_view password,
                                   std::string_view file_name);

// The bytes before the first record: header, descriptors (enciphered when
// `password` is not empty and header.Encrypted is set), terminator, and for
// 0x30 the 263 reserved bytes (zeros). Location and RecordLen are written as
// given in `header`.
std::string gsEncodeTablePrefix(const GSR_DBFHeader& header,
                                const std::vector<GSR_DBFField>& fields, std::string_view password);

}  // namespace engine
