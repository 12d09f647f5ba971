#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/atomic_file.h"
#include "foundation/xml_node.h"
#include "foundation/xml_parser.h"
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

TEST(XmlWriter, ExactByteFormat) {
  TxmlNode root;
  TxmlNode* servers = root.Add("servers");
  TxmlNode* server = servers->Add("server");
  server->SetValues("name", "R&D \"main\" <1>");
  server->SetValues("path", "/data");
  servers->Add("empty");
  servers->Add("text")->SetValue("a < b & c");
  TxmlNode* mixed = servers->Add("mixed");
  mixed->SetValue("head");
  mixed->SetValues("k", "v");
  mixed->Add("leaf");
  TxmlNode* comment = servers->Add();
  comment->SetNodeType(TxmlNodeType::xnComment);
  comment->SetValue("a note");
  TxmlNode* empty_comment = servers->Add();
  empty_comment->SetNodeType(TxmlNodeType::xnComment);
  servers->Add();  // unnamed and empty: not written
  root.Add("second");
  EXPECT_EQ(root.SaveToString(),
            kHead +
                "  <servers>\r\n"
                "    <server name=\"R&amp;D &quot;main&quot; &lt;1&gt;\" path=\"/data\" />\r\n"
                "    <empty />\r\n"
                "    <text>a &lt; b &amp; c</text>\r\n"
                "    <mixed k=\"v\" >head\r\n"
                "      <leaf />\r\n"
                "    </mixed>\r\n"
                "    <!--a note-->\r\n"
                "  </servers>\r\n"
                "  <second />\r\n");
  EXPECT_EQ(root.SaveToString("windows-1252").substr(0, 45),
            "<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
}

TEST(XmlWriter, BlanksAndLineBreaksAreWrittenAsReferences) {
  TxmlNode root;
  TxmlNode* a = root.Add("a");
  a->SetValues("pad", "  x ");
  a->SetValues("lines", "l1\r\nl2\tt");
  a->SetValue(" v\r\n");
  EXPECT_EQ(
      root.SaveToString(),
      kHead + "  <a pad=\"&#32;&#32;x&#32;\" lines=\"l1&#13;&#10;l2\tt\">&#32;v&#13;&#10;</a>\r\n");
}

TEST(XmlWriter, PackageCommentIsWrittenOnce) {
  auto root = parse(kHead + "  <a />\r\n");
  ASSERT_EQ(root->Count(), 2);  // the comment is a node
  EXPECT_EQ(root->SaveToString(), kHead + "  <a />\r\n");
}

TEST(XmlWriter, CommentsThatCouldCloseEarly) {
  TxmlNode root;
  TxmlNode* c = root.Add();
  c->SetNodeType(TxmlNodeType::xnComment);
  c->SetValue("a-->b-");
  const std::string text = root.SaveToString();
  EXPECT_EQ(text, kHead + "  <!--a-- >b--->\r\n");
  EXPECT_EQ(parse(text)->GetChild(1)->Value(), "a-- >b-");
}

// Text set through the interface reads back unchanged after a save and a
// load, and a second save gives the same bytes.
TEST(XmlWriter, RoundTrips) {
  const char* texts[] = {
      "R&D",    "  leading", "trailing  ", " both ",   "\tTab\t", "&amp;", "&#65;",
      "a\"b'c", "<x/>",      "1 > 0",      "l1\r\nl2", "x/",      "/",     "\xC3\xA4\xE2\x82\xAC",
      "&",      "&#300;",    "-->",        "a/>b",     " ",       "\r\n"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TxmlNode root;
    TxmlNode* a = root.Add("a");
    a->SetValues("attr", text);
    a->SetValue(text);
    TxmlNode* b = root.Add("b");
    b->SetValue(text);
    b->Add("child")->SetValues("attr", text);
    const std::string first = root.SaveToString();
    auto read = parse(first);
    ASSERT_EQ(read->Count(), 3);
    EXPECT_EQ(read->GetChild(1)->GetValues("attr"), text);
    EXPECT_EQ(read->GetChild(1)->Value(), text);
    EXPECT_EQ(read->GetChild(2)->Value(), text);
    EXPECT_EQ(read->GetChild(2)->GetChild(0)->GetValues("attr"), text);
    EXPECT_EQ(read->SaveToString(), first);
  }
}

TEST(XmlWriter, FilesAreReplacedAtomically) {
  TempDir dir;
  const std::string file = dir.file("servers.xml");
  write_file(file, "old content");
  chmod(file.c_str(), 0640);
  TxmlNode root;
  root.Add("servers")->SetValues("x", "1");
  root.SaveToFile(file);
  EXPECT_EQ(read_file(file), kHead + "  <servers x=\"1\" />\r\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Only the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  auto loaded = LoadXMLFile(file);
  EXPECT_EQ(loaded->FindNode("SERVERS")->GetValues("X"), "1");

  // A folder that does not exist: an error, and nothing is created.
  try {
    root.SaveToFile(dir.file("missing/servers.xml"));
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot create file"), std::string::npos);
  }
  if (geteuid() != 0) {
    chmod(dir.path().c_str(), 0500);
    EXPECT_THROW(root.SaveToFile(file), EFCreateError);
    chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(read_file(file), kHead + "  <servers x=\"1\" />\r\n");
  }
}

// A write or flush that fails midway (a full disk) leaves the old file as it
// was and no temporary file behind.
// A save that fails at any step raises EFCreateError and leaves no
// temporary file. Up to the rename the old content stays; a folder sync
// failing after the rename is reported, the new content then in place.
TEST(XmlWriter, FailedSavesLoseNothing) {
  using platform::fault_seam::Op;
  TempDir dir;
  const std::string file = dir.file("desktop.xml");
  const std::string saved = kHead + "  <desktop tree=\"200\" />\r\n";
  TxmlNode root;
  root.Add("desktop")->SetValues("tree", "200");
  const struct {
    Op op;
    int nth;  // 1: the file's own write, flush or rename; flush 2: the folder's
    bool replaced;
  } cases[] = {
      {Op::Write, 1, false}, {Op::Flush, 1, false}, {Op::Rename, 1, false}, {Op::Flush, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.op) << " #" << c.nth);
    write_file(file, "old content");
    {
      platform::fault_seam::Guard guard;
      platform::fault_seam::fail_nth(c.op, c.nth);
      EXPECT_THROW(root.SaveToFile(file), EFCreateError);
    }
    EXPECT_EQ(read_file(file), c.replaced ? saved : "old content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
  }
  root.SaveToFile(file);
  EXPECT_EQ(read_file(file), saved);
}

}  // namespace
}  // namespace foundation
