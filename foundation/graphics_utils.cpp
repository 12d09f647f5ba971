/*
 * Does color arithmetic, cuts rectangles into gradient bands, and converts rectangles and
 * durations to text. Colors are packed with red in the lowest byte, then green, then blue.
 * LightenColor passes through ColorToHLS and HLSToColor, which share one convention: hue is a
 * fraction of the color circle, and -1 marks a gray that has none. GradientFillRect paints
 * nothing; it returns rectangles with their colors for the caller to use. The functions share no
 * state.
 */
#include "foundation/graphics_utils.h"

#include <algorithm>
#include <cmath>

#include "foundation/number_text.h"
#include "foundation/unicode_text.h"

namespace foundation {
namespace {

int red(TColor c) { return c & 0xFF; }
int green(TColor c) { return (c >> 8) & 0xFF; }
int blue(TColor c) { return (c >> 16) & 0xFF; }
TColor rgb(int r, int g, int b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

int to_component(double value) {
  // Rounds to the nearest step, so 0.5 gives 128.
  const double scaled = std::floor(255.0 * value + 0.5);
  // Written as a negated range test so that NaN, for which both comparisons are false, also throws
  // instead of reaching the cast.
  if (!(scaled >= 0.0 && scaled <= 255.0)) throw ERangeError();
  return static_cast<int>(scaled);
}

// a * b / c rounded half away from zero, as the platform's MulDiv does.
int mul_div(int a, int b, int c) {
  // The product is formed in 64 bits so it cannot overflow. Half the divisor is added away from
  // zero, which needs a positive c: -7 * 1 / 2 becomes (-7 - 1) / 2 = -4.
  const int64_t product = static_cast<int64_t>(a) * b;
  const int64_t half = c / 2;
  return static_cast<int>((product >= 0 ? product + half : product - half) / c);
}

// Control characters are cut as well as spaces. The unsigned casts keep UTF-8 bytes above 127 from
// looking negative and being cut.
std::string_view trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// The first `count` characters of a UTF-8 text.
std::string_view first_chars(std::string_view s, size_t count) {
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < s.size(); ++n) next_char(s, pos);
  return s.substr(0, pos);
}

}  // namespace

int RectWidth(const TRect& R) { return R.Right - R.Left; }
int RectHeight(const TRect& R) { return R.Bottom - R.Top; }

std::string Pad2(int64_t N) {
  std::string text = std::to_string(N);
  return text.size() < 2 ? "0" + text : text;
}

std::string FormatMSecs(int64_t MSecs) {
  // Part seconds are dropped and minutes are not carried into hours: 3725999 ms gives 3725 s and
  // the text "62:05".
  const int64_t seconds = MSecs / 1000;
  return Pad2(seconds / 60) + ":" + Pad2(seconds % 60);
}

void ColorToHLS(TColor Color, double& H, double& S, double& L) {
  const double r = red(Color) / 255.0, g = green(Color) / 255.0, b = blue(Color) / 255.0;
  const double max = std::max({r, g, b}), min = std::min({r, g, b});
  L = (max + min) / 2;
  // Grays leave here because the divisions below need max and min to differ.
  if (max == min) {
    S = 0;
    H = -1;
    return;
  }
  const double d = max - min;
  S = L <= 0.5 ? d / (max + min) : d / (2 - max - min);
  double h;
  // Each branch places the hue in sixths of the circle. Pure red takes 5 + 1 = 6, so its H is 1
  // and not 0; pure green takes 1 + 1 = 2, so its H is one third.
  if (r == max) {
    h = g == min ? 5 + (max - b) / d : 1 - (max - g) / d;
  } else if (g == max) {
    h = b == min ? 1 + (max - r) / d : 3 - (max - b) / d;
  } else {
    h = r == min ? 3 + (max - g) / d : 5 - (max - r) / d;
  }
  H = h / 6;
}

TColor HLSToColor(double H, double S, double L) {
  const double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
  double r, g, b;
  if (S == 0 || H == -1) {
    r = g = b = L;
  } else {
    const double m1 = 2 * L - m2;
    const double h6 = 6 * H;
    const double k = std::trunc(h6);
    const double f = h6 - k;
    // Within a sixth one component stays at m2, one at m1, and the third moves between them: up
    // rises from m1 to m2 and down falls back.
    const double up = m1 + (m2 - m1) * f, down = m2 - (m2 - m1) * f;
    switch (static_cast<int>(k)) {
      case 1:
        r = down, g = m2, b = m1;
        break;
      case 2:
        r = m1, g = m2, b = up;
        break;
      case 3:
        r = m1, g = down, b = m2;
        break;
      case 4:
        r = up, g = m1, b = m2;
        break;
      case 5:
        r = m2, g = m1, b = down;
        break;
      // Serves the first sixth and also k = 6, the value pure red arrives with; f is then 0, so
      // green and blue both equal m1.
      default:
        r = m2, g = up, b = m1;
        break;
    }
  }
  return rgb(to_component(r), to_component(g), to_component(b));
}

TColor LightenColor(TColor Color, double Factor) {
  double h, s, l;
  ColorToHLS(Color, h, s, l);
  // The clamp makes a large factor end in white. Without it a gray at lightness 1.5 would reach
  // to_component as 383 and throw ERangeError.
  return HLSToColor(h, s, std::clamp(l * Factor, 0.0, 1.0));
}

std::vector<GradientBand> GradientFillRect(const TRect& Rect, TColor BeginColor, int Colors,
                                           int Direction, TColor EndColor) {
  std::vector<GradientBand> bands;
  if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return bands;
  // Drops the top byte, since these values go straight into some bands without passing through
  // rgb.
  BeginColor &= 0xFFFFFF;
  EndColor &= 0xFFFFFF;
  if (Colors < 2) {
    bands.push_back({Rect, BeginColor});
    return bands;
  }
  const bool vertical = Direction == 0 || Direction == 1;
  const bool reversed = Direction == 1 || Direction == 3;
  const TColor from = reversed ? EndColor : BeginColor;
  const TColor to = reversed ? BeginColor : EndColor;
  const int length = vertical ? RectHeight(Rect) : RectWidth(Rect);
  // At least two steps, because n - 1 is the divisor in the color formula.
  const int n = std::max(std::min(length, Colors), 2);
  const int band = length / n;
  const auto span = [&](int start, int size) {
    TRect r = Rect;
    if (vertical) {
      r.Top = Rect.Top + start, r.Bottom = r.Top + size;
    } else {
      r.Left = Rect.Left + start, r.Right = r.Left + size;
    }
    return r;
  };
  // Skipped when the rectangle is one pixel long: n is 2, band is 0, and the rest below covers
  // that pixel in the final color.
  if (band > 0) {
    for (int i = 0; i < n; ++i) {
      // Dividing by n - 1 gives the first band exactly the starting color and the last band
      // exactly the final one.
      const TColor color = rgb(red(from) + mul_div(red(to) - red(from), i, n - 1),
                               green(from) + mul_div(green(to) - green(from), i, n - 1),
                               blue(from) + mul_div(blue(to) - blue(from), i, n - 1));
      bands.push_back({span(i * band, band), color});
    }
  }
  // Pixels left over by the integer division continue the final color. A length of 10 with 4
  // colors gives four bands of 2 and a rest of 2 starting at 8.
  const int rest = length % n;
  if (rest > 0) bands.push_back({span(length - rest, rest), to});
  return bands;
}

void StrToRect(std::string_view Text, const TRect& Default, TRect& Result) {
  Result = Default;
  // One bracket of any kind is removed from each end, and the two need not match.
  if (Text.size() >= 2 && std::string_view("([{").find(Text.front()) != std::string_view::npos &&
      std::string_view(")]}").find(Text.back()) != std::string_view::npos)
    Text = Text.substr(1, Text.size() - 2);
  int* fields[] = {&Result.Left, &Result.Top, &Result.Right, &Result.Bottom};
  // Copied before any field is written, so Result may be the same object as Default.
  const int defaults[] = {Default.Left, Default.Top, Default.Right, Default.Bottom};
  for (int i = 0; i < 4; ++i) {
    std::string_view field = Text;
    if (i < 3) {
      const size_t comma = Text.find(',');
      // The first three fields count only when a comma follows: "10,20" sets Left to 10 and leaves
      // the other three at their defaults.
      if (comma == std::string_view::npos) return;
      field = Text.substr(0, comma);
      Text.remove_prefix(comma + 1);
    }
    *fields[i] = str_to_int_def(first_chars(trim(field), 10), defaults[i]);
  }
}

std::string RectToStr(const TRect& R) {
  // Uses the field order and a bracket pair that StrToRect accepts, as in "[0,0,640,480]".
  return "[" + std::to_string(R.Left) + "," + std::to_string(R.Top) + "," +
         std::to_string(R.Right) + "," + std::to_string(R.Bottom) + "]";
}

}  // namespace foundation
