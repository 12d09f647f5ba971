/*
 * Builds one line of delimited text, choosing for each value between forced quoting, quoting on
 * need and plain output.
 */
#include "sql/query/csv_text.h"

namespace sql {

namespace {

// Doubling keeps an inner quote from ending the value: a"b becomes "a""b".
std::string enclosed(const std::string& value, char quote) {
  std::string out(1, quote);
  for (char c : value) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

bool needs_quotes(const std::string& value, char delimiter) {
  // An empty value stays bare, and this test also guards front() and back(), which need a
  // character.
  if (value.empty()) return false;
  if (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' || value.back() == '\t') return true;
  return value.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string::npos;
}

}  // namespace

std::string CsvLine(const std::vector<std::string>& values, const TCsvStyle& style) {
  std::string line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += style.Delimiter;
    const std::string& value = values[i];
    // A separator overrides IsCSV and encloses even empty values.
    if (style.TextSeparator != '\0') {
      line += enclosed(value, style.TextSeparator);
    } else if (style.IsCSV && needs_quotes(value, style.Delimiter)) {
      line += enclosed(value, '"');
    } else {
      line += value;
    }
  }
  line += "\r\n";
  return line;
}

}  // namespace sql
