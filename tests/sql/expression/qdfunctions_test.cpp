/*
 * Checks the built-in functions, casts, predicates, CASE and DECODE of the expression language,
 * and the date and format functions. Most tests are tables in which a lambda builds one node from
 * literal arguments; the node is then evaluated to a text that holds the result type and value, or
 * the error message. Small helpers put the arguments into the shape that a node's constructor
 * takes. The format settings are shared by the whole program, so the test that changes them does
 * so under a guard object.
 */
#include "sql/expression/qdfunctions.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/sql/expression/expr_builders.h"
#include "platform/datetime.h"
#include "platform/format_settings.h"

using namespace expr_test;
using sql::TDecodeKind;
using sql::TExprType;
using sql::TMF;
using sql::TSF;
using O = sql::TOperator;

namespace {

// Takes any number of arguments, none included, so that rows can also build calls with a wrong
// count, such as UPPER(), and check the error.
template <typename... A>
ExprPtr Str(TSF op, A... a) {
  return FnX<sql::TStringExpression>(op, std::move(a)...);
}
template <typename... A>
ExprPtr Math(TMF op, A... a) {
  return FnX<sql::TMathExpression>(op, std::move(a)...);
}
// The target type goes to the constructor beside the operand and is not itself a parameter node.
ExprPtr Cast(TExprType to, ExprPtr a) { return FnX<sql::TTypeCast>(to, std::move(a)); }

}  // namespace

