// Records appended, edited, deleted and given new memos through the table
// dataset read back in python3-dbfread with the same values.
#include <gtest/gtest.h>

#include <memory>

#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbfbuild.h"
#include "platform/datetime.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;

// One line per record: live ones first, then deleted ones, in file order.
const char* kDump = R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding=sys.argv[2], char_decode_errors='strict')
def line(kind, r):
    born = r['BORN'].isoformat() if r['BORN'] else '-'
    print(kind, r['NAME'], r['QTY'], born, r['OK'], repr(r['NOTE']), sep='|')
for r in t:
    line('L', r)
for r in t.deleted:
    line('D', r)
)";

// The parameter goes to SetTranslateASCII and also picks the code page dbfread decodes with, so
// the two uses must change together.
class DatasetOracle : public ::testing::TestWithParam<bool> {};

TEST_P(DatasetOracle, ChangesThroughTheDatasetReadBackInDbfread) {
  const bool translate = GetParam();
  testing_support::TempDir dir;
  const std::string path = dir.file("orders.dbf");
  CreateDBFFromList(path, "", gsDBFTypes::DBaseIII,
                    {"NAME;C;12;0", "QTY;N;12;0", "BORN;D;8;0", "OK;L;1;0", "NOTE;M;10;0"});
  auto ds = std::make_unique<TCorvaneDataSet>();
  ds->SetDatabaseName(dir.path().string());
  ds->SetTableName("ORDERS");
  ds->SetTranslateASCII(translate);
  ds->Open();
  const char* names[] = {"Zoë", "Bob", "Cléo"};
  for (int i = 0; i < 3; ++i) {
    ds->Append();
    ds->FieldByName("NAME").SetAsString(names[i]);
    // Twelve digits fill QTY's whole width and need more than 32 bits. The LL suffix keeps the
    // product in 64 bits: for i = 2 it is 370370367036, still twelve digits.
    ds->FieldByName("QTY").SetAsInteger(123456789012LL * (i + 1));
    ds->FieldByName("BORN").SetAsDateTime(platform::EncodeDate(1990 + i, 12, 31));
    ds->FieldByName("OK").SetAsBoolean(i % 2 == 0);
    ds->FieldByName("NOTE").SetAsString(std::string("memo ") + names[i]);
    ds->Post();
  }
  ds->First();
  ds->Edit();
  {
    auto stream =
        ds->CreateBlobStream(ds->FieldByName("NOTE"), platform::TBlobStreamMode::bmReadWrite);
    // Writing starts at the end of the memo, so the 7 bytes follow the old text instead of
    // replacing its start: "memo Zoë" becomes "memo Zoë + more".
    stream->Seek(0, platform::TSeekOrigin::soEnd);
    stream->Write(" + more", 7);
    stream->Flush();
  }
  ds->Post();
  ds->Next();
  ds->Edit();
  ds->FieldByName("NAME").SetAsString("Bobby");
  // A cleared date must read back as None, which the script prints as "-"; the cleared memo prints
  // as None through repr.
  ds->FieldByName("BORN").Clear();
  ds->FieldByName("NOTE").Clear();
  ds->Post();
  ds->Next();
  ds->Delete();
  ds->Close();

  // The accented letters have different bytes in the two code pages (ë is 0x89 in cp437 and 0xEB
  // in cp1252), so text stored in the wrong one fails the comparison below.
  const auto result =
      testing_support::run_python(kDump, {path, translate ? "cp437" : "cp1252"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "L|Zoë|123456789012|1990-12-31|True|'memo Zoë + more'\n"
            "L|Bobby|246913578024|-|False|None\n"
            "D|Cléo|370370367036|1992-12-31|True|'memo Cléo'\n");
}

INSTANTIATE_TEST_SUITE_P(CodePages, DatasetOracle, ::testing::Bool());

}  // namespace
