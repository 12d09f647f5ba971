#include "engine/table/dbf_date_scan.h"

#include <cstdint>
#include <cstring>

namespace engine {

bool gsScanDateDigits(const char* bytes, int& year, int& month, int& day) {
  constexpr uint64_t kBytes = 0x0101010101010101ull;
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  // '0'..'9' xor '0' are 0..9 and no other byte gives those; a byte is a
  // digit when adding 0x76 to it sets no high bit.
  uint64_t values = word ^ (kBytes * '0');
  if (((((values & kBytes * 0x7F) + kBytes * 0x76) | values) & kBytes * 0x80) != 0) return false;
  values = (values * 10 + (values >> 8)) & 0x00FF00FF00FF00FFull;  // yy yy mm dd
  year = static_cast<int>((values & 0xFF) * 100 + ((values >> 16) & 0xFF));
  month = static_cast<int>((values >> 32) & 0xFF);
  day = static_cast<int>((values >> 48) & 0xFF);
  return true;
}

}  // namespace engine
