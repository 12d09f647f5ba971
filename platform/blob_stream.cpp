/*
 * Keeps a blob in one string with a position and a modified flag that all operations share. Reads
 * and seeks leave the flag alone; writing or truncating sets it, and Flush passes the whole string
 * to the descendant only while it is set.
 */
#include "platform/blob_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/dataset.h"
#include "platform/number_text.h"

namespace platform {

TBlobStream::TBlobStream(TField& field, TBlobStreamMode mode) : field_(&field), mode_(mode) {
  // Reading needs neither a writable field nor an editing state, so the checks are skipped.
  if (mode == TBlobStreamMode::bmRead) return;
  if (field.ReadOnly()) DatabaseError("Field '" + field.DisplayName() + "' cannot be modified");
  const TDataSetState state = field.DataSet().State();
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert) {
    DatabaseError("Dataset not in edit or insert mode");
  }
  // Truncating sets the modified flag, so a Flush with no Write before it still saves an empty
  // blob.
  if (mode == TBlobStreamMode::bmWrite) Truncate();
}

void TBlobStream::LoadContents(std::string contents) {
  contents_ = std::move(contents);
  position_ = 0;
  modified_ = false;
}

size_t TBlobStream::Read(void* buffer, size_t count) {
  // Seek may have left the position past the end, where the subtraction below would go negative
  // and become a huge size_t.
  if (position_ >= Size()) return 0;
  const size_t n = std::min(count, static_cast<size_t>(Size() - position_));
  if (n == 0) return 0;
  std::memcpy(buffer, contents_.data() + position_, n);
  position_ += static_cast<std::int64_t>(n);
  return n;
}

size_t TBlobStream::Write(const void* buffer, size_t count) {
  // Leaving here keeps an empty write from cutting off the bytes after the position.
  if (count == 0) return 0;
  // The position is tested first so that the subtraction cannot go negative.
  if (position_ > kMaxBlobSize || count > static_cast<size_t>(kMaxBlobSize - position_)) {
    DatabaseError("Blob of field '" + field_->DisplayName() + "' would exceed " +
                  int_to_text(kMaxBlobSize) + " bytes");
  }
  // Whatever followed the written bytes goes; a gap before them is zeros.
  contents_.resize(static_cast<size_t>(position_), '\0');
  // With "abcdef" and position 2, writing "XY" leaves "abXY" and position 4.
  contents_.append(static_cast<const char*>(buffer), count);
  position_ += static_cast<std::int64_t>(count);
  modified_ = true;
  return count;
}

std::int64_t TBlobStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning:
      break;
    case TSeekOrigin::soCurrent:
      base = position_;
      break;
    case TSeekOrigin::soEnd:
      base = Size();
      break;
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) {
    target = offset > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
  }
  position_ = std::max<std::int64_t>(0, target);
  return position_;
}

void TBlobStream::Truncate() {
  contents_.clear();
  position_ = 0;
  modified_ = true;
}

void TBlobStream::Flush() {
  if (!modified_) return;
  SaveContents(contents_);
  modified_ = false;
}

}  // namespace platform
