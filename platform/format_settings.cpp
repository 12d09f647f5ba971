/*
 * Holds the process-wide format settings and locale, with a counter that tells caches when either
 * may have changed. Access through FormatSettings or SysLocale raises the counter, while
 * ReadFormatSettings leaves it alone. ScopedFormatSettings copies both objects and puts them back
 * when it ends.
 */
#include "platform/format_settings.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/texts_equal.h"

namespace platform {

namespace {

std::uint64_t changes = 0;

TFormatSettings& settings_object() {
  // Built at first use, so initializers of other static objects can already call this.
  static TFormatSettings settings;
  return settings;
}

template <std::size_t N>
bool same_texts(const std::array<std::string, N>& a, const std::array<std::string, N>& b) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!texts_equal(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace

bool TFormatSettings::operator==(const TFormatSettings& o) const {
  // A member added to the settings must be compared here too.
  static_assert(sizeof(TFormatSettings) == 8 + 7 * sizeof(std::string) + 38 * sizeof(std::string) + 8,
                "compare every member of TFormatSettings");
  // The plain members come first, so many differences are found before any text is compared.
  return CurrencyFormat == o.CurrencyFormat && NegCurrFormat == o.NegCurrFormat &&
         ThousandSeparator == o.ThousandSeparator && DecimalSeparator == o.DecimalSeparator &&
         CurrencyDecimals == o.CurrencyDecimals && DateSeparator == o.DateSeparator &&
         TimeSeparator == o.TimeSeparator && ListSeparator == o.ListSeparator &&
         TwoDigitYearCenturyWindow == o.TwoDigitYearCenturyWindow &&
         texts_equal(CurrencyString, o.CurrencyString) &&
         texts_equal(ShortDateFormat, o.ShortDateFormat) && texts_equal(LongDateFormat, o.LongDateFormat) &&
         texts_equal(TimeAMString, o.TimeAMString) && texts_equal(TimePMString, o.TimePMString) &&
         texts_equal(ShortTimeFormat, o.ShortTimeFormat) && texts_equal(LongTimeFormat, o.LongTimeFormat) &&
         same_texts(ShortMonthNames, o.ShortMonthNames) && same_texts(LongMonthNames, o.LongMonthNames) &&
         same_texts(ShortDayNames, o.ShortDayNames) && same_texts(LongDayNames, o.LongDayNames);
}

TFormatSettings& FormatSettings() {
  // Counted when the reference is handed out, because later writes through it cannot be seen. A
  // caller that keeps the reference and writes again does not raise the count.
  ++changes;
  return settings_object();
}

TSysLocale& SysLocale() {
  static TSysLocale locale;
  ++changes;
  return locale;
}

const TFormatSettings& ReadFormatSettings() { return settings_object(); }

std::uint64_t FormatSettingsChanges() { return changes; }

TFormatSettings LocaleFormatSettings() { return TFormatSettings{}; }

void LoadLocaleFormatSettings() { FormatSettings() = LocaleFormatSettings(); }

// Saving reads the locale through SysLocale, which counts as a change. One scope therefore adds 3
// to the counter: 1 here and 2 on restoring.
ScopedFormatSettings::ScopedFormatSettings()
    : saved_settings_(ReadFormatSettings()), saved_locale_(SysLocale()) {}

ScopedFormatSettings::~ScopedFormatSettings() {
  // Moves cannot throw, so the destructor cannot fail.
  FormatSettings() = std::move(saved_settings_);
  SysLocale() = saved_locale_;
}

}  // namespace platform
