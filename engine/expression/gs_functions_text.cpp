// Text functions of the expression language.
#include <cmath>

#include "engine/base/gs_errors.h"
#include "engine/expression/gs_functions.h"
#include "engine/base/gs_locale.h"

namespace engine {

using platform::Variant;
using namespace expfn;

namespace {

// 1-based position of the k-th (possibly overlapping) occurrence of s in t;
// 0 when there are fewer than k.
double position_of_occurrence(const std::string& s, const std::string& t, int64_t k) {
  // An empty search text would match at every position, so it is treated as not found.
  if (k <= 0 || s.empty()) return 0;
  size_t from = 0;
  size_t found = std::string::npos;
  for (int64_t n = 0; n < k; ++n) {
    found = t.find(s, from);
    if (found == std::string::npos) return 0;
    // Moving on by one character rather than by the length of s is what admits overlaps: "aa" in
    // "aaaa" is found at indexes 0, 1 and 2, so k = 3 returns 3.
    from = found + 1;
  }
  return static_cast<double>(found + 1);
}

// Reads the third argument of AT and ATC. If it is absent, null or not rtFloat, the first
// occurrence is meant.
int64_t occurrence_arg(TgsExpFunction& f) {
  Variant v;
  TgsExpResultType kind;
  f.FetchArg(2, v, rtAny, kind);
  if (kind != rtFloat || v.IsNull()) return 1;
  const double k = std::trunc(v.AsDouble());
  // Anything below 1 after truncation, and NaN, becomes 0, for which position_of_occurrence
  // reports not found.
  if (!(k > 0)) return 0;
  // The cap keeps the conversion to int64_t within range; the search ends at the first miss
  // anyway, so a huge k costs no extra rounds.
  return k > 1e12 ? int64_t{1000000000000} : static_cast<int64_t>(k);
}

// Changes only a to z and leaves other bytes alone. The length stays the same, so positions found
// in the converted text hold for the original too.
std::string ascii_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Takes the text by value so that callers can move their buffer in; the type is set along with it,
// as number_result does for numbers.
void text_result(Variant& BufVar, TgsExpResultType& ExpResult, std::string text) {
  BufVar = std::move(text);
  ExpResult = rtText;
}

}  // namespace

class TgsUDFAllTrim : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "ALLTRIM"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const std::string t = text_arg(f, 0);
    // The trimmed text is copied into a string of its own while t is still alive.
    text_result(v, r, std::string(trim_left(trim_right(t))));
  }
};

class TgsUDFAsc : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "ASC"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const std::string t = text_arg(f, 0);
    // The cast to unsigned char makes bytes above 127 come out as 128 to 255 instead of negative
    // numbers. Empty text gives 0.
    v = t.empty() ? 0.0 : static_cast<double>(static_cast<unsigned char>(t[0]));
    r = rtFloat;
  }
};

class TgsUDFAt : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "AT"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    // The text looked for is the first argument and the text searched the second. The result is a
    // 1-based position, or 0.
    const std::string s = text_arg(f, 0), t = text_arg(f, 1);
    v = position_of_occurrence(s, t, occurrence_arg(f));
    r = rtFloat;
  }
};

class TgsUDFAtC : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "ATC"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    // Ignores case by converting both sides alike. Only ASCII letters are matched this way, unlike
    // UPPER, which goes through gsUpperCase.
    const std::string s = ascii_upper(text_arg(f, 0)), t = ascii_upper(text_arg(f, 1));
    v = position_of_occurrence(s, t, occurrence_arg(f));
    r = rtFloat;
  }
};

class TgsUDFChr : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "CHR"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const double n = std::trunc(number_arg(f, 0));
    // Tested after truncation, so 255.9 is accepted as 255 and 256 raises. The negated form
    // rejects NaN, and the cast below needs the range.
    if (!(n >= 0 && n <= 255)) gsRaiseExpression(GSMsg::ValueRequiredInvalid, {"Byte"});
    // The length is given explicitly, so CHR(0) yields a text of one zero byte, not an empty one.
    text_result(v, r, std::string(1, static_cast<char>(static_cast<unsigned char>(n))));
  }
};

