/*
 * Builds small expression trees by hand and compares what they evaluate to with an expected text.
 * A table row holds a label, a lambda that makes the tree, the expected text and sometimes a
 * letter that picks the read. Without a letter the text starts with the result type, as in
 * "Integer:7"; with one it is the bare value. Failures are expected as "error: " and the message.
 * Because the tree is made inside the lambda, an exception from a constructor can be reported the
 * same way as one from a read.
 */
#include "sql/expression/qdexpr.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/sql/expression/expr_builders.h"
#include "platform/datetime.h"
#include "platform/format_settings.h"

using namespace expr_test;
using sql::TExprType;
using O = sql::TOperator;

// A text read as float is tried as a number and then as a date: '12/31/1999' gives 36525, the days
// since 12/30/1899, and the error for 'abc' speaks of a date. The integer read is stricter and
// refuses '12.9' instead of cutting it. The 'M' read gives a text as wide as the value can get,
// hence FALSE for TRUE, five letters against four. Floats print with 15 significant digits.
TEST(ExprTree, LiteralsAndDefaultReads) {
  run({
      {"'ab'", [] { return S("ab"); }, "String:ab"},
      {"'12' as float", [] { return S("12"); }, "12", 'F'},
      {"' 2.5 ' as float", [] { return S(" 2.5 "); }, "2.5", 'F'},
      {"date text as float", [] { return S("12/31/1999"); }, "36525", 'F'},
      {"'abc' as float", [] { return S("abc"); }, "error: 'abc' is not a valid date and time", 'F'},
      {"'12' as integer", [] { return S("12"); }, "12", 'I'},
      {"'12.9' as integer", [] { return S("12.9"); }, "error: '12.9' is not a valid integer value",
       'I'},
      {"'x' as boolean", [] { return S("x"); }, "error: Cannot read String as boolean", 'B'},
      {"2.5", [] { return F(2.5); }, "Float:2.5"},
      {"2.5 as integer", [] { return F(2.5); }, "error: Cannot read Float as Integer", 'I'},
      {"1/3 text", [] { return F(1.0 / 3); }, "Float:0.333333333333333"},
      {"7", [] { return I(7); }, "Integer:7"},
      {"7 as float", [] { return I(7); }, "7", 'F'},
      {"7 as boolean", [] { return I(7); }, "error: Cannot read Integer as boolean", 'B'},
      {"TRUE", [] { return B(true); }, "Boolean:TRUE"},
      {"TRUE as integer", [] { return B(true); }, "1", 'I'},
      {"TRUE as float", [] { return B(true); }, "1", 'F'},
      {"TRUE max string", [] { return B(true); }, "FALSE", 'M'},
      {"big integer", [] { return I(9223372036854775807); }, "Integer:9223372036854775807"},
  });
  // The text is three bytes in UTF-8, so 4 is neither the byte count nor the character count but
  // two for each character.
  EXPECT_EQ(S("h\xC3\xA9")->MaxLen(), 4);  // two characters
  EXPECT_EQ(I(5)->MaxLen(), 0);
  EXPECT_TRUE(B(true)->CanReadAs(TExprType::ttString));
  EXPECT_FALSE(S("x")->CanReadAs(TExprType::ttFloat));
  EXPECT_TRUE(I(1)->CanReadAs(TExprType::ttFloat));
}

