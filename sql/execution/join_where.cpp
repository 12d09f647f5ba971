/*
 * Sorts the AND terms of a joined query's WHERE by how early each can be checked. split_join_where
 * first turns down joins it cannot split, then has and_terms flatten the condition and takes the
 * terms left to right. For each, raises_nothing both judges the term and collects the datasets it
 * reads. Those datasets, and whether an earlier term may raise, decide which list of JoinWhere
 * gets the term.
 */
#include "sql/execution/join_where.h"

#include <algorithm>

#include "sql/binding/expr_adapters.h"
#include "sql/execution/join_steps.h"
#include "sql/expression/qexpr_nodes.h"

namespace sql {

// Left goes before right, so (a AND b) AND c appends a, b, c in written order, while an OR stays
// whole as one term.
void and_terms(const TExpression* node, std::vector<const TExpression*>& terms) {
  if (const auto* op = node_as<TBinaryOp>(node);
      op != nullptr && op->Op() == TOperator::opAnd && op->ExprType() == TExprType::ttBoolean) {
    and_terms(op->Left(), terms);
    and_terms(op->Right(), terms);
    return;
  }
  terms.push_back(node);
}

platform::TDataSet* field_dataset(const TExpression* node) {
  const auto* field = node_as<TFieldExpr>(node);
  if (field == nullptr) return nullptr;
  return TExprBindings::source_of(field->Field()->DataSet());
}

namespace {

// A literal, or a field of a source dataset that is no blob (whose read
// could reach a memo file), its dataset added to `read`.
bool plain_operand(const TExpression* node, std::vector<const platform::TDataSet*>& read) {
  if (node_as<TStringLiteral>(node) != nullptr || node_as<TFloatLiteral>(node) != nullptr ||
      node_as<TIntegerLiteral>(node) != nullptr) {
    return true;
  }
  platform::TDataSet* dataset = field_dataset(node);
  if (dataset == nullptr) return false;
  // The cast holds because field_dataset gives a dataset only for a TFieldExpr.
  const platform::TField* field = TExprBindings::source_of(static_cast<const TFieldExpr*>(node)->Field());
  if (field == nullptr || field->IsBlob()) return false;
  if (std::find(read.begin(), read.end(), dataset) == read.end()) read.push_back(dataset);
  return true;
}

// `node` can raise nothing however often it is checked (see join_where.h);
// the datasets it reads are added to `read`.
bool raises_nothing(const TExpression* node, std::vector<const platform::TDataSet*>& read) {
  if (const auto* op = node_as<TRelationalOp>(node)) {
    // The && stops at the first refusal, so `read` is complete only when the result is true.
    return CommonType(op->Left()->ExprType(), op->Right()->ExprType()) != TExprType::ttBoolean &&
           plain_operand(op->Left(), read) && plain_operand(op->Right(), read);
  }
  if (const auto* op = node_as<TBinaryOp>(node)) {
    return (op->Op() == TOperator::opAnd || op->Op() == TOperator::opOr) &&
           op->ExprType() == TExprType::ttBoolean && raises_nothing(op->Left(), read) &&
           raises_nothing(op->Right(), read);
  }
  if (const auto* op = node_as<TUnaryOp>(node)) {
    return op->Op() == TOperator::opNot && op->ExprType() == TExprType::ttBoolean &&
           raises_nothing(op->Inner(), read);
  }
  return false;
}

}  // namespace

bool split_join_where(const TExpression* where, const platform::TDataSet* driving,
                      const std::vector<std::unique_ptr<JoinStep>>& steps, bool keys, JoinWhere& out) {
  out = JoinWhere{};
  if (where == nullptr || steps.empty()) return false;
  std::vector<const platform::TDataSet*> sources{driving};
  for (const auto& step : steps) {
    if (step->right_outer() || std::find(sources.begin(), sources.end(), step->dataset()) != sources.end()) {
      return false;
    }
    sources.push_back(step->dataset());
  }
  out.steps.resize(steps.size());
  std::vector<const TExpression*> terms;
  and_terms(where, terms);
  bool moved = false;
  bool earlier_raise_nothing = true;
  std::vector<const platform::TDataSet*> read;
  for (const TExpression* term : terms) {
    // Tested before raises_nothing, so a term dropped here leaves earlier_raise_nothing as it was.
    if (keys && std::any_of(steps.begin(), steps.end(), [&](const auto& step) { return step->decides(term); })) {
      moved = true;
      continue;
    }
    read.clear();
    // Once false this stays false: if the second of three terms may raise, the third goes to
    // `joined` too, even when it is a plain comparison, unless the keys decide it.
    earlier_raise_nothing = earlier_raise_nothing && raises_nothing(term, read);
    if (!earlier_raise_nothing || read.size() > 1) {
      out.joined.push_back(term);
      continue;
    }
    // A term of literals alone, such as 1 = 0, reads no dataset and is checked with the driving
    // row.
    if (read.empty() || read.front() == driving) {
      out.driving.push_back(term);
      moved = true;
      continue;
    }
    const auto at = std::find(sources.begin() + 1, sources.end(), read.front());
    if (at == sources.end() || steps[static_cast<std::size_t>(at - sources.begin() - 1)]->left_outer()) {
      out.joined.push_back(term);
      continue;
    }
    // `sources` starts with the driving dataset, so position 2 there is steps[1].
    out.steps[static_cast<std::size_t>(at - sources.begin() - 1)].push_back(term);
    moved = true;
  }
  return moved;
}

}  // namespace sql