class TgsUDFLeft : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "LEFT"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    std::string t = text_arg(f, 0);
    const int32_t n = size_from(number_arg(f, 1), "LEFT");
    // The resize either cuts or pads with blanks: LEFT("abcdef", 2) is "ab" and LEFT("abc", 5) is
    // "abc" plus two blanks.
    t.resize(static_cast<size_t>(n), ' ');
    text_result(v, r, std::move(t));
  }
};

class TgsUDFLen : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "LEN"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    // Counts bytes, so a character stored in several bytes counts more than once.
    v = static_cast<double>(text_arg(f, 0).size());
    r = rtFloat;
  }
};

class TgsUDFLower : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "LOWER"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    text_result(v, r, gsLowerCase(text_arg(f, 0)));
  }
};

class TgsUDFLTrim : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "LTRIM"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const std::string t = text_arg(f, 0);
    text_result(v, r, std::string(trim_left(t)));
  }
};

// Working values of one PADC / PADL / PADR call.
class TgsUDFPadMain : public TgsUserDefFunction {
 public:
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    Variant value;
    TgsExpResultType kind;
    f.FetchArg(0, value, rtAny, kind);
    // An empty type alone does not prove that the argument is missing, so the argument count is
    // checked as well. The third argument is treated the same way below.
    if (kind == rtEmpty && f.ArgCount() == 0)
      gsRaiseExpression(GSMsg::ArgumentNeeded, {"Value", int64_t{1}, "Pad"});
    // Trailing blanks are removed before the length is measured, so they are replaced by fill
    // characters. A null value counts as empty text.
    SrcText = std::string(trim_right(value.IsNull() ? std::string() : value.AsString()));
    PadSize = size_from(number_arg(f, 1), FunctionName());
    // A source that already fills the width is returned whole, not cut to PadSize. Past this point
    // spare() is at least 1.
    if (static_cast<int32_t>(SrcText.size()) >= PadSize) {
      text_result(v, r, SrcText);
      return;
    }
    Variant fill;
    f.FetchArg(2, fill, rtAny, kind);
    if (kind == rtEmpty && f.ArgCount() <= 2)
      PadChars.assign(1, ' ');
    else if (kind == rtText && !fill.IsNull() && !fill.AsString().empty())
      PadChars = fill.AsString();
    else
      gsRaiseExpression(GSMsg::ValueRequiredInvalid, {"Char"});
    // PadChars is never empty here, otherwise the loop would not end. Repeating may overshoot with
    // a fill of several characters, so the result is cut to the exact width.
    FillText.clear();
    while (static_cast<int32_t>(FillText.size()) < PadSize) FillText += PadChars;
    FillText.resize(static_cast<size_t>(PadSize));
    const size_t at = static_cast<size_t>(insert_position() - 1);
    // For "ab", width 7 and fill "xy", FillText is "xyxyxyx". PADC has spare 5 and splits at 2,
    // giving "xy" + "ab" + "xyxyx"; the cut below leaves "xyabxyx". The fill after the source thus
    // goes on from where it was interrupted.
    std::string out = FillText.substr(0, at) + SrcText + FillText.substr(at);
    out.resize(static_cast<size_t>(PadSize));
    text_result(v, r, std::move(out));
  }

  std::string PadChars;
  int32_t PadSize = 0;
  std::string FillText;
  std::string SrcText;

 protected:
  // 1-based position where the source goes into the fill.
  virtual int32_t insert_position() const = 0;
  // Number of fill characters that remain visible in the result.
  int32_t spare() const { return PadSize - static_cast<int32_t>(SrcText.size()); }
};

class TgsUDFPadC : public TgsUDFPadMain {
 public:
  std::string FunctionName() const override { return "PADC"; }

 protected:
  // With an odd spare the extra fill character goes to the right: 5 gives 2 on the left and 3 on
  // the right.
  int32_t insert_position() const override { return spare() / 2 + 1; }
};

class TgsUDFPadL : public TgsUDFPadMain {
 public:
  std::string FunctionName() const override { return "PADL"; }

