/*
 * Stores memo texts in runs of fixed-size blocks, where the first block's number identifies the
 * memo and 0 means none. Reading measures the memo through moMemoSpaceUsed and moMemoSetParam,
 * then fetches and deciphers it. Writing measures the old memo, lets moHuntAvailBlock choose the
 * place and has moMemoPutLast write whole blocks. These steps hand results on through
 * MemoLocation, MemoBloksUsed and MemoHeader, so their order matters. Blocks given up by a write
 * wait in pending_release_ until moReleasePending is called.
 */
#include "engine/table/gsobj_memo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/table/dbf_format.h"
#include "engine/table/gs_cipher.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_lock_protocol.h"
#include "engine/base/le_coding.h"
#include "platform/number_text.h"

namespace engine {
namespace {

using namespace coding;

// A next-free pointer further than this past the file's end is not trusted.
constexpr int64_t kMaxNextFreeGapBlocks = 64;
// dBASE III memos are scanned for their end mark in pieces of this size
// after the first block.
constexpr int64_t kScanChunk = 64 * 1024;

std::string memo_file_name(const std::string& table_name, uint8_t db_type) {
  const std::string trimmed(platform::trim_blanks(table_name));
  return gsFindFileNoCase(gs_change_ext(trimmed, gs_memo_extension(db_type)));
}

}  // namespace

// Reading deciphers with PasswordIn and writing enciphers with PasswordOut; both start out as the
// same password.
GSobjMemo::GSobjMemo(GSO_DiskFile* AOwner, const std::string& FName, const std::string& APassword,
                     bool ReadWrite, bool Shared, uint8_t DBVer)
    : GSO_DiskFile(memo_file_name(FName, DBVer), ReadWrite, Shared),
      Owner(AOwner),
      TypeMemo(DBVer),
      IsEncrypted(!APassword.empty()),
      PasswordIn(APassword),
      PasswordOut(APassword) {
  gsReset();
  moSetLockProtocol(GSsetLokProtocol::Default);
}

void GSobjMemo::bad_memo() const { gsRaiseError(GSMsg::BadMemoRecord, {dfFileName}); }

// Rounds up, so 513 bytes take two blocks of 512.
int32_t GSobjMemo::blocks_for(int64_t bytes) const {
  const int64_t blocks = (bytes + BytesPerBlok - 1) / BytesPerBlok;
  if (blocks > std::numeric_limits<int32_t>::max()) bad_memo();
  return static_cast<int32_t>(blocks);
}

int64_t GSobjMemo::file_blocks() {
  return std::max<int64_t>(1, (gsFileSize() + BytesPerBlok - 1) / BytesPerBlok);
}

uint64_t GSobjMemo::block_position(int32_t blk) {
  // The number comes from a table field and may be damaged, so a block inside the header or past
  // the end of the file is refused before anything is read.
  if (blk < header_blocks()) bad_memo();
  const uint64_t pos = static_cast<uint64_t>(blk) * static_cast<uint64_t>(BytesPerBlok);
  if (pos >= static_cast<uint64_t>(gsFileSize())) bad_memo();
  return pos;
}

// Takes the header's next-free pointer only if it is believable. In a file of 10 blocks a pointer
// of 12 is kept, while 4, inside existing memos, and 80, beyond 10 + 64, are both replaced by 10.
int64_t GSobjMemo::append_location(int64_t next_free, int32_t needed) {
  // A new dBASE III file ends with one end mark after its header block: only
  // whole blocks count there.
  const int64_t end =
      std::max(header_blocks(),
               TypeMemo == kVersionDBase3Memo ? gsFileSize() / BytesPerBlok : file_blocks());
  // Never inside memos already in the file, nor far past its end.
  if (next_free < end || next_free > end + kMaxNextFreeGapBlocks) next_free = end;
  if (next_free + needed > std::numeric_limits<int32_t>::max()) bad_memo();
  return next_free;
}

void GSobjMemo::read_header_copy() {
  // Cleared first so that nothing from an earlier block remains when the file is shorter than the
  // header.
  MemoHeader.BlkArray.fill(0);
  gsRead(0, MemoHeader.BlkArray.data(), memo_header::kSize);
}

void GSobjMemo::write_u32(uint64_t pos, uint32_t value, bool big_endian) {
  unsigned char b[4];
  if (big_endian)
    put_u32_be(b, value);
  else
    put_u32(b, value);
  gsWrite(pos, b, 4);
}

// An enciphered memo starts with its length, because enciphered bytes may contain the end mark and
// cannot be scanned for it.
int32_t GSobjMemo::text_offset() const {
  return IsEncrypted ? static_cast<int32_t>(memo_block::kCipherLength) : 0;
}

void GSobjMemo::moMemoSpaceUsed(int32_t blk, int32_t& cb) {
  cb = 0;
  if (blk == 0) return;
  const uint64_t pos = block_position(blk);
  MemoHeader.BlkArray.fill(0);
  gsRead(pos, MemoHeader.BlkArray.data(), memo_header::kSize);
  // moMemoSetParam works from the bytes just loaded into MemoHeader, so the read has to come
  // first.
  moMemoSetParam(blk, pos, cb);
}

// dBASE III: the length prefix of an enciphered memo, else the bytes up to
// the first end mark (or the end of the file), however long the memo is.
void GSobjMemo::moMemoSetParam(int32_t, uint64_t pos, int32_t& cb) {
  const auto size = static_cast<uint64_t>(gsFileSize());
  if (IsEncrypted) {
    const int32_t length = get_i32(MemoHeader.BlkArray.data());
    if (length < 0 || pos + memo_block::kCipherLength + static_cast<uint64_t>(length) > size)
      bad_memo();
    cb = length;
    return;
  }
  std::vector<char> chunk;
  uint64_t at = pos;
  // The first read covers a single block, so a short memo costs little; larger pieces follow only
  // when no mark was found.
  int64_t piece = BytesPerBlok;
  while (at < size) {
    const auto n =
        static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(piece), size - at));
    chunk.resize(n);
    const int32_t got = gsRead(at, chunk.data(), n);
    if (got <= 0) break;
    const auto* mark =
        static_cast<const char*>(std::memchr(chunk.data(), kEofByte, static_cast<size_t>(got)));
    if (mark) {
      // Stops on the mark itself, so the mark is not counted in the size.
      at += static_cast<uint64_t>(mark - chunk.data());
      break;
    }
    at += static_cast<uint64_t>(got);
    piece = kScanChunk;
  }
  if (at - pos > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) bad_memo();
  cb = static_cast<int32_t>(at - pos);
}

