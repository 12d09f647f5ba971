// Date values of SQL text: the literal #...# and the word NOW become the
// date-time as a number of days since 30 December 1899 (the time of day as
// the fraction), written with "." as the decimal point.
#pragma once

#include <string>
#include <string_view>

namespace sql {

// The short date format of the process, used when a lexer has none.
std::string process_short_date_format();
// The date separator of the process.
char process_date_separator();

// Effect: `text` read as a date whose day, month and year stand in the order
// of `short_date_format`, separated by `separator` (a missing year is the
// current year; a year of one or two digits falls within 50 years of the
// current one). Returns the day number as decimal text.
// Throws EQandorError "'<text>' is not a valid date".
std::string date_literal_number(std::string_view text, std::string_view short_date_format,
                                char separator);

// The current local date and time as a number text.
std::string now_number();

}  // namespace sql
