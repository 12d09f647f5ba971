// Test helper for whole-table maintenance: small tables with a text field,
// a number and a memo field, written and read back through the engine's
// field access.
#pragma once

#include <string>
#include <vector>

#include "engine/table/gso_dbasefld.h"
#include "engine/table/gso_dbfbuild.h"

namespace maintenance_testing {

using namespace engine;

struct Row {
  std::string name;  // NAME C 10
  int id = 0;        // ID N 6
  std::string note;  // NOTE M ("" = no memo)
  bool deleted = false;
  bool operator==(const Row&) const = default;
};

// Creates `path` of the given family with NAME, ID, NOTE and appends the
// rows (enciphered with `password` when not empty).
inline void make_table(const std::string& path, gsDBFTypes family, const std::vector<Row>& rows,
                       const std::string& password = "") {
  CreateDBFFromList(path, password, family, {"NAME;C;10;0", "ID;N;6;0", "NOTE;M;10;0"});
  GSO_dBaseFld t(path, password, true, false);
  for (const Row& r : rows) {
    t.gsBlank();
    t.gsStringPut("NAME", r.name);
    t.gsStringPut("ID", std::to_string(r.id));
    if (!r.note.empty()) {
      int32_t count = static_cast<int32_t>(r.note.size());
      t.gsMemoSave("NOTE", r.note.data(), count);
    }
    t.gsAppend();
    if (r.deleted) t.gsDeleteRec();
  }
  t.gsCloseDiskFile();
}

// Every record in file order, memos read.
inline std::vector<Row> read_rows(const std::string& path, const std::string& password = "") {
  GSO_dBaseFld t(path, password, false, false);
  std::vector<Row> out;
  for (int32_t n = 1; n <= t.NumRecs; ++n) {
    t.gsGetRec(n);
    Row r;
    r.name = t.gsStringGet("NAME");
    r.name.erase(r.name.find_last_not_of(' ') + 1);
    r.id = std::stoi(t.gsStringGet("ID"));
    r.note = t.memo_text(t.gsFieldNo("NOTE"));
    r.deleted = t.gsDelFlag();
    out.push_back(r);
  }
  t.gsCloseDiskFile();
  return out;
}

// Rows 1..n with memos of varied lengths (every fourth without one); every
// third deleted when `with_deleted`.
inline std::vector<Row> sample_rows(int n, bool with_deleted) {
  std::vector<Row> rows;
  for (int i = 1; i <= n; ++i) {
    Row r;
    r.name = "row" + std::to_string(i);
    r.id = i;
    if (i % 4 != 0)
      r.note = std::string(static_cast<size_t>(i * 37 % 700), static_cast<char>('a' + i % 26)) +
               "#" + std::to_string(i);
    r.deleted = with_deleted && i % 3 == 0;
    rows.push_back(r);
  }
  return rows;
}

inline std::vector<Row> live_rows(const std::vector<Row>& rows) {
  std::vector<Row> out;
  for (const Row& r : rows)
    if (!r.deleted) out.push_back(r);
  return out;
}

}  // namespace maintenance_testing
