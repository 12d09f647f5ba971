// Date-time values as the XML node interface stores them in attributes.
#pragma once

#include <string>
#include <string_view>

#include "platform/datetime.h"

namespace foundation {

using platform::TDateTime;

// "mmddyy hh:nn:ss" when the value has a date and a time part, "mmddyy" when
// its time part is zero, "hh:nn:ss" when its date part is zero (":" being the
// user's time separator).
std::string format_attribute_date(TDateTime value);

// Splits the text at its first space into a date and a time part; without a
// space, a text holding ":" is a time and any other a date. A date is
// "mmddyy" (years below 50 in this century) and a time
// "hh:nn" or "hh:nn:ss" with the user's time separator or ":"; an unreadable
// date gives `today`, an unreadable time zero.
TDateTime parse_attribute_date(std::string_view text, TDateTime today);

// Today's date (no time part).
TDateTime current_date();

}  // namespace foundation
