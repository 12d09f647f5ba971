// Setup shared by the benchmark programs: the table size they run on, a
// scratch folder for their files, and writing a file whole. Setup only: a
// failed write is not reported (the measured step then fails on the file).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench_support {

// Records in the table a benchmark builds: TABULON_BENCH_RECORDS, else 1,000,000.
inline int table_records() {
  const char* env = std::getenv("TABULON_BENCH_RECORDS");
  return env ? std::atoi(env) : 1000000;
}

// Writes bytes to path, replacing the file; stops at the first failed write.
inline void write_all(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  size_t done = 0;
  while (fd >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (fd >= 0) ::close(fd);
}

// The folder <temporary folder>/<prefix><process id>, made on construction
// and removed with everything in it on destruction.
struct ScratchFolder {
  std::filesystem::path path;

  explicit ScratchFolder(const std::string& prefix)
      : path(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

}  // namespace bench_support
