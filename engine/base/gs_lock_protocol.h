// The byte-range locking conventions that programs sharing a table agree
// on. Every offset is a byte position in the table (or memo) file; the
// regions lie far beyond the data, where no read or write ever goes.
//
//   protocol   base (min)   top (max)    range
//   Default    0x40000000   0x7FFFFFFE   0x3FFFFFFF
//   DB4Lock    0x40000000   0xEFFFFFFF   0xB0000000
//   ClipLock   1000000000   1000000000   1000000000
//   FoxLock    as Default
#pragma once

#include <cstdint>
#include <optional>

#include "engine/base/gs_types.h"

namespace engine {

struct TgsLockRegions {
  uint32_t base;   // dfDirtyReadMin
  uint32_t top;    // dfDirtyReadMax
  uint32_t range;  // dfDirtyReadRng
};

// The values of a protocol; nullopt for a value outside the four.
std::optional<TgsLockRegions> gs_lock_regions(GSsetLokProtocol protocol);

// The full-file lock region, the same under every protocol.
inline constexpr uint64_t kFullFileLockPos = 0;
inline constexpr uint64_t kFullFileLockLen = 0x7FFFFFFF;

}  // namespace engine
