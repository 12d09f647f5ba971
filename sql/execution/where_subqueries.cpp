// WHERE subqueries as predicates: each "(Subquery n)" of the WHERE text is
// handed to the compiler as __SUBQUERY(n), and the comparison that holds it
// becomes a quantified comparison over the subquery's stored rows
// (sql/execution/subquery_values.h). The WHERE compiles once, so AND, OR
// and NOT combine these predicates like any other condition.
#include <cctype>

#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/binding/expr_text.h"
#include "sql/execution/subquery_values.h"
#include "sql/parse/qdanalizer.h"
#include "sql/results/qdresultset.h"

namespace sql {

std::string TSqlAnalizer::with_subquery_names(const std::string& text) {
  static constexpr std::string_view kOpen = "(Subquery ";
  // Most WHEREs hold no subquery: a look at each "(" tells, before the
  // reading of the text as code.
  const std::string_view view = text;
  bool may_hold = false;
  for (std::size_t at = view.find('('); at != std::string_view::npos && !may_hold; at = view.find('(', at + 1)) {
    may_hold = equals_ignore_case(view.substr(at, kOpen.size()), kOpen);
  }
  if (!may_hold) return text;
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t copied = 0;  // text before this is in `out`
  for (std::size_t at = find_in_code(view, kOpen, true); at != std::string::npos;
       at = find_in_code(view, kOpen, true, at + 1)) {
    const std::size_t digits = at + kOpen.size();
    std::size_t end = digits;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == digits || end >= text.size() || text[end] != ')') continue;
    out.append(text, copied, at - copied);
    out += "__SUBQUERY(";
    out.append(text, digits, end + 1 - digits);
    copied = end + 1;
  }
  out.append(text, copied);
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
