// Stored key forms of the single-file index formats: the decimal form of
// numeric keys in MDX files and the key texts of NTX files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/base/gs_date.h"
#include "engine/index/mdx/mdx_number.h"
#include "engine/index/ntx/ntx_keys.h"

using namespace engine;

namespace {

// Gives two uppercase digits a byte, the high half first, so a stored form compares as text and a
// failed test shows which byte differs.
std::string hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

}  // namespace

// The first byte follows the decimal exponent: 1.0 gives 35, 10.0 gives 36 and 0.01 gives 33. The
// top bit of the second byte is the sign, 89 for -0.5 against 09 for 1.0, and the digits follow
// two to a byte. -0.0 takes the form of 0.0, so both are one key.
TEST(MdxNumber, KnownForms) {
  struct Case {
    double value;
    const char* form;
  } cases[] = {
      {0.0, "340100000000000000000000"},
      {1.0, "350910000000000000000000"},
      {-0.5, "348950000000000000000000"},
      {123.45, "371912345000000000000000"},
      {-0.0, "340100000000000000000000"},
      {10.0, "360910000000000000000000"},
      {0.01, "330910000000000000000000"},
      {1e15, "440910000000000000000000"},
      {123456789012345.0, "434112345678901234500000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto form = mdx::encode_number(c.value);
    EXPECT_EQ(hex(form.data(), form.size()), c.form);
    // Reading a form back gives the adjusted value, which is why the later tests can judge order
    // and rounding on adjust_number alone.
    EXPECT_EQ(*mdx::decode_number(form.data()), mdx::adjust_number(c.value));
  }
}

TEST(MdxNumber, LargeAndTinyValuesKeepOrderAndStayDistinct) {
  // Values around and above 1e15 and far below 1 must not collapse.
  std::vector<double> values = {-1e200, -3e40,  -1e16,  -1e15, -999999999999999.0,
                                -1.5,   -1e-20, -1e-50, 0,     1e-50,
                                2e-50,  1e-20,  3e-20,  0.5,   1e15,
                                1.5e15, 1e16,   2e16,   1e20,  1e100,
                                1.5e200};
  std::vector<double> adjusted;
  for (double v : values) adjusted.push_back(mdx::adjust_number(v));
  for (size_t i = 1; i < adjusted.size(); ++i) {
    SCOPED_TRACE(values[i]);
    // Strictly less: two neighbours that became equal would be one key for two values.
    EXPECT_LT(adjusted[i - 1], adjusted[i]);
  }
  EXPECT_EQ(mdx::adjust_number(1e20), 1e20);
  EXPECT_EQ(mdx::adjust_number(-3e40), -3e40);
  EXPECT_EQ(mdx::adjust_number(1e-50), 1e-50);
}

// The exponent byte starts from 34 hex for zero and ends at FF, 203 higher, so 1e250 and minus
// infinity become the largest fifteen-digit magnitude of their sign. 1e-60 falls below the byte's
// range and becomes 0, as NaN does.
TEST(MdxNumber, RoundsToFifteenDigitsAndBendsOnlyWhatOneByteCannotHold) {
  EXPECT_EQ(mdx::adjust_number(0.1 + 0.2), mdx::adjust_number(0.3));
  EXPECT_EQ(mdx::adjust_number(1234567890123456789.0), 1.23456789012346e18);
  EXPECT_EQ(mdx::adjust_number(1e-60), 0.0);
  EXPECT_EQ(mdx::adjust_number(std::nan("")), 0.0);
  EXPECT_EQ(mdx::adjust_number(1e250), 0.999999999999999e203);
  EXPECT_EQ(mdx::adjust_number(-INFINITY), -0.999999999999999e203);
}

TEST(MdxNumber, RandomValuesKeepTheirOrderThroughTheForm) {
  std::mt19937_64 rng(20261212);
  std::vector<double> values;
  for (int i = 0; i < 20000; ++i) {
    const double mantissa = std::uniform_real_distribution<double>(-10, 10)(rng);
    const int exponent = std::uniform_int_distribution<int>(-45, 190)(rng);
    values.push_back(mantissa * std::pow(10.0, exponent));
  }
  std::sort(values.begin(), values.end());
  double previous = -INFINITY;
  for (double v : values) {
    const double a = mdx::adjust_number(v);
    // Equality is allowed because two close values may round to the same fifteen digits; a step
    // down would break the order of the tag.
    ASSERT_LE(previous, a) << v;
    ASSERT_EQ(mdx::adjust_number(a), a) << v;  // stable once stored
    previous = a;
  }
}

TEST(MdxNumber, MalformedFormsAreRejected) {
  uint8_t bad_nibble[12] = {0x35, 0x09, 0xA0};
  // The second byte also tells how many digits follow: 09 goes with one digit and 19 with five in
  // the known forms, while 59 claims more than the twenty that ten bytes hold.
  uint8_t too_many_digits[12] = {0x35, 0x59, 0x10};
  EXPECT_FALSE(mdx::decode_number(bad_nibble).has_value());
  EXPECT_FALSE(mdx::decode_number(too_many_digits).has_value());
}

// A negative number has each character c of its padded text replaced by 5C hex minus c: "003.50"
// becomes ",,).',", with the point mapping to itself. Values too wide turn into nines first, so
// -123456 in five places gives "#####". -0.001 rounds to zero before the sign counts.
TEST(NtxKeys, NumbersAsFixedWidthTexts) {
  struct Case {
    double value;
    int width, decimals;
    const char* key;
  } cases[] = {
      {3.5, 6, 2, "003.50"},    {-3.5, 6, 2, ",,).',"},
      {0, 6, 2, "000.00"},      {-0.001, 6, 2, "000.00"},
      {12345, 5, 0, "12345"},   {123456, 5, 0, "99999"},
      {-123456, 5, 0, "#####"}, {42, 18, 4, "0000000000042.0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ntx::number_key(c.value, c.width, c.decimals), c.key);
  }
}

TEST(NtxKeys, NumberTextsSortAsTheValues) {
  std::vector<double> values = {-999.99, -100, -10.5, -10.25, -1, -0.01,
                                0,       0.01, 1,     9.99,   10, 999.99};
  for (size_t i = 1; i < values.size(); ++i) {
    SCOPED_TRACE(values[i]);
    EXPECT_LT(ntx::number_key(values[i - 1], 6, 2), ntx::number_key(values[i], 6, 2));
  }
}

TEST(NtxKeys, DatesAsDigitsAndEmptyDatesFirst) {
  const int32_t day = gsDateGlobal().MDY2Jul(12, 12, 2026);
  EXPECT_EQ(ntx::date_key(day), "20261212");
  EXPECT_EQ(ntx::date_key(0), "00000000");
  EXPECT_LT(ntx::date_key(0), ntx::date_key(gsDateGlobal().MDY2Jul(1, 1, 100)));
}
