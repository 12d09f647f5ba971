// TgsNumberTruth: a filter of number comparisons decided per record in a
// flat pass. A dBASE filter handed over by a query is mostly comparisons of
// N and F fields with numbers under .AND., .OR., .NOT. and brackets; walking
// the tree for it read each field again for every comparison naming it and
// cost ~1,000 instructions a record. Here each field is read once a record
// and the comparisons and their logic are a loop over a few steps.
//
// The outcome is the tree's own (TgsExpOperator::truth): the same places
// read with the same rules, the same comparison of the two numbers. Where a
// field's text is no plain decimal the record is left to the tree, which
// reads such texts its own way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/expression/gs_expression.h"

namespace engine {

class TgsNumberTruth {
 public:
  // The flat form of `root`, or null where any node is not a number
  // comparison (both sides number places: N or F fields and number
  // literals), .AND., .OR., .NOT., brackets or a logical literal.
  static std::unique_ptr<TgsNumberTruth> Compile(TgsExpBaseObject& root);

  // 1 true, 0 false; -1 where a field's text is no plain decimal.
  int Evaluate();

 private:
  enum class Kind : uint8_t { kCompare, kAnd, kOr, kNot, kTrue, kFalse };
  // A comparison names two number slots (a field's, or a literal's marked
  // kLiteral) and the outcomes it accepts; the logic steps name earlier
  // steps (children come before their parents).
  static constexpr uint32_t kLiteral = 0x80000000u;
  struct Step {
    Kind kind;
    uint8_t op;
    uint32_t a;
    uint32_t b;
  };

  // The step index of `node`'s code, or -1 where it cannot be written so.
  int64_t add(TgsExpBaseObject& node);
  uint32_t slot_of(const TgsExpOperator::LeafPlace& place);
  // The steps' outcome for the field values in numbers_.
  int run_steps();
  // With one field, the outcome as a table over where its number lies among
  // the literals (below the first, equal to it, between it and the next...),
  // each entry the steps' own outcome for a number lying there: a record
  // then costs a few comparisons instead of a pass over every step.
  void make_regions();

  std::vector<Step> steps_;
  // Fields' places, read into the first numbers_ each record; the
  // literals' values follow them.
  std::vector<TgsExpOperator::LeafPlace> fields_;
  std::vector<double> literals_;
  std::vector<double> numbers_;
  std::vector<uint8_t> truths_;
  // make_regions' table: the literals sorted without repeats, and the
  // outcome of region 2i (below bounds_[i], above the one before) and 2i+1
  // (equal to bounds_[i]). Empty where there is no table.
  std::vector<double> bounds_;
  std::vector<uint8_t> regions_;
};

}  // namespace engine
