// The table cipher: a position-dependent XOR keyed by the table's password,
// its own inverse. Each byte i of a buffer (i counted from the buffer's first
// byte) becomes  byte XOR ((i mod 256) OR key[k])  with k running over the
// key's bytes and starting again after the last. Where a buffer starts is
// part of the file format: the descriptor area as one buffer, each record as
// one buffer from its deletion flag.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// Transforms `count` bytes of `src` into `dst` (they may be the same buffer).
// Empty key: copies and returns 0. Otherwise returns 1 when `encipher` is
// non-zero, -1 when it is 0 (the transform is the same either way).
int32_t gsCryptBuffer(std::string_view key, const void* src, void* dst, int32_t count,
                      int32_t encipher);

}  // namespace engine
