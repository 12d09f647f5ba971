// Helpers of the index tests: random rows, the keys a tag must hold for a
// set of rows, and the comparison of a tag with them and with the tree
// checker that walks the file's bytes. Equal keys keep no record order in
// MDX, NDX and NTX files, so a tag is compared as a multiset, its keys in
// order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/index_keys.h"
#include "engine/base/gs_errors.h"
#include "engine/index/gsobj_index.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/support/index_walk.h"
#include "tests/support/temp_dir.h"

namespace single_index_test {

using Keys = std::vector<std::pair<std::string, int32_t>>;
using index_test::Row;
using index_test::RowTable;

// The message of the ECorvaneError `fn` throws; "" when it throws none.
inline std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const engine::ECorvaneError& e) {
    return e.what();
  }
  return "";
}

inline Row random_row(std::mt19937& rng) {
  Row r;
  r.name = std::string(1 + rng() % 6, 'A');
  for (char& c : r.name) c = static_cast<char>('A' + rng() % 4);
  r.amount = static_cast<double>(static_cast<int>(rng() % 41) - 20) / 2;
  r.day = rng() % 30 == 0 ? 0 : 2450000 + static_cast<int32_t>(rng() % 60);
  r.active = rng() % 4 != 0;
  return r;
}

// The key a tag holds for a row in memory, padded to its length.
inline std::string stored_key(engine::GSobjIndexTag& tag, const Row& row) {
  engine::TgsVariant v;
  RowTable::compute(tag.KeyExpr, row, &v);
  engine::GSobjIndexKeyData k;
  static_cast<engine::TgsVariant&>(k) = v;
  tag.AdjustValue(k, true);
  return engine::fit_key(std::string(k.bytes()), tag.KeyLength, tag.KeyFiller());
}

inline bool passes(const engine::GSobjIndexTag& tag, const Row& row) {
  return tag.ForExpr.empty() || row.active;
}

// Every passing row's (key, record), sorted; unique tags keep the lowest
// record of equal keys.
inline Keys expected(engine::GSobjIndexTag& tag, const std::vector<Row>& rows) {
  Keys out;
  for (size_t i = 0; i < rows.size(); ++i)
    if (passes(tag, rows[i]))
      out.emplace_back(stored_key(tag, rows[i]), static_cast<int32_t>(i + 1));
  std::sort(out.begin(), out.end());
  if (tag.UniqueKey)
    out.erase(std::unique(out.begin(), out.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              out.end());
  return out;
}

// The tag's keys in its stored order.
inline Keys tag_keys(engine::GSobjIndexTag& tag) {
  Keys out;
  for (const auto& k : tag.all_keys()) out.emplace_back(std::string(k.bytes()), k.Tag);
  return out;
}

// "" when the tag holds `want` (sorted) in key order; else what differs.
inline std::string compare_with_model(engine::GSobjIndexTag& tag, const Keys& want) {
  Keys got = tag_keys(tag);
  for (size_t i = 1; i < got.size(); ++i)
    if (got[i - 1].first > got[i].first) return "keys out of order at " + std::to_string(i);
  std::sort(got.begin(), got.end());
  if (got.size() != want.size())
    return "holds " + std::to_string(got.size()) + " keys, not " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) return "key " + std::to_string(i) + " differs";
  return "";
}

// Walks the file's bytes (one tag) and checks its records are the tag's, in
// the same order: "" when sound.
using FileWalker = std::function<testing_support::IndexWalk(const std::string& bytes,
                                                            const std::string& tag_name)>;
inline std::string check_file(engine::GSobjIndexTag& tag, const std::string& path,
                              const FileWalker& walk) {
  if (!walk) return "";  // an index without a file
  engine::GSobjIndexFile& file = *tag.Owner;
  file.DiskFile->gsFlush();
  const auto walked = walk(testing_support::read_file(path), tag.TagName);
  if (!walked.problems.empty()) return testing_support::describe(walked);
  const auto keys = tag.all_keys();
  if (walked.keys.size() != keys.size()) return "file and tag differ in size";
  for (size_t i = 0; i < keys.size(); ++i)
    if (walked.keys[i].record != keys[i].Tag) return "record " + std::to_string(i) + " differs";
  return "";
}

}  // namespace single_index_test
