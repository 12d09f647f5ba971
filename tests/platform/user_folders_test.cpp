/*
 * Checks how the user's folders are derived from environment variables and which fallback applies
 * when one is missing or relative. ScopedEnv objects set up each situation and restore the
 * environment as their scopes end, in reverse order, so nested overrides of one variable unwind
 * correctly. The environment belongs to the whole process, so these tests must not run beside
 * other threads that use it.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

// Sets or removes an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so it must outlive the object; string literals do.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer from getenv. An unset
    // variable leaves old_ empty, and the destructor then removes the variable again.
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFolders, FollowTheEnvironmentInOrder) {
  ScopedEnv tmp("TMPDIR", "/var/tmpx/");
  ScopedEnv win("TABULON_WINDIR", nullptr);
  EXPECT_EQ(platform::temp_dir(), "/var/tmpx/");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(platform::app_data_dir(), "/cfg");
    EXPECT_EQ(platform::user_data_dir("Tabulon"), "/cfg/Orvelle/Tabulon/");
    // Without TABULON_WINDIR this is the program's user data folder, here without the trailing
    // slash.
    EXPECT_EQ(platform::windows_dir(), "/cfg/Orvelle/Tabulon");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "relative/ignored");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(platform::app_data_dir(), "/home/u/.config");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    // With neither variable set, the temporary folder serves, without its trailing slash.
    EXPECT_EQ(platform::app_data_dir(), "/var/tmpx");
    EXPECT_EQ(platform::user_data_dir("P"), "/var/tmpx/Orvelle/P/");
  }
  {
    ScopedEnv tmp2("TMPDIR", nullptr);
    EXPECT_EQ(platform::temp_dir(), "/tmp/");
  }
  ScopedEnv win2("TABULON_WINDIR", "/etc/tabulon");
  EXPECT_EQ(platform::windows_dir(), "/etc/tabulon");
}

TEST(UserFolders, DocumentsFolderFromTheEnvironmentOrHome) {
  const std::string home = ::testing::TempDir() + "user_folders_home";
  // Clears what an interrupted earlier run may have left, since a Documents folder there would
  // change the result.
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  ScopedEnv xdg("XDG_DOCUMENTS_DIR", "/docs/");
  ScopedEnv user("HOME", home.c_str());
  EXPECT_EQ(platform::documents_dir(), "/docs");
  // A relative path is passed over, so the lookup moves on to HOME.
  ScopedEnv relative("XDG_DOCUMENTS_DIR", "docs");
  EXPECT_EQ(platform::documents_dir(), home);  // no Documents folder there
  std::filesystem::create_directory(home + "/Documents");
  EXPECT_EQ(platform::documents_dir(), home + "/Documents");
  ScopedEnv none("HOME", nullptr);
  EXPECT_EQ(platform::documents_dir(), "");
  std::filesystem::remove_all(home);
}

}  // namespace
