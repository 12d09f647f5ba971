/*
 * Answers questions about paths and folders with a mix of plain string work and calls to the file
 * system and the platform layer. FindFiles, GetShortcutTarget and PathExists take file system
 * errors as error codes and turn them into a shorter list, an empty text or false, while ShellExec
 * throws. FindFiles and IsFolderReadOnly build their paths on IncludeTrailingDelimiter, so a name
 * can be appended directly to the result.
 */
#include "foundation/file_utils.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/unicode_text.h"
#include "foundation/word_utils.h"
#include "platform/exception.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/temp_file.h"
#include "platform/user_folders.h"

namespace foundation {
namespace fs = std::filesystem;

namespace {

bool is_delimiter(char c) { return c == '\\' || c == '/'; }

// Both texts are folded whole before the comparison, so the length used is that of the folded
// prefix. A name shorter than the prefix compares unequal.
bool starts_with_fold(std::string_view name, std::string_view prefix) {
  if (prefix.empty()) return true;
  const std::string folded_name = fold_case(name);
  const std::string folded_prefix = fold_case(prefix);
  return folded_name.compare(0, folded_prefix.size(), folded_prefix) == 0;
}

[[noreturn]] void raise_os_error(int code) {
  throw platform::Exception("System Error.  Code: " + std::to_string(code) + ".\n" +
                            std::strerror(code));
}

}  // namespace

std::string GetExeDir() { return platform::executable_dir(); }

std::string LowerExtNoDot(std::string_view FileName) {
  // The folder part is cut off first, because a dot in a folder name must not count: "a.b/readme"
  // has no extension, while "a.b/x.tar.GZ" gives "gz".
  const size_t slash = FileName.find_last_of("\\/");
  const std::string_view name =
      slash == std::string_view::npos ? FileName : FileName.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return fold_case(name.substr(dot + 1));
}

void FindFiles(std::string_view Folder, std::vector<std::string>& List, bool Recursive,
               bool AddFolders, std::string_view ExtList, std::string_view Prefix) {
  const std::string folder = IncludeTrailingDelimiter(Folder);
  std::error_code ec;
  // An empty Folder lists the current directory, but the results stay bare names without "./"
  // because folder itself remains empty.
  fs::directory_iterator it(folder.empty() ? "." : folder, ec);
  if (ec) return;
  const CharSet semicolon(";");
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error in the middle of a listing ends it; entries appended so far stay in List.
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (!starts_with_fold(name, Prefix)) continue;
    const std::string path = folder + name;
    std::error_code type_ec;
    // is_directory follows links and gives false on an error, so a broken link or an entry of
    // unknown type is handled as a file below.
    if (it->is_directory(type_ec)) {
      if (AddFolders) List.push_back(path);
      // The empty last argument means Prefix filters the first level only. A folder that fails the
      // prefix test was skipped above and is not entered either.
      if (Recursive && !it->is_symlink(type_ec)) FindFiles(path, List, true, false, ExtList, {});
    } else if (ExtList.empty() ||
               FindWholeWordIgnoreCase(ExtList, LowerExtNoDot(name), semicolon) > 0) {
      List.push_back(path);
    }
  }
}

std::string IncludeTrailingDelimiter(std::string_view Path) {
  std::string path(Path);
  if (path.empty() || is_delimiter(path.back())) return path;
  const bool windows_style =
      path.find('\\') != std::string::npos && path.find('/') == std::string::npos;
  path += windows_style ? '\\' : '/';
  return path;
}

std::string ExcludeTrailingDelimiter(std::string_view Path) {
  if (Path.size() < 2 || !is_delimiter(Path.back())) return std::string(Path);
  // A drive root keeps its delimiter, since "C:" alone means the current folder of that drive and
  // not its root.
  if (Path.size() == 3 && Path[1] == ':' &&
      ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z')))
    return std::string(Path);
  return std::string(Path.substr(0, Path.size() - 1));
}

std::string ExtractPathAny(std::string_view Path) {
  const size_t last = Path.find_last_of("\\/");
  return last == std::string_view::npos ? std::string() : std::string(Path.substr(0, last + 1));
}

int ShellExec(std::string_view FileName, std::string_view /*Parameters*/,
              std::string_view Directory, int /*ShowCmd*/) {
  const int code = platform::open_document(std::string(FileName), std::string(Directory));
  if (code != 0) raise_os_error(code);
  // A fixed value above 32, the range that signals success; a failed start has already left
  // through the exception.
  return 42;
}

std::string GetShortcutTarget(std::string_view LinkFile) {
  std::error_code ec;
  const fs::path link(LinkFile);
  // Reads one link only: when the target is itself a link, that link's path is the result.
  const fs::path target = fs::read_symlink(link, ec);
  if (ec) return {};
  if (target.is_absolute()) return target.string();
  // A relative target counts from the link's own folder, not from the current one: "../c.txt" in
  // "/a/b/x.lnk" gives "/a/c.txt". The ".." is resolved on the text alone, without asking the
  // disk.
  return (link.parent_path() / target).lexically_normal().string();
}

std::string GetTempDir() { return platform::temp_dir(); }

std::string GetAppDataDir() { return platform::app_data_dir(); }

bool PathExists(std::string_view Path) {
  std::string path(Path);
  // The size test keeps a lone "/" intact, so the root can still be checked.
  if (path.size() > 1 && is_delimiter(path.back())) path.pop_back();
  if (path.empty()) return false;
  std::error_code ec;
  return fs::exists(path, ec);
}

bool IsFolderReadOnly(std::string_view Folder) {
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  const std::string probe = IncludeTrailingDelimiter(Folder) + "Tmp$$$" + std::to_string(ticks);
  if (!platform::create_new_file(probe)) return true;
  platform::File file;
  const char byte = 0;
  // Creating the file is not enough proof: on a full volume that may work while writing a byte
  // fails, and such a folder is reported as read-only too.
  const bool written =
      file.open(probe, platform::FileAccess::ReadWrite, platform::FileShare::DenyNone) &&
      file.write_at(&byte, 1, 0) == 1;
  // The probe is closed before removal because some systems refuse to delete an open file. Both
  // steps run whether or not the write worked.
  file.close();
  platform::File::remove(probe);
  return !written;
}

}  // namespace foundation