// The operand types choose the operation. A string on the left turns plus into concatenation, so
// '1' + '2' read as integer is 12 and not 3. "/" and "^" give a float even for two integers. A
// boolean counts as 0 or 1 beside an integer, but two booleans cannot be added.
TEST(ExprTree, ArithmeticOperators) {
  // DIV rounds toward zero and MOD takes the sign of the dividend, so that -3 * 2 + -1 gives back
  // -7. A shift count is taken modulo 64: 65 acts as 1, and 2 becomes 1. SHR fills with zeros,
  // which leaves four set bits of -1 after 60 places, that is 15. Integer results outside 64 bits
  // raise an error instead of wrapping; the smallest value DIV -1 is such a case, since its
  // positive counterpart is one above the maximum.
  run({
      {"'ab' + 1", [] { return Bin(O::opPlus, S("ab"), I(1)); }, "String:ab1"},
      {"'ab' + 1.5", [] { return Bin(O::opPlus, S("ab"), F(1.5)); }, "String:ab1.5"},
      {"'ab' + TRUE", [] { return Bin(O::opPlus, S("ab"), B(true)); }, "String:abTRUE"},
      {"'1' + '2' as integer", [] { return Bin(O::opPlus, S("1"), S("2")); }, "12", 'I'},
      {"'ab' max", [] { return Bin(O::opPlus, S("ab"), S("cde")); }, "abcde", 'M'},
      {"1 + 2.5", [] { return Bin(O::opPlus, I(1), F(2.5)); }, "Float:3.5"},
      {"7 / 2", [] { return Bin(O::opDivide, I(7), I(2)); }, "Float:3.5"},
      {"7 DIV 2", [] { return Bin(O::opDiv, I(7), I(2)); }, "Integer:3"},
      {"-7 DIV 2", [] { return Bin(O::opDiv, I(-7), I(2)); }, "Integer:-3"},
      {"-7 MOD 2", [] { return Bin(O::opMod, I(-7), I(2)); }, "Integer:-1"},
      {"7 MOD -1", [] { return Bin(O::opMod, I(7), I(-1)); }, "Integer:0"},
      {"2 ^ 3", [] { return Bin(O::opExp, I(2), I(3)); }, "Float:8"},
      {"0 ^ 2", [] { return Bin(O::opExp, I(0), I(2)); }, "Float:0"},
      {"-2 ^ 2", [] { return Bin(O::opExp, I(-2), I(2)); }, "Float:4"},
      {"-8 ^ 0.5", [] { return Bin(O::opExp, I(-8), F(0.5)); },
       "error: Invalid floating point operation"},
      {"0 ^ -1", [] { return Bin(O::opExp, I(0), I(-1)); },
       "error: Floating point division by zero"},
      {"10 ^ 400", [] { return Bin(O::opExp, I(10), I(400)); }, "error: Floating point overflow"},
      {"1.5 * 2 as integer", [] { return Bin(O::opMult, F(1.5), I(2)); }, "3", 'I'},
      {"-2.7 * 1 as integer", [] { return Bin(O::opMult, F(-2.7), I(1)); }, "-2", 'I'},
      {"1 / 0", [] { return Bin(O::opDivide, I(1), I(0)); },
       "error: Floating point division by zero"},
      {"0 / 0.0", [] { return Bin(O::opDivide, I(0), F(0)); },
       "error: Invalid floating point operation"},
      {"1e308 * 10", [] { return Bin(O::opMult, F(1e308), I(10)); },
       "error: Floating point overflow"},
      {"1 DIV 0", [] { return Bin(O::opDiv, I(1), I(0)); }, "error: Division by zero"},
      {"1 MOD 0", [] { return Bin(O::opMod, I(1), I(0)); }, "error: Division by zero"},
      {"2147483647 + 1", [] { return Bin(O::opPlus, I(2147483647), I(1)); }, "Integer:2147483648"},
      {"max + 1", [] { return Bin(O::opPlus, I(INT64_MAX), I(1)); }, "error: Integer overflow"},
      {"min - 1", [] { return Bin(O::opMinus, I(INT64_MIN), I(1)); }, "error: Integer overflow"},
      {"max * 2", [] { return Bin(O::opMult, I(INT64_MAX), I(2)); }, "error: Integer overflow"},
      {"min DIV -1", [] { return Bin(O::opDiv, I(INT64_MIN), I(-1)); }, "error: Integer overflow"},
      {"6 AND 3", [] { return Bin(O::opAnd, I(6), I(3)); }, "Integer:2"},
      {"6 OR 3", [] { return Bin(O::opOr, I(6), I(3)); }, "Integer:7"},
      {"6 XOR 3", [] { return Bin(O::opXor, I(6), I(3)); }, "Integer:5"},
      {"1 SHL 40", [] { return Bin(O::opShl, I(1), I(40)); }, "Integer:1099511627776"},
      {"1 SHR 65", [] { return Bin(O::opShr, I(2), I(65)); }, "Integer:1"},
      {"-1 SHR 60", [] { return Bin(O::opShr, I(-1), I(60)); }, "Integer:15"},
      {"TRUE + 1", [] { return Bin(O::opPlus, B(true), I(1)); }, "Integer:2"},
      {"TRUE XOR FALSE", [] { return Bin(O::opXor, B(true), B(false)); }, "Boolean:TRUE"},
      {"TRUE + TRUE", [] { return Bin(O::opPlus, B(true), B(true)); },
       "error: Operator opPlus incompatible with Boolean"},
      {"'a' - 'b'", [] { return Bin(O::opMinus, S("a"), S("b")); },
       "error: Operator opMinus incompatible with String"},
      {"1.5 DIV 2", [] { return Bin(O::opDiv, F(1.5), I(2)); },
       "error: Operator opDiv incompatible with Float"},
      {"binary opEq", [] { return Bin(O::opEq, I(1), I(2)); },
       "error: opEq is not a simple binary operator"},
      {"binary opNot", [] { return Bin(O::opNot, I(1), I(2)); },
       "error: opNot is not a simple binary operator"},
  });
}

