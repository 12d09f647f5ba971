// The people table the table-query benchmarks share: a FoxPro table with the
// rows ID i, NAME "N<i % 50000>", CITY "C<i % 1000>", AGE i % 90 (ID N 9,
// NAME C 20, CITY C 12, AGE N 3) with a compound index on ID, and the same
// rows in SQLite's in-memory database with an index on ID.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "engine/dataset/corvane_dataset.h"

namespace people_table {

constexpr int kRecordLength = 1 + 9 + 20 + 12 + 3;

inline std::string field(const char* name, char type, int length) {
  std::string d(32, '\0');
  std::snprintf(d.data(), 11, "%s", name);
  d[11] = type;
  d[16] = static_cast<char>(length);
  return d;
}

// "N42", "C7": built by appending (GCC 12 warns falsely of overlapping
// copies on a literal added to a temporary string).
inline std::string tagged(char prefix, int number) {
  std::string text(1, prefix);
  text += std::to_string(number);
  return text;
}

inline std::string table_bytes(int records) {
  std::string header(32, '\0');
  header[0] = static_cast<char>(0xF5);
  header[1] = 126, header[2] = 1, header[3] = 1;
  std::memcpy(&header[4], &records, 4);
  const std::uint16_t header_length = 32 + 4 * 32 + 1 + 263, record_length = kRecordLength;
  std::memcpy(&header[8], &header_length, 2);
  std::memcpy(&header[10], &record_length, 2);
  std::string bytes = header + field("ID", 'N', 9) + field("NAME", 'C', 20) + field("CITY", 'C', 12) +
                      field("AGE", 'N', 3) + "\r" + std::string(263, '\0');
  bytes.reserve(bytes.size() + static_cast<std::size_t>(records) * kRecordLength + 1);
  char row[64];  // room for any int, though the fields hold 9 and 3 digits
  for (int i = 1; i <= records; ++i) {
    std::snprintf(row, sizeof row, " %9d%-20s%-12s%3d", i, tagged('N', i % 50000).c_str(),
                  tagged('C', i % 1000).c_str(), i % 90);
    bytes.append(row, kRecordLength);
  }
  bytes += '\x1A';
  return bytes;
}

// Writes people.dbf and its index people.cdx (tag ID) into `folder`.
struct Files {
  std::string table, cdx;
};
inline Files write_files(const std::filesystem::path& folder, int records) {
  const Files files{(folder / "people.dbf").string(), (folder / "people.cdx").string()};
  bench_support::write_all(files.table, table_bytes(records));
  engine::TCorvaneDataSet builder;
  builder.SetDatabaseName(folder.string());
  builder.SetTableName("people.dbf");
  builder.Open();
  builder.IndexOn(files.cdx, "ID", "ID", "", engine::TgsIndexUnique::Duplicates,
                  engine::TgsSortStatus::Ascending);
  return files;
}

inline sqlite3* make_sqlite(int records) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE people (ID INTEGER, NAME TEXT, CITY TEXT, AGE INTEGER); BEGIN", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO people VALUES (?, ?, ?, ?)", -1, &ins, nullptr);
  for (int i = 1; i <= records; ++i) {
    const std::string name = tagged('N', i % 50000), city = tagged('C', i % 1000);
    sqlite3_bind_int(ins, 1, i);
    sqlite3_bind_text(ins, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, city.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 4, i % 90);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT; CREATE INDEX people_id ON people (ID)", nullptr, nullptr, nullptr);
  return db;
}

}  // namespace people_table