int32_t GSobjMemo::moMemoSize(int32_t blk) {
  int32_t cb = 0;
  moMemoSpaceUsed(blk, cb);
  // Block 0 needs its own answer, since subtracting the header size from 0 could give a negative
  // size.
  return blk == 0 ? 0 : cb - moMemoOffSet;
}

// On entry cb is the room in buf, on return the number of bytes delivered. No terminator is put
// after the text, but block 0 stores one zero byte, which the positive cb guarantees room for.
void GSobjMemo::moMemoRead(char* buf, int32_t blk, int32_t& cb) {
  if (cb <= 0) return;
  MemoLocation = blk;
  MemoBloksUsed = 0;
  if (blk == 0) {
    cb = 0;
    buf[0] = '\0';
    return;
  }
  int32_t used = 0;
  moMemoSpaceUsed(blk, used);
  const int32_t length = std::min(cb, used - moMemoOffSet);
  const int32_t offset = text_offset();
  const uint64_t pos = static_cast<uint64_t>(blk) * static_cast<uint64_t>(BytesPerBlok) +
                       static_cast<uint64_t>(offset);
  // A short read raises an error instead of passing on a partly filled buffer.
  if (length > 0 && gsRead(pos, buf, static_cast<uint32_t>(length)) < length) bad_memo();
  MemoBloksUsed = static_cast<uint32_t>(blocks_for(int64_t{offset} + length));
  if (IsEncrypted) gsCryptBuffer(PasswordIn, buf, buf, length, 0);
  cb = length;
}

