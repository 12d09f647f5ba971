/*
 * Builds small TxmlNode trees, by calls or through parse, and compares places, paths, texts and
 * node pointers after each change. Steps within a test depend on one another: an expectation holds
 * only for the tree the lines before it left, so a step added or moved shifts the numbers below
 * it. The trees live on the stack or in a unique_ptr, and the raw child pointers merely borrow
 * from them.
 */
#include "foundation/xml_node.h"

#include <gtest/gtest.h>

#include "foundation/list_error.h"
#include "foundation/xml_parser.h"
#include "platform/exception.h"
#include "tests/foundation/xml_test_support.h"
#include "tests/support/temp_dir.h"

namespace foundation {
namespace {

using xml_test::kHead;
using xml_test::parse;

std::string names(const TxmlNode& node) {
  std::string out;
  for (int i = 0; i < node.Count(); ++i) out += (i ? "," : "") + node.GetChild(i)->Name();
  return out;
}

TEST(XmlNode, ChildrenAndPlaces) {
  TxmlNode root;
  root.SetName("Root");
  TxmlNode* a = root.Add("a");
  TxmlNode* b = root.Add("b");
  root.Add("A");
  root.Insert(0)->SetName("first");
  EXPECT_EQ(names(root), "first,a,b,A");
  EXPECT_EQ(a->Index(), 1);
  // With true the index counts only siblings of the same name, ignoring case: "a" is 0, so "A", at
  // place 3 overall, is 1.
  EXPECT_EQ(root.GetChild(3)->Index(true), 1);
  EXPECT_EQ(root.GetChild(4), nullptr);
  EXPECT_EQ(a->GetNextSibling(), b);
  EXPECT_EQ(a->GetPrevSibling()->Name(), "first");
  EXPECT_EQ(root.GetChild(0)->GetPrevSibling(), nullptr);
  EXPECT_EQ(root.Index(), -1);
  // The second number is the place after the move, so with four children 3 is the last one and 4
  // throws. GetChild gives null for a bad index instead.
  root.Move(0, 3);
  EXPECT_EQ(names(root), "a,b,A,first");
  EXPECT_THROW(root.Move(0, 4), EListError);
  EXPECT_THROW(root.Delete(7), EListError);
  EXPECT_THROW(root.Insert(6), EListError);
  root.Delete("A");  // the first match, ignoring case
  EXPECT_EQ(names(root), "b,A,first");
  root.Delete("none");
  b->Add("c")->Add("d");
  EXPECT_EQ(b->FindNode("C")->FindNode("d")->Path(), "Root\\b\\c\\d");
  TxmlNode* c = b->FindNode("c");
  c->SetParent(&root);
  EXPECT_EQ(names(root), "b,A,first,c");
  EXPECT_EQ(b->Count(), 0);
  // The new parent lies below root, so accepting it would close a cycle.
  EXPECT_THROW(root.SetParent(c->FindNode("d")), platform::Exception);
  root.Add(root.GetChild(0));  // already a child: stays where it is
  EXPECT_EQ(names(root), "b,A,first,c");
  c->Remove();
  root.Delete(root.GetChild(0));
  EXPECT_EQ(names(root), "A,first");
  // A detached node belongs to its caller until it is added somewhere.
  TxmlNode* loose = new TxmlNode();
  loose->SetName("loose");
  root.Add(loose);
  EXPECT_EQ(names(root), "A,first,loose");
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
}

TEST(XmlNode, PathsCreateWhatIsMissing) {
  TxmlNode root;
  // Empty steps from leading or doubled backslashes are skipped, so this makes just two nodes. The
  // path read back starts with a backslash because the root has no name.
  TxmlNode* node = root.GetNode("\\desktop\\\\mainwindow");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Path(), "\\desktop\\mainwindow");
  EXPECT_EQ(root.GetNode("DESKTOP\\MainWindow"), node);
  EXPECT_EQ(root.GetNode("\\\\"), nullptr);
  EXPECT_EQ(root.FindNode(""), &root);
  EXPECT_EQ(root.OpenNode("desktop"), root.GetChild(0));
  EXPECT_EQ(root.Count(), 1);
}

TEST(XmlNode, LookupsByAttribute) {
  auto root = parse(
      "<objects>"
      "<item Name=\"&amp;Tables\" kind=\"dbf\"/>"
      "<Item Name=\"Views\" kind=\"view\"><sub Name=\"Deep\" kind=\"x\"/></Item>"
      "<other Name=\"Views\"/>"
      "</objects>");
  TxmlNode* objects = root->FindNode("objects");
  ASSERT_NE(objects, nullptr);
  // The stored value is "&Tables" once parsed; the comparison ignores the ampersand as well as
  // case.
  EXPECT_EQ(objects->FindNodeByAttr("ITEM", "name", "tables"), objects->GetChild(0));
  EXPECT_EQ(objects->FindNodeByAttr("", "Name", "views"), objects->GetChild(1));
  EXPECT_EQ(objects->FindNodeByAttr("other", "Name", "Views"), objects->GetChild(2));
  // The text after the line break is a further attribute=value condition, and one node has to meet
  // both. kind=dbf belongs to the item with the other Name, hence the null below.
  EXPECT_EQ(objects->FindNodeByAttr2("item", "Name", "Views\nkind=VIEW"), objects->GetChild(1));
  EXPECT_EQ(objects->FindNodeByAttr2("item", "Name", "Views\nkind=dbf"), nullptr);
  EXPECT_EQ(objects->FindNode("item", "kind=dbf"), objects->GetChild(0));
  EXPECT_EQ(objects->FindNodeByAttrRecursive("sub", "Name", "deep"),
            objects->GetChild(1)->GetChild(0));
  EXPECT_EQ(root->GetNodeAttr("objects\\item", "kind", "VIEW"), objects->GetChild(1));
  EXPECT_EQ(root->GetNodeAttr("missing\\item", "kind", "view"), nullptr);
  auto list = objects->List("ITEM");
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetNode(1), objects->GetChild(1));
  EXPECT_EQ(list->GetNode(2), nullptr);
}

