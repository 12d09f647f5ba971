/*
 * Replaces a file by filling a temporary sibling and renaming it over the target. The order is
 * fixed: write, flush, rename, then sync the folder. Errors before the rename remove the temporary
 * file and end in the same exception.
 */
#include "foundation/atomic_file.h"

#include <cerrno>
#include <cstring>

#include "platform/file.h"
#include "platform/temp_file.h"

namespace foundation {
namespace {

[[noreturn]] void fail(const std::string& file_name, int code) {
  throw EFCreateError("Cannot create file \"" + file_name + "\". " + std::strerror(code));
}

}  // namespace

void write_file_atomically(const std::string& file_name, std::string_view bytes) {
  const size_t slash = file_name.rfind('/');
  // The slash is kept, so "/a" gives the folder "/" and not an empty string.
  const std::string folder = slash == std::string::npos ? "." : file_name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  if (base.empty()) fail(file_name, EISDIR);
  std::string temp;
  int code = 0;
  // The temporary file shares the target's folder because a rename cannot cross file systems.
  if (!platform::try_create_temp_file(folder, "." + base + ".", temp, &code)) fail(file_name, code);
  const platform::FileStatus existing = platform::File::status(file_name);
  const unsigned mode = existing.exists ? existing.permissions : 0644;
  {
    platform::File file;
    // The chain stops at the first failure, and a short write counts as one.
    const bool ok = file.open(temp, platform::FileAccess::ReadWrite, platform::FileShare::DenyNone) &&
                    file.set_permissions(mode) &&
                    file.write_at(bytes.data(), bytes.size(), 0) ==
                        static_cast<int64_t>(bytes.size()) &&
                    file.flush();
    if (!ok) {
      // A short write may set no error code, so EIO stands in.
      code = file.last_error() != 0 ? file.last_error() : EIO;
      file.close();
      platform::File::remove(temp);
      fail(file_name, code);
    }
  }
  if (!platform::File::rename_replace(temp, file_name, &code)) {
    platform::File::remove(temp);
    fail(file_name, code);
  }
  // The rename itself is durable only once the folder is synced; until then
  // a crash may bring the old file back.
  if (!platform::File::sync_folder(folder)) fail(file_name, EIO);
}

}  // namespace foundation
