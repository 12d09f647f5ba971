// TBlobStream: the contents of one blob or memo field of a dataset's current
// record, held in memory and read, written and positioned like a file. A
// dataset makes one through CreateBlobStream; its descendant loads the
// contents at creation and keeps them (SaveContents) when Flush is called
// after a change. Destroying a stream never writes anything: changes not
// flushed are dropped.
//
// Rules of the contents:
//  - Read copies at most Size() - Position() bytes (none at or after the end).
//  - Write puts the bytes at the position and drops whatever followed them:
//    the new size is Position() + count. Writing past the end fills the gap
//    with zero bytes.
//  - Seek never goes before the start (a position below 0 becomes 0); it may
//    go past the end.
//  - Contents never grow beyond kMaxBlobSize bytes (the largest value a
//    32-bit length can hold): such a write throws EDatabaseError.
//
// Main thread only; the stream must not outlive its field's dataset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/db_types.h"
#include "platform/memory_stream.h"

namespace platform {

class TField;

class TBlobStream {
 public:
  static constexpr std::int64_t kMaxBlobSize = 0x7FFFFFFF;

  // For bmWrite and bmReadWrite: throws EDatabaseError "Field '%s' cannot be
  // modified" for a read-only field and "Dataset not in edit or insert mode"
  // outside dsEdit and dsInsert. bmWrite starts empty and modified.
  TBlobStream(TField& field, TBlobStreamMode mode);
  virtual ~TBlobStream() = default;
  TBlobStream(const TBlobStream&) = delete;
  TBlobStream& operator=(const TBlobStream&) = delete;

  // Returns the number of bytes copied.
  size_t Read(void* buffer, size_t count);
  // Returns count.
  size_t Write(const void* buffer, size_t count);
  // Returns the new position.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);
  // Empties the contents (size and position 0) and marks them modified.
  void Truncate();

  std::int64_t Size() const { return static_cast<std::int64_t>(contents_.size()); }
  std::int64_t Position() const { return position_; }
  bool Modified() const { return modified_; }
  const std::string& Contents() const { return contents_; }
  TField& Field() const { return *field_; }
  TBlobStreamMode Mode() const { return mode_; }

  // Effect: when modified, hands the contents to the descendant
  // (SaveContents) and clears Modified. Throws what SaveContents throws (the
  // stream stays modified then).
  void Flush();

 protected:
  // Contents loaded by the descendant (position 0, not modified).
  void LoadContents(std::string contents);
  virtual void SaveContents(const std::string& contents) = 0;

 private:
  TField* field_;
  TBlobStreamMode mode_;
  std::string contents_;
  std::int64_t position_ = 0;
  bool modified_ = false;
};

}  // namespace platform
