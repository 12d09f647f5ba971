#include "engine/expression/gs_number_truth.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/expression/gs_operator_codes.h"

namespace engine {

std::unique_ptr<TgsNumberTruth> TgsNumberTruth::Compile(TgsExpBaseObject& root) {
  auto truth = std::unique_ptr<TgsNumberTruth>(new TgsNumberTruth);
  if (truth->add(root) < 0) return nullptr;
  truth->numbers_.assign(truth->fields_.size(), 0.0);
  truth->numbers_.insert(truth->numbers_.end(), truth->literals_.begin(), truth->literals_.end());
  truth->truths_.assign(truth->steps_.size(), 0);
  truth->make_regions();
  return truth;
}

void TgsNumberTruth::make_regions() {
  // A linear search of the bounds stays cheaper than the steps up to here.
  constexpr size_t kMostBounds = 32;
  if (fields_.size() != 1 || literals_.size() > kMostBounds) return;
  std::vector<double> bounds = literals_;
  // Every comparison keeps one outcome between two neighbouring literals
  // only when they are finite (the difference then has the sign the order
  // gives).
  for (const double b : bounds)
    if (!std::isfinite(b)) return;
  std::sort(bounds.begin(), bounds.end());
  // -0 and 0 are one bound: the difference of either with a number is the same.
  bounds.erase(std::unique(bounds.begin(), bounds.end(), [](double a, double b) { return a == b; }),
               bounds.end());
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  std::vector<uint8_t> regions(2 * bounds.size() + 1);
  for (size_t r = 0; r < regions.size(); ++r) {
    const size_t i = r / 2;
    // A number of the region: the bound itself, or one just above the
    // bound below (the region is empty where that is already the next
    // bound, and never looked up). Infinities stand outside every bound.
    double at;
    if (r % 2 == 1)
      at = bounds[i];
    else if (i == bounds.size())
      at = kInfinity;
    else if (i == 0)
      at = -kInfinity;
    else
      at = std::nextafter(bounds[i - 1], kInfinity);
    numbers_[0] = at;
    regions[r] = static_cast<uint8_t>(run_steps());
  }
  bounds_ = std::move(bounds);
  regions_ = std::move(regions);
}

uint32_t TgsNumberTruth::slot_of(const TgsExpOperator::LeafPlace& place) {
  if (!place.record) {
    literals_.push_back(place.number);
    return kLiteral | static_cast<uint32_t>(literals_.size() - 1);
  }
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TgsExpOperator::LeafPlace& f = fields_[i];
    if (f.record == place.record && f.offset == place.offset && f.length == place.length)
      return static_cast<uint32_t>(i);
  }
  fields_.push_back(place);
  return static_cast<uint32_t>(fields_.size() - 1);
}

int64_t TgsNumberTruth::add(TgsExpBaseObject& node) {
  Step step{Kind::kTrue, 0, 0, 0};
  switch (node.FExpType) {
    case etContainer:
      return node.FArgRight ? add(*node.FArgRight) : -1;
    case etBlnLit:
      step.kind = static_cast<TgsExpBlnLit&>(node).FExpLogic ? Kind::kTrue : Kind::kFalse;
      break;
    case etOperator: {
      auto& op = static_cast<TgsExpOperator&>(node);
      const TgsExpOperator::LeafPlace *left = nullptr, *right = nullptr;
      if (op.FOperator == kOpAnd || op.FOperator == kOpOr) {
        if (!op.FArgLeft || !op.FArgRight) return -1;
        const int64_t a = add(*op.FArgLeft);
        const int64_t b = a < 0 ? -1 : add(*op.FArgRight);
        if (b < 0) return -1;
        step = {op.FOperator == kOpAnd ? Kind::kAnd : Kind::kOr, 0, static_cast<uint32_t>(a),
                static_cast<uint32_t>(b)};
      } else if (op.FOperator == kOpNot) {
        if (op.FArgLeft || !op.FArgRight) return -1;
        const int64_t a = add(*op.FArgRight);
        if (a < 0) return -1;
        step = {Kind::kNot, 0, static_cast<uint32_t>(a), 0};
      } else if (op.NumberPlaces(left, right)) {
        // The outcomes the operator accepts, taken from the tree's own
        // comparison: bit 0 less, bit 1 equal, bit 2 greater.
        const auto accepts = static_cast<uint8_t>(TgsExpOperator::numbers_compare(op.FOperator, -1, 0) |
                                                  TgsExpOperator::numbers_compare(op.FOperator, 0, 0) << 1 |
                                                  TgsExpOperator::numbers_compare(op.FOperator, 1, 0) << 2);
        step = {Kind::kCompare, accepts, slot_of(*left), slot_of(*right)};
      } else {
        return -1;
      }
      break;
    }
    default:
      return -1;
  }
  steps_.push_back(step);
  return static_cast<int64_t>(steps_.size() - 1);
}

int TgsNumberTruth::Evaluate() {
  double* const numbers = numbers_.data();
  if (!regions_.empty()) {
    double value;
    if (!TgsExpOperator::number_at(fields_[0], value)) return -1;
    numbers[0] = value;
    // NaN stands in no region (every comparison of it reads as equal).
    if (value == value) {
      const double* const b = bounds_.data();
      const size_t bounds = bounds_.size();
      size_t i = 0;
      while (i < bounds && value > b[i]) ++i;
      return regions_[2 * i + (i < bounds && value == b[i] ? 1 : 0)];
    }
    return run_steps();
  }
  // Every field first: a text the tree reads its own way leaves the whole
  // record to it, whichever comparisons would have decided.
  const size_t fields = fields_.size();
  for (size_t i = 0; i < fields; ++i) {
    if (!TgsExpOperator::number_at(fields_[i], numbers[i])) return -1;
  }
  return run_steps();
}

int TgsNumberTruth::run_steps() {
  const double* const numbers = numbers_.data();
  const double* const literals = numbers + fields_.size();
  uint8_t* const truths = truths_.data();
  const Step* const steps = steps_.data();
  const size_t count = steps_.size();
  for (size_t i = 0; i < count; ++i) {
    const Step& s = steps[i];
    uint8_t value = 0;
    switch (s.kind) {
      case Kind::kCompare: {
        const double left = (s.a & kLiteral) ? literals[s.a & ~kLiteral] : numbers[s.a];
        const double right = (s.b & kLiteral) ? literals[s.b & ~kLiteral] : numbers[s.b];
        // As numbers_compare decides: the sign of the difference, 0 when
        // it has none.
        const double diff = left - right;
        const unsigned outcome = diff > 0 ? 2u : (diff < 0 ? 0u : 1u);
        value = (s.op >> outcome) & 1u;
        break;
      }
      case Kind::kAnd: value = truths[s.a] & truths[s.b]; break;
      case Kind::kOr: value = truths[s.a] | truths[s.b]; break;
      case Kind::kNot: value = truths[s.a] ^ 1u; break;
      case Kind::kTrue: value = 1; break;
      case Kind::kFalse: value = 0; break;
    }
    truths[i] = value;
  }
  return truths[count - 1];
}

}  // namespace engine
