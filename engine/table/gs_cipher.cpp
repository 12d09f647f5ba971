/*
 * One loop serves both enciphering and deciphering, since XOR with the same mask undoes itself.
 */
#include "engine/table/gs_cipher.h"

#include <cstring>

namespace engine {

int32_t gsCryptBuffer(std::string_view key, const void* src, void* dst, int32_t count,
                      int32_t encipher) {
  const auto* in = static_cast<const unsigned char*>(src);
  auto* out = static_cast<unsigned char*>(dst);
  if (key.empty()) {
    if (count > 0 && src != dst) std::memmove(dst, src, static_cast<size_t>(count));
    return 0;
  }
  size_t k = 0;
  for (int32_t i = 0; i < count; ++i) {
    // With key "AB", byte 2 is back at 'A' (0x41), so its mask is 0x02 | 0x41 = 0x43.
    const auto mask = static_cast<unsigned char>((i & 0xFF) | static_cast<unsigned char>(key[k]));
    out[i] = in[i] ^ mask;
    if (++k == key.size()) k = 0;
  }
  return encipher != 0 ? 1 : -1;
}

}  // namespace engine
