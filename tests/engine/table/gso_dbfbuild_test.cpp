// Table creation: the three builders, the field list, and all-or-nothing
// writing.
#include "engine/table/gso_dbfbuild.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"
#include "platform/fault_seam.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using engine::coding::get_u16;
using testing_support::read_file;
using testing_support::TempDir;

namespace {

// Sorted because directory iteration has no defined order, so the result can be compared with a
// fixed list.
std::vector<std::string> files_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Plain char may be signed, and then values such as 0x8B would compare as negative. The pointer
// lives only as long as the string; a temporary passed here lasts to the end of the full
// expression.
const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

TEST(TableCreation, VersionsLayoutsAndMemoFiles) {
  TempDir dir;
  const std::vector<std::string> with_memo = {"ID;N;5;0", "NAME;C;20;0", "BORN;D;8;0",
                                              "NOTE;M;10;0"};
  // The path has no extension, so the builder adds an upper-case one to the table and to the memo
  // file.
  ASSERT_TRUE(CreateDBFFromList(dir.file("d4"), "", gsDBFTypes::DBaseIV, with_memo));
  const std::string d4 = read_file(dir.file("d4.DBF"));
  EXPECT_EQ(bytes(d4)[0], 0x8B);
  // The header is 32 bytes, plus 32 for each of four fields, plus the 0x0D terminator: 161. The
  // record is the deletion flag plus 5 + 20 + 8 + 10: 44. With no records, only the 0x1A end mark
  // follows, at offset 161.
  EXPECT_EQ(get_u16(bytes(d4) + 8), 161);
  EXPECT_EQ(get_u16(bytes(d4) + 10), 44);
  EXPECT_EQ(d4.size(), 162u);
  EXPECT_EQ(bytes(d4)[160], 0x0D);
  EXPECT_EQ(bytes(d4)[161], 0x1A);
  EXPECT_EQ(read_file(dir.file("d4.DBT")).size(), 24u);

  ASSERT_TRUE(CreateDBFFromList(dir.file("lower.dbf"), "", gsDBFTypes::FoxPro2, with_memo));
  EXPECT_EQ(read_file(dir.file("lower.fpt")).size(), 512u);  // the memo takes the table's case
  // Without a memo field the version byte is the plain 0x03 even for dBASE IV, and no memo file is
  // made.
  ASSERT_TRUE(CreateDBFFromList(dir.file("plain.dbf"), "", gsDBFTypes::DBaseIV,
                                {"ID;N;5;0", "NAME;C;20;0", "BORN;D;8;0"}));
  EXPECT_EQ(bytes(read_file(dir.file("plain.dbf")))[0], 0x03);

  ASSERT_TRUE(CreateDBFFromList(dir.file("fox"), "", gsDBFTypes::FoxPro2, with_memo));
  EXPECT_EQ(bytes(read_file(dir.file("fox.DBF")))[0], 0xF5);
  EXPECT_EQ(read_file(dir.file("fox.FPT")).size(), 512u);

  ASSERT_TRUE(CreateDBFFromList(dir.file("d3"), "", gsDBFTypes::Clipper, with_memo));
  EXPECT_EQ(bytes(read_file(dir.file("d3.DBF")))[0], 0x83);
  EXPECT_EQ(read_file(dir.file("d3.DBT")).size(), 513u);
  // The full listing also proves that no temporary file stays behind and that plain.dbf has no
  // memo file.
  EXPECT_EQ(files_in(dir),
            (std::vector<std::string>{"d3.DBF", "d3.DBT", "d4.DBF", "d4.DBT", "fox.DBF", "fox.FPT",
                                      "lower.dbf", "lower.fpt", "plain.dbf"}));
}

TEST(TableCreation, DescriptorsOfLongTextAndLongNames) {
  TempDir dir;
  // The second entry has a name of more than ten characters and surplus semicolons, which are
  // tolerated; the third asks for a length and decimals that L cannot have.
  ASSERT_TRUE(CreateDBFFromList(dir.file("t.dbf"), "", gsDBFTypes::DBaseIII,
                                {"NAME;C;300;0", "longfieldname;C;5;0;;", "D;L;9;9"}));
  const std::string t = read_file(dir.file("t.dbf"));
  // Descriptors start at offset 32 and take 32 bytes each, with length at 16 and decimals at 17.
  // For C the second byte is the high part: 300 = 1 * 256 + 44.
  EXPECT_EQ(bytes(t)[32 + 16], 44);
  EXPECT_EQ(bytes(t)[32 + 17], 1);
  // The name is upper-cased and cut to ten characters, leaving the eleventh byte as its zero
  // terminator.
  EXPECT_EQ(t.substr(64, 11), std::string("LONGFIELDN\0", 11));
  EXPECT_EQ(bytes(t)[96 + 16], 1);  // L is always one byte
  // The record length uses the real text length of 300, not the low byte 44.
  EXPECT_EQ(get_u16(bytes(t) + 10), 1 + 300 + 5 + 1);
}

TEST(TableCreation, InvalidFieldListsWriteNothing) {
  // Names clash regardless of case. N;5;4 fails because four decimals leave one place for both
  // digit and point, and two fields of 40000 exceed the 16-bit record length although each one
  // fits.
  const std::vector<std::vector<std::string>> lists = {
      {},
      {"a;C;5;0", "A;N;3;0"},
      {"NAME;CHAR;5;0"},
      {"NAME;C;x;0"},
      {"NAME;C;5;"},
      {"NAME"},
      {";C;5;0"},
      {"NAME;C;0;0"},
      {"NAME;C;70000;0"},
      {"NAME;N;25;0"},
      {"NAME;N;5;4"},
      {"NAME;N;5;-1"},
      {"LONGFIELDNAME1;C;5;0", "LONGFIELDNAME2;C;5;0"},  // equal after the cut
      {"A;C;40000;0", "B;C;40000;0"},                    // record too long
      {"X;Y;300;0"},
  };
  TempDir dir;
  for (const auto& list : lists) {
    SCOPED_TRACE(list.empty() ? "(empty)" : list.front());
    try {
      CreateDBFFromList(dir.file("bad.dbf"), "", gsDBFTypes::FoxPro2, list);
      ADD_FAILURE() << "accepted";
    } catch (const ECorvaneError& e) {
      EXPECT_STREQ(e.what(), "Field list is invalid");
    }
  }
  std::vector<std::string> many;
  // The record would be only 257 bytes long, so it is the number of fields that is refused.
  for (int i = 0; i < 256; ++i) many.push_back("F" + std::to_string(i) + ";C;1;0");
  EXPECT_THROW(CreateDBFFromList(dir.file("bad.dbf"), "", gsDBFTypes::DBaseIII, many),
               ECorvaneError);
  // All lists share one directory, so a single check at the end covers every attempt.
  EXPECT_TRUE(files_in(dir).empty());
}

TEST(TableCreation, NeverOverwritesAnExistingTable) {
  TempDir dir;
  testing_support::write_file(dir.file("t.dbf"), "precious");
  try {
    // The list has a memo field so that the test also shows no memo file appears beside the
    // untouched table.
    CreateDBFFromList(dir.file("t.dbf"), "", gsDBFTypes::DBaseIII, {"NOTE;M;10;0"});
    ADD_FAILURE() << "overwrote";
  } catch (const ECorvaneError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not create file " + dir.file("t.dbf"));
  }
  EXPECT_EQ(read_file(dir.file("t.dbf")), "precious");
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"t.dbf"});
}