std::string GSobjMemo::moReadText(int32_t blk) {
  if (blk == 0) return {};
  const int32_t size = moMemoSize(blk);
  // The extra byte keeps the buffer from being empty; it is not offered to moMemoRead and is cut
  // off at the end.
  std::string text(static_cast<size_t>(std::max(size, 0)) + 1, '\0');
  int32_t cb = static_cast<int32_t>(text.size()) - 1;
  if (cb == 0) return {};
  moMemoRead(text.data(), blk, cb);
  text.resize(static_cast<size_t>(cb));
  return text;
}

// blk is the old memo's block on entry, 0 for a new memo, and the block actually used on return.
// The caller must store that number, since the memo may have moved.
int32_t GSobjMemo::moMemoWrite(const char* buf, int32_t& blk, int32_t& cb) {
  if (cb < 0) cb = 0;
  if (cb == 0 && blk == 0) return 0;
  const bool locking = dfFileShrd;
  // In a shared file the lock is held from measuring the old memo to the last write, so two
  // writers cannot take the same next-free block.
  if (locking) moMemoLock();
  try {
    MemoLocation = blk;
    MemoBloksUsed = 0;
    const int32_t old = blk;
    if (old > 0) {
      int32_t used = 0;
      moMemoSpaceUsed(old, used);
      // For an enciphered dBASE III memo the measured size leaves out the length prefix, which
      // takes up room in the blocks too.
      if (TypeMemo == kVersionDBase3Memo && IsEncrypted) used += memo_block::kCipherLength;
      MemoBloksUsed = static_cast<uint32_t>(blocks_for(used));
      MemoLocation = old;
    }
    moHuntAvailBlock(cb);
    moMemoPutLast(buf, cb);
    // The old blocks are only noted, because the record on disk may still point at them until the
    // table is saved. The search keeps a block from being released twice.
    if (old > 0 && MemoLocation != old &&
        std::find(pending_release_.begin(), pending_release_.end(), old) == pending_release_.end())
      pending_release_.push_back(old);
  } catch (...) {
    if (locking) {
      try {
        gsForceUnlock();
      } catch (const ECorvaneError&) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
  if (locking) gsForceUnlock();
  blk = MemoLocation;
  return MemoLocation;
}

void GSobjMemo::moReleasePending() {
  if (pending_release_.empty()) return;
  std::vector<int32_t> blocks;
  // The list is emptied before anything can fail, so blocks that could not be released are not
  // tried again.
  blocks.swap(pending_release_);
  const bool locking = dfFileShrd;
  try {
    if (locking) moMemoLock();
  } catch (const ECorvaneError&) {
    return;
  }
  // The records are written: a block that cannot be freed now stays unused
  // rather than fail a save that succeeded.
  for (const int32_t blk : blocks) {
    try {
      moMemoBlockRelease(blk);
    } catch (const ECorvaneError&) {
    }
  }
  if (locking) {
    try {
      gsForceUnlock();
    } catch (const ECorvaneError&) {
    }
  }
}

// dBASE III: rewritten in place when the old blocks suffice, else appended
// at the next free block.
void GSobjMemo::moHuntAvailBlock(int32_t cb) {
  const int32_t prefix = text_offset();
  const int32_t needed = blocks_for(int64_t{cb} + trailer_bytes() + prefix);
  // A memo that used 2 blocks is rewritten in place when the new text needs 1 or 2; one that needs
  // 3 is appended. Location 0 marks a new memo, which has nothing to reuse.
  if (!(MemoLocation >= 1 && static_cast<uint32_t>(needed) <= MemoBloksUsed)) {
    read_header_copy();
    const int64_t next = append_location(MemoHeader.NextEmty(), needed);
    MemoLocation = static_cast<int32_t>(next);
    write_u32(memo_header::kNextFree, static_cast<uint32_t>(next + needed), false);
  }
  // The buffer may still hold the file's header; from here on it carries the prefix that
  // moMemoPutLast copies in front of the text.
  MemoHeader.BlkArray.fill(0);
  if (prefix > 0) put_i32(MemoHeader.BlkArray.data(), cb);
}

// Frees nothing: blocks given up here stay in the file as unused space.
void GSobjMemo::moMemoBlockRelease(int32_t) {}

void GSobjMemo::moMemoPutLast(const char* buf, int32_t cb) {
  const int32_t offset = text_offset();
  const int64_t total = int64_t{offset} + cb + trailer_bytes();
  // Whole blocks are written with zeros after the trailer: 600 bytes of text in blocks of 512 take
  // up 1024.
  const int64_t size = int64_t{blocks_for(total)} * BytesPerBlok;
  std::vector<char> out(static_cast<size_t>(size), '\0');
  std::memcpy(out.data(), MemoHeader.BlkArray.data(), static_cast<size_t>(offset));
  // This call is also what brings the text into out, so it is needed with or without a password.
  gsCryptBuffer(PasswordOut, buf, out.data() + offset, cb, 1);
  for (int32_t i = 0; i < trailer_bytes(); ++i)
    out[static_cast<size_t>(offset + cb + i)] = static_cast<char>(kEofByte);
  gsWrite(static_cast<uint64_t>(MemoLocation) * static_cast<uint64_t>(BytesPerBlok), out.data(),
          static_cast<uint32_t>(size));
}

void GSobjMemo::moMemoLock() {
  const bool db4 = dfLockStyle == GSsetLokProtocol::DB4Lock;
  const uint64_t pos = db4 ? uint64_t{dfDirtyReadMax} - 1 : dfDirtyReadMin;
  const uint64_t len = db4 ? 2 : 1;
  // A pause of 0 would make the budget infinite: one attempt then.
  const int attempts =
      dfAccessMSecDelay == 0 ? 1 : std::max(1, dfAccessMiliSeconds / dfAccessMSecDelay);
  // A time budget of 3000 ms with a pause of 250 ms gives 12 attempts, and there is no pause after
  // the last one.
  for (int i = 0; i < attempts; ++i) {
    if (gsLockRecord(pos, len)) return;
    if (i + 1 < attempts) gsSysSleep(dfAccessMSecDelay);
  }
  gsRaiseError(GSMsg::CannotLock, {dfFileName});
}

void GSobjMemo::moSetLockProtocol(GSsetLokProtocol LokProtocol) {
  const auto regions = gs_lock_regions(LokProtocol);
  dfLockStyle = LokProtocol;
  // Without regions for the protocol only the style changes, and the earlier lock positions stay
  // in force.
  if (!regions) return;
  dfDirtyReadMin = regions->base;
  dfDirtyReadMax = regions->top;
  dfDirtyReadLmt = regions->top;
  dfDirtyReadRng = regions->range;
}

// The new name may carry the table's extension: renaming OLD.DBT to NEW.DBF gives NEW.DBT.
void GSobjMemo::rename_keeping_extension(const std::string& NewName) {
  const size_t dot = gs_extension_pos(dfFileName);
  const std::string ext = dot == std::string::npos ? std::string() : dfFileName.substr(dot);
  gsRename(gs_change_ext(NewName, ext));
}

bool GSobjMemo::moRename(const std::string& NewName) {
  rename_keeping_extension(NewName);
  // The whole header is read back so that rewriting it changes nothing but the name area.
  read_header_copy();
  auto& h = MemoHeader.BlkArray;
  // Clears the full area first, or the tail of a longer old name would remain behind a shorter new
  // one.
  std::fill(h.begin() + memo_header::kName, h.begin() + memo_header::kNameAreaEnd, uint8_t{0});
  const std::string base = gsBaseName(NewName).substr(0, memo_header::kNameSize);
  std::memcpy(h.data() + memo_header::kName, base.data(), base.size());
  gsWrite(0, h.data(), memo_header::kSize);
  return true;
}

}  // namespace engine