 protected:
  // Puts all the fill in front, so the source ends exactly at PadSize and the rest of the fill is
  // cut off.
  int32_t insert_position() const override { return spare() + 1; }
};

class TgsUDFPadR : public TgsUDFPadMain {
 public:
  std::string FunctionName() const override { return "PADR"; }

 protected:
  // The source starts at the first position and all the fill follows it.
  int32_t insert_position() const override { return 1; }
};

class TgsUDFProper : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "PROPER"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const std::string t = text_arg(f, 0);
    // Both versions are prepared for the whole text and picked from byte by byte, which relies on
    // the case functions keeping the length and positions of t.
    const std::string upper = gsUpperCase(t), lower = gsLowerCase(t);
    // The apostrophe is not in the list, so "o'neil" becomes "O'neil". Digits are not separators
    // either, so "2nd" stays as it is.
    static constexpr std::string_view kSeparators = " !\"#$%&()*+,-./:;<=>?@[\\]^_{|}~\x7F";
    std::string out(t.size(), ' ');
    for (size_t i = 0; i < t.size(); ++i) {
      // The test for i == 0 must come first, since there is no previous character to look at.
      const bool word_start = i == 0 || kSeparators.find(t[i - 1]) != std::string_view::npos;
      out[i] = word_start ? upper[i] : lower[i];
    }
    text_result(v, r, std::move(out));
  }
};

class TgsUDFRight : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "RIGHT"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const std::string t = text_arg(f, 0);
    const double n = std::trunc(number_arg(f, 1));
    // Zero, negative and NaN counts give empty text.
    if (!(n > 0)) return text_result(v, r, {});
    // Unlike LEFT, a count beyond the length adds no blanks. Comparing as doubles first also keeps
    // the cast below within range.
    if (n >= static_cast<double>(t.size())) return text_result(v, r, t);
    text_result(v, r, t.substr(t.size() - static_cast<size_t>(n)));
  }
};

class TgsUDFTrim : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "TRIM"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const std::string t = text_arg(f, 0);
    text_result(v, r, std::string(trim_right(t)));
  }
};

// A second name for TRIM; the behaviour is inherited, so a change to TRIM applies here too.
class TgsUDFRTrim : public TgsUDFTrim {
 public:
  std::string FunctionName() const override { return "RTRIM"; }
};

class TgsUDFSoundex : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "SOUNDEX"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    text_result(v, r, gsSoundex(text_arg(f, 0)));
  }
};

class TgsUDFSpace : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "SPACE"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    text_result(v, r, std::string(static_cast<size_t>(size_from(number_arg(f, 0), "SPACE")), ' '));
  }
};

class TgsUDFStrTran : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "STRTRAN"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const std::string t = text_arg(f, 0), s = text_arg(f, 1);
    // With an empty search text the loop below would match without moving forward and never end,
    // so the text is returned unchanged.
    if (t.empty() || s.empty()) return text_result(v, r, t);
    Variant arg;
    TgsExpResultType kind;
    f.FetchArg(2, arg, rtAny, kind);
    // A missing, null or non-text replacement counts as empty, which deletes the matches.
    const std::string replacement = kind == rtText && !arg.IsNull() ? arg.AsString() : "";
    const double start = counted_arg(f, 3, 1);
    // A negative count means no limit, which is also the default.
    const double count = counted_arg(f, 4, -1);
    std::string out;
    size_t from = 0;
    double seen = 0, replaced = 0;
    // The search runs over t, not out, so inserted text is not searched again, and matches do not
    // overlap. For "aXbXcX" with "X" to "-", start 2 and count 1, the first X is kept, the second
    // replaced and the third kept: "aXb-cX".
    for (size_t at = t.find(s); at != std::string::npos; at = t.find(s, from)) {
      out.append(t, from, at - from);
      ++seen;
      if (seen >= start && (count < 0 || replaced < count)) {
        out += replacement;
        ++replaced;
      } else {
        out += s;
      }
      from = at + s.size();
      // Checked after each match, so growth is stopped early instead of after the whole result is
      // built. An input already longer than the limit may still pass if it does not grow.
      if (out.size() > std::max<size_t>(t.size(), kMaxExpTextSize))
        gsRaiseExpression(GSMsg::ArgumentMustBe, {"STRTRAN", "a result of at most 1000000"});
    }
    // Adds what follows the last match, or the whole text if there was none.
    out.append(t, from, std::string::npos);
    text_result(v, r, std::move(out));
  }

 private:
  // Argument i truncated when it is a number, else the default.
  static double counted_arg(TgsExpFunction& f, int i, double fallback) {
    Variant arg;
    TgsExpResultType kind;
    f.FetchArg(i, arg, rtAny, kind);
    return kind == rtFloat && !arg.IsNull() ? std::trunc(arg.AsDouble()) : fallback;
  }
};

