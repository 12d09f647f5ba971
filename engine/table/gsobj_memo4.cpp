#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/table/gsobj_memo.h"
#include "engine/base/le_coding.h"

namespace engine {
namespace {

using namespace coding;

// A block must hold the file header (24 bytes) and the 32-byte work copy.
constexpr int32_t kMinBlockSize = 32;
constexpr int32_t kMaxBlockSize = 1 << 20;
// The first 4 bytes of a live memo's block header (0xFFFF, 8).
constexpr uint32_t kLiveMemoMark = 0x0008FFFFu;

}  // namespace

GSobjMemo4::GSobjMemo4(GSO_DiskFile* AOwner, const std::string& FName, const std::string& APassword,
                       bool ReadWrite, bool Shared, uint8_t DBVer)
    : GSobjMemo(AOwner, FName, APassword, ReadWrite, Shared, DBVer) {
  read_header_copy();
  const int32_t block_size = get_i32(MemoHeader.BlkArray.data() + memo_header::kDb4BlockSize);
  if (block_size < kMinBlockSize || block_size > kMaxBlockSize) bad_memo();
  BytesPerBlok = block_size;
  moMemoOffSet = static_cast<int32_t>(memo_block::kHeaderSize);
  // A file shorter than its first block is not extended here: opening never
  // writes. The first memo written goes to block 1 or later, and writing it
  // fills the gap after the header with zeros.
}

void GSobjMemo4::moMemoSetParam(int32_t, uint64_t pos, int32_t& cb) {
  if (MemoHeader.DBIV() != kDb4Signature) bad_memo();
  const int32_t length = MemoHeader.LenMemo();
  if (length < static_cast<int32_t>(memo_block::kHeaderSize) ||
      pos + static_cast<uint64_t>(length) > static_cast<uint64_t>(gsFileSize()))
    bad_memo();
  cb = length;
}

void GSobjMemo4::link(int64_t node, uint32_t target) {
  write_u32(
      static_cast<uint64_t>(node) * static_cast<uint64_t>(BytesPerBlok) + memo_block::kFreeNext,
      target, false);
}

// First fit over the free chain; the file's end when no run is large
// enough. The chain is checked as it is walked: it must stay inside the
// file, never revisit a run and never point at a live memo.
void GSobjMemo4::moHuntAvailBlock(int32_t cb) {
  const int32_t needed = blocks_for(int64_t{cb} + static_cast<int32_t>(memo_block::kHeaderSize));
  const int64_t end = file_blocks();
  read_header_copy();
  int64_t previous = 0;  // 0: the file header holds the link
  int64_t run = MemoHeader.NextEmty();
  int64_t steps = 0;
  int64_t location = -1;
  while (run < end) {
    if (run <= 0 || ++steps > end) bad_memo();
    GSrecMemoHeader node;
    gsRead(static_cast<uint64_t>(run) * static_cast<uint64_t>(BytesPerBlok), node.BlkArray.data(),
           memo_block::kHeaderSize);
    const int64_t count = node.BlksEmty();
    if (get_u32(node.BlkArray.data()) == kLiveMemoMark || count == 0 || count > end - run)
      bad_memo();
    if (count >= needed) {
      location = run;
      if (count > needed) {
        unsigned char rest[memo_block::kHeaderSize];
        put_u32(rest + memo_block::kFreeNext, node.NextEmty());
        put_u32(rest + memo_block::kFreeBlocks, static_cast<uint32_t>(count - needed));
        gsWrite(static_cast<uint64_t>(run + needed) * static_cast<uint64_t>(BytesPerBlok), rest,
                sizeof rest);
        link(previous, static_cast<uint32_t>(run + needed));
      } else {
        link(previous, node.NextEmty());
      }
      break;
    }
    previous = run;
    run = node.NextEmty();
  }
  if (location < 0) {
    location = end;
    if (end + needed > std::numeric_limits<int32_t>::max()) bad_memo();
    link(previous, static_cast<uint32_t>(end + needed));
  }
  MemoLocation = static_cast<int32_t>(location);
  MemoHeader.BlkArray.fill(0);
  put_u16(MemoHeader.BlkArray.data() + memo_block::kDb4Signature, kDb4Signature);
  put_u16(MemoHeader.BlkArray.data() + memo_block::kDb4StartLoc,
          static_cast<uint16_t>(memo_block::kHeaderSize));
  put_i32(MemoHeader.BlkArray.data() + memo_block::kDb4Length,
          cb + static_cast<int32_t>(memo_block::kHeaderSize));
}

void GSobjMemo4::moMemoBlockRelease(int32_t blk) {
  int32_t used = 0;
  moMemoSpaceUsed(blk, used);
  const int32_t blocks = blocks_for(used);
  read_header_copy();
  unsigned char node[memo_block::kHeaderSize];
  put_u32(node + memo_block::kFreeNext, MemoHeader.NextEmty());
  put_u32(node + memo_block::kFreeBlocks, static_cast<uint32_t>(blocks));
  gsWrite(static_cast<uint64_t>(blk) * static_cast<uint64_t>(BytesPerBlok), node, sizeof node);
  unsigned char head[8];
  put_u32(head + memo_header::kNextFree, static_cast<uint32_t>(blk));
  put_u32(head + memo_header::kReserved, 0);
  gsWrite(0, head, sizeof head);
}

}  // namespace engine
