// Grouping and TOP over more rows than the scan keeps at once: the results
// must be those of all rows stored first, ties and NULLs included, with the
// rows in memory and in a temporary file that grows under them. The model
// is a stable sort (and a map of groups) over the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "tests/sql/query/qandor_fixture.h"

namespace {

using namespace qandor_testing;

struct Row {
  int id;
  std::optional<std::int64_t> k;
  std::optional<std::string> name;
  std::optional<std::int64_t> d;
};

std::string text(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "NULL"; }

// 1,500 rows: K takes 11 values and NAME 7, each NULL now and then, so
// that every key has many ties; D takes 400 values, about 4 rows each.
std::vector<Row> model_rows() {
  std::vector<Row> rows;
  for (int i = 1; i <= 1500; ++i) {
    Row r{i, (i * 37) % 11, "n" + std::to_string((i * 13) % 7), (i * 7) % 400};
    if (i % 29 == 0) r.d.reset();
    if (i % 17 == 0) r.k.reset();
    if (i % 23 == 0) r.name.reset();
    rows.push_back(r);
  }
  return rows;
}

class ReadingRows : public QandorTest {
 protected:
  void SetUp() override {
    std::vector<std::vector<Variant>> values;
    for (const Row& r : rows_) {
      values.push_back({r.id, r.k ? Variant(*r.k) : Variant(), r.name ? Variant(*r.name) : Variant(),
                        r.d ? Variant(*r.d) : Variant()});
    }
    add_table("t", {"ID:I", "K:I", "NAME:S20", "D:I"}, values);
    q.MapFileSize = 4096;  // the file result set grows (and moves) while rows are added
  }

  // The IDs of the first `top` rows of a stable sort by `before`.
  template <typename Before>
  std::string first_ids(std::size_t top, Before before) const {
    std::vector<Row> sorted = rows_;
    std::stable_sort(sorted.begin(), sorted.end(), before);
    std::string out;
    for (std::size_t i = 0; i < std::min(top, sorted.size()); ++i) {
      out += (i ? "," : "") + std::to_string(sorted[i].id);
    }
    return out;
  }

  // The first `top` of the rows distinct in their `line` (the first of
  // each kept) in a stable sort by `before`, their lines one after another.
  template <typename Before, typename Line>
  std::string first_distinct(std::size_t top, Before before, Line line) const {
    std::vector<Row> kept;
    std::set<std::string> seen;
    for (const Row& r : rows_) {
      if (seen.insert(line(r)).second) kept.push_back(r);
    }
    std::stable_sort(kept.begin(), kept.end(), before);
    std::string out;
    for (std::size_t i = 0; i < std::min(top, kept.size()); ++i) out += line(kept[i]) + "\n";
    return out;
  }

  // Every record's values joined by "|", a line each.
  std::string all() {
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) {
      for (int i = 0; i < q.Fields().Count(); ++i) {
        const platform::TField& f = q.Fields()[i];
        out += (i ? "|" : "") + (f.IsNull() ? std::string("NULL") : f.AsString());
      }
      out += "\n";
    }
    return out;
  }

  // The lines of all() without their last value.
  static std::string but_last(const std::string& lines) {
    std::string out;
    for (std::size_t at = 0, end; at < lines.size(); at = end + 1) {
      end = lines.find('\n', at);
      out += lines.substr(at, lines.rfind('|', end) - at) + "\n";
    }
    return out;
  }

  const std::vector<Row> rows_ = model_rows();
};

// NULL orders first ascending and last descending.
bool k_desc(const Row& a, const Row& b) {
  if (a.k.has_value() != b.k.has_value()) return a.k.has_value();
  return a.k && *a.k > *b.k;
}
bool k_asc(const Row& a, const Row& b) { return a.k < b.k; }
bool k_desc_then_name(const Row& a, const Row& b) {
  if (k_desc(a, b) || k_desc(b, a)) return k_desc(a, b);
  return a.name < b.name;
}
bool arrival(const Row&, const Row&) { return false; }
bool d_desc(const Row& a, const Row& b) {
  if (a.d.has_value() != b.d.has_value()) return a.d.has_value();
  return a.d && *a.d > *b.d;
}
std::string k_and_name(const Row& r) { return text(r.k) + "|" + r.name.value_or("NULL"); }
std::string d_only(const Row& r) { return text(r.d); }

