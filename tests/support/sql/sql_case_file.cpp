/*
 * Parses SQL case files into blocks and runs them in file order against one TestQandor, so tables,
 * parameters and data changes carry over to later blocks. The whole file is parsed before the
 * first block runs, and a malformed one throws; after that, failures are collected as messages and
 * the run goes on. Oracle queries take their expected rows from the caller's OracleRunner, which
 * is handed the tables and the changing statements met so far.
 */
#include "tests/support/sql/sql_case_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/exception.h"
#include "tests/support/sql/test_qandor.h"

namespace sql_test {

namespace {

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  // getline gives no part after a final separator, so the empty last one is added here: "a|" gives
  // "a" and "", while an empty text gives no parts.
  if (!text.empty() && text.back() == by) parts.emplace_back();
  return parts;
}

// A backward search from position 0 can match only at the start, so the rest of s is not scanned.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

platform::TFieldType param_type(const std::string& name) {
  using platform::TFieldType;
  if (name == "integer") return TFieldType::ftInteger;
  if (name == "float") return TFieldType::ftFloat;
  if (name == "boolean") return TFieldType::ftBoolean;
  if (name == "date") return TFieldType::ftDate;
  if (name == "string") return TFieldType::ftString;
  if (name == "blob") return TFieldType::ftBlob;
  // An unlisted type word is not refused here but passed on as ftUnknown.
  return TFieldType::ftUnknown;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += "  " + l + "\n";
  return out;
}

// Values of a row text equal, or both numbers within a relative 1e-9.
bool values_match(const std::string& a, const std::string& b) {
  if (a == b) return true;
  double x = 0;
  double y = 0;
  const auto [xe, xc] = std::from_chars(a.data(), a.data() + a.size(), x);
  const auto [ye, yc] = std::from_chars(b.data(), b.data() + b.size(), y);
  // Both texts must be numbers to their last character: "12" matches "12.0" but not "12a".
  if (xc != std::errc() || yc != std::errc() || xe != a.data() + a.size() || ye != b.data() + b.size()) {
    return false;
  }
  // The scale is at least 1, so near zero the tolerance is an absolute 1e-9; at a million it is
  // 0.001.
  return std::fabs(x - y) <= 1e-9 * std::max({1.0, std::fabs(x), std::fabs(y)});
}

}  // namespace

// Compares row by row in the order given, so where order does not matter the caller sorts both
// sides first.
bool rows_match(const std::vector<std::string>& rows, const std::vector<std::string>& expected) {
  if (rows.size() != expected.size()) return false;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::vector<std::string> got = split(rows[r], '|');
    const std::vector<std::string> want = split(expected[r], '|');
    if (got.size() != want.size()) return false;
    for (std::size_t c = 0; c < got.size(); ++c) {
      if (!values_match(got[c], want[c])) return false;
    }
  }
  return true;
}

std::vector<CaseBlock> read_case_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw platform::Exception("cannot read " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Without this, files with CRLF line ends would show no blank lines, and markers such as
    // "----" would not be recognised.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::vector<CaseBlock> blocks;
  std::size_t i = 0;
  // The end of the file counts as blank, so the last block needs no empty line after it.
  const auto blank = [&](std::size_t k) { return k >= lines.size() || lines[k].empty(); };
  while (i < lines.size()) {
    // A # marks a comment only between blocks; inside one, such a line is read as a row or as SQL.
    if (lines[i].empty() || lines[i][0] == '#') {
      ++i;
      continue;
    }
    CaseBlock b{};
    b.line = static_cast<int>(i + 1);
    const std::string head = lines[i++];
    if (starts_with(head, "table ")) {
      b.kind = CaseBlock::Kind::kTable;
      std::vector<std::string> words = split(head.substr(6), ' ');
      // Repeated spaces leave empty words, which would otherwise be taken for the table name or a
      // column.
      words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
      b.table.name = words.at(0);
      b.table.columns.assign(words.begin() + 1, words.end());
      for (; !blank(i); ++i) b.table.rows.push_back(split(lines[i], '|'));
    } else if (starts_with(head, "param ")) {
      b.kind = CaseBlock::Kind::kParam;
      // Kept whole and cut into name, type and value when the block is run. Only the head line is
      // used, so parameters may follow each other without a blank line.
      b.sql = head.substr(6);
    } else {
      if (starts_with(head, "statement ok")) {
        b.kind = CaseBlock::Kind::kStatementOk;
        // 13 is the length of "statement ok" and a space: "statement ok 3" has 14 characters and
        // gives 3. Without a number, rows keeps its default.
        if (head.size() > 13) b.rows = std::stoi(head.substr(13));
      } else if (starts_with(head, "statement error")) {
        b.kind = CaseBlock::Kind::kStatementError;
        // With no text after the head, error is empty, and the search in run_case_file then
        // accepts any message.
        b.error = head.size() > 16 ? head.substr(16) : std::string();
      } else if (starts_with(head, "query error")) {
        b.kind = CaseBlock::Kind::kQueryError;
        b.error = head.size() > 12 ? head.substr(12) : std::string();
      } else if (head == "query") {
        b.kind = CaseBlock::Kind::kQuery;
      } else if (head == "query rowsort") {
        b.kind = CaseBlock::Kind::kQueryRowSort;
      } else if (head == "query oracle") {
        b.kind = CaseBlock::Kind::kQueryOracle;
      } else if (head == "query oracle ordered") {
        b.kind = CaseBlock::Kind::kQueryOracleOrdered;
      } else {
        throw platform::Exception(path + ":" + std::to_string(b.line) + ": unknown block " + head);
      }
      // Lines are joined by single spaces, so a statement may span several, but a blank line ends
      // it.
      for (; !blank(i) && lines[i] != "----" && lines[i] != "---- sqlite"; ++i) {
        b.sql += (b.sql.empty() ? "" : " ") + lines[i];
      }
      if (i < lines.size() && lines[i] == "----") {
        for (++i; !blank(i); ++i) b.expected.push_back(lines[i]);
      } else if (i < lines.size() && lines[i] == "---- sqlite") {
        // These lines become the statement given to the oracle in place of sql.
        for (++i; !blank(i); ++i) b.oracle_sql += (b.oracle_sql.empty() ? "" : " ") + lines[i];
      }
    }
    blocks.push_back(std::move(b));
  }
  return blocks;
}

