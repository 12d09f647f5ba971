// Date-time values as the XML node interface stores them in attributes.
//
// A date-time is a number of days since 1899-12-30, its fraction the time of
// day (the platform's TDateTime convention).
#pragma once

#include <string>
#include <string_view>

namespace foundation {

using TDateTime = double;

// "mmddyy hh:nn:ss" when the value has a date and a time part, "mmddyy" when
// its time part is zero, "hh:nn:ss" when its date part is zero.
std::string format_attribute_date(TDateTime value);

// Splits the text at its first space into a date and a time part; without a
// space, a text holding ":" is a time and any other a date. A date is
// "mmddyy" (years below 50 in this century) and a time "hh:nn" or
// "hh:nn:ss"; an unreadable date gives `today`, an unreadable time zero.
TDateTime parse_attribute_date(std::string_view text, TDateTime today);

// Today's date (no time part), by the local clock.
TDateTime current_date();

}  // namespace foundation
