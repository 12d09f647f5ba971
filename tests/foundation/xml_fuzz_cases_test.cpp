// Inputs the fuzzer found: each must parse, and the text written from its
// tree must read back into a tree that writes the same text.
#include <gtest/gtest.h>

#include "foundation/xml_node.h"
#include "foundation/xml_parser.h"

namespace foundation {
namespace {

std::string write_parsed(std::string_view text) {
  TxmlNode root;
  TxmlParser(&root).LoadFromString(text);
  return root.SaveToString();
}

// Every element text and attribute value in document order.
void collect_values(const TxmlNode& node, std::vector<std::string>& out) {
  for (int i = 0; i < node.Count(); ++i) {
    const TxmlNode& child = *node.GetChild(i);
    if (child.NodeType() == TxmlNodeType::xnComment) continue;
    out.push_back(child.Value());
    if (const auto* attr = child.Attributes())
      for (int k = 0; k < attr->Count(); ++k) out.push_back(attr->Item(k).Value);
    collect_values(child, out);
  }
}

// Names the writer cannot spell (this one holds "=") may change, but the
// values survive.
TEST(XmlFuzzCases, ValuesSurviveOddNames) {
  const std::string input("<r =\x84+=\"/>t&#er>t");
  TxmlNode first;
  TxmlParser(&first).LoadFromString(input);
  TxmlNode second;
  TxmlParser(&second).LoadFromString(first.SaveToString());
  std::vector<std::string> before, after;
  collect_values(first, before);
  collect_values(second, after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(before, (std::vector<std::string>{"", std::string("/>t\0", 4)}));
}

TEST(XmlFuzzCases, WrittenTextReadsBackTheSame) {
  struct Case {
    const char* name;
    std::string input;
  } cases[] = {
      {"quote_named_element_with_child", std::string("1<\">t<n>\r\n<!--")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string written = write_parsed(c.input);
    EXPECT_EQ(write_parsed(written), written);
  }
}

}  // namespace
}  // namespace foundation