// Positions and lengths count characters from 1, not bytes: COPY('été', 2, 2) is 'té', three bytes
// long, and ASCII('é') is the code point 233, not the first byte 195. POS gives 0 both for a text
// that is not found and for an empty one.
TEST(ExprFunctions, StringFunctions) {
  // COPY is lenient about range and strict about type. A start of 0 acts as 1, a start past the
  // end or a negative count gives an empty text, and a count of 99 stops at the end; but a start
  // of 1.5 is an error, while LEFT accepts the float 1.5 * 2 as 3. UPPER leaves 'ß' alone, as it
  // has no single-character capital here. In the RTRIM row the bytes of 'é' are negative as signed
  // characters, so a trim that compared them with a blank that way would cut them.
  run({
      {"UPPER", [] { return Str(TSF::sfUpper, S("abc\xC3\xA9\xC3\x9F")); },
       "String:ABC\xC3\x89\xC3\x9F"},
      {"LOWER", [] { return Str(TSF::sfLower, S("ABC\xC3\x89")); }, "String:abc\xC3\xA9"},
      {"UPPER max", [] { return Str(TSF::sfUpper, S("ab")); }, "ab", 'M'},
      {"UPPER()", [] { return Str(TSF::sfUpper); }, "error: Invalid parameter to UPPER"},
      {"COPY('abcdef', 0, 2)", [] { return Str(TSF::sfCopy, S("abcdef"), I(0), I(2)); },
       "String:ab"},
      {"COPY('abcdef', 3, 2)", [] { return Str(TSF::sfCopy, S("abcdef"), I(3), I(2)); },
       "String:cd"},
      {"COPY('abc', 5, 1)", [] { return Str(TSF::sfCopy, S("abc"), I(5), I(1)); }, "String:"},
      {"COPY('abc', 2, -1)", [] { return Str(TSF::sfCopy, S("abc"), I(2), I(-1)); }, "String:"},
      {"COPY('abc', 2, 99)", [] { return Str(TSF::sfCopy, S("abc"), I(2), I(99)); }, "String:bc"},
      {"COPY by characters", [] { return Str(TSF::sfCopy, S("\xC3\xA9t\xC3\xA9"), I(2), I(2)); },
       "String:t\xC3\xA9"},
      {"COPY('abc', TRUE, 2)", [] { return Str(TSF::sfCopy, S("abc"), B(true), I(2)); },
       "String:ab"},
      {"COPY('abc', 1.5, 2)", [] { return Str(TSF::sfCopy, S("abc"), F(1.5), I(2)); },
       "error: Invalid parameter to COPY"},
      {"COPY('abc', 1)", [] { return Str(TSF::sfCopy, S("abc"), I(1)); },
       "error: Invalid parameter to COPY"},
      {"POS('c', 'abcabc')", [] { return Str(TSF::sfPos, S("c"), S("abcabc")); }, "Integer:3"},
      {"POS('C', 'abc')", [] { return Str(TSF::sfPos, S("C"), S("abc")); }, "Integer:0"},
      {"POS('', 'abc')", [] { return Str(TSF::sfPos, S(""), S("abc")); }, "Integer:0"},
      {"POS after é", [] { return Str(TSF::sfPos, S("x"), S("\xC3\xA9x")); }, "Integer:2"},
      {"POS('a')", [] { return Str(TSF::sfPos, S("a")); }, "error: Invalid parameter to POS"},
      {"LENGTH('')", [] { return Str(TSF::sfLength, S("")); }, "Integer:0"},
      {"LENGTH('été')", [] { return Str(TSF::sfLength, S("\xC3\xA9t\xC3\xA9")); }, "Integer:3"},
      {"LENGTH(12.5)", [] { return Str(TSF::sfLength, F(12.5)); }, "Integer:4"},
      {"TRIM(' a ')", [] { return Str(TSF::sfTrim, S(" a ")); }, "String:a"},
      {"TRIM(tab a lf)", [] { return Str(TSF::sfTrim, S("\ta\n")); }, "String:a"},
      {"LTRIM", [] { return Str(TSF::sfLTrim, S("  a ")); }, "String:a "},
      {"RTRIM", [] { return Str(TSF::sfRTrim, S("  a ")); }, "String:  a"},
      {"RTRIM keeps é", [] { return Str(TSF::sfRTrim, S("\xC3\xA9 ")); }, "String:\xC3\xA9"},
      {"ASCII('')", [] { return Fn<sql::TASCIIExpr>(S("")); }, "Integer:0"},
      {"ASCII('A')", [] { return Fn<sql::TASCIIExpr>(S("Abc")); }, "Integer:65"},
      {"ASCII('é')", [] { return Fn<sql::TASCIIExpr>(S("\xC3\xA9")); }, "Integer:233"},
      {"ASCII(1)", [] { return Fn<sql::TASCIIExpr>(I(1)); }, "error: ASCII: Incorrect argument"},
      {"LEFT('abc', 5)", [] { return Fn<sql::TLeftExpr>(S("abc"), I(5)); }, "String:abc"},
      {"LEFT('abc', 2)", [] { return Fn<sql::TLeftExpr>(S("abc"), I(2)); }, "String:ab"},
      {"LEFT('abc', 1.5 * 2)",
       [] { return Fn<sql::TLeftExpr>(S("abcd"), Bin(O::opMult, F(1.5), I(2))); }, "String:abc"},
      {"RIGHT('abcdef', 2)", [] { return Fn<sql::TRightExpr>(S("abcdef"), I(2)); }, "String:ef"},
      {"RIGHT('ab', 5)", [] { return Fn<sql::TRightExpr>(S("ab"), I(5)); }, "String:ab"},
      {"RIGHT('ab', 0)", [] { return Fn<sql::TRightExpr>(S("ab"), I(0)); }, "String:"},
      {"RIGHT('aéb', 2)",
       [] {
         // The literal is split because a hex escape takes every hex digit that follows: written
         // together, "\xA9b" would be read as one escape with the value A9B.
         return Fn<sql::TRightExpr>(S("a\xC3\xA9"
                                      "b"),
                                    I(2));
       },
       "String:\xC3\xA9"
       "b"},
  });
}

