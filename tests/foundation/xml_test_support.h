// Shared pieces of the XML suites: the head every written document starts
// with, and parsing a text into a tree.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml_node.h"
#include "foundation/xml_parser.h"

namespace foundation::xml_test {

inline const std::string kHead =
    "<?xml version=\"1.0\"?>\r\n<!-- created by Marrowind XML package -->\r\n";

// The tree of `text` under a top node named "Root".
inline std::unique_ptr<TxmlNode> parse(std::string_view text) {
  auto root = std::make_unique<TxmlNode>();
  root->SetName("Root");
  TxmlParser(root.get()).LoadFromString(text);
  return root;
}

}  // namespace foundation::xml_test
