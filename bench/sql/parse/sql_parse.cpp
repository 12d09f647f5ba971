// Scanning and parsing a 1 MB script of mixed statements, one analyzer per
// statement as the script runner does. Reports tokens and statements per
// second. Also WHERE clauses of 1,000 and 10,000 terms joined by AND, by OR
// and by both in turn: the time per term must stay flat as the chain grows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/string_list.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qdlex.h"

namespace {

class BenchHost : public sql::AnalizerHost {
 public:
  // The date literals in the statements put the month first: #6/30/2021# has no meaning with the
  // day first, as there is no month 30.
  BenchHost() { SetDateFormat("m/d/yyyy"); }
  // Returns a reference to sql, so the text must not change while an analyzer is reading it.
  const std::string& SQLText() const override { return sql; }
  std::string sql;
};

// Neighbouring literals are joined into one string, so the comma alone ends a statement: leaving
// one out would merge two statements without a compile error.
const char* const kStatements[] = {
    "SELECT c.id, c.name AS customer, SUM(o.total) FROM customers c INNER JOIN orders o ON "
    "c.id = o.customer_id WHERE o.placed >= #1/1/2020# AND o.total > 100.5 GROUP BY 1, c.name "
    "HAVING SUM(o.total) > 1000 ORDER BY 3 DESC",
    "SELECT * FROM items WHERE code IN ('A1', 'B2', 'C3') AND price BETWEEN 10 AND 20 AND "
    "name LIKE 'W%'",
    "UPDATE stock SET qty = qty - 1, changed = NOW WHERE item_id = 4711",
    "INSERT INTO log (at, who, what) VALUES (NOW, 'admin', 'price change: +5%')",
    "DELETE FROM sessions WHERE last_seen < #6/30/2021# OR user_id IS NULL",
    "SELECT TOP 10 name, (SELECT COUNT(*) FROM orders WHERE orders.cid = customers.id) FROM "
    "customers WHERE region NOT IN (SELECT region FROM closed) ORDER BY name",
    "CREATE TABLE 'archive.dbf' (ID INTEGER, NAME CHAR(40), TOTAL NUMERIC(12,2), NOTE BLOB(1), "
    "PRIMARY KEY (ID))",
    "SELECT CASE WHEN qty > 100 THEN 'bulk' WHEN qty > 10 THEN 'medium' ELSE 'small' END AS "
    "size, TRIM(BOTH ' ' FROM name), EXTRACT(YEAR FROM placed) FROM orders /* sizes */",
};

// Goes round the statements until their sizes, separators included, reach 1 MiB. The last one is
// added whole, so the total ends slightly above that.
std::vector<std::string> script_statements() {
  std::vector<std::string> out;
  std::size_t bytes = 0;
  for (std::size_t i = 0; bytes < 1024 * 1024; ++i) {
    std::string s = kStatements[i % std::size(kStatements)];
    // The terminator stays part of each statement, so the parser meets the semicolon and line end
    // too.
    s += ";\r\n";
    bytes += s.size();
    out.push_back(std::move(s));
  }
  return out;
}

void BM_ScanScript(benchmark::State& state) {
  std::string script;
  // Joined into one text here, so a single lexer runs through the whole megabyte, while
  // BM_ParseScript starts anew for each statement.
  for (const auto& s : script_statements()) script += s;
  std::int64_t tokens = 0;
  for (auto _ : state) {
    sql::TqdLexer lexer(script);
    // yylex returns 0 at the end of the text, which ends the loop. The count goes on over all
    // passes, so the rate below is not multiplied by the iterations.
    for (int t = lexer.yylex(); t != 0; t = lexer.yylex()) ++tokens;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(script.size()));
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanScript)->Unit(benchmark::kMillisecond);

void BM_ParseScript(benchmark::State& state) {
  const std::vector<std::string> statements = script_statements();
  std::int64_t tokens = 0;
  std::size_t bytes = 0;
  // Tokens and bytes are counted beforehand by a separate scan, outside the timing. They stand for
  // one pass, so the counters below multiply them by the iterations.
  for (const auto& s : statements) {
    sql::TqdLexer lexer(s);
    for (int t = lexer.yylex(); t != 0; t = lexer.yylex()) ++tokens;
    bytes += s.size();
  }
  BenchHost host;
  for (auto _ : state) {
    for (const auto& s : statements) {
      // The text is set before the analyzer is made, because the analyzer gets it from the host.
      host.sql = s;
      sql::TSqlAnalizer analizer(nullptr, &host);
      // A non-zero result turns the run into an error, so a rejected statement cannot pass for a
      // fast parse.
      if (analizer.Parse() != 0) state.SkipWithError("statement rejected");
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["tokens/s"] = benchmark::Counter(
      static_cast<double>(tokens) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["statements/s"] = benchmark::Counter(
      static_cast<double>(statements.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseScript)->Unit(benchmark::kMillisecond);

// range(0) terms; range(1): 0 AND, 1 OR, 2 AND and OR in turn. The terms
// name ten fields over and over, as a long filter on one table does.
std::string where_chain(std::int64_t terms, std::int64_t joiner) {
  std::string sql = "SELECT * FROM items WHERE ";
  for (std::int64_t i = 0; i < terms; ++i) {
    // No joiner stands before the first term. In turn, odd positions take AND and even ones OR:
    // three terms give "f0 = 0 AND f1 = 1 OR f2 = 2".
    if (i > 0) sql += joiner == 0 ? " AND " : joiner == 1 ? " OR " : i % 2 ? " AND " : " OR ";
    // Fields repeat after ten terms but the numbers do not: term 13 is "f3 = 13".
    sql += "f" + std::to_string(i % 10) + " = " + std::to_string(i);
  }
  return sql;
}

void BM_WhereChain(benchmark::State& state) {
  BenchHost host;
  host.sql = where_chain(state.range(0), state.range(1));
  for (auto _ : state) {
    sql::TSqlAnalizer analizer(nullptr, &host);
    if (analizer.Parse() != 0) state.SkipWithError("statement rejected");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(host.sql.size()));
  // Rate and invert together give seconds per term: 10 passes over 1,000 terms in 0.02 s come out
  // as 2 microseconds.
  state.counters["per_term"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Six runs, two lengths for each of three joiners. Compare the two lengths of one joiner: a
// per_term that rises with the length means the parser's cost grows faster than the chain.
BENCHMARK(BM_WhereChain)
    ->ArgsProduct({{1000, 10000}, {0, 1, 2}})
    ->ArgNames({"terms", "joiner"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
