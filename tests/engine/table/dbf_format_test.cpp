/*
 * Checks the bytes in front of a table's records: the 32-byte header, the 32-byte field
 * descriptors and the terminator. The helpers build a field list and a header whose lengths agree
 * with it; the tests encode both into a prefix, sometimes damage it, and decode it again. The
 * result must be an equal layout or a refusal with the exact message. header_for takes its sizes
 * from the fields, so a test that wants a mismatch has to change the header or the bytes
 * afterwards.
 */
#include "engine/table/dbf_format.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/table/dbf_field_coding.h"
#include "engine/base/gs_errors.h"

using namespace engine;

namespace {

// Length and decimals are one byte each, so a character field wider than 255 carries its high byte
// in decimals: length 44 with decimals 1 is 44 + 256 = 300.
GSR_DBFField field(const char* name, char type, int length, int decimals = 0) {
  GSR_DBFField f;
  f.dbFieldName = name;
  f.dbFieldType = type;
  f.dbFieldLgth = static_cast<uint8_t>(length);
  f.dbFieldDec = static_cast<uint8_t>(decimals);
  return f;
}

// Header of a table with these fields, as a writer would lay it out.
GSR_DBFHeader header_for(uint8_t version, const std::vector<GSR_DBFField>& fields) {
  GSR_DBFHeader h;
  h.DBType = version;
  h.Year = 24;
  h.Month = 6;
  h.Day = 30;
  h.RecordCount = 3;
  // Starts at 1 for the deletion flag byte in front of the first field.
  int record = 1;
  for (const auto& f : fields) record += gsFieldLength(f);
  h.RecordLen = static_cast<uint16_t>(record);
  // Header, descriptors and terminator, plus 263 more bytes in version 0x30. Two fields give 32 +
  // 64 + 1 = 97; one field at 0x30 gives 32 + 32 + 1 + 263 = 328.
  h.Location = static_cast<uint16_t>(32 + 32 * fields.size() + 1 + (version == 0x30 ? 263 : 0));
  h.MultUseFlg = gsUpdateStamp(23, 59, 59, 999);
  // These members get values of their own so that the whole-header comparison in the round trip
  // notices one that is not carried over.
  h.UserIDLast = -7;
  h.DBTableFlag = kFlagMemo | kFlagProductionIndex;
  h.LangID = 0x57;
  h.Reserve2 = {1, 2, 3, 4};
  return h;
}

// Fields that suit the version: 0x30 adds the binary types and a 4-byte memo reference, 0x03 and
// 0x04 have no memo field, and the others get a memo reference of ten characters.
std::vector<GSR_DBFField> sample_fields(uint8_t version) {
  std::vector<GSR_DBFField> fields = {field("NAME", 'C', 44, 1), field("AMOUNT", 'N', 12, 2),
                                      field("BORN", 'D', 8), field("OK", 'L', 1)};
  if (version == 0x30) {
    fields.push_back(field("COUNT", 'I', 4));
    fields.push_back(field("STAMP", 'T', 8));
    fields.push_back(field("PRICE", 'Y', 8, 4));
    fields.push_back(field("RATIO", 'B', 8, 2));
    fields.push_back(field("NOTES", 'M', 4));
  } else if (version != 0x03 && version != 0x04) {
    fields.push_back(field("NOTES", 'M', 10));
  }
  // Flag and reserved bytes are set on the last and first descriptor so the round trip covers them
  // as well.
  fields.back().dbFieldFlag = 0x02;
  fields.front().ResBytes = {9, 8, 7, 6, 5};
  return fields;
}

// The fallback text equals none of the expected messages, so a call that throws nothing fails the
// comparison.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::Exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST(DbfFormat, RoundTripsEveryAcceptedVersionPlainAndEnciphered) {
  for (uint8_t version : {0x03, 0x04, 0x30, 0x83, 0x8B, 0xF5}) {
    for (const char* password : {"", "pw"}) {
      SCOPED_TRACE(std::to_string(version) + " password '" + password + "'");
      const auto fields = sample_fields(version);
      GSR_DBFHeader header = header_for(version, fields);
      // The flag has to agree with the password; PasswordsMustFitTheTable shows both mismatches
      // being refused.
      header.Encrypted = *password ? 1 : 0;
      const std::string bytes = gsEncodeTablePrefix(header, fields, password);
      ASSERT_EQ(bytes.size(), header.Location);
      // This runs with a password too: the terminator stays readable although the descriptors
      // before it are enciphered.
      EXPECT_EQ(static_cast<uint8_t>(bytes[32 + 32 * fields.size()]), kHeaderTerminator);
      if (*password) {
        EXPECT_EQ(bytes.find("AMOUNT"), std::string::npos) << "descriptors enciphered";
      }

      const TgsTableLayout layout = gsDecodeTablePrefix(bytes, password, "t.dbf");
      EXPECT_EQ(layout.header, header);
      ASSERT_EQ(layout.fields.size(), fields.size());
      // Offsets count from the start of the record, past the deletion flag. The first four fields,
      // 300, 12, 8 and 1 wide, start at 1, 301, 313 and 321.
      uint32_t offset = 1;
      for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(layout.fields[i].desc, fields[i]);
        EXPECT_EQ(layout.fields[i].offset, offset);
        EXPECT_EQ(layout.fields[i].number, static_cast<int>(i) + 1);
        offset += static_cast<uint32_t>(layout.fields[i].length);
      }
      EXPECT_EQ(layout.fields[0].length, 300) << "C 44 with decimals byte 1";
      EXPECT_EQ(layout.fields[1].decimals, 2);
      EXPECT_TRUE(layout.has_memo_flag());
      EXPECT_TRUE(layout.has_production_index());
      // Encoding the decoded header again must give the same 32 bytes, which also covers bytes
      // that the member comparison might miss.
      std::string again(32, '\0');
      gsEncodeHeader(layout.header, reinterpret_cast<unsigned char*>(again.data()));
      EXPECT_EQ(again, bytes.substr(0, 32));
    }
  }
}