// Result types are part of the check. ROUND and TRUNC give integers, while ABS, MINOF and MAXOF
// give a float even for whole arguments. INT and TRUNC both cut toward zero and differ only in
// that type. Numeric text is not converted: TRUNC refuses the string '1'.
TEST(ExprFunctions, MathFunctions) {
  // ROUND sends halves to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  // TRUNC(1e19) fails because a 64-bit integer ends near 9.22e18. FRAC(-2.7) is not exactly -0.7
  // in binary; printing 15 digits hides the difference. A negative base is accepted by POWER when
  // the exponent is whole, as in (-2)^3 = -8. The first argument of the MINOF and MAXOF node
  // selects the minimum when true.
  run({
      {"ROUND(2.5)", [] { return Math(TMF::mfRound, F(2.5)); }, "Integer:2"},
      {"ROUND(3.5)", [] { return Math(TMF::mfRound, F(3.5)); }, "Integer:4"},
      {"ROUND(-2.5)", [] { return Math(TMF::mfRound, F(-2.5)); }, "Integer:-2"},
      {"ROUND(1e15 + 0.5)", [] { return Math(TMF::mfRound, F(1e15 + 0.5)); },
       "Integer:1000000000000000"},
      {"TRUNC(-2.7)", [] { return Math(TMF::mfTrunc, F(-2.7)); }, "Integer:-2"},
      {"TRUNC(1e10)", [] { return Math(TMF::mfTrunc, F(1e10)); }, "Integer:10000000000"},
      {"TRUNC(1e19)", [] { return Math(TMF::mfTrunc, F(1e19)); }, "error: Integer overflow"},
      {"TRUNC as float", [] { return Math(TMF::mfTrunc, F(-2.7)); }, "-2", 'F'},
      {"TRUNC('x')", [] { return Math(TMF::mfTrunc, S("1")); },
       "error: Invalid parameter to TRUNC"},
      {"INT(-2.7)", [] { return Math(TMF::mfInt, F(-2.7)); }, "Float:-2"},
      {"FRAC(-2.7)", [] { return Math(TMF::mfFrac, F(-2.7)); }, "Float:-0.7"},
      {"ABS(-3)", [] { return Math(TMF::mfAbs, I(-3)); }, "Float:3"},
      {"ABS(-3) as integer", [] { return Math(TMF::mfAbs, I(-3)); }, "3", 'I'},
      {"ABS('x')", [] { return Math(TMF::mfAbs, S("x")); }, "error: Invalid parameter to ABS"},
      {"SQR(3)", [] { return Math(TMF::mfSqr, I(3)); }, "Float:9"},
      {"SQRT(16)", [] { return Math(TMF::mfSqrt, I(16)); }, "Float:4"},
      {"SQRT(-1)", [] { return Math(TMF::mfSqrt, I(-1)); },
       "error: Invalid floating point operation"},
      {"LN(0)", [] { return Math(TMF::mfLn, I(0)); }, "error: Invalid floating point operation"},
      {"LN(1)", [] { return Math(TMF::mfLn, I(1)); }, "Float:0"},
      {"EXP(0)", [] { return Math(TMF::mfExp, I(0)); }, "Float:1"},
      {"EXP(1000)", [] { return Math(TMF::mfExp, I(1000)); }, "error: Floating point overflow"},
      {"COS(0)", [] { return Math(TMF::mfCos, I(0)); }, "Float:1"},
      {"SIN(0)", [] { return Math(TMF::mfSin, I(0)); }, "Float:0"},
      {"ARCTAN(1)*4", [] { return Bin(O::opMult, Math(TMF::mfArcTan, I(1)), I(4)); },
       "Float:3.14159265358979"},
      {"PI(1, 2)", [] { return Math(TMF::mfPi, I(1), S("x")); }, "Float:3.14159265358979"},
      {"POWER(2, 10)", [] { return Math(TMF::mfPower, I(2), I(10)); }, "Float:1024"},
      {"POWER(-2, 3)", [] { return Math(TMF::mfPower, I(-2), I(3)); }, "Float:-8"},
      {"POWER(2)", [] { return Math(TMF::mfPower, I(2)); }, "error: Invalid parameter to POWER"},
      {"MINOF(3, 1, 2)", [] { return FnX<sql::TMinMaxOfExpr>(true, I(3), I(1), I(2)); }, "Float:1"},
      {"MAXOF(3, 1.5, 2)", [] { return FnX<sql::TMinMaxOfExpr>(false, I(3), F(7.5), I(2)); },
       "Float:7.5"},
      {"MAXOF()", [] { return FnX<sql::TMinMaxOfExpr>(false); },
       "error: MINOF, MAXOF: Incorrect number of arguments"},
  });
}

