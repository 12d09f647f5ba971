#include "platform/format_settings.h"

#include <utility>

namespace platform {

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
