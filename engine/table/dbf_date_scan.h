// Dates of text fields read eight bytes at a time, for scans that read
// every field of every record.
#pragma once

namespace engine {

// Eight digits "yyyymmdd" (`bytes` holds at least eight bytes) as a year,
// a month and a day; false when any of them is no digit (the caller then
// reads the field byte by byte).
bool gsScanDateDigits(const char* bytes, int& year, int& month, int& day);

}  // namespace engine
