// Numeric functions of the expression language, STR and VAL.
#include <cmath>

#include "engine/base/gs_errors.h"
#include "engine/expression/gs_functions.h"
#include "engine/base/gs_number_round.h"
#include "platform/checked_math.h"
#include "platform/format_settings.h"
#include "platform/number_text.h"

namespace engine {

using platform::Variant;
using namespace expfn;

namespace {

constexpr double kPi = 3.1415926535897932385;

// Value and type are set together, and a whole result such as that of INT or CEILING is still
// reported as rtFloat.
void number_result(Variant& BufVar, TgsExpResultType& ExpResult, double value) {
  BufVar = value;
  ExpResult = rtFloat;
}

// A one-argument function of a number.
class UnaryNumberFunction : public TgsUserDefFunction {
 public:
  // Subclasses supply only the name and apply. The value is computed before number_result writes
  // anything, so v and r stay as they were when a domain check in apply raises.
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    number_result(v, r, apply(number_arg(f, 0)));
  }

 protected:
  // The base class passes the argument on unchecked, so a function with a limited domain has to
  // test n itself before it calls the math library.
  virtual double apply(double n) const = 0;
};

// Callers phrase ok as the condition that must hold. A NaN makes such comparisons false, so it is
// rejected along with values out of range.
void require(bool ok, std::string_view function, std::string_view domain) {
  if (!ok) gsRaiseExpression(GSMsg::ArgumentMustBe, {function, domain});
}

// An optional numeric argument (any numeric type), else the default.
double optional_number(TgsExpFunction& f, int i, double fallback) {
  // Fetching with rtAny leaves the judgement to the type test below. Text or a null value does not
  // raise here but quietly gives the fallback.
  Variant arg;
  TgsExpResultType kind;
  f.FetchArg(i, arg, rtAny, kind);
  return gsIsNumericResult(kind) && !arg.IsNull() ? arg.AsDouble() : fallback;
}

// An argument taken only when it is of type rtFloat.
bool float_arg(TgsExpFunction& f, int i, double& out) {
  Variant arg;
  TgsExpResultType kind;
  f.FetchArg(i, arg, rtAny, kind);
  if (kind != rtFloat || arg.IsNull()) return false;
  out = arg.AsDouble();
  return true;
}

// The payment time of FV and PV: 0 (end of period) or 1 (start).
double payment_time(TgsExpFunction& f, std::string_view name) {
  // Truncation comes before the range test, so 1.9 counts as 1 and 0.5 as 0, while 2 raises.
  const double t = std::trunc(optional_number(f, 4, 0));
  // The joined name is a temporary that lives until require returns, which is long enough for the
  // string_view parameter.
  require(std::fabs(t) <= 1, std::string(name) + " PaymentTime", "0 or 1");
  return t == 1 ? 1 : 0;
}

}  // namespace

class TgsUDFAbsolute : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "ABS"; }

 protected:
  double apply(double n) const override { return std::fabs(n); }
};

class TgsUDFArcCos : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "ACOS"; }

 protected:
  double apply(double n) const override {
    // Outside this range std::acos would return NaN; the check turns that into an expression
    // error. The result is in radians, from 0 to pi.
    require(n >= -1 && n <= 1, "ACOS", "-1 to +1");
    return std::acos(n);
  }
};

class TgsUDFArcSin : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "ASIN"; }

 protected:
  double apply(double n) const override {
    // Same domain as ACOS, but the result runs from -pi/2 to pi/2.
    require(n >= -1 && n <= 1, "ASIN", "-1 to +1");
    return std::asin(n);
  }
};

class TgsUDFArcTan : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "ATAN"; }

 protected:
  // Accepts the whole number range, so no check is needed. The result lies between -pi/2 and pi/2;
  // ATN2 is the one that tells all four quadrants apart.
  double apply(double n) const override { return std::atan(n); }
};