// A cast does not follow the plain reads everywhere. A string literal read as float accepts a date
// text, but CAST to FLOAT refuses '12/31/1999'. A float is cut toward zero on its way to integer,
// so -12.9 gives -12, whereas the string '12.9' is an error.
TEST(ExprFunctions, Casts) {
  // The row that joins 'x' with a cast checks that the text of a cast comes from the converted
  // value: x12, not x12.9. Only a boolean operand can be cast to BOOLEAN; the integer 1 is
  // refused.
  run({
      {"CAST('12.5' AS FLOAT)", [] { return Cast(TExprType::ttFloat, S("12.5")); }, "Float:12.5"},
      {"CAST('12/31/1999' AS FLOAT)", [] { return Cast(TExprType::ttFloat, S("12/31/1999")); },
       "error: '12/31/1999' is not a valid floating point value"},
      {"CAST(12.9 AS INTEGER)", [] { return Cast(TExprType::ttInteger, F(12.9)); }, "Integer:12"},
      {"CAST(-12.9 AS INTEGER)", [] { return Cast(TExprType::ttInteger, F(-12.9)); },
       "Integer:-12"},
      {"CAST('12.9' AS INTEGER)", [] { return Cast(TExprType::ttInteger, S("12.9")); },
       "error: '12.9' is not a valid integer value"},
      {"CAST(TRUE AS INTEGER)", [] { return Cast(TExprType::ttInteger, B(true)); }, "Integer:1"},
      {"CAST(5 AS STRING)", [] { return Cast(TExprType::ttString, I(5)); }, "String:5"},
      {"'x' + CAST(12.9 AS INTEGER)",
       [] { return Bin(O::opPlus, S("x"), Cast(TExprType::ttInteger, F(12.9))); }, "String:x12"},
      {"CAST(2.5 AS STRING)", [] { return Cast(TExprType::ttString, F(2.5)); }, "String:2.5"},
      {"CAST(1 = 1 AS BOOLEAN)",
       [] { return Cast(TExprType::ttBoolean, Rel(O::opEq, I(1), I(1))); }, "Boolean:TRUE"},
      {"CAST(1 AS BOOLEAN)", [] { return Cast(TExprType::ttBoolean, I(1)); },
       "error: Cannot read Integer as boolean"},
      {"CAST()", [] { return FnX<sql::TTypeCast>(TExprType::ttInteger); },
       "error: Parameter index out of range"},
  });
}

