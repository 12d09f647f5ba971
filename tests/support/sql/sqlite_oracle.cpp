/*
 * Packs tables, earlier changes and a query into one JSON request and feeds it to a Python script,
 * which replays them in an in-memory SQLite database and prints the result for splitting back into
 * rows. The script creates and fills the tables first, then applies the changes, then queries.
 * Each call starts from an empty database, so nothing carries over between calls.
 */
#include "tests/support/sql/sqlite_oracle.h"

#include "tests/support/run_tool.h"

namespace sql_test {

namespace {

// A Python script that loads the tables into an in-memory SQLite database
// and prints the query's rows, one per line, as row_text writes them.
const char* const kScript = R"PY(
import sqlite3, sys, json, re
request = json.loads(sys.stdin.read())
db = sqlite3.connect(":memory:")
types = {"I": "INTEGER", "L": "INTEGER", "F": "REAL", "S": "TEXT", "B": "INTEGER", "M": "TEXT", "D": "REAL"}
for t in request["tables"]:
    cols = [c.split(":") for c in t["columns"]]
    db.execute("CREATE TABLE %s (%s)" % (t["name"], ", ".join("%s %s" % (n, types[k[0]]) for n, k in cols)))
    for row in t["rows"]:
        vals = []
        for (n, k), v in zip(cols, row):
            if v == "NULL": vals.append(None)
            elif k[0] in "IL": vals.append(int(v))
            elif k[0] in "FD": vals.append(float(v))
            elif k[0] == "B": vals.append(1 if v in ("TRUE", "true", "1") else 0)
            else: vals.append(v)
        db.execute("INSERT INTO %s VALUES (%s)" % (t["name"], ", ".join("?" * len(vals))), vals)
def text(v):
    if v is None: return "NULL"
    if isinstance(v, float):
        if v == int(v) and abs(v) < 1e15: return str(int(v))
        return repr(v)
    return str(v)
for change in request["changes"]:
    # A series of INSERT statements, one at a time.
    for part in re.split(r"(?i)\s+(?=INSERT\s+INTO\b)", change):
        db.execute(part)
for row in db.execute(request["sql"]):
    print("|".join(text(v) for v in row))
)PY";

// Escapes only quotes and backslashes, so a"b becomes "a\"b". Other bytes pass through as they
// are; the text must hold no raw control characters, which json.loads refuses inside a string.
std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<std::string> sqlite_rows(const std::vector<CaseTable>& tables,
                                     const std::vector<std::string>& changes, const std::string& sql) {
  std::string request = "{\"sql\": " + json_text(sql) + ", \"changes\": [";
  for (std::size_t c = 0; c < changes.size(); ++c) request += (c ? ", " : "") + json_text(changes[c]);
  request += "], \"tables\": [";
  for (std::size_t t = 0; t < tables.size(); ++t) {
    if (t > 0) request += ", ";
    request += "{\"name\": " + json_text(tables[t].name) + ", \"columns\": [";
    for (std::size_t c = 0; c < tables[t].columns.size(); ++c) {
      request += (c ? ", " : "") + json_text(tables[t].columns[c]);
    }
    request += "], \"rows\": [";
    for (std::size_t r = 0; r < tables[t].rows.size(); ++r) {
      request += r ? ", [" : "[";
      for (std::size_t c = 0; c < tables[t].rows[r].size(); ++c) {
        // Values travel as strings even for numeric columns; the script converts them by the first
        // letter of the column type and turns NULL into None.
        request += (c ? ", " : "") + json_text(tables[t].rows[r][c]);
      }
      request += "]";
    }
    request += "]}";
  }
  request += "]}";
  const testing_support::ToolResult result =
      testing_support::run_tool({"/usr/bin/python3", "-c", kScript}, request);
  // A failure comes back as a row, not an exception, so a caller comparing rows sees the reason
  // among them.
  if (result.exit_code != 0) return {"sqlite failed: " + result.err};
  std::vector<std::string> rows;
  std::string line;
  for (char c : result.out) {
    // A row is stored only when its newline arrives. The script's print ends every row with one,
    // so no tail is left over, and a row holding one empty text still counts as an empty line.
    if (c == '\n') {
      rows.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return rows;
}

}  // namespace sql_test
