/*
 * Checks the path helpers, the file search, link targets, the standard folders and the error from
 * a failed shell start. The tests that need files build them in a temporary folder of their own,
 * so they share no state. Path text is handled with both slash and backslash, while the file
 * system tests use real Linux folders, links and permissions.
 */
#include "foundation/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/exception.h"
#include "tests/support/temp_dir.h"

namespace foundation {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

TEST(FileUtils, TrailingDelimitersAndPathParts) {
  struct Case {
    const char *path, *included, *excluded;
  } cases[] = {
      {"", "", ""},
      {"a/b", "a/b/", "a/b"},
      {"a/b/", "a/b/", "a/b"},
      {"C:\\x", "C:\\x\\", "C:\\x"},
      {"C:\\x\\", "C:\\x\\", "C:\\x"},
      {"C:\\", "C:\\", "C:\\"},
      {"/", "/", "/"},
      {"folder", "folder/", "folder"},
  };
  // The added delimiter follows the path's own style, and a slash is used when it has none. The
  // roots "/" and "C:\" keep theirs, because without it they would no longer name the root.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IncludeTrailingDelimiter(c.path), c.included);
    EXPECT_EQ(ExcludeTrailingDelimiter(c.path), c.excluded);
  }
  EXPECT_EQ(ExtractPathAny("C:\\a/b.dbf"), "C:\\a/");
  EXPECT_EQ(ExtractPathAny("b.dbf"), "");
  EXPECT_EQ(LowerExtNoDot("/x.y/Table.DBF"), "dbf");
  // The dot in the folder name x.y must not be taken for the start of an extension.
  EXPECT_EQ(LowerExtNoDot("/x.y/noext"), "");
  EXPECT_EQ(LowerExtNoDot("a.TäR"), "tär");
}

TEST(FileUtils, PathExistsAndWritableProbe) {
  TempDir dir;
  const std::string folder = dir.path().string();
  EXPECT_TRUE(PathExists(folder + "/"));
  EXPECT_TRUE(PathExists(folder));
  EXPECT_FALSE(PathExists(folder + "/missing/"));
  EXPECT_FALSE(IsFolderReadOnly(folder));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // the probe is removed
  EXPECT_TRUE(IsFolderReadOnly(folder + "/missing"));
  if (geteuid() != 0) {  // root writes everywhere
    chmod(folder.c_str(), 0500);
    EXPECT_TRUE(IsFolderReadOnly(folder));
    // Gives the write permission back, since entries cannot be removed from a folder with mode
    // 0500.
    chmod(folder.c_str(), 0700);
  }
}

TEST(FileUtils, FindFilesFiltersByPrefixAndExtension) {
  TempDir dir;
  const std::string root = dir.path().string();
  std::filesystem::create_directories(dir.path() / "sub" / "deep");
  for (const char* name : {"a.dbf", "b.DBT", "c.txt", "sub/d.dbf", "sub/deep/e.dbf", "tab.dbf"})
    write_file(dir.file(name), "x");
  // A link back to the root: following it would list the same files again under sub/loop.
  std::filesystem::create_directory_symlink(dir.path(), dir.path() / "sub" / "loop");

  std::vector<std::string> list;
  FindFiles(root, list, false, false, "dbf;dbt", "");
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{root + "/a.dbf", root + "/b.DBT", root + "/tab.dbf"}));

  list.clear();
  // With both flags set the walk reaches sub/deep/e.dbf, yet of the folders only sub itself is
  // listed, neither sub/deep nor sub/loop.
  FindFiles(root + "/", list, true, true, "dbf", "");
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{root + "/a.dbf", root + "/sub", root + "/sub/d.dbf",
                                            root + "/sub/deep/e.dbf", root + "/tab.dbf"}));

  list.clear();
  // The prefix is matched ignoring case, so "T" finds tab.dbf, and an empty extension list does
  // not filter it out.
  FindFiles(root, list, false, true, "", "T");
  EXPECT_EQ(list, (std::vector<std::string>{root + "/tab.dbf"}));

  list.clear();
  FindFiles(root + "/missing", list, true, true, "", "");
  EXPECT_TRUE(list.empty());
}

TEST(FileUtils, ShortcutTargetsAreSymbolicLinks) {
  TempDir dir;
  write_file(dir.file("t.dbf"), "x");
  // The link holds a relative target, which must be resolved against the link's own folder, not
  // the current directory.
  std::filesystem::create_symlink("t.dbf", dir.path() / "t.lnk");
  EXPECT_EQ(GetShortcutTarget(dir.file("t.lnk")), dir.file("t.dbf"));
  EXPECT_EQ(GetShortcutTarget(dir.file("t.dbf")), "");
  EXPECT_EQ(GetShortcutTarget(dir.file("none.lnk")), "");
}

TEST(FileUtils, FoldersOfTheProgramAndTheUser) {
  const std::string exe_dir = GetExeDir();
  ASSERT_FALSE(exe_dir.empty());
  EXPECT_EQ(exe_dir.back(), '/');
  EXPECT_TRUE(PathExists(exe_dir));
  // The program and temporary folders end with a delimiter but the application data folder does
  // not, so a caller must add one before appending a name.
  EXPECT_EQ(GetTempDir().back(), '/');
  EXPECT_NE(GetAppDataDir().back(), '/');
}

TEST(FileUtils, ShellExecReportsAnOpenerThatCannotStart) {
  TempDir dir;
  try {
    ShellExec("document.txt", "", dir.file("missing-folder"), 1);
    FAIL();
  } catch (const platform::Exception& e) {
    // Searching with rfind from position 0 can match only at the start, so the message text after
    // the code is free to vary.
    EXPECT_EQ(std::string(e.what()).rfind("System Error.  Code: 2.", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace foundation
