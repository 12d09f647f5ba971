#include "sql/tables/filter_shape.h"

#include <cstddef>

namespace sql {

namespace {

// What a part of a filter keeps: records equal to a few literals only, all
// records but those, or anything else.
enum class Shape { kOther, kFewKept, kFewDropped };

Shape negated(Shape s) {
  if (s == Shape::kFewKept) return Shape::kFewDropped;
  if (s == Shape::kFewDropped) return Shape::kFewKept;
  return Shape::kOther;
}

// A reading of the filter's words by precedence (OR, AND, NOT, then
// comparisons and parentheses); any word it does not expect makes the whole
// text kOther.
class ShapeReader {
 public:
  explicit ShapeReader(std::string_view text) : text_(text) { next(); }

  Shape whole() {
    const Shape s = either();
    return failed_ || kind_ != Kind::kEnd ? Shape::kOther : s;
  }

 private:
  enum class Kind { kName, kNumber, kEqual, kUnequal, kCompare, kOpen, kClose, kEnd, kOther };

  static bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  void next() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
    word_ = {};
    if (at_ >= text_.size()) {
      kind_ = Kind::kEnd;
      return;
    }
    const std::size_t from = at_;
    const char c = text_[at_];
    const char after = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
    if (digit(c) || ((c == '-' || c == '+' || c == '.') && (digit(after) || after == '.'))) {
      ++at_;
      while (at_ < text_.size() && (digit(text_[at_]) || text_[at_] == '.')) ++at_;
      kind_ = Kind::kNumber;
    } else if (name_char(c)) {
      while (at_ < text_.size() && name_char(text_[at_])) ++at_;
      kind_ = Kind::kName;
    } else if ((c == '<' && after == '>') || (c == '!' && after == '=')) {
      at_ += 2;
      kind_ = Kind::kUnequal;
    } else if ((c == '<' || c == '>') && after == '=') {
      at_ += 2;
      kind_ = Kind::kCompare;
    } else if (c == '=' && after != '=') {
      ++at_;
      kind_ = Kind::kEqual;
    } else if (c == '<' || c == '>') {
      ++at_;
      kind_ = Kind::kCompare;
    } else if (c == '(' || c == ')') {
      ++at_;
      kind_ = c == '(' ? Kind::kOpen : Kind::kClose;
    } else {
      kind_ = Kind::kOther;  // quotes, dates, "==", dots: not read
    }
    word_ = text_.substr(from, at_ - from);
  }

  bool keyword(std::string_view upper) const {
    if (kind_ != Kind::kName || word_.size() != upper.size()) return false;
    for (std::size_t i = 0; i < upper.size(); ++i)
      if ((word_[i] & ~0x20) != upper[i]) return false;
    return true;
  }
  bool operand() const {
    return kind_ == Kind::kNumber ||
           (kind_ == Kind::kName && !keyword("AND") && !keyword("OR") && !keyword("NOT"));
  }
  Shape fail() {
    failed_ = true;
    kind_ = Kind::kOther;
    return Shape::kOther;
  }

  // Terms joined by OR (`any`: a union keeps at least what each side keeps)
  // or by AND (an intersection keeps at most what each side keeps).
  Shape joined(bool any) {
    const auto term = [&] { return any ? joined(false) : negation(); };
    const Shape absorbing = any ? Shape::kFewDropped : Shape::kFewKept;
    Shape s = term();
    while (!failed_ && keyword(any ? "OR" : "AND")) {
      next();
      const Shape t = term();
      s = s == absorbing || t == absorbing ? absorbing : s == t ? s : Shape::kOther;
    }
    return s;
  }
  Shape either() { return joined(true); }
  Shape negation() {
    if (!keyword("NOT")) return primary();
    next();
    return negated(negation());
  }
  Shape primary() {
    if (kind_ == Kind::kOpen) {
      next();
      const Shape s = either();
      if (kind_ != Kind::kClose) return fail();
      next();
      return s;
    }
    if (!operand()) return fail();
    const Kind left = kind_;
    next();
    const Kind op = kind_;
    if (op != Kind::kEqual && op != Kind::kUnequal && op != Kind::kCompare) return fail();
    next();
    if (!operand()) return fail();
    const Kind right = kind_;
    next();
    // A field against a literal; two fields or two literals say nothing.
    if ((left == Kind::kName) == (right == Kind::kName)) return Shape::kOther;
    if (op == Kind::kEqual) return Shape::kFewKept;
    if (op == Kind::kUnequal) return Shape::kFewDropped;
    return Shape::kOther;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  Kind kind_ = Kind::kEnd;
  std::string_view word_;
  bool failed_ = false;
};

}  // namespace

bool filter_drops_only_single_values(std::string_view filter) {
  // Most filters hold no negation at all: told by a look at their bytes,
  // since every statement given a filter pays for the look.
  bool negates = false;
  for (std::size_t i = 0; i + 1 < filter.size() && !negates; ++i) {
    const char c = filter[i];
    const char after = filter[i + 1];
    negates = (c == '<' && after == '>') || (c == '!' && after == '=') ||
              ((c & ~0x20) == 'N' && (after & ~0x20) == 'O');
  }
  return negates && ShapeReader(filter).whole() == Shape::kFewDropped;
}

}  // namespace sql
