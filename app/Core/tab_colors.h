// The colours of the main window's tabs: each new tab gets a hue of its own,
// drawn at random but more than 80 degrees (a plain difference, not around
// the circle) from the hue of the tab that was last in the row, and paints
// its face from a very light tint of it at the top to a stronger one at the
// bottom.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/graphics_utils.h"

namespace app {

// Whole numbers from 0 to Range - 1.
using TRandomSource = std::function<int(int Range)>;
// A source seeded from the system's entropy.
TRandomSource SystemRandom();
// A reproducible source.
TRandomSource SeededRandom(uint32_t Seed);

// HSL to RGB: H is brought into 0..1 by adding or subtracting 1 once, S and L
// are clamped to 0..1; each component rounded to the nearest (ties to even).
foundation::TColor HSLToRGB(double H, double S, double L);

struct TTabColors {
  foundation::TColor Top = 0;
  foundation::TColor Bottom = 0;
  int Hue = 0;  // degrees, 0..359
};

// The colours of a new tab. LastTop: the top colour of the last tab, or
// nullptr when there is none (the first draw is then taken).
TTabColors PickTabColors(const foundation::TColor* LastTop, const TRandomSource& Random);

}  // namespace app
