/*
 * Parses texts, files and streams and compares the resulting tree with a one-line picture drawn by
 * describe. The token table covers the forgiving side of the parser, where malformed input still
 * gives a tree, and the tests after it cover where input comes from and what a failed load leaves
 * behind. A missing file counts as an empty document, while one that exists but cannot be read
 * throws.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "foundation/xml_node.h"
#include "foundation/xml_parser.h"
#include "platform/exception.h"
#include "platform/fault_seam.h"
#include "tests/foundation/xml_test_support.h"
#include "tests/support/temp_dir.h"

namespace foundation {
namespace {

using xml_test::kHead;
using xml_test::parse;

using testing_support::TempDir;
using testing_support::write_file;

// A compact picture of a tree: name, [attributes], =value, {children}.
std::string describe(const TxmlNode& node) {
  std::string out;
  if (node.NodeType() == TxmlNodeType::xnComment) {
    out = "#" + node.Value();
  } else {
    out = node.Name();
    // The pointer is null for a node without attributes, which then gets no brackets.
    if (const TStrAttrHash* attr = node.Attributes()) {
      out += "[";
      for (int i = 0; i < attr->Count(); ++i)
        out += (i ? "," : "") + attr->Item(i).Name + "=" + attr->Item(i).Value;
      out += "]";
    }
    if (!node.Value().empty()) out += "=" + node.Value();
  }
  if (node.Count() > 0) {
    out += "{";
    for (int i = 0; i < node.Count(); ++i) out += (i ? " " : "") + describe(*node.GetChild(i));
    out += "}";
  }
  return out;
}

// Text pieces replace one another, so "x<b/>y" leaves y, but a blank piece does not. A closing tag
// ends the nearest open element of its name, ignoring case, and those inside it; </c>, which
// matches none, ends both a and b. Plain blanks around an attribute value are trimmed, and those
// written as &#32; stay. Attributes of the XML declaration pass to the next element unless a line
// break comes between.
TEST(XmlReader, TokenRules) {
  struct Case {
    const char* input;
    const char* tree;
  } cases[] = {
      {"", "Root"},
      {"<a/>", "Root{a}"},
      {"<a x=1 y=\"2\" z>", "Root{a[x=1,y=2]}"},
      {"<a x = \"1\"/>", "Root{a[x=1]}"},
      {"<a x='1'/>", "Root{a[x='1']}"},  // only double quotes delimit values
      {"<a x=1/>", "Root{a[x=1]}"},
      {"<a x=\"l1\r\nl2\"/>", "Root{a[x=l1  l2]}"},
      {"<a x=\"1\" x=\"2\"/>", "Root{a[x=1,x=2]}"},
      {"<a>1 > 0</a>", "Root{a=0}"},
      {"<a>x<b/>y</a>", "Root{a=y{b}}"},
      {"<a>x\r\n  <b/>\r\n</a>", "Root{a=x{b}}"},  // blank pieces keep the text
      {"<item><x></ITEM><y/>", "Root{item{x} y}"},
      {"<a><b></c><d/>", "Root{a{b} d}"},
      {"<?xml version=\"1.0\"?><root>", "Root{root[version=1.0]}"},
      {"<?xml version=\"1.0\"?>\r\n<root>", "Root{root}"},
      {"<?xml version=\"1.0\"?> <root a=\"b\">", "Root{root[version=1.0,a=b]}"},
      {"<!DOCTYPE html><a/>", "Root{a}"},
      {"<!-- note --><a/>", "Root{#note a}"},
      {"<!-- a-b- --><!--x--->", "Root{#a-b- #x-}"},
      {"<!---->", "Root{#}"},
      {"<a>&lt;b&gt;</a>", "Root{a=<b>}"},
      {"<a>&#65;</a><b>&#300;</b><c>&xy</c>", "Root{a=A b=&#300; c=xy}"},
      {"<a v=\"&#32;x&#32;\" w=\"  y \"/>", "Root{a[v= x ,w=y]}"},
      {"<a>&#128;&nbsp;&quot;&amp;</a>", "Root{a=\xE2\x82\xAC \"&}"},
      {"<a>x/</a>", "Root{a=x/}"},
      {"<a>1/2</a>", "Root{a=1/2}"},
      {"text only", "Root=text only"},
      {"<a", "Root{a}"},
      {"<a x=\"unterminated", "Root{a[x=unterminated]}"},
      {"</>", "Root"},
      {"<a>\xC3\xA4</a>", "Root{a=\xC3\xA4}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // The parsed tree is a temporary that lives until this statement ends, long enough for
    // describe to copy its texts.
    EXPECT_EQ(describe(*parse(c.input)), c.tree);
  }
}

TEST(XmlReader, MissingAndUnreadableFiles) {
  TempDir dir;
  const auto missing = LoadXMLFile(dir.file("none.xml"));
  EXPECT_EQ(missing->Name(), "Root");
  EXPECT_EQ(missing->Count(), 0);
  EXPECT_EQ(missing->SaveToString(),
            "<?xml version=\"1.0\"?>\r\n<!-- created by Marrowind XML package -->\r\n");

  TxmlNode keep;
  keep.Add("old");
  keep.LoadFromFile(dir.file("none.xml"));
  EXPECT_EQ(keep.Count(), 1);

  write_file(dir.file("a.xml"), "<x/><y/>");
  keep.SetName("Mine");
  // A successful load replaces the children, so "old" is gone, but the node keeps its own name.
  keep.LoadFromFile(dir.file("a.xml"));
  EXPECT_EQ(describe(keep), "Mine{x y}");
  EXPECT_EQ(keep.GetChild(0)->Path(), "Mine\\x");

  // A folder in place of the file cannot be read: that is an error, not an
  // empty document that a later save would write over the user's file.
  EXPECT_THROW(LoadXMLFile(dir.path().string()), platform::Exception);
  // Nor can a file whose read fails.
  platform::fault_seam::Guard guard;
  platform::fault_seam::fail_nth(platform::fault_seam::Op::Read, 1);
  EXPECT_THROW(keep.LoadFromFile(dir.file("a.xml")), platform::Exception);
  // The failed read left the earlier tree whole.
  EXPECT_EQ(describe(keep), "Mine{x y}");
}

TEST(XmlReader, StreamsStartAtTheirPosition) {
  std::istringstream in("skip<a/>");
  // Skips the four letters of "skip"; read from the start, they would show up as the text of Root.
  in.seekg(4);
  TxmlParser parser;
  // The parser was given no node, so it supplies the root, and the test takes ownership of it
  // here.
  std::unique_ptr<TxmlNode> root(parser.Root());
  parser.LoadFromStream(in);
  EXPECT_EQ(describe(*root), "Root{a}");
}

}  // namespace
}  // namespace foundation
