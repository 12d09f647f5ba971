// Where a bulk build puts its pages: the index file gives each new page its
// number (as its format counts pages) and stores the page's bytes there.
#pragma once

#include <cstdint>

namespace engine {

class IndexPageSink {
 public:
  virtual ~IndexPageSink() = default;
  // The number of a fresh page, as the format's pointers name it.
  virtual int32_t allocate_page() = 0;
  // Stores `size` bytes as page `page`. Throws the file's write errors.
  virtual void write_page(int32_t page, const uint8_t* bytes, int32_t size) = 0;
};

}  // namespace engine
