// WHERE subqueries as predicates: each "(Subquery n)" of the WHERE text is
// handed to the compiler as __SUBQUERY(n), and the comparison that holds it
// becomes a quantified comparison over the subquery's stored rows
// (sql/execution/subquery_values.h). The WHERE compiles once, so AND, OR
// and NOT combine these predicates like any other condition.
#include <cctype>

#include "sql/base/qd_errors.h"
#include "sql/binding/expr_text.h"
#include "sql/execution/subquery_values.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"

namespace sql {

std::string TSqlAnalizer::with_subquery_names(const std::string& text) {
  static constexpr std::string_view kOpen = "(Subquery ";
  std::string out = text;
  for (std::size_t at = find_in_code(out, kOpen, true); at != std::string::npos;
       at = find_in_code(out, kOpen, true, at + 1)) {
    std::size_t end = at + kOpen.size();
    while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end]))) ++end;
    if (end == at + kOpen.size() || end >= out.size() || out[end] != ')') continue;
    const std::string number = out.substr(at + kOpen.size(), end - at - kOpen.size());
    out.replace(at, end + 1 - at, "__SUBQUERY(" + number + ")");
  }
  return out;
}

ExprPtr TSqlAnalizer::SubqueryComparison(TOperator op, ExprPtr left, int index) {
  if (index < 0 || index >= static_cast<int>(FSubQueryList.size())) return nullptr;
  TSqlAnalizer* sub = FSubQueryList[static_cast<std::size_t>(index)].get();
  if (sub == nullptr || sub->ResultSet() == nullptr) return nullptr;
  if (FSubqueryValues.size() < FSubQueryList.size()) FSubqueryValues.resize(FSubQueryList.size());
  auto& values = FSubqueryValues[static_cast<std::size_t>(index)];
  if (!values) values = std::make_unique<TSubqueryValues>(*sub->ResultSet());
  return std::make_unique<TQuantifiedCompare>(op, std::move(left), *values,
                                              sub->FSubqueryKind == TSubqueryKind::skAll);
}

}  // namespace sql
