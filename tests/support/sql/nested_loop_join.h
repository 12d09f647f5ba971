// The rows a join should give, found the slow way: every left row against
// every right row. For tests that check the engine's keyed and bounded joins
// against it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace sql_test {

// The "left|right" ids of the pairs `match` joins and, with `left_join`,
// "left|NULL" for each left row matching none; sorted. A row is any type
// with an `id`.
template <typename Row, typename Match>
std::vector<std::string> nested_loop_join(const std::vector<Row>& left, const std::vector<Row>& right,
                                          const Match& match, bool left_join) {
  std::vector<std::string> lines;
  for (const Row& x : left) {
    bool any = false;
    for (const Row& y : right) {
      if (!match(x, y)) continue;
      any = true;
      lines.push_back(std::to_string(x.id) + "|" + std::to_string(y.id));
    }
    if (left_join && !any) lines.push_back(std::to_string(x.id) + "|NULL");
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace sql_test
