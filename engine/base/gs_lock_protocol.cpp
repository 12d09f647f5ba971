/*
 * Maps each locking protocol to its fixed regions; for Default, FoxLock and DB4Lock the range is
 * top - base + 1, which does not hold for ClipLock.
 */
#include "engine/base/gs_lock_protocol.h"

namespace engine {

std::optional<TgsLockRegions> gs_lock_regions(GSsetLokProtocol protocol) {
  switch (protocol) {
    case GSsetLokProtocol::Default:
    case GSsetLokProtocol::FoxLock:
      return TgsLockRegions{0x40000000u, 0x7FFFFFFEu, 0x3FFFFFFFu};
    case GSsetLokProtocol::DB4Lock:
      return TgsLockRegions{0x40000000u, 0xEFFFFFFFu, 0xB0000000u};
    case GSsetLokProtocol::ClipLock:
      return TgsLockRegions{1000000000u, 1000000000u, 1000000000u};
  }
  return std::nullopt;
}

}  // namespace engine
