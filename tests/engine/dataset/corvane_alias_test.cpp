/*
 * Checks how database names turn into folders through the alias list read from the [Alias] section
 * of corvane.cfg. The list is shared by the whole process, so the fixture points an environment
 * variable at a temporary folder and reloads the list for each test, then puts both back. A test
 * has to call use() before it touches the list.
 */
#include "engine/dataset/corvane_alias.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/database_error.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace engine;

// Points the Windows-directory stand-in at a fresh folder holding `cfg`
// (no file when empty) and reloads the list; restores the old setting after.
class AliasFile : public ::testing::Test {
 protected:
  // An empty cfg writes nothing but does not remove a file left by an earlier call in the same
  // test, so the missing-file case has to come first.
  void use(const std::string& cfg) {
    if (!cfg.empty()) testing_support::write_file(dir_.file("corvane.cfg"), cfg);
    setenv("TABULON_WINDIR", dir_.path().c_str(), 1);
    reload_alias_list();
  }
  // The reload comes after the variable is restored, so aliases added by one test do not reach the
  // next.
  void TearDown() override {
    if (had_) {
      setenv("TABULON_WINDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TABULON_WINDIR");
    }
    reload_alias_list();
  }
  void SetUp() override {
    const char* old = getenv("TABULON_WINDIR");
    had_ = old != nullptr;
    // Copied because the pointer from getenv may no longer be valid once setenv has run.
    if (had_) saved_ = old;
  }
  testing_support::TempDir dir_;
  bool had_ = false;
  std::string saved_;
};

TEST_F(AliasFile, LoadsTheAliasSectionInFileOrder) {
  use("[Other]\nX=/nowhere\n[Alias]\nSALES=/data/sales\nhr = /data/hr\n");
  EXPECT_EQ(alias_file_path(), dir_.file("corvane.cfg"));
  ASSERT_EQ(alias_list().Count(), 2);
  EXPECT_EQ(alias_list()[0], "SALES=/data/sales");
  EXPECT_EQ(alias_folder("sales"), "/data/sales");
  // Resolving ignores case and adds the trailing separator that alias_folder leaves off.
  EXPECT_EQ(resolve_database_folder("Sales"), "/data/sales/");
  EXPECT_EQ(resolve_database_folder("HR"), "/data/hr/");
}

TEST_F(AliasFile, MissingFileOrSectionGivesAnEmptyList) {
  use("");
  EXPECT_EQ(alias_list().Count(), 0);
  use("[Other]\nA=b\n");
  EXPECT_EQ(alias_list().Count(), 0);
}

TEST_F(AliasFile, AddAliasUpperCasesTrimsAndRefusesDuplicatesOfAnyCase) {
  use("");
  add_alias("  books ", " /srv/books  ");
  EXPECT_EQ(alias_list()[0], "BOOKS=/srv/books");
  try {
    add_alias("Books", "/elsewhere");
    FAIL() << "duplicate accepted";
  } catch (const platform::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Alias BOOKS already assigned");
  }
  EXPECT_EQ(alias_list().Count(), 1);
}

TEST_F(AliasFile, DatabaseNamesBecomeTheirOwnAliasesWithoutTrailingSeparator) {
  use("");
  EXPECT_EQ(register_database_name("/srv/tables/"), "/srv/tables");
  EXPECT_EQ(alias_folder("/srv/tables"), "/srv/tables");
  // Both spellings reduce to the same name, so the second call finds the alias already there and
  // the count stays at 1.
  EXPECT_EQ(register_database_name("/srv/tables"), "/srv/tables");
  EXPECT_EQ(alias_list().Count(), 1);
  EXPECT_EQ(register_database_name("default directory"), "default directory");
  EXPECT_EQ(alias_list().Count(), 1);
}

TEST_F(AliasFile, ResolvingNames) {
  use("[Alias]\nDATA=/srv/alias-target\n");
  // A name with a separator is a folder even when an alias of that text exists.
  add_alias("sub/DATA", "/wrong");
  EXPECT_EQ(resolve_database_folder("sub/DATA"), "sub/DATA/");
  EXPECT_EQ(resolve_database_folder("data"), "/srv/alias-target/");
  EXPECT_EQ(resolve_database_folder("plainfolder"), "plainfolder/");
  EXPECT_EQ(resolve_database_folder(""), "");
  EXPECT_EQ(resolve_database_folder("DEFAULT DIRECTORY"), program_folder());
  EXPECT_EQ(program_folder().back(), '/');
}

}  // namespace