// Where a node takes a leading bool, true selects the NOT form. As with LIKE, a NULL operand fails
// both forms of IN and BETWEEN, so NOT IN and NOT BETWEEN must not be built by simply inverting
// the result.
TEST(ExprFunctions, ConditionalsAndPredicates) {
  // IF needs exactly a boolean and two alternatives, and its 'M' read looks at both: 'long' is
  // reported although the condition picks 'ab'. IN compares numbers by value, so 2 equals 2.0, and
  // a NULL in the list does not stop a later item from matching. BETWEEN includes both bounds, as
  // 3 BETWEEN 3 AND 3 shows, and it refuses booleans with the message of the ordering operators.
  run({
      {"IF(1 > 0, 'yes', 'no')",
       [] { return Fn<sql::TConditional>(Rel(O::opGT, I(1), I(0)), S("yes"), S("no")); },
       "String:yes"},
      {"IF(FALSE, 1, 2.5)", [] { return Fn<sql::TConditional>(B(false), I(1), F(2.5)); },
       "Float:2.5"},
      {"IF max", [] { return Fn<sql::TConditional>(B(false), S("long"), S("ab")); }, "long", 'M'},
      {"IF(1, 'a', 'b')", [] { return Fn<sql::TConditional>(I(1), S("a"), S("b")); },
       "error: IF: Invalid parameters"},
      {"IF(TRUE, 'a')", [] { return Fn<sql::TConditional>(B(true), S("a")); },
       "error: IF: Invalid parameters"},
      {"3 IN (1, 2, 3)",
       [] { return FnX<sql::TSQLInPredicateExpr>(false, I(3), I(1), I(2), I(3)); }, "Boolean:TRUE"},
      {"3 NOT IN (1, 2, 3)",
       [] { return FnX<sql::TSQLInPredicateExpr>(true, I(3), I(1), I(2), I(3)); }, "Boolean:FALSE"},
      {"'a' IN ('A')", [] { return FnX<sql::TSQLInPredicateExpr>(false, S("a"), S("A")); },
       "Boolean:FALSE"},
      {"2 IN (2.0)", [] { return FnX<sql::TSQLInPredicateExpr>(false, I(2), F(2.0)); },
       "Boolean:TRUE"},
      {"2 IN (2.5)", [] { return FnX<sql::TSQLInPredicateExpr>(false, I(2), F(2.5)); },
       "Boolean:FALSE"},
      {"1 IN ()", [] { return FnX<sql::TSQLInPredicateExpr>(false, I(1)); }, "Boolean:FALSE"},
      {"NULL IN (1)", [] { return FnX<sql::TSQLInPredicateExpr>(false, N(), I(0)); },
       "Boolean:FALSE"},
      {"NULL NOT IN (1)", [] { return FnX<sql::TSQLInPredicateExpr>(true, N(), I(0)); },
       "Boolean:FALSE"},
      {"1 IN (NULL, 1)", [] { return FnX<sql::TSQLInPredicateExpr>(false, I(0), N(), I(0)); },
       "Boolean:TRUE"},
      {"2 BETWEEN 1 AND 3", [] { return FnX<sql::TBetweenExpr>(false, I(2), I(1), I(3)); },
       "Boolean:TRUE"},
      {"'b' BETWEEN 'a' AND 'c'",
       [] { return FnX<sql::TBetweenExpr>(false, S("b"), S("a"), S("c")); }, "Boolean:TRUE"},
      {"2 NOT BETWEEN 1 AND 3", [] { return FnX<sql::TBetweenExpr>(true, I(2), I(1), I(3)); },
       "Boolean:FALSE"},
      {"4 BETWEEN 1 AND 3", [] { return FnX<sql::TBetweenExpr>(false, I(4), I(1), I(3)); },
       "Boolean:FALSE"},
      {"1.5 BETWEEN 1 AND 2", [] { return FnX<sql::TBetweenExpr>(false, F(1.5), I(1), I(2)); },
       "Boolean:TRUE"},
      {"3 BETWEEN 3 AND 3", [] { return FnX<sql::TBetweenExpr>(false, I(3), I(3), I(3)); },
       "Boolean:TRUE"},
      {"NULL NOT BETWEEN", [] { return FnX<sql::TBetweenExpr>(true, N(), I(1), I(3)); },
       "Boolean:FALSE"},
      {"TRUE BETWEEN", [] { return FnX<sql::TBetweenExpr>(false, B(true), B(false), B(true)); },
       "error: cannot apply opLTE to boolean operands"},
  });
}

namespace {

// Splits the WHEN and THEN pairs into the two parallel lists that the CASE node takes; the entries
// at the same index belong together. A null otherwise stands for a CASE without ELSE.
ExprPtr Case1(std::vector<std::pair<ExprPtr, ExprPtr>> whens, ExprPtr otherwise) {
  std::vector<ExprPtr> conditions, values;
  for (auto& [when, then] : whens) {
    conditions.push_back(std::move(when));
    values.push_back(std::move(then));
  }
  // All nodes are moved into the new CASE node, so whens and otherwise must not be used after this
  // point.
  return std::make_unique<sql::TCaseWhenElseExpr>(sql::MakeParameterList(std::move(conditions)),
                                                  sql::MakeParameterList(std::move(values)),
                                                  std::move(otherwise));
}

// Collects the pairs through a parameter pack, because a braced list could only copy its elements
// and the nodes are handed on by move. The fold over the comma operator pushes from left to right,
// which keeps the branches in written order; CASE depends on that order.
template <typename... P>
std::vector<std::pair<ExprPtr, ExprPtr>> Whens(P... pairs) {
  std::vector<std::pair<ExprPtr, ExprPtr>> list;
  (list.push_back(std::move(pairs)), ...);
  return list;
}

// Named parameters are lvalues even when passed by value, so both need an explicit move into the
// pair.
std::pair<ExprPtr, ExprPtr> When(ExprPtr c, ExprPtr v) { return {std::move(c), std::move(v)}; }

}  // namespace