TEST_F(ReadingRows, TopKeepsTheFirstRowsOfTheWholeOrderTiesByArrival) {
  for (const bool in_memory : {true, false}) {
    q.InMemResultSet = in_memory;
    for (const int top : {1, 5, 300, 1499, 1500, 4000}) {
      SCOPED_TRACE(std::to_string(top) + (in_memory ? " in memory" : " in a file"));
      const std::string n = std::to_string(top);
      open("SELECT TOP " + n + " ID, K, NAME FROM t ORDER BY K DESC, NAME");
      EXPECT_EQ(walk("ID"), first_ids(top, k_desc_then_name));
      open("SELECT TOP " + n + " ID, K FROM t ORDER BY K");
      EXPECT_EQ(walk("ID"), first_ids(top, k_asc));
      open("SELECT TOP " + n + " ID FROM t");
      EXPECT_EQ(walk("ID"), first_ids(top, arrival));
      open("TOP " + n + " SELECT ID, K FROM t ORDER BY K DESC");
      EXPECT_EQ(walk("ID"), first_ids(top, k_desc));
    }
  }
}

TEST_F(ReadingRows, TopWithoutAnOrderStopsReadingOnceItHasItsRows) {
  int asked = 0;  // the run asks whether to cancel after each row it read
  q.OnCancelQuery = [&](sql::AnalizerHost&, bool&) { ++asked; };
  open("SELECT TOP 5 ID FROM t WHERE K = 3");
  std::string expected;
  int found = 0;
  for (const Row& r : rows_) {
    if (r.k == 3 && found++ < 5) expected += (found > 1 ? "," : "") + std::to_string(r.id);
  }
  EXPECT_EQ(walk("ID"), expected);
  EXPECT_LT(asked, 100);
  asked = 0;
  open("SELECT TOP 5 ID, K FROM t ORDER BY K");
  EXPECT_GE(asked, 1499);
}

// A row that TOP or its group decides by its first columns still has its
// other values worked out: one that raises fails the statement as before.
TEST_F(ReadingRows, RowsDroppedEarlyStillRaiseTheirErrors) {
  for (const std::string sql : {"SELECT TOP 3 ID, K, 100 / (ID - 1400) FROM t ORDER BY K",
                                "SELECT K, COUNT(*), MAX(100 / (ID - 1400)) FROM t GROUP BY K",
                                "SELECT K, 100 / (ID - 1400), COUNT(*) FROM t GROUP BY K",
                                "SELECT DISTINCT K, 100 / (ID - 1400) FROM t"}) {
    SCOPED_TRACE(sql);
    q.Close();
    q.SetSQL(sql);
    EXPECT_NE(error_of([&] { q.Open(); }).find("ivision by zero"), std::string::npos);
  }
}