class TgsUDFAtn2 : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "ATN2"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    // The y value is the first argument and x the second. Keeping them apart preserves the
    // quadrant: ATN2(1, -1) is about 2.356, whereas ATAN(-1) is about -0.785.
    const double y = number_arg(f, 0), x = number_arg(f, 1);
    number_result(v, r, std::atan2(y, x));
  }
};

class TgsUDFCeiling : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "CEILING"; }

 protected:
  // Rounds towards positive infinity, so -1.5 gives -1.
  double apply(double n) const override { return std::ceil(n); }
};

class TgsUDFCosine : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "COS"; }

 protected:
  double apply(double n) const override { return std::cos(n); }
};

class TgsUDFDegToRad : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "DTOR"; }

 protected:
  // The factor is pi / 180, so 180 gives about 3.14159.
  double apply(double n) const override { return n * 0.017453292519943295769; }
};

class TgsUDFFloor : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "FLOOR"; }

 protected:
  // Rounds towards negative infinity: -1.5 gives -2, where INT gives -1.
  double apply(double n) const override { return std::floor(n); }
};

// Value of n equal payments p plus a starting amount pv after n periods at the given rate per
// period. The result is an absolute value, so the signs of the arguments do not show in it.
class TgsUDFFutureValue : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "FV"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const double p = number_arg(f, 0), rate = number_arg(f, 1);
    const double n = std::trunc(number_arg(f, 2));
    // Keeps the base 1 + rate above zero, so the power below is defined for negative n as well.
    require(rate > -1, "FV", "> -1");
    const double pv = optional_number(f, 3, 0);
    const double t = payment_time(f, "FV");
    // The general formula divides by rate, so a zero rate is handled as a plain sum: 100 paid 2
    // times gives 200.
    if (rate == 0) return number_result(v, r, std::fabs(pv + p * n));
    const double growth = std::pow(1 + rate, n);
    // The limit also stops an infinite growth from reaching the formula.
    require(growth <= 1e16, "FV", "(1 + rate) ^ periods <= 1E16");
    // With p 100, rate 0.1 and n 2, growth is 1.21 and the payments come to 100 * 0.21 / 0.1 =
    // 210. Payment at the start of each period (t = 1) earns one more period of interest, giving
    // 231. A pv of 1000 adds 1210.
    number_result(v, r, std::fabs(pv * growth + p * (1 + rate * t) * (growth - 1) / rate));
  }
};

class TgsUDFInt : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "INT"; }

 protected:
  // Drops the fraction towards zero, so -1.7 gives -1.
  double apply(double n) const override { return std::trunc(n); }
};

class TgsUDFLog : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "LOG"; }

 protected:
  double apply(double n) const override {
    // Natural logarithm. Without the check zero would give minus infinity and a negative number
    // NaN.
    require(n > 0, "LOG", "> 0");
    return std::log(n);
  }
};

class TgsUDFLog10 : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "LOG10"; }

 protected:
  double apply(double n) const override {
    // Same domain rule as LOG, with base 10: 1000 gives 3.
    require(n > 0, "LOG10", "> 0");
    return std::log10(n);
  }
};

class TgsUDFMod : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "MOD"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const double a = std::trunc(number_arg(f, 0)), b = std::trunc(number_arg(f, 1));
    // The test follows the truncation, so a divisor of 0.5 has become 0 and throws too. std::fmod
    // itself would just return NaN.
    if (b == 0) throw platform::EDivByZero();
    // The result takes the sign of the dividend: MOD(-7, 3) is -1. With fractions, MOD(7.9, 3.9)
    // is worked out as 7 and 3 and gives 1.
    number_result(v, r, std::fmod(a, b));
  }
};

class TgsUDFPi : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "PI"; }
  void FunctionResult(TgsExpFunction&, Variant& v, TgsExpResultType& r) override {
    number_result(v, r, kPi);
  }
};