TEST(XmlNode, TypedAttributes) {
  TxmlNode node;
  EXPECT_FALSE(node.ValueExists("x"));
  EXPECT_EQ(node.AttrText(), "");
  node.SetValueBool("flag", true);
  EXPECT_EQ(node.GetValues("FLAG"), "1");
  // A text is true when it reads "true" in any case or is a number other than 0. The whole text
  // has to be a number: "12x" gives 0, not 12.
  struct Case {
    const char* text;
    bool as_bool;
    int as_int;
  } cases[] = {{"1", true, 1},   {"0", false, 0}, {"TRUE", true, 0}, {"yes", false, 0},
               {"-7", true, -7}, {"", false, 0},  {"12x", false, 0}, {" 5", true, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    node.SetValues("v", c.text);
    EXPECT_EQ(node.GetValueBool("v"), c.as_bool);
    EXPECT_EQ(node.GetValueInt("v"), c.as_int);
  }
  node.SetValues("q", "a\"b");
  EXPECT_EQ(node.AttrText(), "flag=\"1\" v=\"&#32;5\" q=\"a&quot;b\"");
}

TEST(XmlNode, DuplicateAttributesFirstWins) {
  auto root = parse("<a x=\"1\" X=\"2\"/>");
  TxmlNode* a = root->GetChild(0);
  EXPECT_EQ(a->GetValues("x"), "1");
  // Changes the first match and keeps its spelling: x becomes 3, the X after it stays 2.
  a->SetValues("X", "3");
  EXPECT_EQ(a->AttrText(), "x=\"3\" X=\"2\"");
  EXPECT_TRUE(a->ValueExists("x"));
}

TEST(XmlNode, EnumeratedValues) {
  TxmlNode node;
  const char* names = "red,green;blue";
  // Each name has a bit by its place, from 0: 0b101 is red (1) plus blue (4).
  node.SetEnumValue("set", names, 0b101);
  EXPECT_EQ(node.GetValues("set"), "[red,blue]");
  EXPECT_EQ(node.GetEnumValue("set", names, 99), 0b101u);
  // Round brackets and blanks are read too, and the unknown name is skipped: green (2) plus blue
  // (4) is 0b110.
  node.SetValues("set", "(GREEN blue;none)");
  EXPECT_EQ(node.GetEnumValue("set", names, 99), 0b110u);
  node.SetValues("set", "[]");
  EXPECT_EQ(node.GetEnumValue("set", names, 99), 0u);
  // The default is for a missing attribute; an empty set is 0.
  EXPECT_EQ(node.GetEnumValue("missing", names, 99), 99u);
  node.SetEnumValue("set", names, 0);
  EXPECT_EQ(node.GetValues("set"), "[]");

  node.SetOrdValue("ord", names, 2);
  EXPECT_EQ(node.GetValues("ord"), "blue");
  EXPECT_EQ(node.GetOrdValue("ord", names, -1), 2);
  node.SetValues("ord", "Green");
  EXPECT_EQ(node.GetOrdValue("ord", names, -1), 1);
  node.SetValues("ord", "purple");
  EXPECT_EQ(node.GetOrdValue("ord", names, -1), -1);
}

TEST(XmlNode, ListsAndIndentedText) {
  TxmlNode node;
  node.WriteList({"one", "R&D", "three", "four", "five"}, 2);
  ASSERT_EQ(node.Count(), 2);
  EXPECT_EQ(node.GetChild(1)->Name(), "Item");
  std::vector<std::string> lines = {"kept"};
  node.ReadList(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"kept", "one", "R&D"}));
  node.WriteList({"a", "b", "c"});
  EXPECT_EQ(node.Count(), 3);

  // The first text line sets the indent, here 4, which every line loses: "from t" had 6 blanks and
  // keeps 2. The leading line break goes, and the others become \r\n.
  node.SetValue("\r\n    select *\r\n      from t\n    where x\r\n");
  EXPECT_EQ(node.OutDentValue(), "select *\r\n  from t\r\nwhere x\r\n");
  node.SetValue("\r\n\r\n");
  EXPECT_EQ(node.OutDentValue(), "");
}

