#include "platform/format_settings.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// Two texts of the same bytes. The settings' texts are short: up to 16
// bytes are compared as two overlapping words, without a call.
[[gnu::always_inline]] inline bool same_text(const std::string& a, const std::string& b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  if (n > 16) return std::memcmp(x, y, n) == 0;
  if (n >= 8) {
    std::uint64_t x0, y0, x1, y1;
    std::memcpy(&x0, x, 8);
    std::memcpy(&y0, y, 8);
    std::memcpy(&x1, x + n - 8, 8);
    std::memcpy(&y1, y + n - 8, 8);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  if (n >= 4) {
    std::uint32_t x0, y0, x1, y1;
    std::memcpy(&x0, x, 4);
    std::memcpy(&y0, y, 4);
    std::memcpy(&x1, x + n - 4, 4);
    std::memcpy(&y1, y + n - 4, 4);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

template <std::size_t N>
bool same_texts(const std::array<std::string, N>& a, const std::array<std::string, N>& b) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!same_text(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace

bool TFormatSettings::operator==(const TFormatSettings& o) const {
  // A member added to the settings must be compared here too.
  static_assert(sizeof(TFormatSettings) == 8 + 7 * sizeof(std::string) + 38 * sizeof(std::string) + 8,
                "compare every member of TFormatSettings");
  return CurrencyFormat == o.CurrencyFormat && NegCurrFormat == o.NegCurrFormat &&
         ThousandSeparator == o.ThousandSeparator && DecimalSeparator == o.DecimalSeparator &&
         CurrencyDecimals == o.CurrencyDecimals && DateSeparator == o.DateSeparator &&
         TimeSeparator == o.TimeSeparator && ListSeparator == o.ListSeparator &&
         TwoDigitYearCenturyWindow == o.TwoDigitYearCenturyWindow && same_text(CurrencyString, o.CurrencyString) &&
         same_text(ShortDateFormat, o.ShortDateFormat) && same_text(LongDateFormat, o.LongDateFormat) &&
         same_text(TimeAMString, o.TimeAMString) && same_text(TimePMString, o.TimePMString) &&
         same_text(ShortTimeFormat, o.ShortTimeFormat) && same_text(LongTimeFormat, o.LongTimeFormat) &&
         same_texts(ShortMonthNames, o.ShortMonthNames) && same_texts(LongMonthNames, o.LongMonthNames) &&
         same_texts(ShortDayNames, o.ShortDayNames) && same_texts(LongDayNames, o.LongDayNames);
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

TSysLocale& SysLocale() {
  static TSysLocale locale;
  return locale;
}

TFormatSettings LocaleFormatSettings() { return TFormatSettings{}; }

void LoadLocaleFormatSettings() { FormatSettings() = LocaleFormatSettings(); }

ScopedFormatSettings::ScopedFormatSettings()
    : saved_settings_(FormatSettings()), saved_locale_(SysLocale()) {}

ScopedFormatSettings::~ScopedFormatSettings() {
  // Moves cannot throw, so the destructor cannot fail.
  FormatSettings() = std::move(saved_settings_);
  SysLocale() = saved_locale_;
}

}  // namespace platform
