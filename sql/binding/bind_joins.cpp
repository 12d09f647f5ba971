// The joins of binding (sql/execution/join_steps.h): one step per FROM table
// after the first, from the JOIN ... ON items or, for a SELECT without them,
// from the equalities between fields of two tables that the WHERE's
// top-level AND holds. Each step's table is read once into its key hash.
#include <cctype>

#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/base/qdmiscel.h"
#include "sql/binding/expr_text.h"
#include "sql/execution/join_steps.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

namespace {

[[noreturn]] void bad_reference() { throw EQandorError("Invalid field or table name in join clause"); }

constexpr std::string_view kDummy = "[dummy].";

}  // namespace

// The ON text with each unqualified field ("[dummy].NAME" as the parser
// writes it) given the first of the tables up to `table` that has it.
std::string TSqlAnalizer::qualified_join_text(const std::string& text, int table) {
  std::string out = text;
  for (std::size_t at = find_in_code(out, kDummy, true); at != std::string::npos;
       at = find_in_code(out, kDummy, true, at)) {
    std::size_t end = at + kDummy.size();
    if (end < out.size() && out[end] == '[') {
      end = out.find(']', end);
      end = end == std::string::npos ? out.size() : end + 1;
    } else {
      while (end < out.size() && (std::isalnum(static_cast<unsigned char>(out[end])) || out[end] == '_' ||
                                  static_cast<unsigned char>(out[end]) >= 0x80)) {
        ++end;
      }
    }
    const std::string name = out.substr(at + kDummy.size(), end - at - kDummy.size());
    const TTableItem* owner = nullptr;
    for (int t = 0; t <= table && owner == nullptr; ++t) {
      const TTableItem* item = FTableList.GetItem(t);
      if (item->DataSet->FindField(StripBrackets(name)) != nullptr) owner = item;
    }
    if (owner == nullptr) bad_reference();
    out.replace(at, kDummy.size(), BracketName(owner->Alias) + ".");
  }
  return out;
}

void TSqlAnalizer::bind_joins() {
  FJoinSteps.clear();
  if (FTableList.Count() < 2) return;
  std::vector<platform::TDataSet*> earlier{FTableList.GetItem(0)->DataSet};
  if (FJoinList.Count() > 0) {
    for (int d = 0; d < FJoinList.Count(); ++d) {
      const TJOINOnItem* item = FJoinList.GetItem(d);
      const int table = d + 1;
      if (table >= FTableList.Count()) bad_reference();
      auto step = std::make_unique<JoinStep>(item->FJOINAction, table, FTableList.GetItem(table)->DataSet);
      if (step->right_outer() && FJoinList.Count() > 1) {
        throw EQandorError("RIGHT and FULL joins are supported between two tables only");
      }
      auto condition = std::make_unique<TExprParser>(this, FBindings->dataset(FDefDataSet));
      try {
        condition->ParseExpression(qualified_join_text(item->FJOINExpression, table));
      } catch (const EExpression&) {
        bad_reference();
      }
      if (condition->Expression()->ExprType() != TExprType::ttBoolean) {
        throw EQandorError("Expresion is not of boolean type !");
      }
      step->set_condition(std::move(condition));
      step->find_key(earlier);
      earlier.push_back(step->dataset());
      FJoinSteps.push_back(std::move(step));
    }
  } else if (FStatement == TSQLStatement::ssSelect && FLJoinCandidateList.Count() > 0) {
    // The WHERE's equalities, all of them one AND: each table takes the
    // first that links it with an earlier table as its key; the whole WHERE
    // is checked on every joined row, unless the keys decide it all. The
    // keys are found among the top-level AND terms of the tree binding
    // compiled where scan() evaluates that very tree (it takes it over as
    // FMainWhereResolver, which lives as long as the steps are taken);
    // else, or where a table finds none there, the equalities are compiled
    // apart for its step.
    const TExpression* where =
        FWhereCheck != nullptr && FWhereCheckText == FWhereStr &&
                FWhereCheck->DefaultDataSet() == FBindings->dataset(FDefDataSet)
            ? FWhereCheck->Expression()
            : nullptr;
    std::string terms;
    for (int table = 1; table < FTableList.Count(); ++table) {
      auto step = std::make_unique<JoinStep>(TJoinAction::jkLeftInnerJoin, table, FTableList.GetItem(table)->DataSet);
      if (where == nullptr || !step->find_key_among(where, earlier)) {
        // Written once, for the first step that needs it.
        if (terms.empty()) {
          for (int i = 0; i < FLJoinCandidateList.Count(); ++i) {
            if (i > 0) terms += " AND ";
            terms += "(" + QualifiedField(FLJoinCandidateList[i], true) + " = " +
                     QualifiedField(FRJoinCandidateList[i], true) + ")";
          }
        }
        auto parsed = std::make_unique<TExprParser>(this, FBindings->dataset(FDefDataSet));
        parsed->ParseExpression(terms);
        step->find_key(std::move(parsed), earlier);
      }
      earlier.push_back(step->dataset());
      FJoinSteps.push_back(std::move(step));
    }
    // Key ranges of one table would narrow the others' rows too.
    FWhereOptimizeList.Clear();
  }
  for (auto& step : FJoinSteps) {
    // Each joined table is read through once for its keys.
    const AnalizerHost::InOrderRead in_order(*FQandor, step->dataset());
    step->prepare();
  }
}

}  // namespace sql
