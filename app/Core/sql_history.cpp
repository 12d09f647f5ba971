/*
 * Keeps the statements in one vector, newest at the front, with equal texts found by linear
 * search. The one-line form is built once, when a statement is first added.
 */
#include "app/Core/sql_history.h"

#include <algorithm>

namespace app {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::string HistoryOneLine(std::string_view SQL) {
  std::string out;
  size_t start = 0;
  // With <= the empty piece after a final newline still counts as a line: "a\n" gives " a ", and
  // an empty text gives one blank.
  while (start <= SQL.size()) {
    size_t end = SQL.find('\n', start);
    if (end == std::string_view::npos) end = SQL.size();
    size_t a = start, b = end;
    while (a < b && is_blank(SQL[a])) ++a;
    while (b > a && is_blank(SQL[b - 1])) --b;
    out += ' ';
    out.append(SQL.substr(a, b - a));
    start = end + 1;
  }
  return out;
}

int TSQLHistory::Add(const std::string& SQL) {
  const auto found =
      std::find_if(FItems.begin(), FItems.end(), [&](const TSQLHistoryItem& item) { return item.SQL == SQL; });
  if (found != FItems.end()) {
    const int index = static_cast<int>(found - FItems.begin());
    // Moves only the found item: A B C with C found becomes C A B.
    std::rotate(FItems.begin(), found, found + 1);
    return index;
  }
  FItems.insert(FItems.begin(), TSQLHistoryItem{SQL, HistoryOneLine(SQL)});
  return -1;
}

}  // namespace app
