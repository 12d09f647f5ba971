/*
 * Handles FoxPro 2 memo files, in which a memo opens with a block header holding a big-endian type
 * and length. For reading, moMemoSetParam checks that header and works out the size; for writing,
 * moHuntAvailBlock picks the place and prepares a new one. MemoHeader serves in turn for the
 * file's header and a memo's, so each step overwrites what the last one left.
 */
#include <limits>

#include "engine/base/gs_errors.h"
#include "engine/table/gsobj_memo.h"
#include "engine/base/le_coding.h"

namespace engine {
using namespace coding;

GSobjFXMemo20::GSobjFXMemo20(GSO_DiskFile* AOwner, const std::string& FName,
                             const std::string& APassword, bool ReadWrite, bool Shared,
                             uint8_t DBVer)
    : GSobjMemo(AOwner, FName, APassword, ReadWrite, Shared, DBVer) {
  read_header_copy();
  const auto& h = MemoHeader.BlkArray;
  const int32_t block_size =
      (h[memo_header::kFoxBlockSize] << 8) | h[memo_header::kFoxBlockSize + 1];
  // A block size of 0 would make the block arithmetic divide by zero.
  if (block_size == 0) bad_memo();
  BytesPerBlok = block_size;
  moMemoOffSet = static_cast<int32_t>(memo_block::kHeaderSize);
}

void GSobjFXMemo20::moMemoSetParam(int32_t, uint64_t pos, int32_t& cb) {
  const uint32_t type = MemoHeader.Fox20();
  if (type != kFoxTypePicture && type != kFoxTypeText) bad_memo();
  const uint64_t length = MemoHeader.FoxLength();
  if (length >
          static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - memo_block::kHeaderSize ||
      pos + memo_block::kHeaderSize + length > static_cast<uint64_t>(gsFileSize()))
    bad_memo();
  // The block header is included here; moMemoSize and moMemoRead subtract it again through
  // moMemoOffSet.
  cb = static_cast<int32_t>(length + memo_block::kHeaderSize);
}

int64_t GSobjFXMemo20::header_blocks() const {
  return (kFoxHeaderSize + BytesPerBlok - 1) / BytesPerBlok;
}

// Always appended at the next free block; freed space is never reused.
void GSobjFXMemo20::moHuntAvailBlock(int32_t cb) {
  const int32_t needed = blocks_for(int64_t{cb} + static_cast<int32_t>(memo_block::kHeaderSize));
  read_header_copy();
  const int64_t next =
      append_location(get_u32_be(MemoHeader.BlkArray.data() + memo_header::kNextFree), needed);
  MemoLocation = static_cast<int32_t>(next);
  write_u32(memo_header::kNextFree, static_cast<uint32_t>(next + needed), true);
  MemoHeader.BlkArray.fill(0);
  put_u32_be(MemoHeader.BlkArray.data() + memo_block::kFoxType, kFoxTypeText);
  put_u32_be(MemoHeader.BlkArray.data() + memo_block::kFoxLength, static_cast<uint32_t>(cb));
}

// Unlike the base class, this leaves the file's header untouched.
bool GSobjFXMemo20::moRename(const std::string& NewName) {
  rename_keeping_extension(NewName);
  return true;
}

}  // namespace engine
