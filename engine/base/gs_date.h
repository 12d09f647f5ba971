// Dates inside the table engine: Julian day numbers in 32-bit integers, 0
// meaning no date. TgsDBFDate converts between day numbers, calendar dates,
// the storage form "yyyymmdd" of date fields and the display form of the
// short date format (always with a four-digit year). One process-wide
// instance, gsDateGlobal(), serves the whole engine; it holds no state that
// changes. Main thread only (the display form reads the process-wide format
// settings).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class TgsDBFDate {
 public:
  TgsDBFDate();

  // The day number of a calendar date. Throws platform::EConvertError for a
  // date that does not exist (or lies outside the years 1..9999).
  int32_t MDY2Jul(uint16_t month, uint16_t day, uint16_t year) const;
  // The calendar date of a day number (all 0 outside the years 1..9999).
  void Jul2MDY(int32_t jul, uint16_t& month, uint16_t& day, uint16_t& year) const;
  // Today's day number.
  int32_t Date() const;
  // 1 = Sunday .. 7 = Saturday; 0 for nv <= 0.
  int DOW(int32_t nv) const;
  // "yyyymmdd" for nv > 0, else eight spaces.
  std::string DTOS(int32_t nv) const;
  // The date in the short date format widened to a four-digit year; for
  // nv <= 0 as many spaces as that format has characters.
  std::string DTOC(int32_t nv) const;
  // 0 for an empty or blank text and for "00000000"; eight digits are read
  // as yyyymmdd; anything else by the short date format. Throws
  // platform::EConvertError for a text that is not a date, eight impossible
  // digits (month 13, day 32 ...) included.
  int32_t CTOD(std::string_view sdate) const;

  // The display format DTOC uses: the short date format upper-cased, with
  // its year widened to "YYYY".
  std::string DisplayFormat() const;

  int32_t FJulOffset;
  bool FForceCentury;
};

// The process-wide instance.
const TgsDBFDate& gsDateGlobal();

}  // namespace engine
