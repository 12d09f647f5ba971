/*
 * Picks tab colours by drawing a hue and converting it at two lightnesses. The previous hue is
 * worked out from the last tab's top colour, so callers keep only that colour.
 */
#include "app/Core/tab_colors.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

namespace app {

namespace {

double into_unit(double t) {
  if (t < 0) return t + 1;
  if (t > 1) return t - 1;
  return t;
}

int component(double value) {
  return std::clamp(static_cast<int>(std::nearbyint(value * 255)), 0, 255);
}

}  // namespace

TRandomSource SystemRandom() { return SeededRandom(std::random_device{}()); }

TRandomSource SeededRandom(uint32_t Seed) {
  // Shared, so that copies of the returned function continue one sequence instead of repeating it.
  auto engine = std::make_shared<std::mt19937>(Seed);
  return [engine](int Range) {
    return std::uniform_int_distribution<int>(0, std::max(Range, 1) - 1)(*engine);
  };
}

foundation::TColor HSLToRGB(double H, double S, double L) {
  H = into_unit(H);
  S = std::clamp(S, 0.0, 1.0);
  L = std::clamp(L, 0.0, 1.0);
  double r = L, g = L, b = L;
  if (S != 0) {
    // Hue 0 with S 0.9 and L 0.77 gives q 0.977 and p 0.563, thus red 249, green and blue 144.
    const double q = L > 0.5 ? L + S - L * S : L * (1 + S);
    const double p = 2 * L - q;
    const auto f = [p, q](double t) {
      t = into_unit(t);
      if (6 * t < 1) return p + (q - p) * 6 * t;
      if (2 * t < 1) return q;
      if (3 * t < 2) return p + (q - p) * (2.0 / 3 - t) * 6;
      return p;
    };
    r = f(H + 1.0 / 3);
    g = f(H);
    b = f(H - 1.0 / 3);
  }
  return static_cast<foundation::TColor>(component(r) | component(g) << 8 | component(b) << 16);
}

TTabColors PickTabColors(const foundation::TColor* LastTop, const TRandomSource& Random) {
  int hue = Random(360);
  if (LastTop != nullptr) {
    double h = 0, s = 0, l = 0;
    foundation::ColorToHLS(*LastTop, h, s, l);
    // After a hue of 200, draws from 120 to 280 are rejected. Random has to vary, or the loop
    // doesn't end.
    const double last = h * 360;
    while (std::abs(hue - last) <= 80) hue = Random(360);
  }
  const double H = hue / 360.0;
  return {HSLToRGB(H, 0.9, 0.97), HSLToRGB(H, 0.9, 0.77), hue};
}

}  // namespace app
