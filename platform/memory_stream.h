// TMemoryStream: a growable byte buffer with a position, read and written
// like a file. Reading past the end returns fewer bytes; writing past the end
// grows the buffer (a gap is zero-filled). Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TMemoryStream {
 public:
  // Copies up to `count` bytes from the position; returns the count copied.
  size_t Read(void* buffer, size_t count);
  // Copies `count` bytes in at the position; returns count.
  size_t Write(const void* buffer, size_t count);
  // Moves the position (never below 0) and returns it.
  int64_t Seek(int64_t offset, TSeekOrigin origin);

  int64_t Position() const { return static_cast<int64_t>(position_); }
  void SetPosition(int64_t p) { Seek(p, TSeekOrigin::soBeginning); }
  int64_t Size() const { return static_cast<int64_t>(data_.size()); }
  // Grows (zero-filled) or shrinks; the position is kept within the data.
  void SetSize(int64_t size);
  void Clear();

  const char* Memory() const { return data_.data(); }
  char* Memory() { return data_.data(); }
  std::string AsString() const { return std::string(data_.begin(), data_.end()); }

  // Throw platform::Exception "Cannot open file %s" / "Cannot write file %s".
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;

 private:
  std::vector<char> data_;
  size_t position_ = 0;
};

}  // namespace platform