class TgsUDFSubStr : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "SUBSTR"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const std::string t = text_arg(f, 0);
    const double from = std::trunc(number_arg(f, 1));
    // Positions start at 1. A start before the text, past its end or NaN gives empty text, not an
    // error.
    if (!(from >= 1) || from > static_cast<double>(t.size())) return text_result(v, r, {});
    Variant arg;
    TgsExpResultType kind;
    f.FetchArg(2, arg, rtAny, kind);
    // Without a usable count the whole length is taken, and the limit below reduces it to what is
    // left after start.
    double count = kind == rtFloat && !arg.IsNull() ? std::trunc(arg.AsDouble())
                                                    : static_cast<double>(t.size());
    if (!(count > 0)) return text_result(v, r, {});
    const size_t start = static_cast<size_t>(from) - 1;
    // SUBSTR("abcdef", 3, 10) has start 2 and four characters left, so count becomes 4 and the
    // result is "cdef". The limit is applied before the cast, so a huge count converts cleanly.
    count = std::min(count, static_cast<double>(t.size() - start));
    text_result(v, r, t.substr(start, static_cast<size_t>(count)));
  }
};

class TgsUDFUpper : public TgsUserDefFunction {
 public:
  std::string FunctionName() const override { return "UPPER"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    text_result(v, r, gsUpperCase(text_arg(f, 0)));
  }
};

// Hands one object of each concrete text function to the registry, which takes ownership.
// TgsUDFPadMain is left out because it is abstract and serves only as the base of the three PAD
// functions.
void gsRegisterTextFunctions(TgsFunctionReg& registry) {
  registry.RegisterFunction(std::make_unique<TgsUDFAllTrim>());
  registry.RegisterFunction(std::make_unique<TgsUDFAsc>());
  registry.RegisterFunction(std::make_unique<TgsUDFAt>());
  registry.RegisterFunction(std::make_unique<TgsUDFAtC>());
  registry.RegisterFunction(std::make_unique<TgsUDFChr>());
  registry.RegisterFunction(std::make_unique<TgsUDFLeft>());
  registry.RegisterFunction(std::make_unique<TgsUDFLen>());
  registry.RegisterFunction(std::make_unique<TgsUDFLower>());
  registry.RegisterFunction(std::make_unique<TgsUDFLTrim>());
  registry.RegisterFunction(std::make_unique<TgsUDFPadC>());
  registry.RegisterFunction(std::make_unique<TgsUDFPadL>());
  registry.RegisterFunction(std::make_unique<TgsUDFPadR>());
  registry.RegisterFunction(std::make_unique<TgsUDFProper>());
  registry.RegisterFunction(std::make_unique<TgsUDFRight>());
  registry.RegisterFunction(std::make_unique<TgsUDFRTrim>());
  registry.RegisterFunction(std::make_unique<TgsUDFSoundex>());
  registry.RegisterFunction(std::make_unique<TgsUDFSpace>());
  registry.RegisterFunction(std::make_unique<TgsUDFStrTran>());
  registry.RegisterFunction(std::make_unique<TgsUDFSubStr>());
  registry.RegisterFunction(std::make_unique<TgsUDFTrim>());
  registry.RegisterFunction(std::make_unique<TgsUDFUpper>());
}

}  // namespace engine
