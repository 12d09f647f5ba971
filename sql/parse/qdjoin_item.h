// JOIN items of a statement: the kind of join and its ON condition as the
// parser reads them. The join executor attaches its key lists and compiled
// conditions to the same items.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sql {

class TSqlAnalizer;
class TJOINOnList;

enum class TJoinAction {
  jkLeftInnerJoin,
  jkRightInnerJoin,
  jkLeftOuterJoin,
  jkRightOuterJoin,
  jkFullOuterJoin
};

struct TJOINOnItem {
  TJOINOnList* FJOINOnList = nullptr;  // owning list
  TJoinAction FJOINAction = TJoinAction::jkLeftInnerJoin;
  std::string FJOINExpression;  // the ON condition text
  // The two field references of the condition's first comparison.
  std::string FLeftRefTest;
  std::string FRightRefTest;
  bool FGraphicJoin = false;
};

class TJOINOnList {
 public:
  explicit TJOINOnList(TSqlAnalizer* analizer) : FAnalizer(analizer) {}
  // Appends a copy of `item` owned by this list and returns it.
  TJOINOnItem* Add(const TJOINOnItem& item) {
    FItems.push_back(std::make_unique<TJOINOnItem>(item));
    FItems.back()->FJOINOnList = this;
    return FItems.back().get();
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  // REQUIRES: 0 <= index < Count().
  TJOINOnItem* GetItem(int index) const { return FItems[static_cast<std::size_t>(index)].get(); }
  void Clear() { FItems.clear(); }

  TSqlAnalizer* FAnalizer;  // not owned

 private:
  std::vector<std::unique_ptr<TJOINOnItem>> FItems;
};

}  // namespace sql
