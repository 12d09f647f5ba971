// The statements run in one SQL editor page, the most recent first. Running
// a statement again (the same text exactly, letter case included) moves it
// to the top instead of adding it twice. Kept in memory only.
//
// Plain C++, no Qt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

struct TSQLHistoryItem {
  std::string SQL;      // as run
  std::string OneLine;  // every line trimmed, each after a blank
};

// " " + each line of SQL without its leading and trailing blanks.
std::string HistoryOneLine(std::string_view SQL);

class TSQLHistory {
 public:
  // Puts SQL first; returns the index it had when it was there already, or -1.
  int Add(const std::string& SQL);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TSQLHistoryItem& Item(int Index) const { return FItems[static_cast<size_t>(Index)]; }

 private:
  std::vector<TSQLHistoryItem> FItems;
};

}  // namespace app
