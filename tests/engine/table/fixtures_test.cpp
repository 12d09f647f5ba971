// Tables written by other programs: each decodes to the field list its
// summary gives, or is refused with the engine's message when its version
// is not one the engine accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine/table/dbf_layout_io.h"
#include "engine/base/gs_errors.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace engine;

namespace {

struct SummaryField {
  std::string name;
  char type;
  int length, decimals;
};

// The -1 defaults make a summary without a version or record line fail the comparison with the
// table.
struct Summary {
  std::string table;
  int version = -1;
  int records = -1;
  std::vector<SummaryField> fields;
};

// Reads the summary line by line: labelled lines give the table's name, version and record count,
// and rows after the dashed rule give the fields. Lines that match neither are passed over.
Summary read_summary(const std::string& path) {
  std::istringstream in(testing_support::read_file(path));
  Summary s;
  std::string line;
  bool in_fields = false;
  while (std::getline(in, line)) {
    if (line.rfind("Database: ", 0) == 0) s.table = line.substr(10);
    // The two characters after the bracket are hexadecimal, so "30" becomes 0x30.
    if (line.rfind("Type: (", 0) == 0) s.version = std::stoi(line.substr(7, 2), nullptr, 16);
    if (line.rfind("Records: ", 0) == 0) s.records = std::stoi(line.substr(9));
    if (line.rfind("-----", 0) == 0) {
      in_fields = true;
      continue;
    }
    if (!in_fields) continue;
    std::istringstream row(line);
    SummaryField f;
    std::string type;
    // A row counts only if it yields a name, a type and two numbers, so blank lines add no field.
    // Of the type just the first letter is kept.
    if (row >> f.name >> type >> f.length >> f.decimals) {
      f.type = type[0];
      s.fields.push_back(f);
    }
  }
  return s;
}

}  // namespace

TEST(Fixtures, TablesMatchTheirSummariesOrAreRefused) {
  SKIP_WITHOUT_FIXTURES("ruby-dbf");
  const std::string folder = testing_support::fixture("ruby-dbf");
  int tables = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    // The summaries drive the loop, so a table without one is not checked.
    if (!path.ends_with("_summary.txt")) continue;
    const Summary summary = read_summary(path);
    SCOPED_TRACE(summary.table);
    // An empty name would make the path below the folder itself.
    ASSERT_FALSE(summary.table.empty());
    GSO_DiskFile file(folder + "/" + summary.table, false, true);
    file.gsReset();
    // For these two versions only the refusal is checked; the summary's records and fields are not
    // compared.
    if (summary.version == 0x02 || summary.version == 0x31) {
      try {
        gsReadTableLayout(file, "");
        ADD_FAILURE() << "accepted a version the engine does not know";
      } catch (const ECorvaneError& e) {
        EXPECT_EQ(std::string(e.what()), "Table Header for " + file.dfFileName + " is invalid");
      }
      ++tables;
      continue;
    }
    const TgsTableLayout layout = gsReadTableLayout(file, "");
    EXPECT_EQ(layout.header.DBType, summary.version);
    EXPECT_EQ(layout.header.RecordCount, summary.records);
    // Must stop here on a mismatch, since the loop indexes both lists by the same number.
    ASSERT_EQ(layout.fields.size(), summary.fields.size());
    for (size_t i = 0; i < summary.fields.size(); ++i) {
      const SummaryField& want = summary.fields[i];
      const TgsFieldInfo& got = layout.fields[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.type, want.type);
      EXPECT_EQ(got.length, want.length);
      EXPECT_EQ(got.decimals, want.decimals);
    }
    ++tables;
  }
  // Refused tables count as well. Without this total, a folder with missing summaries would pass
  // after checking fewer tables, or none.
  EXPECT_EQ(tables, 9);
}
