// Fuzz entry over the MDX, NDX and NTX header and page decoders: any bytes
// must either decode to headers and pages whose entries lie inside the page,
// or be refused with the engine's corrupt-index error. The first byte picks
// the format; a page is decoded with the geometry of the header before it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/index/mdx/mdx_layout.h"
#include "engine/index/ndx/ndx_layout.h"
#include "engine/index/ntx/ntx_layout.h"

namespace {

std::vector<uint8_t> padded(const uint8_t* data, size_t size, size_t want) {
  std::vector<uint8_t> out(want, 0);
  for (size_t i = 0; i < size && i < want; ++i) out[i] = data[i];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t format = data[0] % 3;
  ++data;
  --size;
  try {
    if (format == 0) {
      const auto head = padded(data, size, engine::mdx::kHeadSize);
      const auto file = engine::mdx::decode_file_header(head.data(), 1 << 20, "f.mdx");
      const size_t rest = size > 2048 ? size - 2048 : 0;
      const auto tag = engine::mdx::decode_tag_header(
          padded(data + 2048 * (rest > 0), rest, file.page_size).data(), file.page_size, "f.mdx");
      const size_t more = rest > static_cast<size_t>(file.page_size) ? rest - file.page_size : 0;
      const auto page = engine::mdx::decode_page(
          padded(data + size - more, more, file.page_size).data(), tag.geometry, "f.mdx");
      if (page.entries.size() > static_cast<size_t>(tag.geometry.max_keys + 2)) abort();
    } else if (format == 1) {
      const auto header = engine::ndx::decode_header(padded(data, size, 512).data(), "f.ndx");
      const size_t rest = size > 512 ? size - 512 : 0;
      const auto page = engine::ndx::decode_page(padded(data + size - rest, rest, 512).data(),
                                                 header.geometry, "f.ndx");
      for (const auto& e : page.entries) {
        if (e.key.size() != static_cast<size_t>(header.geometry.key_length)) abort();
      }
    } else {
      const auto header = engine::ntx::decode_header(padded(data, size, 1024).data(), "f.ntx");
      const size_t rest = size > 1024 ? size - 1024 : 0;
      const auto page = engine::ntx::decode_page(padded(data + size - rest, rest, 1024).data(),
                                                 header.geometry, "f.ntx");
      if (page.entries.size() > static_cast<size_t>(header.geometry.max_keys + 1)) abort();
    }
  } catch (const engine::ECorvaneError&) {
  }
  return 0;
}
