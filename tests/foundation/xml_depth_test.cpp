// Trees as deep as a hostile file makes them: every walk over a tree (free,
// save, copy, merge, search, path) must finish without exhausting the stack,
// and what the writer produces must stay proportional to the tree.
#include <gtest/gtest.h>

#include <string>

#include "foundation/xml_node.h"
#include "tests/foundation/xml_test_support.h"

namespace foundation {
namespace {

using xml_test::kHead;
using xml_test::parse;

// Deeper than a stack frame per level could go.
constexpr int kDepth = 50000;

std::string nested(int depth, const std::string& name) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<" + name + " Name=\"x\">";
  text += "leaf";
  for (int i = 0; i < depth; ++i) text += "</" + name + ">";
  return text;
}

// Down the last children (a saved document starts with a comment).
const TxmlNode* deepest(const TxmlNode* node) {
  while (node->Count() > 0) node = node->GetChild(node->Count() - 1);
  return node;
}

TEST(XmlDepth, DeepTreesAreWalkedWithoutRecursion) {
  auto root = parse(nested(kDepth, "a"));
  ASSERT_EQ(deepest(root.get())->Value(), "leaf");

  const std::string text = root->SaveToString();
  // Indentation stops growing, so the text stays linear in the depth.
  EXPECT_LT(text.size(), static_cast<size_t>(kDepth) * 200);
  EXPECT_EQ(text.substr(0, kHead.size()), kHead);
  EXPECT_EQ(deepest(parse(text).get())->Value(), "leaf");

  TxmlNode copy;
  copy.Assign(root.get());
  EXPECT_EQ(copy.SaveToString(), text);
  TxmlNode copied;
  copied.CopyNode(root.get(), false);
  EXPECT_EQ(deepest(&copied)->Value(), "leaf");

  // Merging a tree into its equal matches every level; the leaf of a
  // different tree is moved in at the bottom.
  auto other = parse(nested(kDepth, "a"));
  TxmlNode* bottom = const_cast<TxmlNode*>(deepest(other.get()));
  bottom->Add("extra");
  root->Merge(other.get(), "Name");
  EXPECT_EQ(deepest(root.get())->Name(), "extra");

  EXPECT_EQ(root->FindNodeByAttrRecursive("missing", "Name", "x"), nullptr);
  EXPECT_EQ(deepest(root.get())->Path().size(), 4 + 2 * static_cast<size_t>(kDepth) + 6);
  EXPECT_TRUE(root->Check());
  // Freeing the trees ends the test: it must not recurse either.
}

TEST(XmlDepth, UnnamedElementsNestedDeepAreWrittenInLinearTime) {
  // Only the named element at the bottom makes the chain of unnamed
  // elements above it worth writing.
  TxmlNode root;
  TxmlNode* node = &root;
  for (int i = 0; i < kDepth; ++i) node = node->Add();
  node->Add("b")->SetValues("x", "1");
  const std::string saved = root.SaveToString();
  EXPECT_NE(saved.find("<b x=\"1\" />"), std::string::npos);
  // Without it nothing but the head is written.
  node->Clear();
  EXPECT_EQ(root.SaveToString(), kHead);
}

}  // namespace
}  // namespace foundation
