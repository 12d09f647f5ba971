// Date, logical and list functions of the expression language, the shared
// argument helpers, the global variables, and the process-wide registries.
#include <cmath>

#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "engine/expression/gs_functions.h"
#include "engine/base/gs_locale.h"

namespace engine {

using platform::Variant;

// ---- helpers ----

namespace expfn {

// Implements date, logical and list functions as classes without state: each fetches its arguments
// from the calling node and writes a value together with its type. An argument is evaluated when
// it is fetched, so a function decides which of its arguments run at all. The typed helpers turn a
// Null or absent argument into 0 or empty text, and one three-way comparison serves BETWEEN, MAX
// and MIN. The process-wide registries are built and filled on the first call of their accessors.
double number_arg(TgsExpFunction& f, int i) {
  Variant v;
  TgsExpResultType kind;
  f.FetchArg(i, v, rtFloat, kind);
  return kind == rtEmpty || v.IsNull() ? 0.0 : v.AsDouble();
}

std::string text_arg(TgsExpFunction& f, int i) {
  Variant v;
  TgsExpResultType kind;
  f.FetchArg(i, v, rtText, kind);
  return kind == rtEmpty || v.IsNull() ? std::string() : v.AsString();
}

// Truncation comes before the limit test, so 1000000.9 passes as 1000000 and -0.5 gives 0. NaN
// needs its own test because its comparison with the limit is false and it would pass as 0.
int32_t size_from(double n, std::string_view function) {
  n = std::trunc(n);
  if (std::isnan(n) || n > static_cast<double>(kMaxExpTextSize))
    gsRaiseExpression(GSMsg::ArgumentMustBe, {function, "0 to 1000000"});
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

int32_t day_of(double value) {
  // The negated range also catches NaN. The upper bound keeps the cast within int32_t and turns
  // kEmptyExpDate (1e100) into 0. A time fraction is dropped: 2451545.75 gives 2451545.
  if (!(value >= 1 && value < 1e8)) return 0;
  return static_cast<int32_t>(value);
}

// Control characters such as tabs and line ends go as well as spaces. The unsigned cast keeps
// bytes from 128 up, which a signed char would make negative. The result points into the caller's
// text and must not outlive it.
std::string_view trim_right(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  return s;
}

}  // namespace expfn

using namespace expfn;

namespace {

// Another numeric kind is accepted as a day number too. The 0 for Null or a missing argument
// counts as an empty date in is_empty_date.
double date_arg(TgsExpFunction& f, int i) {
  Variant v;
  TgsExpResultType kind;
  f.FetchArg(i, v, rtDate, kind);
  return kind == rtEmpty || v.IsNull() ? 0.0 : v.AsDouble();
}

bool is_empty_date(double d) { return d == kEmptyExpDate || day_of(d) == 0; }

// Three-way comparison of two values of one result type.
int compare_values(const Variant& a, const Variant& b, TgsExpResultType type) {
  // Null ranks below every value and equals another Null. In BETWEEN a Null lower bound therefore
  // always holds, and a Null upper bound fails for a value that is not Null.
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
  if (gsIsNumericResult(type)) {
    const double x = a.AsDouble(), y = b.AsDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // False ranks before true.
  if (type == rtBoolean) return static_cast<int>(a.AsBoolean()) - static_cast<int>(b.AsBoolean());
  const std::string x = a.AsString(), y = b.AsString();
  return x == y ? 0 : gsCompareStr(x, y);
}

}  // namespace

class TgsUDFBetween : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "BETWEEN"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    // The count is checked here because fetching beyond the last argument reports rtEmpty instead
    // of raising an error.
    if (f.ArgCount() < 3) gsRaiseExpression(GSMsg::ValueRequiredFor, {"BETWEEN"});
    Variant x, lo, hi;
    TgsExpResultType kind, other;
    f.FetchArg(0, x, rtAny, kind);
    // The kind of the tested value becomes the kind wanted for both bounds, so a text bound for a
    // number raises an error before anything is compared.
    f.FetchArg(1, lo, kind, other);
    f.FetchArg(2, hi, kind, other);
    // Both bounds are inclusive: for 5 between 5 and 9 the comparisons give 0 and -1, so the
    // result is true.
    v = compare_values(lo, x, kind) <= 0 && compare_values(x, hi, kind) <= 0;
    r = rtBoolean;
  }
};

class TgsUDFCToD : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "CTOD"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const std::string t = text_arg(f, 0);
    // Blank text becomes kEmptyExpDate, not 0, and so orders after real dates.
    v = trim_right(t).empty() ? kEmptyExpDate : static_cast<double>(gsDateGlobal().CTOD(t));
    r = rtDate;
  }
};

