// The formatting languages of the system and the conversions between text and
// numbers or date-times, all driven by the process-wide FormatSettings()
// (platform/format_settings.h) and never by the C locale, printf or strtod.
//
//  - Format: "%" [index ":"] ["-"] [width] ["." precision] type, with the types
//    d u x (integers), e f g n m (floats), s (text), p (pointer); index, width
//    and precision may be "*" (taken from the next integer argument); "%%" is
//    a percent sign. Widths and precisions of text count characters.
//  - FormatFloat: "0" "#" "." "," "E+" "E-" placeholders, quoted literals and
//    up to three sections "positive;negative;zero".
//  - FormatDateTime: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh
//    n nn s ss z zzz t tt am/pm a/p ampm / : and quoted literals.
//
// Numbers are rounded to 15 significant digits first, then half away from
// zero to the places shown. Main thread only (the settings are process-wide).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/convert_error.h"
#include "platform/datetime.h"

namespace platform {

// One value for Format; each directive accepts only its own kinds (d u x take
// integers, e f g n m floats, s text, p pointers; a boolean fits none).
using FormatArg = std::variant<std::int64_t, double, std::string, bool, const void*>;

// Throws EConvertError "Format '%s' invalid or incompatible with argument" and
// "No argument for format '%s'" (the format text in the message).
std::string Format(std::string_view format, std::span<const FormatArg> args);
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// ffGeneral: shortest text of `precision` significant digits, scientific when
// the exponent is above the precision or below -4, `digits` the least number
// of exponent digits. ffExponent: d.ddd (precision digits) "E" sign and at
// least `digits` exponent digits. ffFixed/ffNumber/ffCurrency: `digits`
// decimals (ffNumber with thousand separators, ffCurrency with the currency
// string), general format when the integer part has more than `precision`
// digits. Not finite values give "NAN", "INF" and "-INF".
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
// FloatToStrF(value, ffGeneral, 15, 0).
std::string FloatToStr(double value);
std::string IntToStr(std::int64_t value);

// An empty format gives FloatToStr.
std::string FormatFloat(std::string_view format, double value);

// An empty format is "c".
std::string FormatDateTime(std::string_view format, TDateTime value);
std::string DateToStr(TDateTime value);      // ShortDateFormat
std::string TimeToStr(TDateTime value);      // LongTimeFormat
std::string DateTimeToStr(TDateTime value);  // "c"

// Text to float: blanks around, an optional sign, digits with at most one
// DecimalSeparator, an optional exponent. No thousand separators.
bool TryStrToFloat(std::string_view text, double& value);
// Throws EConvertError "'%s' is not a valid floating point value".
double StrToFloat(std::string_view text);

// Text to integer: leading blanks, an optional sign, decimal digits or hex
// after "$" or "0x". StrToInt is limited to 32 bits.
bool TryStrToInt64(std::string_view text, std::int64_t& value);
// Throw EConvertError "'%s' is not a valid integer value".
std::int64_t StrToInt64(std::string_view text);
std::int32_t StrToInt(std::string_view text);

// Dates: up to three numbers split by DateSeparator in the order of the
// ShortDateFormat (day, month and year as they first appear in it); two
// numbers take the current year; a year of one or two digits falls in the
// TwoDigitYearCenturyWindow. Times: h[:n[:s[.z]]] with TimeSeparator and
// DecimalSeparator, optionally followed by AM/PM (or the settings' own
// strings); an hour alone needs AM/PM.
bool TryStrToDate(std::string_view text, TDateTime& value);
bool TryStrToTime(std::string_view text, TDateTime& value);
// A date, a date followed by a time, or a time alone.
bool TryStrToDateTime(std::string_view text, TDateTime& value);
// Throw EConvertError "'%s' is not a valid date", "'%s' is not a valid time",
// "'%s' is not a valid date and time".
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
TDateTime StrToDateTime(std::string_view text);

}  // namespace platform
