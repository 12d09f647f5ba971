/*
 * Checks time text, color conversion, gradient bands and rectangle text, all as plain values with
 * nothing drawn. Colors hold red in the lowest byte and blue in the third, so 0x0000FF is red.
 */
#include "foundation/graphics_utils.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

TEST(GraphicsUtils, ElapsedTimeText) {
  EXPECT_EQ(Pad2(5), "05");
  EXPECT_EQ(Pad2(123), "123");
  EXPECT_EQ(FormatMSecs(59999), "00:59");
  EXPECT_EQ(FormatMSecs(3600000), "60:00");
  // Milliseconds are cut, not rounded, and minutes do not roll over into hours: 3725 seconds are
  // 62 * 60 + 5.
  EXPECT_EQ(FormatMSecs(3725000), "62:05");
  EXPECT_EQ(RectWidth({10, 20, 30, 70}), 20);
  EXPECT_EQ(RectHeight({10, 20, 30, 70}), 50);
}

TEST(GraphicsUtils, HlsModel) {
  double h, s, l;
  ColorToHLS(kRed, h, s, l);
  // Red comes out with hue 1.0 and not 0, and both convert back to red. A gray has no hue, which
  // is marked by -1.
  EXPECT_DOUBLE_EQ(h, 1.0);
  EXPECT_DOUBLE_EQ(s, 1.0);
  EXPECT_DOUBLE_EQ(l, 0.5);
  ColorToHLS(0x808080, h, s, l);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(HLSToColor(0, 1, 0.5), kRed);
  EXPECT_EQ(HLSToColor(1, 1, 0.5), kRed);
  EXPECT_EQ(HLSToColor(-1, 0, 0.5), 0x808080u);
  for (TColor c : {0x123456u, 0x00FF00u, kBlue, 0xFFFFFFu, 0u, 0x7F3FAAu}) {
    ColorToHLS(c, h, s, l);
    EXPECT_EQ(HLSToColor(h, s, l), c) << std::hex << c;
  }
  EXPECT_THROW(HLSToColor(0, 0, 2.0), ERangeError);
  EXPECT_EQ(LightenColor(kRed, 1.0), kRed);
  EXPECT_EQ(LightenColor(kRed, 0.0), 0u);
  // The lightness is capped at white, so a huge factor does not raise the ERangeError seen above.
  EXPECT_EQ(LightenColor(0x000080, 100.0), 0xFFFFFFu);
}

TEST(GraphicsUtils, GradientBands) {
  auto bands = GradientFillRect({0, 0, 5, 10}, 0x000000, 255, 0, 0x000009);
  ASSERT_EQ(bands.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(bands[i].Rect, (TRect{0, i, 5, i + 1}));
    EXPECT_EQ(bands[i].Color, static_cast<TColor>(i));
  }
  // Five steps over 11 rows give bands of 11 / 5 = 2 rows. The one row left over becomes a sixth
  // band in the end color.
  bands = GradientFillRect({0, 0, 5, 11}, 0x000000, 5, 0, 0x000004);
  ASSERT_EQ(bands.size(), 6u);
  EXPECT_EQ(bands[4].Rect, (TRect{0, 8, 5, 10}));
  EXPECT_EQ(bands[4].Color, 4u);
  EXPECT_EQ(bands[5], (GradientBand{{0, 10, 5, 11}, 4u}));
  // Reversed horizontal: EndColor on the left, BeginColor fills the rest.
  bands = GradientFillRect({0, 0, 7, 3}, 0x000002, 3, 3, 0x000000);
  ASSERT_EQ(bands.size(), 4u);
  EXPECT_EQ(bands[0], (GradientBand{{0, 0, 2, 3}, 0u}));
  EXPECT_EQ(bands[2], (GradientBand{{4, 0, 6, 3}, 2u}));
  EXPECT_EQ(bands[3], (GradientBand{{6, 0, 7, 3}, 2u}));
  EXPECT_TRUE(GradientFillRect({0, 0, 0, 5}, 1, 5, 0, 2).empty());
  // A single step fills the whole rectangle with BeginColor.
  EXPECT_EQ(GradientFillRect({0, 0, 4, 4}, 7, 1, 0, 2),
            (std::vector<GradientBand>{{{0, 0, 4, 4}, 7u}}));
}

TEST(GraphicsUtils, RectangleText) {
  const TRect def{9, 8, 7, 6};
  struct Case {
    const char* text;
    TRect expected;
  } cases[] = {
      {"[10,20,300,400]", {10, 20, 300, 400}},
      {"{1, 2, 3, 4)", {1, 2, 3, 4}},
      {"(1,2,3,4}", {1, 2, 3, 4}},
      {"1,2,3", {1, 2, 7, 6}},
      {"1,x,3,4", {1, 8, 3, 4}},
      {"abc", def},
      {"", def},
      {"[-5, +6 ,7,8]", {-5, 6, 7, 8}},
      {"12345678901,2,3,4", {1234567890, 2, 3, 4}},
  };
  // A number that cannot be read takes the default at its own position, so "1,x,3,4" gets 8 as its
  // top. In "1,2,3" the 3 has no comma after it and is not taken either. At most ten digits are
  // kept, and the brackets need not match.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRect r;
    StrToRect(c.text, def, r);
    EXPECT_EQ(r, c.expected);
  }
  EXPECT_EQ(RectToStr({10, 20, 300, 400}), "[10,20,300,400]");
  EXPECT_EQ(RectToStr({-1, 0, 0, 0}), "[-1,0,0,0]");
}

}  // namespace
}  // namespace foundation
