// A joined query's WHERE taken apart by what its top-level AND terms read,
// so that each is checked as seldom as it can be: a term that reads only
// the driving table once a driving row, one that reads only the table of
// an inner step once a row of that table (JoinStep::set_row_terms), one
// that the steps' keys decide (a join written in the WHERE) never, and the
// rest on each joined row, in their order.
//
// A term is moved only where checking it earlier, more seldom or on rows
// that join nothing shows nothing the joined rows would not: it compares
// plain fields (no blob) and literals, alone or under AND, OR and NOT, so
// it can raise nothing, and every term before it does so too (a term that
// may raise is still met first on every row it was met on). A LEFT step's
// table, padded with NULLs, and a RIGHT or FULL join's, whose rows the scan
// adds after the joins, keep their terms on the joined rows; so do all the
// terms where two FROM items read one dataset.
#pragma once

#include <memory>
#include <vector>

#include "platform/dataset.h"
#include "sql/expression/qdexpr.h"

namespace sql {

class JoinStep;

// The terms of the top-level AND chain of `node` (AND of booleans).
void and_terms(const TExpression* node, std::vector<const TExpression*>& terms);
// The dataset a plain field node reads, or nullptr for any other node.
platform::TDataSet* field_dataset(const TExpression* node);

struct JoinWhere {
  std::vector<const TExpression*> driving;
  std::vector<const TExpression*> joined;
  // Per step, the terms that read its table alone.
  std::vector<std::vector<const TExpression*>> steps;
};

// `where` apart as above over the `driving` dataset and the steps; `keys`:
// the terms the steps' keys decide are dropped. False where no term would
// move (the whole WHERE is then checked on each joined row).
bool split_join_where(const TExpression* where, const platform::TDataSet* driving,
                      const std::vector<std::unique_ptr<JoinStep>>& steps, bool keys, JoinWhere& out);

// Every term of `terms` holds, in their order.
inline bool all_hold(const std::vector<const TExpression*>& terms) {
  for (const TExpression* term : terms) {
    if (!term->AsBoolean()) return false;
  }
  return true;
}

}  // namespace sql
