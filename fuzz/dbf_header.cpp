// Fuzz entry over the table-header decoder: any bytes must either decode to a
// layout whose fields fit the record, or be refused with an engine error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the password, so enciphered headers get exercised.
  if (size == 0) return 0;
  const std::string_view password = (data[0] & 1) ? "pw" : "";
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const engine::TgsTableLayout layout = engine::gsDecodeTablePrefix(bytes, password, "fuzz.dbf");
    uint32_t end = 1;
    for (const auto& f : layout.fields) end += static_cast<uint32_t>(f.length);
    if (end > layout.header.RecordLen || layout.fields.empty()) abort();
  } catch (const engine::ECorvaneError&) {
  } catch (const engine::ECorvaneEncryption&) {
  }
  return 0;
}