// Without ELSE and with no branch taken, CASE gives the empty value of the type read: 0, FALSE or
// an empty text. DECODE takes a value, then pairs of key and result, then a default, so the
// smallest valid call has four arguments and the count is even; the rows with two and three
// arguments fail.
TEST(ExprFunctions, CaseAndDecode) {
  // The first THEN value sets the type that the others must fit. An integer can be read as a
  // string, so THEN 'x' ELSE 1 is accepted, but THEN 1 ELSE 'x' is not. A condition must be
  // boolean; the integer 1 is not taken as true. The 'M' read of CASE covers the ELSE value too,
  // which is why it gives 'longer' although the first branch is taken.
  run({
      {"CASE WHEN FALSE THEN 1 END", [] { return Case1(Whens(When(B(false), I(1))), nullptr); },
       "0", 'I'},
      {"CASE WHEN FALSE THEN 1 END as float",
       [] { return Case1(Whens(When(B(false), I(1))), nullptr); }, "0", 'F'},
      {"CASE WHEN FALSE THEN TRUE END",
       [] { return Case1(Whens(When(B(false), B(true))), nullptr); }, "FALSE", 'B'},
      {"CASE WHEN FALSE THEN 'a' END", [] { return Case1(Whens(When(B(false), S("a"))), nullptr); },
       "String:"},
      {"CASE second", [] { return Case1(Whens(When(B(false), I(1)), When(B(true), I(2))), I(3)); },
       "Integer:2"},
      {"CASE else", [] { return Case1(Whens(When(B(false), I(1)), When(B(false), I(2))), I(3)); },
       "Integer:3"},
      {"CASE WHEN 1 THEN 2 END", [] { return Case1(Whens(When(I(1), I(2))), nullptr); },
       "error: Expression in Case must be boolean"},
      {"CASE TRUE THEN 1 ELSE 'x'", [] { return Case1(Whens(When(B(true), I(1))), S("x")); },
       "error: Expressions in THEN section must be all of same type"},
      {"CASE TRUE THEN 'x' ELSE 1", [] { return Case1(Whens(When(B(true), S("x"))), I(1)); },
       "String:x"},
      {"CASE max", [] { return Case1(Whens(When(B(true), S("ab"))), S("longer")); }, "longer", 'M'},
      {"CASE int max", [] { return Case1(Whens(When(B(true), I(12))), nullptr); }, "", 'M'},
      {"DECODE(2, 1, 'one', 2, 'two', 'other')",
       [] { return Fn<sql::TDecodeExpr>(I(2), I(1), S("one"), I(2), S("two"), S("other")); },
       "String:two"},
      {"DECODE(5, 1, 'one', 'other')",
       [] { return Fn<sql::TDecodeExpr>(I(5), I(1), S("one"), S("other")); }, "String:other"},
      {"DECODE(2, 1, 'one')", [] { return Fn<sql::TDecodeExpr>(I(2), I(1), S("one")); },
       "error: DECODE: Incorrect number of arguments"},
      {"DECODE(1, 'x')", [] { return Fn<sql::TDecodeExpr>(I(2), S("x")); },
       "error: DECODE: Incorrect number of arguments"},
      {"DECODE max",
       [] { return Fn<sql::TDecodeExpr>(I(2), I(1), S("one"), I(2), S("three"), S("otherwise")); },
       "three", 'M'},
      {"DECODE type", [] { return Fn<sql::TDecodeExpr>(S("b"), S("a"), I(1), I(2)); }, "Integer:2"},
  });
}

