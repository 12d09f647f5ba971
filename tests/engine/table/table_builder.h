// Test helper: writes small table files byte by byte (header, descriptors,
// records, end mark), so tests of the table file do not depend on the code
// under test to create their input.
#pragma once

#include <string>
#include <vector>

#include "engine/table/dbf_format.h"
#include "engine/table/gs_cipher.h"
#include "engine/base/gs_types.h"
#include "tests/support/temp_dir.h"

namespace table_testing {

struct FieldSpec {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

// The bytes of a table: `records` hold the field bytes after the deletion
// flag (padded or cut to the record length); `deleted` marks records.
inline std::string table_bytes(uint8_t version, const std::vector<FieldSpec>& specs,
                               const std::vector<std::string>& records,
                               const std::string& password = "",
                               const std::vector<bool>& deleted = {}) {
  using namespace engine;
  std::vector<GSR_DBFField> fields;
  int record_length = 1;
  for (const FieldSpec& s : specs) {
    GSR_DBFField f;
    f.dbFieldName = s.name;
    f.dbFieldType = s.type;
    f.dbFieldLgth = static_cast<uint8_t>(s.length & 0xFF);
    f.dbFieldDec = static_cast<uint8_t>(s.type == 'C' ? s.length >> 8 : s.decimals);
    fields.push_back(f);
    record_length += s.length;
  }
  GSR_DBFHeader header;
  header.DBType = version;
  header.Year = 24;
  header.Month = 1;
  header.Day = 2;
  header.RecordCount = static_cast<int32_t>(records.size());
  const size_t prefix = dbf_header::kSize + fields.size() * dbf_field::kSize + 1 +
                        (version == kVersionFoxBinary ? kFoxReservedAreaSize : 0);
  header.Location = static_cast<uint16_t>(prefix);
  header.RecordLen = static_cast<uint16_t>(record_length);
  header.Encrypted = password.empty() ? 0 : 1;
  if (version == kVersionFox2Memo || version == kVersionDBase3Memo || version == kVersionDBase4Memo)
    header.DBTableFlag = kFlagMemo;
  std::string out = gsEncodeTablePrefix(header, fields, password);
  for (size_t i = 0; i < records.size(); ++i) {
    std::string r = (i < deleted.size() && deleted[i] ? "*" : " ") + records[i];
    r.resize(static_cast<size_t>(record_length), ' ');
    if (!password.empty()) gsCryptBuffer(password, r.data(), r.data(), record_length, 1);
    out += r;
  }
  out += static_cast<char>(kEofByte);
  return out;
}

inline void write_table(const std::string& path, uint8_t version,
                        const std::vector<FieldSpec>& specs,
                        const std::vector<std::string>& records, const std::string& password = "") {
  testing_support::write_file(path, table_bytes(version, specs, records, password));
}

}  // namespace table_testing