// Once TOP knows its n-th best row, a row is decided by the values of its
// ORDER BY columns before it is made: each value must fall where the stored
// rows put it (NULL first, NaN after every number, -0 with 0, texts alike
// in their first bytes told apart, a tie with the n-th best after it), or a
// row of the result is dropped. The same statements with a column worked
// out (ID + 0) make every row, and must give the same rows.
TEST_F(ReadingRows, TopDecidesRowsByTheirOrderValuesAsTheStoredRowsDo) {
  const double nan = std::nan("");
  const std::vector<Variant> numbers = {Variant(), -0.0, 0.0, nan, 1.5, -2.25, 1e300};
  const std::vector<Variant> texts = {Variant(),    "",  "abcdefghijX1", "abcdefghijX2",
                                      "abcdefghij", "b", "\xC3\xA9"};
  const std::vector<Variant> flags = {Variant(), true, false};
  std::vector<std::vector<Variant>> values;
  for (int i = 1; i <= 1200; ++i) {
    values.push_back({i, numbers[static_cast<std::size_t>(i * 5) % numbers.size()],
                      texts[static_cast<std::size_t>(i * 3 + i / 7) % texts.size()],
                      flags[static_cast<std::size_t>(i) % 3]});
  }
  add_table("w", {"ID:I", "F:F", "T:S20", "B:B"}, values);
  add_table("few", {"ID:I", "G:F"}, {{3, 2.5}, {600, -1.0}, {1100, nan}, {1150, Variant()}});
  const std::vector<std::string> statements = {
      "SELECT TOP # ID, F FROM w ORDER BY F",
      "SELECT TOP # ID, F FROM w ORDER BY F DESC",
      "SELECT TOP # ID, T FROM w ORDER BY T",
      "SELECT TOP # ID, T, F FROM w ORDER BY T DESC, F",
      "SELECT TOP # ID, B, T FROM w ORDER BY B DESC, T, B",
      "SELECT TOP # ID, F, T FROM w ORDER BY F DESC, T DESC",
      "SELECT TOP # w.ID, few.G FROM w LEFT JOIN few ON w.ID = few.ID ORDER BY few.G DESC, w.ID DESC",
  };
  for (const bool in_memory : {true, false}) {
    q.InMemResultSet = in_memory;
    for (const int top : {1, 20, 150, 400}) {
      for (std::string sql : statements) {
        sql.replace(sql.find('#'), 1, std::to_string(top));
        SCOPED_TRACE(sql + (in_memory ? " in memory" : " in a file"));
        open(sql);
        const std::string by_values = walk("ID");
        std::string worked_out = sql;
        worked_out.insert(worked_out.find(" FROM"),
                          sql.find("JOIN") == std::string::npos ? ", ID + 0" : ", w.ID + 0");
        open(worked_out);
        EXPECT_EQ(by_values, walk("ID"));
        EXPECT_EQ(std::count(by_values.begin(), by_values.end(), ',') + 1, top);
      }
    }
  }
}

TEST_F(ReadingRows, DistinctKeepsTheFirstOfEqualRowsAlsoUnderTop) {
  for (const bool in_memory : {true, false}) {
    q.InMemResultSet = in_memory;
    SCOPED_TRACE(in_memory ? "in memory" : "in a file");
    open("SELECT DISTINCT K, NAME FROM t");
    EXPECT_EQ(all(), first_distinct(2000, arrival, k_and_name));
    // More distinct values than the table of kept keys copies: the later
    // ones are compared with their rows, which move as the file grows.
    open("SELECT DISTINCT D FROM t");
    EXPECT_EQ(all(), first_distinct(2000, arrival, d_only));
    open("SELECT DISTINCT K, NAME FROM t ORDER BY K DESC");
    EXPECT_EQ(all(), first_distinct(2000, k_desc, k_and_name));
    open("SELECT K, NAME FROM t UNION SELECT K, NAME FROM t WHERE ID > 1490");
    EXPECT_EQ(all(), first_distinct(2000, arrival, k_and_name));
    open("SELECT K, NAME FROM t WHERE ID < 0 UNION SELECT K, NAME FROM t");
    EXPECT_EQ(all(), first_distinct(2000, arrival, k_and_name));
    open("SELECT K, NAME FROM t WHERE ID < 0 UNION SELECT K, NAME FROM t ORDER BY K DESC");
    EXPECT_EQ(all(), first_distinct(2000, k_desc, k_and_name));
    open("SELECT TOP 7 DISTINCT K, NAME FROM t ORDER BY K DESC, NAME");
    EXPECT_EQ(all(), first_distinct(7, k_desc_then_name, k_and_name));
    // More distinct rows than are kept before the best are picked.
    for (const int top : {1, 7, 200, 400, 401}) {
      SCOPED_TRACE(top);
      const std::string n = std::to_string(top);
      open("SELECT TOP " + n + " DISTINCT D FROM t ORDER BY D DESC");
      EXPECT_EQ(all(), first_distinct(top, d_desc, d_only));
      open("SELECT TOP " + n + " DISTINCT D FROM t");
      EXPECT_EQ(all(), first_distinct(top, arrival, d_only));
    }
  }
}