TEST(ExprFunctions, DateParts) {
  // The time 14:05:09.042 has no exact binary fraction, so the expected 42 milliseconds also check
  // that the parts are rounded and not cut.
  const double value = platform::EncodeDate(2009, 3, 7) + platform::EncodeTime(14, 5, 9, 42);
  struct Part {
    TDecodeKind kind;
    double of;
    const char* expected;
  } const parts[] = {
      {TDecodeKind::dkYear, 0.5, "Integer:1899"},   {TDecodeKind::dkMonth, 0.5, "Integer:12"},
      {TDecodeKind::dkDay, 0.5, "Integer:30"},      {TDecodeKind::dkHour, 0.5, "Integer:12"},
      {TDecodeKind::dkYear, value, "Integer:2009"}, {TDecodeKind::dkMin, value, "Integer:5"},
      {TDecodeKind::dkSec, value, "Integer:9"},     {TDecodeKind::dkMSec, value, "Integer:42"},
      {TDecodeKind::dkWeek, value, "Integer:0"},
  };
  for (const Part& p : parts) {
    // The kind has no text form here, so the trace shows its number in the enumeration.
    SCOPED_TRACE(static_cast<int>(p.kind));
    EXPECT_EQ(eval([&] { return FnX<sql::TDecodeDateTimeExpr>(p.kind, F(p.of)); }), p.expected);
  }
  // A date text is read as its date-time value.
  EXPECT_EQ(eval([] { return FnX<sql::TDecodeDateTimeExpr>(TDecodeKind::dkDay, S("12/31/1999")); }),
            "Integer:31");
}