std::vector<std::string> run_case_file(const std::string& path, const OracleRunner& oracle) {
  std::vector<std::string> failures;
  TestQandor host;
  std::vector<CaseTable> tables;
  std::vector<std::string> changes;
  for (const CaseBlock& b : read_case_file(path)) {
    const std::string where = path + ":" + std::to_string(b.line) + ": ";
    try {
      switch (b.kind) {
        case CaseBlock::Kind::kTable: {
          MemDataSet& t = host.add_table(b.table.name, b.table.columns);
          for (const auto& row : b.table.rows) {
            std::vector<platform::Variant> values;
            for (std::size_t c = 0; c < row.size(); ++c) {
              // The column's type decides how the text is read. A row with more values than
              // columns throws at at(), which the outer catch reports as this block's failure.
              values.push_back(parse_value(row[c], parse_column(b.table.columns.at(c)).type));
            }
            t.AddRow(values);
          }
          t.First();
          tables.push_back(b.table);
          break;
        }
        case CaseBlock::Kind::kParam: {
          const std::vector<std::string> words = split(b.sql, ' ');
          // Cut from the whole text rather than from words, so the value keeps its spaces: for "p
          // string a b", 1 + 6 + 2 = 9 leaves "a b".
          const std::string value = b.sql.substr(words.at(0).size() + words.at(1).size() + 2);
          const platform::TFieldType type = param_type(words[1]);
          // A blob's value is written as text, so it is parsed as a string while the parameter is
          // still declared as a blob.
          host.add_param(words[0], type, parse_value(value, type == platform::TFieldType::ftBlob
                                                                 ? platform::TFieldType::ftString
                                                                 : type));
          break;
        }
        case CaseBlock::Kind::kStatementOk: {
          const TestQandor::Run run = host.run(b.sql);
          // A negative rows means the block does not check the count.
          if (b.rows >= 0 && run.rows_affected != b.rows) {
            failures.push_back(where + b.sql + "\n changed " + std::to_string(run.rows_affected) +
                               " rows, expected " + std::to_string(b.rows));
          }
          // Kept even when the count was wrong, because the host's data has changed and the oracle
          // must follow it.
          if (run.changes) changes.push_back(b.sql);
          break;
        }
        case CaseBlock::Kind::kStatementError:
        case CaseBlock::Kind::kQueryError:
          // The inner try keeps the wanted error from the outer catch, which would record it as
          // unexpected.
          try {
            if (b.kind == CaseBlock::Kind::kQueryError) {
              host.query(b.sql);
            } else {
              host.run(b.sql);
            }
            failures.push_back(where + "no error, expected \"" + b.error + "\" from " + b.sql);
          } catch (const std::exception& e) {
            // The expected text need only occur somewhere in the message.
            if (std::string(e.what()).find(b.error) == std::string::npos) {
              failures.push_back(where + "error \"" + e.what() + "\", expected \"" + b.error + "\"");
            }
          }
          break;
        case CaseBlock::Kind::kQuery:
        case CaseBlock::Kind::kQueryRowSort:
        case CaseBlock::Kind::kQueryOracle:
        case CaseBlock::Kind::kQueryOracleOrdered: {
          std::vector<std::string> rows = host.query(b.sql);
          std::vector<std::string> expected = b.expected;
          const bool from_oracle =
              b.kind == CaseBlock::Kind::kQueryOracle || b.kind == CaseBlock::Kind::kQueryOracleOrdered;
          if (from_oracle) {
            // Without an oracle the rows go unchecked, but the query has already run, so an error
            // it raises still counts as a failure.
            if (!oracle) break;
            expected = oracle(tables, changes, b.oracle_sql.empty() ? b.sql : b.oracle_sql);
          }
          // These two kinds ignore row order, so both sides are sorted as text; kQuery and
          // kQueryOracleOrdered check the order as well.
          if (b.kind == CaseBlock::Kind::kQueryRowSort || b.kind == CaseBlock::Kind::kQueryOracle) {
            std::sort(rows.begin(), rows.end());
            std::sort(expected.begin(), expected.end());
          }
          // Rows written in the case file must match to the character, while an oracle may print a
          // number its own way, such as "2" for "2.0".
          if (from_oracle ? !rows_match(rows, expected) : rows != expected) {
            failures.push_back(where + b.sql + "\n got:\n" + join(rows) + " expected:\n" + join(expected));
          }
          break;
        }
      }
    } catch (const std::exception& e) {
      // The next block still runs, on whatever state the failed one left in the host.
      failures.push_back(where + "unexpected error \"" + e.what() + "\" from " + b.sql);
    }
  }
  return failures;
}

std::vector<std::string> case_files(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error_code overload, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".test") files.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting makes it the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace sql_test
