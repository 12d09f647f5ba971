/*
 * Builds folder paths from environment variables, passing over a value that is not absolute and
 * falling back to the next choice. Paths are first stripped of trailing slashes, then given one
 * where the function promises it, so doubled slashes at the end of a variable do not reach the
 * result. app_data_dir is the base of user_data_dir, which in turn gives windows_dir its default.
 */
#include "platform/user_folders.h"

#include <sys/stat.h>

#include <cstdlib>

namespace platform {
namespace {

// The variable's value when it is an absolute path; empty otherwise.
std::string absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

// The root "/" keeps its slash, so an absolute path never becomes empty.
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string temp_dir() {
  std::string dir = absolute_env("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  dir = without_trailing_slashes(std::move(dir));
  // Only the root still ends in a slash here; "/var/tmp//" has become "/var/tmp".
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string app_data_dir() {
  std::string dir = absolute_env("XDG_CONFIG_HOME");
  if (dir.empty()) {
    std::string home = absolute_env("HOME");
    // A home of "/" keeps its slash, so the suffix then goes without one: "/.config", not
    // "//.config".
    if (!home.empty())
      dir = without_trailing_slashes(home) + (home == "/" ? ".config" : "/.config");
  }
  if (dir.empty()) dir = temp_dir();
  return without_trailing_slashes(std::move(dir));
}

std::string user_data_dir(std::string_view product) {
  std::string dir = app_data_dir();
  if (dir.back() != '/') dir += '/';
  dir += "Orvelle/";
  dir += product;
  dir += '/';
  return dir;
}

std::string documents_dir() {
  std::string dir = absolute_env("XDG_DOCUMENTS_DIR");
  if (!dir.empty()) return without_trailing_slashes(std::move(dir));
  const std::string home = absolute_env("HOME");
  if (home.empty()) return {};
  const std::string documents = without_trailing_slashes(home) + (home == "/" ? "Documents" : "/Documents");
  struct stat st {};
  if (::stat(documents.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return documents;
  return without_trailing_slashes(home);
}

std::string windows_dir() {
  const char* value = std::getenv("TABULON_WINDIR");
  if (value != nullptr && value[0] != '\0') return value;
  std::string dir = user_data_dir(kDefaultProductName);
  dir.pop_back();
  return dir;
}

}  // namespace platform
