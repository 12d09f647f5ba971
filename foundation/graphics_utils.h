// Rectangle, elapsed-time and colour functions: the HLS colour model, lighter
// colours, the bands of a gradient fill and the text form of rectangles.
//
// Colours are 24-bit RGB values, red in the low byte, green in the next, blue
// in the third. The GUI resolves system colours to RGB before calling here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/geometry.h"
#include "platform/exception.h"

namespace foundation {

using TColor = uint32_t;

// The platform's range error (a computed value outside its type's range).
class ERangeError : public platform::Exception {
 public:
  ERangeError() : platform::Exception("Range check error") {}
};

int RectWidth(const TRect& R);
int RectHeight(const TRect& R);
// N in decimal, preceded by "0" when shorter than two characters.
std::string Pad2(int64_t N);
// Whole minutes (hours folded in) and seconds as "mm:ss"; 3725000 gives "62:05".
std::string FormatMSecs(int64_t MSecs);

// H 0..1 (-1 for greys), S and L 0..1.
void ColorToHLS(TColor Color, double& H, double& S, double& L);
// Throws ERangeError when a component falls outside 0..255.
TColor HLSToColor(double H, double S, double L);
// Lightness multiplied by Factor and clamped to 0..1.
TColor LightenColor(TColor Color, double Factor);

// One solid band of a gradient fill.
struct GradientBand {
  TRect Rect;
  TColor Color;
  bool operator==(const GradientBand&) const = default;
};
// The bands that fill Rect from BeginColor to EndColor with at most Colors
// steps. Direction 0: BeginColor at the top; 1: EndColor at the top; 2:
// BeginColor at the left; 3: EndColor at the left. An empty rectangle gives
// no band; Colors below 2 gives one band of BeginColor.
std::vector<GradientBand> GradientFillRect(const TRect& Rect, TColor BeginColor, int Colors,
                                           int Direction, TColor EndColor);

// Result starts as Default; one pair of enclosing brackets ("([{" at the start
// with ")]}" at the end) is removed; Left, Top and Right are read up to the
// next comma, Bottom to the end; each field trimmed, cut to 10 characters, and
// the default's value when not an integer. Reading stops at the first field
// (Bottom excepted) without a comma after it.
void StrToRect(std::string_view Text, const TRect& Default, TRect& Result);
// "[Left,Top,Right,Bottom]".
std::string RectToStr(const TRect& R);

}  // namespace foundation
