/*
 * Creates files by exclusive open and closes them at once, so the caller gets a name to reopen
 * rather than a descriptor.
 */
#include "platform/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/exception.h"

namespace platform {

bool try_create_temp_file(const std::string& folder, const std::string& prefix, std::string& path,
                          int* error) {
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkostemp writes the chosen name over the six X in place, so it needs a writable buffer ending
  // in NUL.
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  close(fd);
  path.assign(name.data());
  return true;
}

std::string create_temp_file(const std::string& folder, const std::string& prefix) {
  std::string path;
  if (!try_create_temp_file(folder, prefix, path))
    throw Exception("Could not create temporary file in " + folder);
  return path;
}

bool create_new_file(const std::string& path, int* error) {
  // O_EXCL with O_CREAT makes the existence check and the creation one step; a symbolic link of
  // that name also counts as taken. The umask narrows 0666.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace platform
