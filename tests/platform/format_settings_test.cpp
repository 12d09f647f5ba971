/*
 * Checks the shared format settings: their defaults, the guard that restores them, their equality
 * operator and the count that tells readers when they may have changed. FormatSettings() hands out
 * one shared object, so a test that changes it puts the defaults back through a guard or a reload.
 * The equality test works on local objects only. The last test measures differences from a count
 * taken at its start, since earlier accesses have already raised it.
 */
#include "platform/format_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace platform;

TEST(FormatSettings, DefaultsAreTheFixedUserLocale) {
  const TFormatSettings& fs = FormatSettings();
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.ThousandSeparator, ',');
  EXPECT_EQ(fs.DateSeparator, '/');
  EXPECT_EQ(fs.ShortDateFormat, "MM/dd/yyyy");
  EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(fs.LongMonthNames[11], "December");
  EXPECT_EQ(fs, LocaleFormatSettings());
}

TEST(FormatSettings, ScopedGuardRestoresEvenOnException) {
  try {
    ScopedFormatSettings guard;
    FormatSettings().DecimalSeparator = ',';
    FormatSettings().ShortDateFormat = "dd.MM.yyyy";
    SysLocale().FarEast = true;
    // Unwinding destroys the guard before the handler is entered, so the checks below already see
    // the restored settings and system locale.
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(FormatSettings(), LocaleFormatSettings());
  EXPECT_FALSE(SysLocale().FarEast);

  // No guard is active here: the reload itself must undo the change, which also leaves the
  // defaults for later tests.
  FormatSettings().ThousandSeparator = ' ';
  LoadLocaleFormatSettings();
  EXPECT_EQ(FormatSettings().ThousandSeparator, ',');
}

TEST(FormatSettings, EqualOnlyWhenEveryMemberIsEqual) {
  // Each accessor returns a reference, so the loop below can fill, alter and lengthen any text
  // member in the same way.
  std::vector<std::function<std::string&(TFormatSettings&)>> texts = {
      [](TFormatSettings& f) -> std::string& { return f.CurrencyString; },
      [](TFormatSettings& f) -> std::string& { return f.ShortDateFormat; },
      [](TFormatSettings& f) -> std::string& { return f.LongDateFormat; },
      [](TFormatSettings& f) -> std::string& { return f.TimeAMString; },
      [](TFormatSettings& f) -> std::string& { return f.TimePMString; },
      [](TFormatSettings& f) -> std::string& { return f.ShortTimeFormat; },
      [](TFormatSettings& f) -> std::string& { return f.LongTimeFormat; }};
  for (std::size_t i = 0; i < 12; ++i) {
    texts.push_back([i](TFormatSettings& f) -> std::string& { return f.ShortMonthNames[i]; });
    texts.push_back([i](TFormatSettings& f) -> std::string& { return f.LongMonthNames[i]; });
  }
  for (std::size_t i = 0; i < 7; ++i) {
    texts.push_back([i](TFormatSettings& f) -> std::string& { return f.ShortDayNames[i]; });
    texts.push_back([i](TFormatSettings& f) -> std::string& { return f.LongDayNames[i]; });
  }
  // 7 single texts, 12 months twice and 7 days twice: 7 + 24 + 14 = 45.
  ASSERT_EQ(texts.size(), 45u);
  for (std::size_t t = 0; t < texts.size(); ++t) {
    for (std::size_t length = 0; length <= 21; ++length) {
      TFormatSettings a;
      texts[t](a) = std::string(length, 'x');
      // Fills the text with different letters, at most up to 'u' at length 21, so the 'Z' written
      // below differs at each position. Length 3 gives "abc", compared with "Zbc", "aZc" and
      // "abZ".
      for (std::size_t k = 0; k < length; ++k) texts[t](a)[k] = static_cast<char>('a' + k);
      TFormatSettings b = a;
      SCOPED_TRACE(testing::Message() << "text " << t << ", length " << length);
      EXPECT_TRUE(a == b);
      for (std::size_t k = 0; k < length; ++k) {
        TFormatSettings c = a;
        texts[t](c)[k] = 'Z';
        EXPECT_FALSE(a == c) << "byte " << k;
      }
      // A trailing zero byte must count as a difference; a comparison that stopped at the
      // terminator would miss it.
      TFormatSettings longer = a;
      texts[t](longer).push_back('\0');
      EXPECT_FALSE(a == longer);
    }
  }
  const std::vector<std::function<void(TFormatSettings&)>> scalars = {
      [](TFormatSettings& f) { f.CurrencyFormat = 3; },     [](TFormatSettings& f) { f.NegCurrFormat = 15; },
      [](TFormatSettings& f) { f.ThousandSeparator = '.'; }, [](TFormatSettings& f) { f.DecimalSeparator = ','; },
      [](TFormatSettings& f) { f.CurrencyDecimals = 0; },   [](TFormatSettings& f) { f.DateSeparator = '-'; },
      [](TFormatSettings& f) { f.TimeSeparator = '.'; },    [](TFormatSettings& f) { f.ListSeparator = ';'; },
      [](TFormatSettings& f) { f.TwoDigitYearCenturyWindow = 30; }};
  for (std::size_t s = 0; s < scalars.size(); ++s) {
    TFormatSettings changed;
    scalars[s](changed);
    EXPECT_FALSE(changed == TFormatSettings{}) << "scalar " << s;
  }
}

// The query engine trusts an unchanged count to mean unchanged settings.
TEST(FormatSettings, EveryWritableAccessCountsAsAChange) {
  const std::uint64_t before = FormatSettingsChanges();
  // Both functions return the same object, but only the writable one raises the count, hence one
  // step and not two.
  EXPECT_EQ(&ReadFormatSettings(), &FormatSettings());
  EXPECT_EQ(FormatSettingsChanges(), before + 1);
  SysLocale();
  EXPECT_EQ(FormatSettingsChanges(), before + 2);
  { ScopedFormatSettings guard; }
  // Only a rise is required, not how many accesses the guard makes.
  EXPECT_GT(FormatSettingsChanges(), before + 2);
  const std::uint64_t now = FormatSettingsChanges();
  EXPECT_EQ(ReadFormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(FormatSettingsChanges(), now);
}
