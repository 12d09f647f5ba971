#include "platform/format_settings.h"

#include <gtest/gtest.h>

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
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(FormatSettings(), LocaleFormatSettings());
  EXPECT_FALSE(SysLocale().FarEast);

  FormatSettings().ThousandSeparator = ' ';
  LoadLocaleFormatSettings();
  EXPECT_EQ(FormatSettings().ThousandSeparator, ',');
}