class TgsUDFDate : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "DATE"; }
  void FunctionResult(TgsExpFunction&, Variant& v, TgsExpResultType& r) override {
    v = static_cast<double>(gsDateGlobal().Date());
    r = rtDate;
  }
};

// Maps a value so that ascending order of the results is descending order of the arguments, which
// lets an ascending key run backwards. The result keeps the argument's type where that type is
// handled.
class TgsUDFDescend : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "DESCEND"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    Variant x;
    TgsExpResultType kind;
    f.FetchArg(0, x, rtAny, kind);
    r = kind;
    // Dates must be tested first, since gsIsNumericResult is true for them too and would have them
    // negated.
    if (kind == rtDate) {
      const double d = x.IsNull() ? kEmptyExpDate : x.AsDouble();
      // Day 2451545 gives 2780263 and the following day 2780262, so the later day comes first. The
      // empty date stays as it is and still orders last.
      v = d == kEmptyExpDate ? d : 5231808 - d;
    } else if (gsIsNumericResult(kind)) {
      v = x.IsNull() ? 0.0 : -x.AsDouble();
    } else if (kind == rtText) {
      std::string t = x.IsNull() ? std::string() : x.AsString();
      // "A" (65) becomes 191 and "B" (66) becomes 190. The remainder keeps byte 0 at 0, and
      // applying the step twice restores the text.
      for (char& c : t) c = static_cast<char>((256 - static_cast<unsigned char>(c)) % 256);
      v = std::move(t);
    } else if (kind == rtBoolean) {
      v = x.IsNull() ? true : !x.AsBoolean();
    } else {
      // Kinds without a mapping, a missing argument among them, give false as a logical.
      v = false;
      r = rtBoolean;
    }
  }
};

class TgsUDFDoW : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "DOW"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const double d = date_arg(f, 0);
    // The empty date gives 0 without asking for a weekday.
    v = is_empty_date(d) ? 0.0 : static_cast<double>(gsDateGlobal().DOW(day_of(d)));
    r = rtFloat;
  }
};

class TgsUDFDToC : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "DTOC"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const int32_t day = day_of(date_arg(f, 0));
    Variant mode;
    TgsExpResultType kind;
    // The second argument is optional: when absent, mode stays Null and kind is rtEmpty, which
    // leaves the DTOC form. Only a numeric 1 selects the DTOS form.
    f.FetchArg(1, mode, rtAny, kind);
    const bool storage = gsIsNumericResult(kind) && !mode.IsNull() && mode.AsDouble() == 1;
    v = storage ? gsDateGlobal().DTOS(day) : gsDateGlobal().DTOC(day);
    r = rtText;
  }
};

class TgsUDFDToS : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "DTOS"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    v = gsDateGlobal().DTOS(day_of(date_arg(f, 0)));
    r = rtText;
  }
};

class TgsUDFEmpty : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "EMPTY"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    Variant x;
    TgsExpResultType kind;
    f.FetchArg(0, x, rtAny, kind);
    // Kinds without a branch below, such as rtMemo or a missing argument, stay not empty. Dates
    // have their own branch ahead of the numeric one because their empty value is 1e100, not 0. In
    // text only spaces count as blank, so a tab makes it not empty.
    bool empty = false;
    if (kind == rtDate)
      empty = x.IsNull() || is_empty_date(x.AsDouble()) || x.AsDouble() == 0;
    else if (gsIsNumericResult(kind))
      empty = x.IsNull() || x.AsDouble() == 0;
    else if (kind == rtText)
      empty = x.IsNull() || x.AsString().find_first_not_of(' ') == std::string::npos;
    else if (kind == rtBoolean)
      empty = x.IsNull() || !x.AsBoolean();
    v = empty;
    r = rtBoolean;
  }
};

class TgsUDFIIf : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "IIF"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    Variant c;
    TgsExpResultType kind;
    f.FetchArg(0, c, rtBoolean, kind);
    // A Null condition counts as false. The kind is tested again because FetchArg also lets
    // rtVariant through.
    const bool take_first = !c.IsNull() && kind == rtBoolean && c.AsBoolean();
    // Only the chosen branch is evaluated, so an error in the other one is not raised. The result
    // takes that branch's type, and the two may differ.
    f.FetchArg(take_first ? 1 : 2, v, rtAny, r);
  }
};

class TgsUDFInlist : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "INLIST"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    r = rtBoolean;
    v = false;
    if (f.ArgCount() == 0) return;
    Variant x;
    TgsExpResultType kind;
    f.FetchArg(0, x, rtAny, kind);
    // Only the value looked for loses its trailing spaces, so a padded "AB  " matches the
    // candidate "AB"; candidates are compared as given.
    if (x.Type() == platform::VarType::varString) {
      std::string t = x.AsString();
      while (!t.empty() && t.back() == ' ') t.pop_back();
      x = std::move(t);
    }
    for (int i = 1; i < f.ArgCount(); ++i) {
      Variant candidate;
      f.FetchArg(i, candidate, rtAny, kind);
      // The first match ends the search, and later candidates are not evaluated.
      if (candidate == x) {
        v = true;
        return;
      }
    }
  }
};