TEST(XmlNode, CopiesCarryTheSameTexts) {
  auto source = parse("<a Name=\"x\" v=\"R&amp;D\">text<b Name=\"y\"/></a>");
  TxmlNode copy;
  copy.Assign(source.get());
  EXPECT_EQ(copy.Name(), "Root");
  EXPECT_EQ(copy.SaveToString(), source->SaveToString());
  EXPECT_EQ(copy.GetChild(0)->GetValues("v"), "R&D");
  EXPECT_EQ(copy.GetChild(0)->GetChild(0)->Parent(), copy.GetChild(0));

  // CopyNode merges into the child with the same name and Name attribute.
  TxmlNode target;
  target.Add("a")->SetValues("Name", "x");
  target.Add("a")->SetValues("Name", "other");
  // With false the children of source are merged, not source itself: its "a" meets the one with
  // Name "x" and fills it, and "other" stays as it was.
  target.CopyNode(source.get(), false);
  EXPECT_EQ(target.Count(), 2);
  EXPECT_EQ(target.GetChild(0)->GetValues("v"), "R&D");
  EXPECT_EQ(target.GetChild(0)->Value(), "text");
  EXPECT_EQ(target.GetChild(0)->GetChild(0)->GetValues("Name"), "y");
  target.CopyNode(source->GetChild(0), true);
  EXPECT_EQ(target.Count(), 2);
  EXPECT_EQ(target.GetChild(0)->Count(), 1);

  // Copies within one branch terminate and stay consistent.
  target.CopyNode(&target, false);
  EXPECT_EQ(target.Count(), 2);
  // The child is part of the tree it copies, yet it ends with the two children target has, and
  // they point to it as parent.
  target.GetChild(0)->Assign(&target);
  EXPECT_EQ(target.GetChild(0)->Count(), 2);
  EXPECT_EQ(target.GetChild(0)->GetChild(0)->Parent(), target.GetChild(0));
}

TEST(XmlNode, MergeMatchesNamesAndAttributes) {
  auto base = parse("<menu Name=\"File\"><i Name=\"Open\"/></menu><menu Name=\"Edit\"/>");
  auto extra = parse(
      "<menu Name=\"&amp;file\"><i Name=\"Close\"/></menu>"
      "<menu Name=\"Help\"/><plain/>");
  // "&file" matches "File", as ampersand and case are ignored, so its item joins the first menu.
  // "Help" and "plain" find no match and move over whole, leaving one node in extra.
  base->Merge(extra.get(), "Name");
  EXPECT_EQ(names(*base), "menu,menu,menu,plain");
  EXPECT_EQ(names(*base->GetChild(0)), "i,i");
  EXPECT_EQ(base->GetChild(2)->GetValues("Name"), "Help");
  EXPECT_EQ(extra->Count(), 1);  // the matched node stays where it was

  // Without an attribute name every attribute has to match.
  auto a = parse("<x p=\"1\" q=\"2\"/>");
  auto b = parse("<x q=\"2\" p=\"1\"><y/></x><x p=\"1\"/>");
  // Attribute order does not count, so the first x matches and hands over its y. The second lacks
  // q, matches nothing and is added.
  a->Merge(b.get(), "");
  EXPECT_EQ(names(*a), "x,x");
  EXPECT_EQ(names(*a->GetChild(0)), "y");
  // Merging an ancestor into its own child makes no cycle.
  a->GetChild(0)->Merge(a.get(), "");
  EXPECT_TRUE(a->Check());
}

TEST(XmlNode, AddFileMergesAFile) {
  testing_support::TempDir dir;
  testing_support::write_file(dir.file("more.xml"), "<a Name=\"1\"><b/></a>");
  auto root = parse("<a Name=\"1\"/>");
  root->AddFile(dir.file("more.xml"), "Name");
  EXPECT_EQ(names(*root->GetChild(0)), "b");
  // A missing file is no error here and leaves the tree as it was.
  root->AddFile(dir.file("missing.xml"), "Name");
  EXPECT_EQ(root->Count(), 1);
}

}  // namespace
}  // namespace foundation