TEST_F(ReadingRows, GroupsOfManyRowsGiveTheAggregatesOfAllTheirRows) {
  struct Group {
    std::int64_t count = 0, sum = 0, max_id = 0;
    std::optional<std::string> min_name;
    int first_id = 0;
  };
  std::map<std::pair<std::optional<std::int64_t>, std::optional<std::string>>, Group> groups;
  for (const Row& r : rows_) {
    Group& g = groups[{r.k, r.name}];
    if (g.count++ == 0) g.first_id = r.id;
    g.sum += r.id;
    g.max_id = std::max<std::int64_t>(g.max_id, r.id);
  }
  std::string expected, having;
  for (const auto& [key, g] : groups) {
    const std::string line = (key.first ? std::to_string(*key.first) : "NULL") + "|" +
                             key.second.value_or("NULL") + "|" + std::to_string(g.count) + "|" +
                             std::to_string(g.sum) + "|" + std::to_string(g.max_id) + "|" +
                             std::to_string(g.first_id);
    expected += line + "\n";
    if (g.count > 20) having += line + "\n";
  }
  // Per K: the distinct names, the sum of the distinct D, the D not NULL.
  std::map<std::optional<std::int64_t>, std::pair<std::set<std::string>, std::set<std::int64_t>>> by_k;
  std::map<std::optional<std::int64_t>, int> d_count;
  for (const Row& r : rows_) {
    auto& [names, ds] = by_k[r.k];
    if (r.name) names.insert(*r.name);
    if (r.d) ds.insert(*r.d), ++d_count[r.k];
  }
  std::string distinct_per_k;
  for (const auto& [k, sets] : by_k) {
    std::int64_t sum = 0;
    for (const std::int64_t d : sets.second) sum += d;
    distinct_per_k += text(k) + "|" + std::to_string(sets.first.size()) + "|" + std::to_string(sum) + "|" +
                      std::to_string(d_count[k]) + "\n";
  }
  // Per D (400 values and NULL: more groups than the table of kept keys
  // copies): the rows and the first ID.
  std::map<std::optional<std::int64_t>, std::pair<int, int>> d_groups;
  for (const Row& r : rows_) {
    auto& [count, first] = d_groups[r.d];
    if (count++ == 0) first = r.id;
  }
  std::string per_d;
  for (const auto& [d, g] : d_groups) per_d += text(d) + "|" + std::to_string(g.first) + "|" + std::to_string(g.second) + "\n";
  for (const bool in_memory : {true, false}) {
    SCOPED_TRACE(in_memory ? "in memory" : "in a file");
    q.InMemResultSet = in_memory;
    // MIN(ID) is the group's first row: the rows are read in ID order.
    open("SELECT K, NAME, COUNT(*), SUM(ID), MAX(ID), MIN(ID) FROM t GROUP BY K, NAME");
    EXPECT_EQ(all(), expected);
    open("SELECT K, NAME, COUNT(*), SUM(ID), MAX(ID), MIN(ID) FROM t GROUP BY K, NAME HAVING COUNT(*) > 20");
    EXPECT_EQ(all(), having);
    open("SELECT K, COUNT(DISTINCT NAME), SUM(DISTINCT D), COUNT(D) FROM t GROUP BY K");
    EXPECT_EQ(all(), distinct_per_k);
    open("SELECT D, COUNT(*), MIN(ID) FROM t GROUP BY D");
    EXPECT_EQ(all(), per_d);
    open("SELECT COUNT(*), SUM(ID), MIN(NAME), COUNT(K) FROM t");
    EXPECT_EQ(all(), "1500|1125750|n0|1412\n");
    open("SELECT COUNT(*), SUM(ID), MIN(NAME) FROM t WHERE ID < 0");
    EXPECT_EQ(all(), "0|0|NULL\n");
  }
}