TEST(DbfFormat, PasswordsMustFitTheTable) {
  const auto fields = sample_fields(0x03);
  GSR_DBFHeader header = header_for(0x03, fields);
  const std::string plain = gsEncodeTablePrefix(header, fields, "");
  header.Encrypted = 1;
  const std::string secret = gsEncodeTablePrefix(header, fields, "right");
  EXPECT_EQ(message_of([&] { gsDecodeTablePrefix(secret, "", "T.DBF"); }),
            "No Password for encrypted file T.DBF");
  EXPECT_EQ(message_of([&] { gsDecodeTablePrefix(plain, "pw", "T.DBF"); }),
            "A Password is included for unencrypted file T.DBF");
  // A prefix of the password and the password with one character added are among these, so a near
  // match must be refused too.
  for (const char* wrong : {"wrong", "righ", "right!", "x"}) {
    try {
      gsDecodeTablePrefix(secret, wrong, "T.DBF");
      ADD_FAILURE() << wrong;
    } catch (const ECorvaneEncryption& e) {
      EXPECT_STREQ(e.what(), "Invalid Password for encrypted file T.DBF");
    }
  }
}

// Writers leave bytes after the terminator inside the header length (263 of
// them in FoxPro tables): they are never fields.
TEST(DbfFormat, FieldListEndsAtTheTerminator) {
  const std::vector<GSR_DBFField> fields = {field("ID", 'N', 5), field("NAME", 'C', 10)};
  GSR_DBFHeader header = header_for(0xF5, fields);
  // Location goes from 97 to 360, which by length alone would leave room for ten descriptors.
  header.Location = static_cast<uint16_t>(header.Location + 263);
  std::string bytes = gsEncodeTablePrefix(header, fields, "");
  bytes.append(263, 'X');  // junk that would decode as eight fields
  const TgsTableLayout layout = gsDecodeTablePrefix(bytes, "", "t.dbf");
  ASSERT_EQ(layout.fields.size(), 2u);
  EXPECT_EQ(layout.fields[1].name, "NAME");

  GSR_DBFHeader fox = header_for(0x30, {field("A", 'C', 5)});
  EXPECT_EQ(fox.Location, 328);
  // 328 less the header, the terminator and the 263 extra bytes leaves 32.
  EXPECT_EQ(gsDescriptorAreaLength(fox), 32) << "0x30 with Location 328: one field";
}

