/*
 * Exercises a settings store kept as an XML tree, where a key is a path of elements and values are
 * attributes of the element last opened. Opening a key sets the current element, and the reads and
 * writes that follow work on it, so the order of calls matters. Changes stay in memory until
 * Flush, Reload or SetFileName writes them. The last two tests use the node interface directly,
 * without a store.
 */
#include "foundation/xml_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "platform/fault_seam.h"
#include "tests/foundation/xml_test_support.h"
#include "tests/support/temp_dir.h"

namespace foundation {
namespace {

using xml_test::kHead;
using xml_test::parse;

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(XmlIni, KeysMustBeOpenForValues) {
  TempDir dir;
  auto ini = CreateXMLIni(dir.file("desktop.xml"));
  // With the create flag false, a missing path is reported by the result and no element is made.
  EXPECT_FALSE(ini->OpenKey("desktop\\mainwindow", false, -1));
  EXPECT_EQ(ini->GetKeyNode(), nullptr);
  try {
    ini->ReadInteger("tree", 200);
    FAIL();
  } catch (const ESafecallException& e) {
    EXPECT_STREQ(e.what(), "Exception in safecall method");
  }
  ini->OpenKey("", false, -1);  // the top node: still no key for values
  EXPECT_THROW(ini->WriteString("a", "b"), ESafecallException);
  EXPECT_THROW(ini->SectionClear(), ESafecallException);
  EXPECT_TRUE(ini->OpenKey("desktop\\mainwindow", true, -1));
  ini->WriteInteger("tree", 250);
  EXPECT_EQ(ini->ReadInteger("tree", 200), 250);
  EXPECT_EQ(ini->GetKeyNode()->GetPath(), "Root\\desktop\\mainwindow");
  // These two raise even though a key is open at this point.
  EXPECT_THROW(ini->AddItem(), ESafecallException);
  EXPECT_THROW(ini->Sort(), ESafecallException);
}

TEST(XmlIni, RelativeAndAbsoluteKeys) {
  TempDir dir;
  auto ini = CreateXMLIni(dir.file("s.xml"));
  ASSERT_TRUE(ini->OpenKey("A\\B", true, -1));
  // The leading backslash makes the path relative to the current key, so "\c" lands below A\B.
  // Without it, as in the next call, the path starts at the root.
  ASSERT_TRUE(ini->OpenKey("\\c", true, -1));
  EXPECT_EQ(ini->GetCurrent()->GetPath(), "Root\\A\\B\\c");
  ASSERT_TRUE(ini->OpenKey("c", true, -1));
  EXPECT_EQ(ini->GetCurrent()->GetPath(), "Root\\c");
  EXPECT_TRUE(ini->OpenKey("a\\b\\C", false, -1));  // names ignore case

  // A relative key while no key is current fails and leaves no key open.
  EXPECT_FALSE(ini->OpenKey("missing", false, -1));
  // Having no current key is an error for a relative path, even when creating is allowed, and not
  // a plain false.
  EXPECT_THROW(ini->OpenKey("\\x", true, -1), ESafecallException);
  EXPECT_EQ(ini->GetKeyNode(), nullptr);

  // FindKey stops on the deepest element that exists.
  EXPECT_FALSE(ini->FindKey("A\\B\\nothing\\deeper"));
  // The result was false, yet the current element has moved to A\B. A caller that ignores the
  // result would go on working there.
  EXPECT_EQ(ini->GetCurrent()->GetPath(), "Root\\A\\B");
  EXPECT_TRUE(ini->FindKey("A\\B"));
  EXPECT_EQ(ini->GetCurrent()->GetPath(), "Root\\A\\B");
}

TEST(XmlIni, IndexedAndConditionalKeys) {
  TempDir dir;
  write_file(dir.file("servers.xml"),
             "<servers><server name=\"one\"/><server name=\"two\" path=\"/b\"/></servers>");
  auto ini = CreateXMLIni(dir.file("servers.xml"));
  ASSERT_TRUE(ini->OpenKey("servers\\server", false, 0));  // after position 0
  EXPECT_EQ(ini->ReadString("name", ""), "two");
  // The condition text names an attribute and its value, and the value is compared without regard
  // to case.
  ASSERT_TRUE(ini->OpenKey("servers\\server", "name=ONE", false));
  EXPECT_EQ(ini->ReadString("name", ""), "one");
  // A line break separates several attribute conditions.
  EXPECT_TRUE(ini->OpenKey("servers\\server", "name=two\npath=/b", false));
  EXPECT_FALSE(ini->OpenKey("servers\\server", "name=three", false));
  EXPECT_EQ(ini->GetKeyNode(), nullptr);
  // A miss with the create flag adds a new "server" and fills in the attribute from the condition.
  // That is why the name reads "three" and the count grows from two to 3.
  ASSERT_TRUE(ini->OpenKey("servers\\server", "name=three", true));
  EXPECT_EQ(ini->ReadString("name", ""), "three");
  EXPECT_EQ(ini->GetRoot()->FindNode("servers")->Count(), 3);
  EXPECT_FALSE(ini->OpenKey("a:", "name=x", true));  // no name to create
  EXPECT_THROW(ini->OpenKey("\\rel", "a=b", true), ESafecallException);
}

TEST(XmlIni, TypedValues) {
  TempDir dir;
  auto ini = CreateXMLIni(dir.file("s.xml"));
  ASSERT_TRUE(ini->OpenKey("k", true, -1));
  ini->WriteBool("on", true);
  ini->WriteBool("off", false);
  EXPECT_EQ(ini->ReadString("on", ""), "True");
  EXPECT_EQ(ini->ReadString("off", ""), "False");
  struct BoolCase {
    const char* text;
    bool expected;
  } bools[] = {{"TRUE", true}, {"1", true}, {"yes", false}, {"0", false}, {"", true}};
  // "true" in any case and "1" read as true. Other text such as "yes" is false rather than the
  // default; the default applies to an empty value.
  for (const BoolCase& c : bools) {
    SCOPED_TRACE(c.text);
    ini->WriteString("b", c.text);
    EXPECT_EQ(ini->ReadBool("b", true), c.expected);
  }
  ini->WriteString("s", "");
  // An empty stored value cannot be told from a missing one: both give the default.
  EXPECT_EQ(ini->ReadString("s", "dflt"), "dflt");
  EXPECT_EQ(ini->ReadString("missing", "dflt"), "dflt");
  ini->WriteString("n", "12a");
  // Text that is not a number as a whole gives the default, so the leading 12 is not used.
  EXPECT_EQ(ini->ReadInteger("n", 7), 7);
  ini->WriteInteger("n", -42);
  EXPECT_EQ(ini->ReadString("n", ""), "-42");

  ini->WriteRect("r", {10, 20, 300, 400});
  EXPECT_EQ(ini->ReadString("r", ""), "[10,20,300,400]");
  const TRect def{1, 1, 9, 9};
  struct RectCase {
    const char* text;
    TRect expected;
  } rects[] = {{"(1,2,3,4}", {1, 2, 3, 4}}, {"1,2,3", {1, 2, 9, 9}}, {"abc", def}, {"", def}};
  // The brackets need not match, and parts that cannot be read come from the default. "1,2,3"
  // yields just 1 and 2: the unfinished third part is not taken, so both 9s of the default remain.
  for (const RectCase& c : rects) {
    SCOPED_TRACE(c.text);
    ini->WriteString("r", c.text);
    EXPECT_EQ(ini->ReadRect("r", def), c.expected);
  }
  ini->WritePoint("p", {5, -6});
  EXPECT_EQ(ini->ReadString("p", ""), "[5,-6]");
  struct PointCase {
    const char* text;
    TPoint expected;
  } points[] = {{"[5,6]", {5, 6}}, {"5,6", {5, 6}}, {"(5,6)", {-1, -2}}, {"", {-1, -2}}};
  // Points are stricter than rectangles about brackets: round ones make the whole value fall back
  // to the default.
  for (const PointCase& c : points) {
    SCOPED_TRACE(c.text);
    ini->WriteString("p", c.text);
    EXPECT_EQ(ini->ReadPoint("p", {-1, -2}), c.expected);
  }
  // The number is a zero-based place in the comma-separated names. The name is what gets stored,
  // so index 2 is written as "cfmRename" and reading looks it up again.
  ini->WriteOrdValues("o", "cfmAsk,cfmOverwrite,cfmRename", 2);
  EXPECT_EQ(ini->ReadString("o", ""), "cfmRename");
  EXPECT_EQ(ini->ReadOrdValue("o", "cfmAsk,cfmOverwrite,cfmRename", 0), 2);
  // The eight are on, off, b, s, n, r, p and o; writing an existing name again replaced its value.
  EXPECT_EQ(ini->SectionCount(), 8);  // attributes, not child elements
  // The last argument limits the lines kept, so "c" is dropped. The lines go into a child element,
  // which leaves the attribute count at 8.
  ini->WriteList("history", "a\r\nb\r\nc", 2);
  EXPECT_EQ(ini->SectionCount(), 8);
  EXPECT_EQ(ini->ReadList("history"), "a\r\nb");
  EXPECT_EQ(ini->ReadList("none"), "");
  EXPECT_EQ(ini->GetCurrent()->FindNode("history")->Count(), 2);
}

TEST(XmlIni, StoredTextIsNeverAFormat) {
  TempDir dir;
  const std::string file = dir.file("s.xml");
  {
    auto ini = CreateXMLIni(file);
    ASSERT_TRUE(ini->OpenKey("k", true, -1));
    ini->WriteString("company", "R&D %s %d");
    ini->WriteString("padded", "  two blanks  ");
    // A limit of 0 keeps every line.
    ini->WriteList("lines", "100%\r\n<tag>", 0);
    EXPECT_TRUE(ini->Flush());
  }
  // A second store reads the file back, so the values have passed through both the writer and the
  // parser. Percent signs, outer blanks, an ampersand and tag-like text must come out unchanged.
  auto ini = CreateXMLIni(file);
  ASSERT_TRUE(ini->OpenKey("k", false, -1));
  EXPECT_EQ(ini->ReadString("company", ""), "R&D %s %d");
  EXPECT_EQ(ini->ReadString("padded", ""), "  two blanks  ");
  EXPECT_EQ(ini->ReadList("lines"), "100%\r\n<tag>");
}

TEST(XmlIni, FlushWritesOnlyWhenAsked) {
  TempDir dir;
  const std::string file = dir.file("deep/er/desktop.xml");
  {
    auto ini = CreateXMLIni(file);
    ini->OpenKey("desktop", true, -1);
    ini->WriteInteger("tree", 1);
  }
  EXPECT_FALSE(std::filesystem::exists(file));  // destroyed without a flush
  auto ini = CreateXMLIni(file);
  ini->OpenKey("desktop", true, -1);
  ini->WriteInteger("tree", 1);
  EXPECT_TRUE(ini->Flush());  // creates the folders
  const std::string saved = kHead + "  <desktop tree=\"1\" />\r\n";
  EXPECT_EQ(read_file(file), saved);
  ini->WriteInteger("tree", 2);
  ini->SetReadOnly(true);
  // The tree already holds 2, but a read-only store refuses to write and says so in the result.
  EXPECT_FALSE(ini->Flush());
  EXPECT_EQ(read_file(file), saved);
  ini->SetReadOnly(false);
  ini->Reload();  // a flush; the file is not read again
  EXPECT_EQ(read_file(file), kHead + "  <desktop tree=\"2\" />\r\n");
  EXPECT_EQ(ini->ReadInteger("tree", 0), 2);

  // A write that fails (a full disk) is a failure, and the old file survives.
  {
    platform::fault_seam::Guard guard;
    platform::fault_seam::fail_nth(platform::fault_seam::Op::Write, 1, true);
    ini->WriteInteger("tree", 3);
    EXPECT_FALSE(ini->Flush());
    EXPECT_EQ(read_file(file), kHead + "  <desktop tree=\"2\" />\r\n");
  }
  ini->WriteInteger("tree", 2);
  // A file that cannot be written is a failure, and the old file survives.
  auto blocked = CreateXMLIni(dir.file("deep/er/desktop.xml/inside.xml"));
  // The path leads through desktop.xml, which is a file, so it cannot serve as a folder.
  EXPECT_FALSE(blocked->Flush());
  auto unnamed = CreateXMLIni(std::string());
  EXPECT_FALSE(unnamed->Flush());
  // Root is not bound by permission bits, so the check would fail for that user.
  if (geteuid() != 0) {
    // Just the folder loses its write permission; the file keeps its own, and the flush must fail
    // all the same.
    chmod(dir.file("deep/er").c_str(), 0500);
    EXPECT_FALSE(ini->Flush());
    // Write permission has to come back, or the files in the folder could not be removed
    // afterwards.
    chmod(dir.file("deep/er").c_str(), 0700);
    EXPECT_EQ(read_file(file), kHead + "  <desktop tree=\"2\" />\r\n");
  }
}

TEST(XmlIni, SetFileNameFlushesThenLoads) {
  TempDir dir;
  write_file(dir.file("b.xml"), "<other v=\"b\"/>");
  auto ini = CreateXMLIni(dir.file("a.xml"));
  ini->OpenKey("first", true, -1);
  ini->WriteString("v", "a");
  // The tree is first saved under the old name, then replaced by the content of the new file. The
  // current key returns to the top node, so a key must be opened again before values are used.
  ini->SetFileName(dir.file("b.xml"));
  EXPECT_EQ(read_file(dir.file("a.xml")), kHead + "  <first v=\"a\" />\r\n");
  EXPECT_EQ(ini->GetFileName(), dir.file("b.xml"));
  EXPECT_EQ(ini->GetCurrent()->GetName(), "Root");
  EXPECT_TRUE(ini->OpenKey("other", false, -1));
  EXPECT_EQ(ini->ReadString("v", ""), "b");
}

TEST(XmlIni, StoresOnStreamsAndSharedTrees) {
  std::stringstream stream("<k v=\"1\"/>");
  auto ini = CreateXMLIni(stream);
  ASSERT_TRUE(ini->OpenKey("k", false, -1));
  // The second store takes over the tree and the current key of the first, which is why it can
  // read "v" without opening anything.
  auto second = CreateXMLIni(ini);
  EXPECT_EQ(second->ReadString("v", ""), "1");  // same current key
  second->WriteString("v", "2");
  EXPECT_EQ(ini->ReadString("v", ""), "2");  // same tree
  EXPECT_TRUE(ini->Flush());
  // The flush replaces the content of the stream; the text it was created with does not remain in
  // front.
  EXPECT_EQ(stream.str(), kHead + "  <k v=\"2\" />\r\n");
  second.reset();  // does not own the tree
  EXPECT_EQ(ini->ReadString("v", ""), "2");
}

TEST(XmlIni, SectionsBookmarksAndMoves) {
  TempDir dir;
  auto ini = CreateXMLIni(dir.file("s.xml"));
  ini->OpenKey("a\\b", true, -1);
  ini->WriteString("x", "1");
  ini->OpenKey("a\\b\\c", true, -1);
  const intptr_t mark = ini->GetBookmark();
  ini->OpenKey("a", true, -1);
  ini->SetBookmark(mark);
  EXPECT_EQ(ini->GetCurrent()->GetPath(), "Root\\a\\b\\c");
  // Deleting the current section makes its parent current.
  ini->SectionDelete();
  EXPECT_EQ(ini->GetCurrent()->GetPath(), "Root\\a\\b");
  EXPECT_THROW(ini->SetBookmark(mark), ESafecallException);  // that element is gone
  // Clearing empties the section but keeps it as the current key, so it can still be counted.
  ini->SectionClear();
  EXPECT_EQ(ini->SectionCount(), 0);

  ini->OpenKey("win\\old", true, -1);
  ini->WriteString("keep", "me");
  ini->OpenKey("tmp\\new", true, -1);
  ini->WriteString("drop", "x");
  // Afterwards "win" holds two elements: "new" at position 0 with the value from the old key, and
  // an empty "old", which is also the current key. "tmp" is left without children.
  IXMLNodePtr moved = ini->MoveKey("win\\old", "tmp\\new");
  EXPECT_EQ(moved->GetPath(), "Root\\win\\old");
  EXPECT_EQ(moved->GetAttr()->Count(), 0);  // the target was cleared
  EXPECT_EQ(ini->GetCurrent()->GetPath(), "Root\\win\\old");
  EXPECT_EQ(ini->GetRoot()->FindNode("win")->GetNode(0)->GetName(), "new");
  EXPECT_EQ(ini->GetRoot()->FindNode("win")->GetNode(0)->GetValues("keep"), "me");
  EXPECT_EQ(ini->GetRoot()->FindNode("tmp")->Count(), 0);
  EXPECT_THROW(ini->MoveKey("", "x"), ESafecallException);
  EXPECT_TRUE(ini->Check());
}

TEST(XmlNodeInterface, ValuesAttributesAndPlaces) {
  TxmlNode root;
  root.SetName("Root");
  IXMLNodePtr top = wrap_node(&root);
  // Elements missing along the path are created, as the root is still empty here.
  IXMLNodePtr a = top->GetNodeByName("a\\b");
  EXPECT_EQ(a->GetPath(), "Root\\a\\b");
  a->SetValueBool("flag", true);
  EXPECT_EQ(a->GetValues("flag"), "True");
  EXPECT_TRUE(a->GetValueBool("FLAG"));
  a->SetValues("flag", "2");
  // At node level too, a number other than 1 is not true.
  EXPECT_FALSE(a->GetValueBool("flag"));
  a->SetValueInt("n", 42);
  EXPECT_EQ(a->GetValueInt("n"), 42);
  EXPECT_EQ(a->GetAttr()->GetText(), "flag=\"2\" n=\"42\"");
  EXPECT_EQ(a->GetAttr()->GetItem(1), "n=42");
  EXPECT_EQ(a->GetAttr()->GetName(0), "flag");
  // There are two attributes, so index 2 is just past the end.
  EXPECT_THROW(a->GetAttr()->GetItem(2), platform::Exception);
  EXPECT_THROW(a->GetAttr()->SetText("x"), platform::Exception);
  EXPECT_THROW(a->Sort("x", false), platform::Exception);
  // Comparing the nodes behind the interfaces avoids relying on two wrappers of one element being
  // the same object.
  EXPECT_EQ(node_of(a->GetParent()), root.GetChild(0));
  EXPECT_EQ(top->GetParent(), nullptr);

  IXMLNodePtr parent = a->GetParent();
  IXMLNodePtr x = parent->Add("x");
  IXMLNodePtr y = parent->Add("y");
  // The children were b, x, y; the swap exchanges the outer two and leaves x in the middle.
  a->Swap(y);
  EXPECT_EQ(parent->GetNode(0)->GetName(), "y");
  EXPECT_EQ(parent->GetNode(2)->GetName(), "b");
  // No "z" exists yet, so the call adds one carrying id 7. The next call finds that same element,
  // and the count stays at 4.
  IXMLNodePtr z = parent->GetNodeByAttr("z", "id", "7");
  EXPECT_EQ(parent->GetNodeByAttr("z", "id", "7")->GetPath(), z->GetPath());
  EXPECT_EQ(parent->Count(), 4);
  EXPECT_EQ(parent->FindNode("Z")->GetValues("id"), "7");
  x->Remove();
  EXPECT_EQ(parent->Count(), 3);
  EXPECT_THROW(parent->Delete(5), platform::Exception);
}

TEST(XmlNodeInterface, Dates) {
  TxmlNode node;
  IXMLNodePtr n = wrap_node(&node);
  const TDateTime moment = 45000 + (13 * 3600 + 5 * 60 + 9) / 86400.0;  // 2023-03-15 13:05:09
  n->SetValueDate("d", moment);
  // A date is stored as two digits each for month, day and year, followed by the time.
  EXPECT_EQ(n->GetValues("d"), "031523 13:05:09");
  // The text keeps whole seconds, so the value is compared with a tolerance of 1e-6 days, less
  // than a tenth of a second.
  EXPECT_NEAR(n->GetValueDate("d"), moment, 1e-6);
  // A value without a fraction is stored without a time. In the same way 0.5 below has no day part
  // and is stored as a time alone.
  n->SetValueDate("d", 45000);
  EXPECT_EQ(n->GetValues("d"), "031523");
  EXPECT_EQ(n->GetValueDate("d"), 45000);
  n->SetValueDate("d", 0.5);
  EXPECT_EQ(n->GetValues("d"), "12:00:00");
  EXPECT_DOUBLE_EQ(n->GetValueDate("d"), 0.5);
  n->SetValues("d", "garbage 25:00");
  // Text that cannot be read as a date or time gives today's date instead of an error.
  EXPECT_EQ(n->GetValueDate("d"), current_date());
}

}  // namespace
}  // namespace foundation