// Rows of fields and literals are decided by the values read before a row
// is made (a group seen before takes its arguments, a duplicate is dropped
// unmade): those values must be equal where the stored rows are, -0 with
// 0, NaN with NaN, NULL only with NULL, texts alike in their first bytes
// told apart. The same statements with an argument worked out (ID + 0)
// make every row, and must give the same result.
TEST_F(ReadingRows, RowsDecidedByTheirValuesAreThoseTheStoredRowsGive) {
  const double nan = std::nan("");
  const std::vector<std::vector<Variant>> values = {
      {1, 0.0, "abcdefghijX1", true},  {2, -0.0, "abcdefghijX2", false}, {3, nan, "", Variant()},
      {4, Variant(), Variant(), true}, {5, 1.5, "abcdefghijX1", false},  {6, nan, "abcdefghijX2", true},
      {7, -0.0, "", Variant()},        {8, 1.5, Variant(), false},       {9, Variant(), "abcdefghijX1", true},
      {10, nan, "abcdefghijX1", false}};
  add_table("v", {"ID:I", "F:F", "T:S20", "B:B"}, values);
  struct Case {
    std::string sql, expected;
  };
  const std::vector<Case> cases = {
      {"SELECT F, COUNT(*), SUM(ID) FROM v GROUP BY F", "NULL|2|13\n0|3|10\n1.5|2|13\nNAN|3|19\n"},
      {"SELECT T, COUNT(*), SUM(ID) FROM v GROUP BY T", "NULL|2|12\n|2|10\nabcdefghijX1|4|25\nabcdefghijX2|2|8\n"},
      {"SELECT B, T, COUNT(*), SUM(ID) FROM v GROUP BY B, T",
       "NULL||2|10\nFalse|NULL|1|8\nFalse|abcdefghijX1|2|15\nFalse|abcdefghijX2|1|2\nTrue|NULL|1|4\n"
       "True|abcdefghijX1|2|10\nTrue|abcdefghijX2|1|6\n"},
      {"SELECT F, COUNT(DISTINCT T), COUNT(T), MIN(T), MAX(T), SUM(ID) FROM v GROUP BY F",
       "NULL|1|1|abcdefghijX1|abcdefghijX1|13\n0|3|3||abcdefghijX2|10\n1.5|1|1|abcdefghijX1|abcdefghijX1|13\n"
       "NAN|3|3||abcdefghijX2|19\n"},
      {"SELECT COUNT(DISTINCT F), COUNT(F), COUNT(DISTINCT B), SUM(F), MIN(F), SUM(ID) FROM v", "3|8|2|NAN|0|55\n"},
      {"SELECT COUNT(*), SUM(ID) FROM v WHERE ID < 0", "0|0\n"},
      // Aggregates alike over one field keep one total; those that differ
      // in kind or DISTINCT from an earlier one over it keep their own.
      {"SELECT T, COUNT(*), MIN(F), COUNT(F), COUNT(DISTINCT F), COUNT(F), MAX(F), SUM(ID) FROM v GROUP BY T",
       "NULL|2|1.5|1|1|1|1.5|12\n|2|NAN|2|2|2|NAN|10\nabcdefghijX1|4|0|3|3|3|1.5|25\nabcdefghijX2|2|0|2|2|2|0|8\n"},
      {"SELECT COUNT(DISTINCT F), COUNT(F), MIN(F), MAX(F), COUNT(F), SUM(ID) FROM v", "3|8|0|1.5|8|55\n"},
      {"SELECT T, COUNT(*), SUM(ID) FROM v GROUP BY T HAVING COUNT(*) > 2", "abcdefghijX1|4|25\n"},
      {"SELECT COUNT(B), COUNT(*), COUNT(B) + COUNT(*), SUM(ID) FROM v", "8|10|18|55\n"},
      // Sums of floats beside counts alone, with keys and without.
      {"SELECT SUM(F), AVG(F), COUNT(F), SUM(ID) FROM v WHERE ID < 3 OR ID = 5 OR ID = 8", "3|0.75|4|16\n"},
      {"SELECT B, SUM(F), AVG(F), SUM(ID) FROM v WHERE ID < 3 OR ID = 5 OR ID = 8 GROUP BY B",
       "False|3|1|15\nTrue|0|0|1\n"},
  };
  for (const bool in_memory : {true, false}) {
    q.InMemResultSet = in_memory;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.sql + (in_memory ? " in memory" : " in a file"));
      open(c.sql);
      const std::string by_values = all();
      std::string worked_out = c.sql;
      worked_out.replace(worked_out.find("SUM(ID)"), 7, "SUM(ID + 0)");
      open(worked_out);
      EXPECT_EQ(by_values, all());
      EXPECT_EQ(by_values, c.expected);
    }
    // Every pair differs: -0 and 0, or NaN and NaN, only where the other
    // column does.
    open("SELECT DISTINCT F, T FROM v");
    EXPECT_EQ(all(),
              "0|abcdefghijX1\n0|abcdefghijX2\nNAN|\nNULL|NULL\n1.5|abcdefghijX1\nNAN|abcdefghijX2\n0|\n"
              "1.5|NULL\nNULL|abcdefghijX1\nNAN|abcdefghijX1\n");
    open("SELECT DISTINCT F FROM v");
    EXPECT_EQ(all(), "0\nNAN\nNULL\n1.5\n");
    open("SELECT DISTINCT T FROM v UNION SELECT T FROM v");
    EXPECT_EQ(all(), "abcdefghijX1\nabcdefghijX2\n\nNULL\n");
  }
}

}  // namespace

