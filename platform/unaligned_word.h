// Eight stored bytes read as one word from any address: records and keys are
// compared and hashed a word at a time, and their fields start anywhere.
#pragma once

#include <cstdint>
#include <cstring>

namespace platform {

inline std::uint64_t word_at(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace platform
