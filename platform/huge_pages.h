// Huge pages for large blocks of fresh memory: filling such memory costs
// mostly its page faults, and a huge page takes one fault where small pages
// take 512.
#pragma once

#include <cstddef>

namespace platform {

// Asks the system to back the block with huge pages where it has them. Only
// a hint: without them, or when the system declines, the block stays
// ordinary memory. `start` should be aligned to the huge-page size. Never
// fails.
void advise_huge_pages(void* start, std::size_t bytes) noexcept;

}  // namespace platform