// Table and memo file are each written under a temporary name and moved
// into place: a failure at any write, flush or move leaves no table, no
// memo file and no temporary file.
TEST(TableCreation, AFailureAtAnyStepLeavesNothing) {
  namespace seam = platform::fault_seam;
  for (seam::Op op : {seam::Op::Write, seam::Op::Flush, seam::Op::Rename}) {
    // With n = 2 the table's own step has already succeeded, so the builder must also undo
    // finished work.
    for (int n = 1; n <= 2; ++n) {  // 1: the table's, 2: the memo file's
      SCOPED_TRACE(testing::Message() << static_cast<int>(op) << " #" << n);
      TempDir dir;
      seam::Guard guard;
      seam::fail_nth(op, n, true);  // from then on: writes are tried again
      EXPECT_THROW(
          CreateDBFFromList(dir.file("t.dbf"), "", gsDBFTypes::DBaseIII, {"NOTE;M;10;0"}),
          platform::Exception);
      // Checked while the guard is still in scope, so the cleanup had to succeed with the failure
      // in force.
      EXPECT_EQ(files_in(dir), std::vector<std::string>{});
    }
  }
}

TEST(TableCreation, ThroughAFieldProcedure) {
  TempDir dir;
  // Called with a rising 1-based field number, it hands back each field through the references.
  // The lower-case type is deliberate input and must be accepted.
  auto fields = [](int32_t n, std::string& name, char& type, int32_t& length, int32_t& dec) {
    if (n > 2) return true;  // name left empty: end of list
    name = n == 1 ? "CODE" : "PRICE";
    type = n == 1 ? 'c' : 'N';
    length = n == 1 ? 4 : 8;
    dec = n == 1 ? 0 : 2;
    return true;
  };
  // An unknown table type, like a procedure that returns false below, writes nothing yet still
  // gives true. The result alone does not tell a caller that a file exists.
  EXPECT_TRUE(gsCreateDBF(dir.file("x.dbf"), 'X', fields));
  EXPECT_TRUE(files_in(dir).empty());
  EXPECT_TRUE(gsCreateDBF(dir.file("abort.dbf"), '3',
                          [](int32_t, std::string&, char&, int32_t&, int32_t&) { return false; }));
  EXPECT_TRUE(files_in(dir).empty());
  EXPECT_TRUE(gsCreateDBF(dir.file("ok.dbf"), 'F', fields));
  // One byte for the deletion flag plus 4 + 8.
  EXPECT_EQ(get_u16(bytes(read_file(dir.file("ok.dbf"))) + 10), 13);
  // A list no descriptor can hold: false, and no file.
  EXPECT_FALSE(gsCreateDBF(dir.file("bad.dbf"), '4',
                           [](int32_t n, std::string& name, char& type, int32_t& l, int32_t&) {
                             if (n > 1) return true;
                             name = "N";
                             type = 'N';
                             l = 99;
                             return true;
                           }));
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"ok.dbf"});
}
