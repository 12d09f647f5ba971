// The joins of each driving row (sql/execution/join_steps.h): the steps
// taken level by level, LEFT joins padding a row no row of the step's table
// matched, and after the scan the rows of a RIGHT or FULL join's second
// table that matched nothing.
#include <algorithm>
#include <type_traits>

#include "platform/dataset.h"
#include "sql/execution/join_steps.h"
#include "sql/execution/join_where.h"
#include "sql/execution/row_filler.h"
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

// The filler reads a source again only once it moved: a driving row's
// fields are read once for all its joined rows. The last step's table
// moves for each row (nullptr: not followed). Out of line: once a scan.
[[gnu::noinline]] void follow_join_moves(RowFiller& filler, const platform::TDataSet* driving,
                                         const std::vector<std::unique_ptr<JoinStep>>& steps) {
  std::vector<const platform::TDataSet*> sources{driving};
  std::vector<const std::uint64_t*> moves{steps.front()->driving_moves()};
  for (const std::unique_ptr<JoinStep>& step : steps) {
    sources.push_back(step->dataset());
    moves.push_back(&step == &steps.back() ? nullptr : step->moves());
  }
  filler.follow_moves(sources.data(), moves.data(), sources.size());
  // The last step's rows are joined to many earlier rows: each row's
  // fields are read the first time it is shown.
  const JoinStep& last = *steps.back();
  const std::uint32_t* shown = last.shown_row();
  if (shown != nullptr && std::count(sources.begin(), sources.end(), last.dataset()) == 1) {
    filler.keep_rows(last.dataset(), shown, static_cast<std::uint32_t>(last.row_count()), last.kept_records(),
                     last.record_size());
  }
}

// A joined row the WHERE passes, where the filler may keep reads. Out of
// line: the join's loop, which meets many rows the WHERE fails, stays
// small.
[[gnu::noinline]] void add_row_keeping_reads(TSqlAnalizer& query) {
  // A filler made for other rows is replaced by the next row's: what it
  // keeps is never read.
  if (query.FRowFiller) query.FRowFiller->keep_unmoved();
  query.AddThisRecord(query.FDefDataSet);
  RowFiller& filler = *query.FRowFiller;
  if (!filler.follows_moves()) follow_join_moves(filler, query.FDefDataSet, query.FJoinSteps);
}

// The last step's table need not stand on each row it joins where its
// condition is decided without it (JoinStep::set_showing): nothing else reads
// its fields but the filler, from the values it keeps (RowFiller::shows_kept).
// Not for a RIGHT join, whose added rows are read after the scan.
// The terms of a WHERE taken apart that are checked on each joined row,
// and those checked once a driving row. Out of line: the join's loop takes
// add_joined_row inline, and the usual join checks neither.
[[gnu::noinline]] bool joined_terms_hold(const TSqlAnalizer& query) { return all_hold(query.FWhereJoinedTerms); }
[[gnu::noinline]] bool driving_terms_hold(const TSqlAnalizer& query) { return all_hold(query.FWhereDrivingTerms); }

bool last_step_unread(const TSqlAnalizer& query, const JoinStep& step) {
  return query.FRowFiller && !query.FRowsWhileReading && !step.right_outer() &&
         (query.FWhereOnDrivingRow || query.FWhereByJoinKeys || query.FMainWhereResolver == nullptr) &&
         query.FRowFiller->shows_kept(step.dataset());
}

}  // namespace

void TSqlAnalizer::plan_join_where(bool where_subqueries) {
  // A joined query's WHERE that reads only the first table is decided on
  // the driving row; any other is taken apart where it can be, or else
  // checked on every joined row. Not so a RIGHT or FULL join's: the rows a
  // driving row joins are matched even where the WHERE fails them, and
  // are not added again as rows that matched nothing.
  const bool right = !FJoinSteps.empty() && FJoinSteps.front()->right_outer();
  FWhereOnDrivingRow = FWhereContainsOnlyBasicFields && !where_subqueries && !right;
  FWhereByJoinKeys = !FWhereOnDrivingRow && FJoinList.Count() == 0 &&
                     keys_decide(FMainWhereResolver.get(), FJoinSteps);
  FWhereSplit = false;
  FWhereDrivingTerms.clear();
  FWhereJoinedTerms.clear();
  for (const std::unique_ptr<JoinStep>& step : FJoinSteps) step->set_row_terms({});
  JoinWhere split;
  if (FWhereOnDrivingRow || FWhereByJoinKeys ||
      !split_join_where(FMainWhereResolver.get(), FDefDataSet, FJoinSteps, FJoinList.Count() == 0, split)) {
    return;
  }
  FWhereSplit = true;
  FWhereDrivingTerms = std::move(split.driving);
  FWhereJoinedTerms = std::move(split.joined);
  FWhereByJoinKeys = FWhereJoinedTerms.empty();
  for (std::size_t s = 0; s < FJoinSteps.size(); ++s) FJoinSteps[s]->set_row_terms(std::move(split.steps[s]));
}

void TSqlAnalizer::DoJOINOn() {
  FJoinSteps.front()->driving_moved();
  FQandor->DisabledDataSets().clear();
  if (FWhereOnDrivingRow ? !where_passes() : FWhereSplit && !driving_terms_hold(*this)) return;
  // An inner first step's key that matches no row joins nothing: asked
  // first, as most driving rows of a selective join find nothing.
  const JoinStep& step = *FJoinSteps.front();
  if (step.has_key() && !step.left_outer()) {
    std::uint32_t first = 0;
    if (step.first_key_match(first)) join_level(0, &first);
    return;
  }
  join_level(0);
}

std::int64_t TSqlAnalizer::add_joined_row() {
  if (!FWhereOnDrivingRow && !FWhereByJoinKeys && !(FWhereSplit ? joined_terms_hold(*this) : where_passes())) {
    return 0;
  }
  if (FRowFiller && FRowFiller->follows_none()) {
    AddThisRecord(FDefDataSet);
  } else {
    add_row_keeping_reads(*this);
  }
  return 1;
}

std::int64_t TSqlAnalizer::join_level(std::size_t level, const std::uint32_t* first) {
  JoinStep& step = *FJoinSteps[level];
  const bool last = level + 1 == FJoinSteps.size();
  if (last) step.set_showing(!last_step_unread(*this, step));
  std::int64_t added = 0;
  bool matched = false;
  // Read once: the calls below may change what the step holds, as far as
  // the compiler knows.
  const bool right = step.right_outer();
  // A loop of its own where the step judges its rows by the WHERE's terms:
  // the usual join's stays as small.
  const auto visit = [&](auto judged) {
    return [&](std::uint32_t row) {
      if (!step.condition_holds()) return;
      if constexpr (decltype(judged)::value) {
        if (!step.row_passes(row)) return;
      }
      matched = true;
      if (right) step.mark_matched(row);
      added += last ? add_joined_row() : join_level(level + 1);
    };
  };
  if (step.judges_rows()) {
    step.for_each_candidate(visit(std::true_type{}), first);
  } else {
    step.for_each_candidate(visit(std::false_type{}), first);
  }
  if (!matched && step.left_outer()) {
    // The later levels still join, with this table's fields NULL.
    Disabled padded(*FQandor, step.dataset());
    step.padded();
    added += last ? add_joined_row() : join_level(level + 1);
    step.padded();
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
