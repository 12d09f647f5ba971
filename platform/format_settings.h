// The process-wide format settings: separators, date and time formats and the
// names of months and days that every text <-> number and text <-> date-time
// conversion of the system uses (platform/delphi_format.h). The settings are
// never read from the C locale: the "user locale" of this system is the fixed
// set that LocaleFormatSettings() returns.
//
// Main thread only. The query engine changes the settings for the duration of
// a run and puts them back with ScopedFormatSettings.
//
// Every change goes through FormatSettings() or SysLocale(), each of which
// counts itself as a change (FormatSettingsChanges()); a reference they gave
// is written only before the next call of either. Code that only reads takes
// ReadFormatSettings(), which counts nothing, so that the query engine can
// tell from the count alone that the settings are still those it saw.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

struct TFormatSettings {
  std::uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
  std::uint8_t NegCurrFormat = 0;   // 0 "($1)" ... 15 "(1 $)"
  char ThousandSeparator = ',';
  char DecimalSeparator = '.';
  std::uint8_t CurrencyDecimals = 2;
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  std::string CurrencyString = "$";
  std::string ShortDateFormat = "MM/dd/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  // Two-digit years read as dates fall within this many years before the
  // current year and (100 - window) years after it.
  std::uint16_t TwoDigitYearCenturyWindow = 50;

  // Member by member; the texts compared in place (every run of a query
  // compares the settings it found with those it leaves).
  bool operator==(const TFormatSettings& other) const;
};

// The locale identity that is saved and restored with the settings.
struct TSysLocale {
  std::uint32_t DefaultLCID = 0x0409;
  std::uint32_t PriLangID = 0x09;
  std::uint32_t SubLangID = 0x01;
  bool FarEast = false;
  bool MiddleEast = false;

  bool operator==(const TSysLocale&) const = default;
};

// The process-wide settings, to change; references stay valid for the life of
// the process. Each call adds one to FormatSettingsChanges().
TFormatSettings& FormatSettings();
TSysLocale& SysLocale();

// The process-wide settings, to read: the same object as FormatSettings(),
// not counted as a change.
const TFormatSettings& ReadFormatSettings();

// How many times FormatSettings() and SysLocale() were called. While it stays
// the same, neither the settings nor the locale identity changed.
std::uint64_t FormatSettingsChanges();

// The settings of the user locale: "." decimal, "," thousands, "MM/dd/yyyy"
// with "/", 24-hour "hh:nn:ss" with ":", English names.
TFormatSettings LocaleFormatSettings();

// Effect: FormatSettings() := LocaleFormatSettings() (the platform's reload of
// the settings from the user locale).
void LoadLocaleFormatSettings();

// Saves the process-wide settings and the locale identity on construction and
// writes them back on destruction, also when the scope is left by an exception.
class ScopedFormatSettings {
 public:
  ScopedFormatSettings();
  ~ScopedFormatSettings();
  ScopedFormatSettings(const ScopedFormatSettings&) = delete;
  ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

 private:
  TFormatSettings saved_settings_;
  TSysLocale saved_locale_;
};

}  // namespace platform
