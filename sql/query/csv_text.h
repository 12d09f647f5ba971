// Lines of delimited text, as the query's text export writes them.
#pragma once

#include <string>
#include <vector>

namespace sql {

struct TCsvStyle {
  char Delimiter = ',';
  // Encloses every value when not '\0' (doubled inside the value).
  char TextSeparator = '\0';
  // Without a TextSeparator: encloses in double quotes, quotes doubled, a
  // value that holds the delimiter, a double quote, a CR or LF, or blanks
  // at either end; other values are written as they are.
  bool IsCSV = false;
};

// The values joined by the delimiter, each quoted as the style says, and
// CR LF.
std::string CsvLine(const std::vector<std::string>& values, const TCsvStyle& style);

}  // namespace sql
