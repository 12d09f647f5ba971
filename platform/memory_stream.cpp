/*
 * One byte vector and one position serve all calls: Read and Write copy at the position and move
 * it on, and Seek places it. Seek sets no upper limit, so the position may lie past the end; Read
 * then returns 0 and Write fills the gap. Saving writes the whole buffer, wherever the position
 * is.
 */
#include "platform/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exception.h"
#include "platform/file.h"

namespace platform {

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // Also keeps the unsigned subtraction below from wrapping when the position is past the end.
  if (position_ >= data_.size()) return 0;
  const size_t n = std::min(count, data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  // With 3 bytes and position 5, writing 2 bytes grows the data to 7, and bytes 3 and 4 are zero.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = static_cast<int64_t>(position_);
  if (origin == TSeekOrigin::soEnd) base = static_cast<int64_t>(data_.size());
  const int64_t target = base + offset;
  position_ = target < 0 ? 0 : static_cast<size_t>(target);
  return static_cast<int64_t>(position_);
}

void TMemoryStream::SetSize(int64_t size) {
  data_.resize(size < 0 ? 0 : static_cast<size_t>(size));
  position_ = std::min(position_, data_.size());
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  File file;
  if (!file.open(path, FileAccess::ReadOnly, FileShare::DenyNone))
    throw Exception("Cannot open file " + path);
  const int64_t size = file.size();
  // Read into a separate buffer, so that a failed load leaves the old data and position as they
  // were.
  std::vector<char> data(size > 0 ? static_cast<size_t>(size) : 0);
  if (size < 0 || file.read_at(data.data(), data.size(), 0) != size)
    throw Exception("Cannot open file " + path);
  data_ = std::move(data);
  position_ = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  File file;
  if (!file.create(path, FileShare::Exclusive) ||
      file.write_at(data_.data(), data_.size(), 0) != static_cast<int64_t>(data_.size()))
    throw Exception("Cannot write file " + path);
}

}  // namespace platform
