// Fuzz entry over the compound-index header and node decoders: any bytes
// must decode to a header and a page whose keys have exactly the key length
// and re-encode to a page that decodes the same, or be refused with the
// engine's corrupt-index error. The first byte picks the key length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/index/cdx/cdx_layout.h"
#include "engine/base/gs_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine::cdx;
  if (size == 0) return 0;
  const int32_t key_length = 1 + data[0] % kMaxKeyLength;
  const char filler = (data[0] & 0x80) ? ' ' : '\0';
  std::vector<unsigned char> bytes(kHeaderSize, 0);
  for (size_t i = 1; i < size && i - 1 < bytes.size(); ++i) bytes[i - 1] = data[i];
  TagHeader h;
  if (decode_header(bytes.data(), 1 << 20, h) &&
      (h.key_length < 1 || h.key_length > kMaxKeyLength || h.root % kPageSize != 0))
    abort();
  try {
    const Node n = decode_node(bytes.data(), key_length, filler, "fuzz.cdx");
    for (const Entry& e : n.entries)
      if (e.key.size() != static_cast<size_t>(key_length)) abort();
    unsigned char page[kPageSize];
    if (encode_node(n, key_length, filler, 0, false, page)) {
      const Node back = decode_node(page, key_length, filler, "fuzz.cdx");
      if (back.entries.size() != n.entries.size()) abort();
      for (size_t i = 0; i < n.entries.size(); ++i)
        if (back.entries[i].key != n.entries[i].key || back.entries[i].recno != n.entries[i].recno)
          abort();
    }
  } catch (const engine::ECorvaneError&) {
  }
  return 0;
}