// Each pattern function is checked through its visible text, so the expected strings depend on the
// format settings in force: point and comma as separators, month before day, English names and the
// dollar sign.
TEST(ExprFunctions, FormattingFunctions) {
  // Saturday, 7 March 2009, 14:05. The afternoon hour tells the 24-hour form from the am/pm form,
  // and the single-digit day and month show whether a pattern pads with zeros.
  const double when = platform::EncodeDate(2009, 3, 7) + platform::EncodeTime(14, 5, 0, 0);
  // An index such as %1:s picks an argument counted from zero, a minus sign aligns to the left,
  // and a precision on %d pads with zeros, so 5 becomes 005. Arguments are not converted to suit
  // the pattern: %f refuses an integer and %s a boolean. In FORMATFLOAT the sections after each
  // semicolon serve negative numbers and zero, and the negative section supplies its own sign, so
  // -2 prints as (2.0). In date patterns nn stands for minutes, and am/pm turns hour 14 into 2.
  run({
      {"FORMAT('%s-%d', 'a', 5)", [] { return Fn<sql::TFormatExpr>(S("%s-%d"), S("a"), I(5)); },
       "String:a-5"},
      {"FORMAT('%.2f|%n|%m', ...)",
       [] { return Fn<sql::TFormatExpr>(S("%.2f|%n|%m"), F(2.345), F(1234.5), F(-3)); },
       "String:2.35|1,234.50|($3.00)"},
      {"FORMAT('%1:s %0:s')", [] { return Fn<sql::TFormatExpr>(S("%1:s %0:s"), S("a"), S("b")); },
       "String:b a"},
      {"FORMAT('%5.1f|%-4d|%x|%e|%g')",
       [] {
         // A width counts the whole field: 3.1 gets two blanks in front to fill five places, and
         // 42 gets two behind it to fill four.
         return Fn<sql::TFormatExpr>(S("%5.1f|%-4d|%x|%e|%g"), F(3.14159), I(42), I(255), F(1.5),
                                     F(0.25));
       },
       "String:  3.1|42  |FF|1.50000000000000E+000|0.25"},
      {"FORMAT('%u|%.3d|%5s|%-5s|')",
       [] { return Fn<sql::TFormatExpr>(S("%u|%.3d|%5s|%-5s|"), I(7), I(5), S("ab"), S("cd")); },
       "String:7|005|   ab|cd   |"},
      {"FORMAT('%p', 1)", [] { return Fn<sql::TFormatExpr>(S("%p"), I(1)); },
       "error: Format '%p' invalid or incompatible with argument"},
      {"FORMAT('%f', 1)", [] { return Fn<sql::TFormatExpr>(S("%f"), I(1)); },
       "error: Format '%f' invalid or incompatible with argument"},
      {"FORMAT over 20 values",
       [] {
         // The list is filled in a loop and passed to the constructor directly, as it is too long
         // to write out as arguments.
         std::vector<ExprPtr> args;
         args.push_back(S("%20:d"));
         // Twenty-two values give the indexes 0 to 21, so a value for %20:d was supplied. The
         // expected error thus comes from the limit of 20 values that FORMAT passes on, not from a
         // short argument list.
         for (int i = 0; i < 22; ++i) args.push_back(I(i));
         return std::make_unique<sql::TFormatExpr>(sql::MakeParameterList(std::move(args)));
       },
       "error: No argument for format '%20:d'"},
      {"FORMAT('%d')", [] { return Fn<sql::TFormatExpr>(S("%d")); },
       "error: No argument for format '%d'"},
      {"FORMAT('%d', 'x')", [] { return Fn<sql::TFormatExpr>(S("%d"), S("x")); },
       "error: Format '%d' invalid or incompatible with argument"},
      {"FORMAT('%s', TRUE)", [] { return Fn<sql::TFormatExpr>(S("%s"), B(true)); },
       "error: Format '%s' invalid or incompatible with argument"},
      {"FORMATFLOAT('#,##0.00', 1234567.891)",
       [] { return Fn<sql::TFormatFloatExpr>(S("#,##0.00"), F(1234567.891)); },
       "String:1,234,567.89"},
      {"FORMATFLOAT('0.00E+00', 1234.5)",
       [] { return Fn<sql::TFormatFloatExpr>(S("0.00E+00"), F(1234.5)); }, "String:1.23E+03"},
      {"FORMATFLOAT('0.0;(0.0);zero', -2)",
       [] { return Fn<sql::TFormatFloatExpr>(S("0.0;(0.0);\"zero\""), I(-2)); }, "String:(2.0)"},
      {"FORMATFLOAT('000', 7)", [] { return Fn<sql::TFormatFloatExpr>(S("000"), I(7)); },
       "String:007"},
      {"FORMATDATETIME('yyyy-mm-dd hh:nn')",
       [when] { return Fn<sql::TFormatDateTimeExpr>(S("yyyy-mm-dd hh:nn"), F(when)); },
       "String:2009-03-07 14:05"},
      {"FORMATDATETIME('yyyy-mm-dd hh:nn:ss')",
       [when] { return Fn<sql::TFormatDateTimeExpr>(S("yyyy-mm-dd hh:nn:ss"), F(when)); },
       "String:2009-03-07 14:05:00"},
      {"FORMATDATETIME('dddd d mmmm yy')",
       [when] { return Fn<sql::TFormatDateTimeExpr>(S("dddd d mmmm yy"), F(when)); },
       "String:Saturday 7 March 09"},
      {"FORMATDATETIME('c')", [when] { return Fn<sql::TFormatDateTimeExpr>(S("c"), F(when)); },
       "String:03/07/2009 14:05:00"},
      {"FORMATDATETIME('h:nn am/pm')",
       [when] { return Fn<sql::TFormatDateTimeExpr>(S("h:nn am/pm"), F(when)); }, "String:2:05 pm"},
  });
}

// The two reads of one node use different separators: AsString keeps the point for decimals
// although the current settings say comma, while MaxString follows the current settings.
TEST(ExprFunctions, FormatUsesTheLocaleSettingsDuringARun) {
  platform::ScopedFormatSettings saved;
  platform::FormatSettings().DecimalSeparator = ',';
  platform::FormatSettings().ThousandSeparator = '.';
  auto node = Fn<sql::TFormatExpr>(S("%.1n"), F(1234.5));
  EXPECT_EQ(node->AsString(), "1,234.5");   // the user locale's separators
  // Read after AsString on purpose: the result also shows that AsString left the current
  // separators as they were.
  EXPECT_EQ(node->MaxString(), "1.234,5");  // the current ones
  // Checks the shared setting itself, since a separator left changed would alter the texts of
  // later expressions.
  EXPECT_EQ(platform::FormatSettings().DecimalSeparator, ',');
}