// Counterpart of FV: the same argument order, truncation of n and rate check, but amounts are
// discounted back to the start. Here the fourth argument is an amount due at the end.
class TgsUDFPresentValue : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "PV"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const double p = number_arg(f, 0), rate = number_arg(f, 1);
    const double n = std::trunc(number_arg(f, 2));
    require(rate > -1, "PV", "> -1");
    const double fv = optional_number(f, 3, 0);
    const double t = payment_time(f, "PV");
    if (rate == 0) return number_result(v, r, std::fabs(fv + p * n));
    const double growth = std::pow(1 + rate, n);
    // Worth of the payments if they never ended; the last line scales it down to n periods.
    const double annuity = p * (1 + rate * t) / rate;
    // When growth overflows, fv / growth tends to 0 and (growth - 1) / growth to 1, which leaves
    // the annuity alone. Dividing infinity by infinity would give NaN instead.
    if (!std::isfinite(growth)) return number_result(v, r, std::fabs(annuity));
    // With p 100, rate 0.1 and n 2, annuity is 1000 and growth 1.21, so the result is 1000 * 0.21
    // / 1.21, about 173.55.
    number_result(v, r, std::fabs((fv + annuity * (growth - 1)) / growth));
  }
};

class TgsUDFRound : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "Round"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const double x = number_arg(f, 0);
    double places = 0;
    // The return value is ignored on purpose: without an rtFloat second argument, places keeps its
    // 0.
    float_arg(f, 1, places);
    places = std::trunc(places);
    // Converting a double outside the int range is undefined, so the value is bounded before the
    // cast. Decimal exponents of a double run from about -324 to 308, so 400 places reach past
    // both ends. The negated test also catches NaN.
    if (!(places >= -400 && places <= 400)) places = places > 0 ? 400 : -400;
    number_result(v, r, gsRoundDecimals(x, static_cast<int>(places)));
  }
};

class TgsUDFRadToDeg : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "RTOD"; }

 protected:
  // The factor is 180 / pi, the reverse of DTOR.
  double apply(double n) const override { return n * 57.295779513082320877; }
};

class TgsUDFSin : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "SIN"; }

 protected:
  // The angle is in radians, as for COS and TAN; degrees go through DTOR first.
  double apply(double n) const override { return std::sin(n); }
};

class TgsUDFTan : public UnaryNumberFunction {
 public:
  std::string FunctionName() const override { return "TAN"; }

 protected:
  double apply(double n) const override { return std::tan(n); }
};

class TgsUDFStr : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "STR"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    v = format(f);
    r = rtText;
  }

 protected:
  // Shared by STR and STRZERO. The text is exactly len characters wide, right-justified, or all
  // asterisks when the number does not fit. FunctionName is virtual, so size errors name the
  // function actually called.
  std::string format(TgsExpFunction& f) {
    const double n = number_arg(f, 0);
    double len_arg = 0, dec_arg = 0;
    int32_t len, dec = 0;
    if (float_arg(f, 1, len_arg)) {
      len = size_from(len_arg, FunctionName());
      // Decimals are looked at only when a length was given; otherwise dec stays 0.
      if (float_arg(f, 2, dec_arg)) dec = size_from(dec_arg, FunctionName());
    } else {
      const TgsExpUserLink* link = f.FetchUser();
      // Default width: 10 without a user link, the link's own size if it is not negative, else the
      // length of the first argument.
      len = !link ? 10 : (link->DefaultStrSize() < 0 ? f.FetchArgLen(0) : link->DefaultStrSize());
      len = size_from(len, FunctionName());
    }
    // A point and at least one digit before it need dec + 2 characters.
    if (!std::isfinite(n) || (dec > 0 && dec + 2 > len))
      return std::string(static_cast<size_t>(len), '*');
    std::string text = gsFormatFixed(n, dec);
    // Digits are never cut off: 12345 in a width of 3 gives "***".
    if (static_cast<int32_t>(text.size()) > len) return std::string(static_cast<size_t>(len), '*');
    // Safe from wrapping below zero because the longer case has returned above. For 3.14159 with
    // length 8 and 2 decimals, "3.14" gets four blanks in front.
    text.insert(0, static_cast<size_t>(len) - text.size(), ' ');
    return text;
  }
};

