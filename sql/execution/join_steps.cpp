#include "sql/execution/join_steps.h"

#include <algorithm>

#include "sql/binding/expr_adapters.h"
#include "sql/expression/qexpr_nodes.h"

namespace sql {

namespace {

// The dataset a plain field node reads, or nullptr for any other node.
platform::TDataSet* field_dataset(const TExpression* node) {
  const auto* field = dynamic_cast<const TFieldExpr*>(node);
  if (field == nullptr) return nullptr;
  return TExprBindings::source_of(field->Field()->DataSet());
}

// The terms of the top-level AND chain of `node`.
void and_terms(const TExpression* node, std::vector<const TExpression*>& terms) {
  if (const auto* op = dynamic_cast<const TBinaryOp*>(node); op != nullptr && op->Op() == TOperator::opAnd) {
    and_terms(op->Left(), terms);
    and_terms(op->Right(), terms);
    return;
  }
  terms.push_back(node);
}

double number_key(const TExpression& node) { return node.AsFloat() + 0.0; }

template <typename Map, typename Key>
void link_row(Map& heads, Key key, std::uint32_t row, std::vector<std::uint32_t>& next) {
  auto [it, added] = heads.try_emplace(std::move(key), typename Map::mapped_type{row, row});
  if (!added) {
    next[it->second.last] = row;
    it->second.last = row;
  }
}

}  // namespace

bool JoinStep::condition_holds() const {
  if (!condition_ || condition_->Expression() == nullptr) return true;
  return condition_->Expression()->AsBoolean();
}

bool JoinStep::find_key(const std::vector<platform::TDataSet*>& earlier) {
  if (!condition_ || condition_->Expression() == nullptr) return false;
  return find_key_in(condition_->Expression(), earlier);
}

bool JoinStep::find_key(std::unique_ptr<TExprParser> terms, const std::vector<platform::TDataSet*>& earlier) {
  if (terms->Expression() == nullptr || !find_key_in(terms->Expression(), earlier)) return false;
  key_owner_ = std::move(terms);
  return true;
}

bool JoinStep::find_key_in(const TExpression* root, const std::vector<platform::TDataSet*>& earlier) {
  std::vector<const TExpression*> terms;
  and_terms(root, terms);
  for (const TExpression* term : terms) {
    const auto* eq = dynamic_cast<const TRelationalOp*>(term);
    if (eq == nullptr || eq->Op() != TOperator::opEq) continue;
    const TExpression* sides[2] = {eq->Left(), eq->Right()};
    for (int s = 0; s < 2; ++s) {
      platform::TDataSet* mine = field_dataset(sides[s]);
      platform::TDataSet* other = field_dataset(sides[1 - s]);
      if (mine != dataset_ || other == nullptr ||
          std::find(earlier.begin(), earlier.end(), other) == earlier.end()) {
        continue;
      }
      later_key_ = sides[s];
      earlier_key_ = sides[1 - s];
      text_key_ = CommonType(later_key_->ExprType(), earlier_key_->ExprType()) == TExprType::ttString;
      return true;
    }
  }
  return false;
}

void JoinStep::prepare() {
  bookmarks_.clear();
  next_.clear();
  for (dataset_->First(); !dataset_->Eof(); dataset_->Next()) {
    bookmarks_.push_back(dataset_->GetBookmark());
    if (!has_key()) continue;
    const auto row = static_cast<std::uint32_t>(bookmarks_.size() - 1);
    next_.push_back(kEnd);
    // NULL never joins: such a row is no key's match.
    if (later_key_->IsNull()) continue;
    // The rows of one key are linked in table order behind its first.
    if (text_key_) {
      link_row(text_heads_, later_key_->AsString(), row, next_);
    } else {
      link_row(number_heads_, number_key(*later_key_), row, next_);
    }
  }
  matched_.assign(bookmarks_.size(), false);
}

std::uint32_t JoinStep::first_match() const {
  if (earlier_key_->IsNull()) return kEnd;
  if (text_key_) {
    const auto it = text_heads_.find(earlier_key_->AsString());
    return it == text_heads_.end() ? kEnd : it->second.first;
  }
  const auto it = number_heads_.find(number_key(*earlier_key_));
  return it == number_heads_.end() ? kEnd : it->second.first;
}

}  // namespace sql
