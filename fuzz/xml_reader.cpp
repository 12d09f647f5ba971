// Feeds arbitrary bytes to the XML reader, writes the tree it built and reads
// that text again. The reader must never crash, hang or read out of bounds.
// When every name in the tree is one the writer can spell (names are written
// as they stand), the written text must read back into a tree that writes the
// same bytes: texts and attribute values always survive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/xml_node.h"
#include "foundation/xml_parser.h"

namespace {

using foundation::TxmlNode;
using foundation::TxmlNodeType;

bool is_plain_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= ' ' ||
        std::string_view("/<>=\"?!&-").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  return true;
}

bool has_plain_names(const TxmlNode& node) {
  for (int i = 0; i < node.Count(); ++i) {
    const TxmlNode& child = *node.GetChild(i);
    if (child.NodeType() == TxmlNodeType::xnText && !is_plain_name(child.Name())) return false;
    if (const auto* attr = child.Attributes())
      for (int k = 0; k < attr->Count(); ++k)
        if (!is_plain_name(attr->Item(k).Name)) return false;
    if (!has_plain_names(child)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TxmlNode first;
  foundation::TxmlParser(&first).LoadFromString(
      std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string written = first.SaveToString();
  TxmlNode second;
  foundation::TxmlParser(&second).LoadFromString(written);
  if (has_plain_names(first) && second.SaveToString() != written) std::abort();
  return 0;
}