// STR with zeros in place of the leading blanks; a minus sign goes first.
class TgsUDFStrZero : public TgsUDFStr {
 public:
  std::string FunctionName() const override { return "STRZERO"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    std::string text = format(f);
    // The index of the first non-blank equals the number of leading blanks. Asterisk text has none
    // and passes through unchanged.
    const size_t blanks = text.find_first_not_of(' ');
    if (blanks != std::string::npos && blanks > 0) {
      if (text[blanks] == '-') {
        // "  -42" becomes "-0042": the sign takes the first blank's place.
        text[0] = '-';
        // The fill ends just after index blanks, so it also overwrites the old sign; in the
        // example that is positions 1 and 2.
        std::fill(text.begin() + 1, text.begin() + static_cast<long>(blanks) + 1, '0');
      } else {
        std::fill(text.begin(), text.begin() + static_cast<long>(blanks), '0');
      }
    }
    v = std::move(text);
    r = rtText;
  }
};

class TgsUDFVal : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "VAL"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    std::string text(platform::trim_blanks(text_arg(f, 0)));
    // The separator is read on each call, so a changed setting takes effect at the next VAL.
    const char separator = platform::ReadFormatSettings().DecimalSeparator;
    if (separator != '.') {
      // Both swaps happen in one pass, so a converted character is not converted back. With a
      // comma as separator, "3,5" becomes "3.5", while "3.5" becomes "3,5".
      for (char& c : text) {
        if (c == '.')
          c = ',';  // a point is no decimal separator here: make it fail
        else if (c == separator)
          c = '.';
      }
    }
    // Text that cannot be read as a number gives 0 rather than an error.
    number_result(v, r, platform::text_to_double(text).value_or(0.0));
  }
};

// The registry receives ownership of one object per function. A new function class in this group
// must be added here, or expressions cannot find it through this registration.
void gsRegisterNumberFunctions(TgsFunctionReg& registry) {
  registry.RegisterFunction(std::make_unique<TgsUDFAbsolute>());
  registry.RegisterFunction(std::make_unique<TgsUDFArcCos>());
  registry.RegisterFunction(std::make_unique<TgsUDFArcSin>());
  registry.RegisterFunction(std::make_unique<TgsUDFArcTan>());
  registry.RegisterFunction(std::make_unique<TgsUDFAtn2>());
  registry.RegisterFunction(std::make_unique<TgsUDFCeiling>());
  registry.RegisterFunction(std::make_unique<TgsUDFCosine>());
  registry.RegisterFunction(std::make_unique<TgsUDFDegToRad>());
  registry.RegisterFunction(std::make_unique<TgsUDFFloor>());
  registry.RegisterFunction(std::make_unique<TgsUDFFutureValue>());
  registry.RegisterFunction(std::make_unique<TgsUDFInt>());
  registry.RegisterFunction(std::make_unique<TgsUDFLog>());
  registry.RegisterFunction(std::make_unique<TgsUDFLog10>());
  registry.RegisterFunction(std::make_unique<TgsUDFMod>());
  registry.RegisterFunction(std::make_unique<TgsUDFPi>());
  registry.RegisterFunction(std::make_unique<TgsUDFPresentValue>());
  registry.RegisterFunction(std::make_unique<TgsUDFRound>());
  registry.RegisterFunction(std::make_unique<TgsUDFRadToDeg>());
  registry.RegisterFunction(std::make_unique<TgsUDFSin>());
  registry.RegisterFunction(std::make_unique<TgsUDFTan>());
  registry.RegisterFunction(std::make_unique<TgsUDFStr>());
  registry.RegisterFunction(std::make_unique<TgsUDFStrZero>());
  registry.RegisterFunction(std::make_unique<TgsUDFVal>());
}

}  // namespace engine
