/*
 * Turns the hint into one madvise call whose result is dropped, or into nothing where
 * MADV_HUGEPAGE is undefined.
 */
#include "platform/huge_pages.h"

#include <sys/mman.h>

namespace platform {

void advise_huge_pages(void* start, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  (void)::madvise(start, bytes, MADV_HUGEPAGE);
#else
  (void)start, (void)bytes;
#endif
}

}  // namespace platform