// NOT flips the bits of an integer (5 becomes -6) but negates a boolean logically. Unary plus
// hands a string through, while minus refuses it. Negating the smallest integer overflows, because
// the positive range ends one earlier.
TEST(ExprTree, UnaryOperators) {
  run({
      {"NOT 5", [] { return Un(O::opNot, I(5)); }, "Integer:-6"},
      {"NOT TRUE", [] { return Un(O::opNot, B(true)); }, "Boolean:FALSE"},
      {"NOT TRUE as integer", [] { return Un(O::opNot, B(true)); }, "0", 'I'},
      {"-2.5", [] { return Un(O::opMinus, F(2.5)); }, "Float:-2.5"},
      {"-2.5 as integer", [] { return Un(O::opMinus, F(2.5)); }, "-2", 'I'},
      {"-7", [] { return Un(O::opMinus, I(7)); }, "Integer:-7"},
      {"-min", [] { return Un(O::opMinus, I(INT64_MIN)); }, "error: Integer overflow", 'I'},
      {"+'abc'", [] { return Un(O::opPlus, S("abc")); }, "String:abc"},
      {"-'abc'", [] { return Un(O::opMinus, S("abc")); },
       "error: Operator opMinus incompatible with String"},
      {"-TRUE", [] { return Un(O::opMinus, B(true)); },
       "error: Operator opMinus incompatible with Boolean"},
      {"NOT 1.5", [] { return Un(O::opNot, F(1.5)); },
       "error: Operator opNot incompatible with Float"},
      {"unary *", [] { return Un(O::opMult, I(1)); }, "error: opMult is not simple unary operator"},
  });
}

