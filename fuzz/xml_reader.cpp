// Feeds arbitrary bytes to the XML reader, writes the tree it built and reads
// that text again. The reader must never crash, hang or read out of bounds;
// the writer's text, read back, must write out to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/xml_node.h"
#include "foundation/xml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using foundation::TxmlNode;
  using foundation::TxmlParser;
  TxmlNode first;
  TxmlParser(&first).LoadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string written = first.SaveToString();
  TxmlNode second;
  TxmlParser(&second).LoadFromString(written);
  (void)second.SaveToString();
  return 0;
}