// A group seen before adds the aggregates of literals and of one source's
// fields straight from the filler's reads of that source (a WHERE's read
// handed over, a join's kept or padded rows). Each statement
// must give what it gives with a column worked out after its own (ID + 0),
// which makes every row.
TEST_F(ReadingRows, AggregatesFromTheReadsAreThoseOfTheRowsMade) {
  add_table("v", {"ID:I", "F:F", "T:S20", "G:I"},
            {{1, 0.5, "x", 1}, {2, Variant(), Variant(), 2}, {3, -0.0, "", 1}, {4, 2.25, "y", Variant()},
             {5, 7.5, "x", 2}, {6, Variant(), "z", 1}, {7, 1e300, Variant(), 2}, {8, -1e300, "x", 1}});
  add_table("few", {"ID:I", "H:F"}, {{2, 1.5}, {5, Variant()}, {7, -4.0}, {7, 3.0}});
  struct Case {
    std::string sql, worked_out;
  };
  const std::vector<Case> cases = {
      {"SELECT COUNT(*), COUNT(5), SUM(2), SUM(1.5), AVG(3), COUNT('a'), SUM(ID) FROM v", "ID + 0"},
      {"SELECT G, COUNT(T), SUM(F), AVG(F), COUNT(F), SUM(ID), AVG(ID), COUNT(*) FROM v GROUP BY G",
       "ID + 0"},
      {"SELECT COUNT(*), SUM(ID), SUM(G) FROM v WHERE ID > 2 AND ID < 8", "ID + 0"},
      {"SELECT v.G, COUNT(few.H), SUM(few.H), SUM(few.ID) FROM v JOIN few ON v.ID = few.ID GROUP "
       "BY v.G",
       "v.ID + 0"},
      {"SELECT COUNT(*), COUNT(few.H), SUM(few.H), SUM(few.ID) FROM v LEFT JOIN few ON v.ID = "
       "few.ID",
       "v.ID + 0"},
      {"SELECT v.G, COUNT(*), SUM(v.ID), SUM(few.ID) FROM v LEFT JOIN few ON v.ID = few.ID GROUP "
       "BY v.G",
       "v.ID + 0"},
      // DISTINCT, MIN, MAX and STDEV take the values read, texts too.
      {"SELECT G, COUNT(DISTINCT T), MIN(T), MAX(T), SUM(DISTINCT F), MIN(F), MAX(ID), STDEV(ID), "
       "COUNT(*) FROM v "
       "GROUP BY G",
       "ID + 0"},
      {"SELECT COUNT(DISTINCT T), COUNT(T), COUNT(*), MIN(F), MAX(F), AVG(DISTINCT G) FROM v",
       "ID + 0"},
      {"SELECT v.G, COUNT(DISTINCT few.ID), MAX(few.H), MIN(few.ID) FROM v LEFT JOIN few ON v.ID = "
       "few.ID "
       "GROUP BY v.G",
       "v.ID + 0"},
      {"SELECT MIN(5), COUNT(DISTINCT 1), SUM(ID) FROM v", "ID + 0"},
      // MIN and MAX of numbers (NULLs among them) in a loop that calls
      // nothing, keyed and not.
      {"SELECT T, MIN(G), MAX(G), MIN(F), MAX(F), COUNT(*), SUM(ID) FROM v GROUP BY T", "ID + 0"},
      {"SELECT MAX(G), MIN(F), SUM(F), MIN(ID) FROM v", "ID + 0"},
      // The same from the arguments' values (two sources; a literal's MIN).
      {"SELECT v.T, MIN(v.F), MAX(few.H), MAX(few.ID), SUM(v.ID) FROM v JOIN few ON v.ID = few.ID "
       "GROUP BY v.T",
       "v.ID + 0"},
      {"SELECT MIN(5), MAX(F), MIN(F), MIN(G), SUM(ID) FROM v", "ID + 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    open(c.sql);
    const std::string from_reads = all();
    std::string worked_out = c.sql;
    worked_out.insert(worked_out.find(" FROM"), ", " + c.worked_out);
    open(worked_out);
    EXPECT_EQ(from_reads, but_last(all()));
  }
}

// A row whose columns are all fields read plainly is filled by a loop of its
// own: it must hold what the same row holds beside a column worked out
// (texts empty, decoded or NULL, -0 and NaN, a LEFT JOIN's padded NULLs, a
// joined table's kept rows shown again; TOP's rows kept whole before it
// first picks its best, and those it decides after).
TEST_F(ReadingRows, RowsOfFieldsAloneHoldWhatRowsWithOtherColumnsHold) {
  const double nan = std::nan("");
  add_table("v", {"ID:I", "F:F", "T:S20", "G:I"},
            {{1, 0.5, "x", 1}, {2, Variant(), Variant(), Variant()}, {3, -0.0, "", 1}, {4, nan, "caf\xC3\xA9", 7},
             {5, 7.5, "x", 2}});
  add_table("few", {"ID:I", "H:F", "N:S5"}, {{2, 1.5, "b"}, {5, Variant(), Variant()}, {7, -4.0, "c"}, {5, 3.0, ""}});
  for (const std::string sql :
       {"SELECT T, ID, F, G FROM v",
        "SELECT v.T, few.N, few.H, v.F FROM v LEFT JOIN few ON v.ID = few.ID",
        "SELECT few.N, v.T, few.ID FROM v JOIN few ON v.G < few.ID", "SELECT TOP 2 T, ID, F FROM v",
        "SELECT TOP 3 T, F, G FROM v ORDER BY G DESC",
        "SELECT TOP 300 NAME, ID, K FROM t ORDER BY K DESC, NAME"}) {
    SCOPED_TRACE(sql);
    open(sql);
    const std::string plain = all();
    open(std::string(sql).insert(sql.find(" FROM"), ", 1 + 0"));
    EXPECT_EQ(plain, but_last(all()));
  }
}