// MAX and MIN: the first of the extreme arguments, all of one type.
class ExtremeFunction : public TgsUserDefFunction {
 public:
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    if (f.ArgCount() == 0) gsRaiseExpression(GSMsg::ValueRequiredFor, {label()});
    f.FetchArg(0, v, rtAny, r);
    for (int i = 1; i < f.ArgCount(); ++i) {
      Variant candidate;
      TgsExpResultType kind;
      f.FetchArg(i, candidate, rtAny, kind);
      // Types must be identical here, so mixing rtInteger with rtFloat raises an error although
      // both are numeric.
      if (kind != r) gsRaiseExpression(GSMsg::ArgumentsSameType, {label()});
      // v holds the best value so far. Since better is strict, a tie keeps the earlier argument:
      // 3, 7, 7 ends with the first 7.
      if (better(compare_values(candidate, v, r))) v = std::move(candidate);
    }
  }

 protected:
  virtual std::string_view label() const = 0;
  virtual bool better(int cmp) const = 0;
};

class TgsUDFMax : public ExtremeFunction {
 public:
  std::string FunctionName() const override { return "MAX"; }

 protected:
  std::string_view label() const override { return "Max()"; }
  bool better(int cmp) const override { return cmp > 0; }
};

class TgsUDFMin : public ExtremeFunction {
 public:
  std::string FunctionName() const override { return "MIN"; }

 protected:
  std::string_view label() const override { return "Min()"; }
  bool better(int cmp) const override { return cmp < 0; }
};

// ---- global variables ----

class TgsSDVTrue : public TgsUserDefFieldVar {
 public:
  TgsSDVTrue() : TgsUserDefFieldVar("TRUE", 1, false) {}
  void FieldVarResult(Variant& v, TgsExpResultType& r) override {
    v = true;
    r = rtBoolean;
  }
};

class TgsSDVFalse : public TgsUserDefFieldVar {
 public:
  TgsSDVFalse() : TgsUserDefFieldVar("FALSE", 1, false) {}
  void FieldVarResult(Variant& v, TgsExpResultType& r) override {
    v = false;
    r = rtBoolean;
  }
};

class TgsSDVPi : public TgsUserDefFieldVar {
 public:
  TgsSDVPi() : TgsUserDefFieldVar("PI", 10, false) {}
  void FieldVarResult(Variant& v, TgsExpResultType& r) override {
    v = 3.1415926535897932385;
    r = rtFloat;
  }
};

// The order of these calls does not matter: the names differ and the registry sorts them.
void gsRegisterGeneralFunctions(TgsFunctionReg& registry) {
  registry.RegisterFunction(std::make_unique<TgsUDFBetween>());
  registry.RegisterFunction(std::make_unique<TgsUDFCToD>());
  registry.RegisterFunction(std::make_unique<TgsUDFDate>());
  registry.RegisterFunction(std::make_unique<TgsUDFDescend>());
  registry.RegisterFunction(std::make_unique<TgsUDFDoW>());
  registry.RegisterFunction(std::make_unique<TgsUDFDToC>());
  registry.RegisterFunction(std::make_unique<TgsUDFDToS>());
  registry.RegisterFunction(std::make_unique<TgsUDFEmpty>());
  registry.RegisterFunction(std::make_unique<TgsUDFIIf>());
  registry.RegisterFunction(std::make_unique<TgsUDFInlist>());
  registry.RegisterFunction(std::make_unique<TgsUDFMax>());
  registry.RegisterFunction(std::make_unique<TgsUDFMin>());
}

// ---- registries ----

TgsFunctionReg& gsGlobalFunctions() {
  static TgsFunctionReg registry;
  // The initializer runs once, on the first call. It passes the registry on by reference, and
  // nothing run from it may call gsGlobalFunctions(), which would re-enter this initialization.
  static const bool filled = [] {
    gsRegisterTextFunctions(registry);
    gsRegisterNumberFunctions(registry);
    gsRegisterGeneralFunctions(registry);
    return true;
  }();
  (void)filled;
  return registry;
}

TgsFieldVarReg& gsGlobalFieldVars() {
  static TgsFieldVarReg registry;
  static const bool filled = [] {
    // The registry takes over each new variable, which has one key and so is freed when the
    // registry is destroyed.
    registry.RegisterFieldVar(new TgsSDVTrue);
    registry.RegisterFieldVar(new TgsSDVFalse);
    registry.RegisterFieldVar(new TgsSDVPi);
    return true;
  }();
  (void)filled;
  return registry;
}

}  // namespace engine
