// The joins of each driving row (sql/execution/join_steps.h): the steps
// taken level by level, LEFT joins padding a row no row of the step's table
// matched, and after the scan the rows of a RIGHT or FULL join's second
// table that matched nothing.
#include "platform/dataset.h"
#include "sql/execution/join_steps.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

namespace {

// The dataset is on the query's disabled list (its fields read as NULL)
// while the guard lives.
class Disabled {
 public:
  Disabled(AnalizerHost& host, const platform::TDataSet* dataset) : list_(host.DisabledDataSets()) {
    list_.push_back(dataset);
  }
  ~Disabled() { list_.pop_back(); }
  Disabled(const Disabled&) = delete;
  Disabled& operator=(const Disabled&) = delete;

 private:
  std::vector<const platform::TDataSet*>& list_;
};

}  // namespace

void TSqlAnalizer::DoJOINOn() {
  FQandor->DisabledDataSets().clear();
  if (FWhereOnDrivingRow && !where_passes()) return;
  join_level(0);
}

std::int64_t TSqlAnalizer::add_joined_row() {
  if (!FWhereOnDrivingRow && !FWhereByJoinKeys && !where_passes()) return 0;
  AddThisRecord(FDefDataSet);
  return 1;
}

std::int64_t TSqlAnalizer::join_level(std::size_t level) {
  JoinStep& step = *FJoinSteps[level];
  const bool last = level + 1 == FJoinSteps.size();
  std::int64_t added = 0;
  bool matched = false;
  step.for_each_candidate([&](std::uint32_t row) {
    if (!step.condition_holds()) return;
    matched = true;
    if (step.right_outer()) step.mark_matched(row);
    added += last ? add_joined_row() : join_level(level + 1);
  });
  if (!matched && step.left_outer()) {
    // The later levels still join, with this table's fields NULL.
    Disabled padded(*FQandor, step.dataset());
    added += last ? add_joined_row() : join_level(level + 1);
  }
  return added;
}

void TSqlAnalizer::add_unmatched_right_rows() {
  if (FJoinSteps.size() != 1 || !FJoinSteps.front()->right_outer()) return;
  JoinStep& step = *FJoinSteps.front();
  FQandor->DisabledDataSets().clear();
  Disabled padded(*FQandor, FDefDataSet);
  for (std::int64_t row = 0; row < step.row_count(); ++row) {
    const auto r = static_cast<std::uint32_t>(row);
    if (step.matched(r)) continue;
    step.position(r);
    if (!where_passes()) continue;
    AddThisRecord(FDefDataSet);
  }
}

}  // namespace sql
