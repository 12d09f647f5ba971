// The records a WHERE can hold on, from the host's indexes: each equality
// of a field of the scanned dataset with a literal, or comparison of a
// number field with a number, gives the records whose field may hold such
// a value; AND keeps the records of one side (the one
// with fewer keys, or the one side that gives any), OR those of either side
// (when both give them). Any other condition can hold on every record. The
// keys are counted first, and a plan looks at no more of them than the
// host's budget. The records are candidates
// only: the scan reads them in record order and checks the WHERE on each.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sql/binding/analizer_host.h"
#include "sql/expression/qdexpr.h"

namespace sql {

// The candidates of `where` over `dataset`, ascending and distinct;
// nullopt when any record may pass (no index serves a part that decides)
// or the plan would look at more keys than the host's budget.
// `filtered`: the scan would otherwise have the host's filter make its set
// of the records (BeginCandidates).
std::optional<std::vector<int>> where_candidates(const TExpression& where, AnalizerHost& host,
                                                 platform::TDataSet* dataset, bool filtered);

// The values of the number `field` that the comparisons of the field with
// number literals in `where` let pass on every row (terms of an AND, not
// under OR or NOT; the field first), each literal read as the candidates
// read it; none: infinite.
AnalizerHost::TWalkBounds walk_bounds(const TExpression* where, const platform::TField* field);

// Puts record numbers in ascending order without repeats.
void ascending_distinct(std::vector<int>& records);

}  // namespace sql
