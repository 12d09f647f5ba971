// One rounding rule for every place the engine turns a number into decimal
// digits (numeric fields, STR, ROUND): take the shortest digits that read
// back as the same double, then round them half away from zero. So 2.675,
// whose binary value lies just below 2.675, still rounds to 2.68, as a user
// who typed 2.675 expects.
#pragma once

#include <string>

namespace engine {

// Fixed-point text with exactly `decimals` digits after a point (no point
// for 0), a leading "-" for negative results ("-0.00" never appears).
// REQUIRES: value is finite, decimals >= 0.
std::string gsFormatFixed(double value, int decimals);

// The value rounded to `decimals` places after the point; a negative count
// rounds to tens, hundreds, ... Non-finite values come back unchanged.
double gsRoundDecimals(double value, int decimals);

}  // namespace engine
