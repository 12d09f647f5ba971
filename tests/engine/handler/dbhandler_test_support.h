// Helpers of the table handler tests: a small people table written byte by
// byte, the record numbers a handler visits, and a walk of a tag.
#pragma once

#include <string>
#include <vector>

#include "engine/handler/gso_dbhandler.h"
#include "tests/engine/table/table_builder.h"
#include "tests/support/temp_dir.h"

namespace handler_test {

// NAME C10, AMOUNT N8.2, ACTIVE L1.
inline std::vector<table_testing::FieldSpec> people_fields() {
  return {{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}, {"ACTIVE", 'L', 1}};
}

inline std::string person(const std::string& name, double amount, bool active = true) {
  std::string n = name;
  n.resize(10, ' ');
  std::string a = std::to_string(amount);
  a = a.substr(0, a.find('.') + 3);
  a.insert(0, 8 - std::min<size_t>(8, a.size()), ' ');
  return n + a + (active ? "T" : "F");
}

// Writes the table (deleted: 1-based record numbers marked deleted).
inline void write_people(const std::string& path, const std::vector<std::string>& names,
                         const std::vector<int>& deleted = {}) {
  std::vector<std::string> rows;
  std::vector<bool> del(names.size(), false);
  for (size_t i = 0; i < names.size(); ++i)
    rows.push_back(person(names[i], static_cast<double>(i + 1) * 10));
  for (int d : deleted) del[static_cast<size_t>(d - 1)] = true;
  testing_support::write_file(
      path, table_testing::table_bytes(engine::kVersionDBase3, people_fields(), rows, "", del));
}

// Record numbers from the first record on (or the last backward) until a
// flag is set.
inline std::vector<int32_t> visit(engine::GSO_dBHandler& t, bool backward = false) {
  std::vector<int32_t> out;
  t.gsGetRec(backward ? engine::recLast : engine::recFirst);
  while (!t.File_EOF && !t.File_TOF) {
    out.push_back(t.RecNumber);
    t.gsGetRec(backward ? engine::recPrevious : engine::recNext);
  }
  return out;
}

// The trimmed NAME of each record visited.
inline std::vector<std::string> visit_names(engine::GSO_dBHandler& t) {
  std::vector<std::string> out;
  for (int32_t r : visit(t)) {
    t.gsGetRec(r);
    std::string n = t.gsFieldGet("NAME");
    while (!n.empty() && n.back() == ' ') n.pop_back();
    out.push_back(n);
  }
  return out;
}

}  // namespace handler_test
