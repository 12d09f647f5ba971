// Helpers of the index tests: a table of plain rows standing in for the
// table handler (expressions are the names of a few fixed computations), and
// a checker that walks a whole tag and reports what is wrong with its tree.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/gs_index_link.h"
#include "engine/index/gsobj_index.h"

namespace index_test {

struct Row {
  std::string name;  // 10 characters wide as a field would be
  double amount = 0;
  int32_t day = 0;
  bool active = true;
};

class RowTable : public engine::GSindexTableLink {
 public:
  explicit RowTable(std::string file) : file_(std::move(file)) {}

  std::string table_file_name() const override { return file_; }
  int32_t record_count() override { return static_cast<int32_t>(rows.size()); }
  bool table_read_only() const override { return read_only; }
  void load_record(int32_t n) override { current = n; }
  int32_t current_record() override { return current; }
  bool expression_valid(const std::string& expr) override { return compute(expr, Row{}, nullptr); }
  bool evaluate(const std::string& expr, bool old_image, engine::TgsVariant& out) override {
    if (old_image) return compute(expr, old, &out);
    if (current < 1 || current > record_count()) return compute(expr, Row{}, &out);
    return compute(expr, rows[static_cast<size_t>(current - 1)], &out);
  }
  bool has_old_image() override { return true; }
  bool record_modified() override { return true; }
  bool exact_match() const override { return exact; }
  std::string input_password() const override { return password; }
  std::string output_password() const override { return rekey ? new_password : password; }
  bool index_flag() const override { return flag; }
  // The AMOUNT field's width and decimals when amount_width > 0 (as an N
  // field would give them); no field otherwise.
  bool field_width(const std::string& field, int32_t& width, int32_t& decimals) override {
    if (field != "AMOUNT" || amount_width <= 0) return false;
    width = amount_width;
    decimals = amount_decimals;
    return true;
  }
  void set_index_flag() override { flag = true; }

  // Appends a row and tells the index.
  void append(engine::GSobjIndexFile& file, const Row& row) {
    rows.push_back(row);
    current = record_count();
    file.TagUpdate(current, true);
  }
  // Rewrites row n and tells the index.
  void rewrite(engine::GSobjIndexFile& file, int32_t n, const Row& row) {
    old = rows[static_cast<size_t>(n - 1)];
    rows[static_cast<size_t>(n - 1)] = row;
    current = n;
    file.TagUpdate(n, false);
  }

  std::vector<Row> rows;
  Row old;
  int32_t current = 0;
  int32_t amount_width = 0, amount_decimals = 0;
  bool read_only = false, exact = false, flag = true;
  std::string password;
  // While re-keying: pages are written with new_password.
  bool rekey = false;
  std::string new_password;

  static bool compute(const std::string& expr, const Row& r, engine::TgsVariant* out) {
    engine::TgsVariant v;
    if (expr == "NAME") {
      std::string s = r.name;
      s.resize(10, ' ');
      v.PutString(s);
    } else if (expr == "AMOUNT") {
      v.PutFloat(r.amount);
    } else if (expr == "DAY") {
      v.PutDate(r.day);
    } else if (expr == "ACTIVE") {
      v.PutBoolean(r.active);
    } else if (expr == "TRIMNAME") {
      v.PutString(r.name);
    } else if (expr == "LONGNAME") {
      v.PutString(std::string(241, 'x'));
    } else {
      return false;
    }
    if (out) *out = v;
    return true;
  }

 private:
  std::string file_;
};

// Walks the whole tag: page fill within the format's limits, keys in
// order, every interior entry equal to its child's highest key and record,
// sibling links consistent on every level, leaves at one depth, no empty
// page but an empty root. Returns the problems found ("" when none) and the
// leaf entries in stored order.
inline std::string check_tree(engine::GSobjIndexTag& tag,
                              std::vector<std::pair<std::string, int32_t>>* keys = nullptr) {
  std::string problems;
  std::map<size_t, std::vector<std::pair<int32_t, std::pair<int32_t, int32_t>>>> levels;
  int leaf_depth = -1;
  std::vector<std::pair<std::string, int32_t>> leaves;
  std::function<void(int32_t, size_t, const engine::GSobjIndexKeyData*)> walk =
      [&](int32_t page_no, size_t depth, const engine::GSobjIndexKeyData* parent) {
        auto page = tag.load_page(page_no);
        if (depth == 0 && !page->IsRoot) problems += "root page not marked root; ";
        if (depth > 0 && page->IsRoot) problems += "inner page marked root; ";
        if (!tag.page_fits(*page)) problems += "page overfull; ";
        if (page->Count() == 0 && depth > 0) problems += "empty non-root page; ";
        levels[depth].push_back({page_no, {page->Left, page->Right}});
        for (const auto& e : page->entries)
          if (e.SizeVar != tag.KeyLength) problems += "key of wrong length; ";
        if (parent && page->Count() > 0) {
          const auto& last = page->entries.back();
          const int32_t rec = page->leaf() ? last.Tag : last.Xtra;
          if (last.bytes() != parent->bytes() || rec != parent->Xtra)
            problems += "parent key differs from child's highest; ";
        }
        if (page->leaf()) {
          if (leaf_depth == -1) leaf_depth = static_cast<int>(depth);
          if (leaf_depth != static_cast<int>(depth)) problems += "leaves at different depths; ";
          for (const auto& e : page->entries) leaves.emplace_back(std::string(e.bytes()), e.Tag);
          return;
        }
        for (const auto& e : page->entries) walk(e.Tag, depth + 1, &e);
      };
  walk(tag.RootBlock, 0, nullptr);
  for (size_t i = 1; i < leaves.size(); ++i)
    if (!(leaves[i - 1] < leaves[i])) problems += "keys out of order; ";
  for (auto& [depth, pages] : levels) {
    if (depth == 0) continue;
    for (size_t i = 0; i < pages.size(); ++i) {
      const int32_t left = i == 0 ? -1 : pages[i - 1].first;
      const int32_t right = i + 1 == pages.size() ? -1 : pages[i + 1].first;
      if (pages[i].second.first != left || pages[i].second.second != right)
        problems += "sibling links broken at depth " + std::to_string(depth) + "; ";
    }
  }
  if (keys) *keys = std::move(leaves);
  return problems;
}

}  // namespace index_test