// Texts compare by their bytes, with no folding of case, accents or trailing blanks: 'B' (0x42)
// sorts before 'a' (0x61), and 'z' before the first byte of 'é'. If one side is a string both are
// compared as text, so '10' < 9 holds. The two big integers would round to the same double, so the
// row passes only with a true integer comparison. NULL makes "=" and "<>" both false; neither is
// the negation of the other.
TEST(ExprTree, RelationalOperators) {
  run({
      {"'abc' < 'abd'", [] { return Rel(O::opLT, S("abc"), S("abd")); }, "Boolean:TRUE"},
      {"'ab' < 'abc'", [] { return Rel(O::opLT, S("ab"), S("abc")); }, "Boolean:TRUE"},
      {"'B' < 'a'", [] { return Rel(O::opLT, S("B"), S("a")); }, "Boolean:TRUE"},
      {"'a' = 'A'", [] { return Rel(O::opEq, S("a"), S("A")); }, "Boolean:FALSE"},
      {"'a ' = 'a'", [] { return Rel(O::opEq, S("a "), S("a")); }, "Boolean:FALSE"},
      {"'z' < 'é'", [] { return Rel(O::opLT, S("z"), S("\xC3\xA9")); }, "Boolean:TRUE"},
      {"1 = 1.0", [] { return Rel(O::opEq, I(1), F(1.0)); }, "Boolean:TRUE"},
      {"2 > TRUE", [] { return Rel(O::opGT, I(2), B(true)); }, "Boolean:TRUE"},
      {"'10' < 9 (as text)", [] { return Rel(O::opLT, S("10"), I(9)); }, "Boolean:TRUE"},
      {"big ints", [] { return Rel(O::opLT, I(INT64_MAX - 1), I(INT64_MAX)); }, "Boolean:TRUE"},
      {"1 <> 2", [] { return Rel(O::opNEQ, I(1), I(2)); }, "Boolean:TRUE"},
      {"2 >= 2", [] { return Rel(O::opGTE, I(2), I(2)); }, "Boolean:TRUE"},
      {"2 <= 1", [] { return Rel(O::opLTE, I(2), I(1)); }, "Boolean:FALSE"},
      {"TRUE = TRUE", [] { return Rel(O::opEq, B(true), B(true)); }, "Boolean:TRUE"},
      {"TRUE > FALSE", [] { return Rel(O::opGT, B(true), B(false)); },
       "error: cannot apply opGT to boolean operands"},
      {"NULL = 1", [] { return Rel(O::opEq, N(), I(1)); }, "Boolean:FALSE"},
      {"NULL <> 1", [] { return Rel(O::opNEQ, N(), I(1)); }, "Boolean:FALSE"},
      {"1 <> NULL", [] { return Rel(O::opNEQ, I(1), N()); }, "Boolean:FALSE"},
      {"rel max string", [] { return Rel(O::opEq, I(1), I(1)); }, "FALSE", 'M'},
      {"rel as integer", [] { return Rel(O::opEq, I(1), I(1)); }, "1", 'I'},
      {"relational +", [] { return Rel(O::opPlus, I(1), I(1)); },
       "error: opPlus is not relational operator"},
  });
}

namespace {

// A node that fails when read: proves that a branch is never evaluated.
class Exploding : public sql::TExpression {
 public:
  // The message is what the rows look for: "error: evaluated" proves that this operand was read.
  bool AsBoolean() const override { throw sql::EExpression("evaluated"); }
  // The type must be available without an error, since a parent may ask for it before reading any
  // value. Boolean lets the node stand beside the boolean operands of AND, OR and XOR.
  TExprType ExprType() const override { return TExprType::ttBoolean; }
};

}  // namespace

// The left side alone decides FALSE AND and TRUE OR, so the right side must stay unread; XOR needs
// both. The last row is the practical use: a condition on the left guards a division by zero on
// the right.
TEST(ExprTree, AndOrShortCircuit) {
  run({
      {"FALSE AND x", [] { return Bin(O::opAnd, B(false), std::make_unique<Exploding>()); },
       "Boolean:FALSE"},
      {"TRUE OR x", [] { return Bin(O::opOr, B(true), std::make_unique<Exploding>()); },
       "Boolean:TRUE"},
      {"TRUE AND x", [] { return Bin(O::opAnd, B(true), std::make_unique<Exploding>()); },
       "error: evaluated"},
      {"TRUE XOR x", [] { return Bin(O::opXor, B(true), std::make_unique<Exploding>()); },
       "error: evaluated"},
      {"FALSE AND (1/0 > 1)",
       [] { return Bin(O::opAnd, B(false), Rel(O::opGT, Bin(O::opDivide, I(1), I(0)), I(1))); },
       "Boolean:FALSE"},
  });
}

TEST(ExprTree, FloatTextFollowsTheSettings) {
  // Declared before the separator is changed, so that its scope covers the change to the shared
  // settings.
  platform::ScopedFormatSettings saved;
  platform::FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(eval([] { return Bin(O::opPlus, S("x"), F(2.5)); }), "String:x2,5");
  // The comma is used in both directions: '2,5' is parsed as two and a half, then printed with a
  // comma again.
  EXPECT_EQ(eval([] { return S("2,5"); }, 'F'), "2,5");
}