TEST(DbfFormat, InvalidHeadersAreRefusedWithTheMessage) {
  const auto fields = sample_fields(0x83);
  const GSR_DBFHeader good = header_for(0x83, fields);
  struct Case {
    const char* what;
    // Gets both the header and the encoded bytes, because some damage is to a header member and
    // some to a descriptor. Byte 32 + 32 * i + 16 is the length of field i.
    std::function<void(GSR_DBFHeader&, std::string&)> damage;
  } cases[] = {
      {"version 0x02", [](GSR_DBFHeader& h, std::string&) { h.DBType = 0x02; }},
      {"version 0xF6", [](GSR_DBFHeader& h, std::string&) { h.DBType = 0xF6; }},
      {"version 0x31", [](GSR_DBFHeader& h, std::string&) { h.DBType = 0x31; }},
      {"negative count", [](GSR_DBFHeader& h, std::string&) { h.RecordCount = -1; }},
      {"record length 0", [](GSR_DBFHeader& h, std::string&) { h.RecordLen = 0; }},
      {"record shorter than fields", [](GSR_DBFHeader& h, std::string&) { h.RecordLen = 50; }},
      {"no room for a field", [](GSR_DBFHeader& h, std::string&) { h.Location = 40; }},
      {"0x30 header too short", [](GSR_DBFHeader& h, std::string&) { h.DBType = 0x30; }},
      {"terminator first", [](GSR_DBFHeader&, std::string& b) { b[32] = 0x0D; }},
      {"empty name", [](GSR_DBFHeader&, std::string& b) { b[32] = 0; }},
      {"zero length", [](GSR_DBFHeader&, std::string& b) { b[32 + 16] = 0, b[32 + 17] = 0; }},
      // Widths no writer gives these types, with the record length to match:
      // every field after them would be read from the wrong bytes.
      {"date 1 wide",
       [](GSR_DBFHeader& h, std::string& b) { b[32 + 2 * 32 + 16] = 1, h.RecordLen -= 7; }},
      {"logical 2 wide",
       [](GSR_DBFHeader& h, std::string& b) { b[32 + 3 * 32 + 16] = 2, h.RecordLen += 1; }},
      {"memo 12 wide",
       [](GSR_DBFHeader& h, std::string& b) { b[32 + 4 * 32 + 16] = 12, h.RecordLen += 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GSR_DBFHeader h = good;
    std::string bytes = gsEncodeTablePrefix(h, fields, "");
    c.damage(h, bytes);
    // Header changes reach the bytes only here. Just the first 32 bytes are rewritten, so damage
    // done to the descriptors survives.
    gsEncodeHeader(h, reinterpret_cast<unsigned char*>(bytes.data()));
    EXPECT_EQ(message_of([&] { gsDecodeTablePrefix(bytes, "", "/x/T.DBF"); }),
              "Table Header for /x/T.DBF is invalid");
  }
  // A 0x30 integer field must have its binary width.
  std::vector<GSR_DBFField> fox = {field("N", 'I', 2)};
  // header_for adds up the same width, so the record length agrees and the width itself is what is
  // wrong.
  const std::string bytes = gsEncodeTablePrefix(header_for(0x30, fox), fox, "");
  EXPECT_EQ(message_of([&] { gsDecodeTablePrefix(bytes, "", "f"); }),
            "Table Header for f is invalid");
  // Truncated files are read errors.
  const std::string whole = gsEncodeTablePrefix(good, fields, "");
  // 31 bytes is one short of the header; 100 bytes ends four bytes into the third descriptor.
  EXPECT_EQ(message_of([&] { gsDecodeTablePrefix(whole.substr(0, 31), "", "f"); }),
            "Error on Read of file f");
  EXPECT_EQ(message_of([&] { gsDecodeTablePrefix(whole.substr(0, 100), "", "f"); }),
            "Error on Read of file f");
}

// Every single-byte change of a valid header either decodes or is refused
// with an engine error; nothing else may happen.
TEST(DbfFormat, DamagedHeadersNeverMisbehave) {
  const auto fields = sample_fields(0x30);
  GSR_DBFHeader h = header_for(0x30, fields);
  const std::string good = gsEncodeTablePrefix(h, fields, "");
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(20240630);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    const int changes = 1 + round % 4;
    for (int i = 0; i < changes; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    // Every seventh round is also cut to a random shorter length, which may be 0.
    if (round % 7 == 0) bytes.resize(random() % bytes.size());
    try {
      const TgsTableLayout layout = gsDecodeTablePrefix(bytes, "", "f");
      uint32_t end = 1;
      for (const auto& f : layout.fields) end += static_cast<uint32_t>(f.length);
      // Whatever is accepted must keep its fields inside the record, or reading them would run
      // past its end. An exception of another type escapes the handlers and fails the test.
      ASSERT_LE(end, layout.header.RecordLen);
    } catch (const ECorvaneError&) {
    } catch (const ECorvaneEncryption&) {
    }
  }
}

TEST(DbfFormat, HeaderDatesAndPositions) {
  EXPECT_EQ(gsYearByte(2009), 9);
  EXPECT_EQ(gsHeaderYear(9), 2009);
  EXPECT_EQ(gsHeaderYear(97), 1997);
  EXPECT_EQ(gsHeaderYear(100), 2000) << "year - 1900 as most writers store it";
  EXPECT_EQ(gsHeaderYear(124), 2024);
  // Hours, minutes and seconds are packed in steps of 64 and milliseconds in steps of 1024;
  // 1:02:03.004 gives 4328452.
  EXPECT_EQ(gsUpdateStamp(1, 2, 3, 4), ((1 * 64 + 2) * 64 + 3) * 1024 + 4);
  GSR_DBFHeader h;
  h.Location = 97;
  h.RecordLen = 65535;
  EXPECT_EQ(gsRecordPosition(h, 1), 97u);
  // The position is 6553434562, beyond 32 bits.
  EXPECT_EQ(gsRecordPosition(h, 100000), 97u + 65535ull * 99999) << "64-bit, no wrap";
}

TEST(DbfFormat, NewTableLayout) {
  const std::vector<GSR_DBFField> fields = {field("NAME", 'C', 20), field("AGE", 'N', 3)};
  GSR_DBFHeader h = header_for(0x03, fields);
  EXPECT_EQ(h.Location, 97);
  // The deletion flag plus 20 plus 3.
  EXPECT_EQ(h.RecordLen, 24);
  const std::string bytes = gsEncodeTablePrefix(h, fields, "");
  EXPECT_EQ(bytes.size(), 97u);
  EXPECT_EQ(bytes[96], '\x0D');
}
