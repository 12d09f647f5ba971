// Memo files: the companion file of a table with memo fields, holding the
// texts whose first block numbers the table's records keep. GSobjMemo is the
// dBASE III ".dbt", GSobjMemo4 the dBASE IV ".dbt" with its chain of free
// blocks, GSobjFXMemo20 the FoxPro ".fpt" (layouts in memo_format.h).
//
// The table file creates the memo object matching its version byte and owns
// it; `Owner` is borrowed. Writers of a shared memo file serialize on the
// lock protocol's memo lock region, held only for one moMemoWrite; readers
// take no lock. Main thread only.
//
// Everything read from disk is checked before it is used: a block number
// outside the file, a block that does not start like a memo of the format, a
// length running past the end of the file, a block size of 0, or a free
// chain that loops or points into live memos raise ECorvaneError "Memo
// record is bad in %s" (the memo file name); nothing is written then, and no
// allocation is larger than the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/gs_types.h"
#include "engine/base/gso_diskfile.h"
#include "engine/table/memo_format.h"

namespace engine {

class GSobjMemo : public GSO_DiskFile {
 public:
  // Opens the memo file of the table FName: FName (trimmed) with its
  // extension replaced by ".fpt" (DBVer 0x30, 0xF5) or ".dbt" (0x83, 0x8B),
  // found without regard to case. A non-empty APassword enciphers what is
  // written and deciphers what is read. Throws ECorvaneError "File %s could
  // not be found" (the memo file name), "Access denied to file %s".
  GSobjMemo(GSO_DiskFile* AOwner, const std::string& FName, const std::string& APassword,
            bool ReadWrite, bool Shared, uint8_t DBVer);

  // Reads the memo starting at block `blk` into buf: at most cb bytes (cb in:
  // room in buf; out: bytes delivered). cb 0 does nothing; blk 0 delivers an
  // empty text (cb 0, buf[0] = 0). Sets MemoLocation and MemoBloksUsed.
  // Throws "Memo record is bad in %s" and the read errors of the disk file.
  virtual void moMemoRead(char* buf, int32_t blk, int32_t& cb);
  // Writes cb bytes as the memo replacing the one at blk (0 = none); returns,
  // and leaves in blk, the block where it now starts. cb 0 with blk 0 writes
  // nothing and returns 0. A shared file is locked for the duration. Throws
  // "Can not Lock file %s", "Memo record is bad in %s" (nothing written) and
  // the write errors of the disk file; on any failure the memo at blk still
  // reads as before. The blocks of the replaced memo are not freed here:
  // they wait for moReleasePending, since the record on disk points at them
  // until its own write has succeeded.
  virtual int32_t moMemoWrite(const char* buf, int32_t& blk, int32_t& cb);
  // Frees the blocks of memos replaced since the last release or drop. Call
  // only once every record that pointed at them is written. Blocks that
  // cannot be freed (a failed write, a lock not taken) stay unused: nothing
  // is thrown.
  void moReleasePending();
  // Forgets the replaced memos' blocks without freeing them, for when the
  // record that would stop pointing at them was not written: they stay
  // unused, so a record still pointing there keeps its memo.
  void moDropPending() { pending_release_.clear(); }
  // Whether blocks of replaced memos wait for moReleasePending.
  bool has_pending_release() const { return !pending_release_.empty(); }
  // cb = bytes the memo at blk occupies, block header included (dBASE IV,
  // FoxPro), or its text length (dBASE III).
  virtual void moMemoSpaceUsed(int32_t blk, int32_t& cb);
  // The text length of the memo at blk (0 for blk 0).
  int32_t moMemoSize(int32_t blk);
  // Takes the memo lock region, retrying within the file's budget. Throws
  // ECorvaneError "Can not Lock file %s".
  virtual void moMemoLock();
  virtual void moSetLockProtocol(GSsetLokProtocol LokProtocol);
  // Renames the file to NewName with the file's current extension; dBASE
  // III and IV also write the new base name (8 characters) into the header.
  virtual bool moRename(const std::string& NewName);

  // Our own helper: the whole text of the memo at blk ("" for 0).
  std::string moReadText(int32_t blk);

  GSO_DiskFile* Owner;
  uint8_t TypeMemo;
  int32_t MemoLocation = 0;
  uint32_t MemoBloksUsed = 0;
  int32_t BytesPerBlok = kDb3BlockSize;
  bool MemoChanged = false;
  GSrecMemoHeader MemoHeader;
  GSsetLokProtocol dfLockStyle = GSsetLokProtocol::Default;
  uint32_t dfDirtyReadMax = 0;
  uint32_t dfDirtyReadLmt = 0;
  uint32_t dfDirtyReadMin = 0;
  uint32_t dfDirtyReadRng = 0;
  int32_t moMemoOffSet = 0;
  bool IsEncrypted = false;
  std::string PasswordIn;
  std::string PasswordOut;

 protected:
  // Decides where a memo of cb bytes goes (MemoLocation) and fills
  // MemoHeader with its block header.
  virtual void moHuntAvailBlock(int32_t cb);
  // Gives the blocks of the memo at blk back for reuse (dBASE IV only).
  // Called by moReleasePending only, so neither a failed memo write nor a
  // failed record write leaves a record pointing into free blocks.
  virtual void moMemoBlockRelease(int32_t blk);
  // Writes the memo's blocks at MemoLocation: block header, text, end marks.
  virtual void moMemoPutLast(const char* buf, int32_t cb);
  // From MemoHeader (the first bytes of block blk, at byte `pos`): the
  // stored size as moMemoSpaceUsed reports it.
  virtual void moMemoSetParam(int32_t blk, uint64_t pos, int32_t& cb);

  // Bytes in front of the text: the block header, or the length of an
  // enciphered dBASE III memo.
  virtual int32_t text_offset() const;
  // Bytes after the text.
  virtual int32_t trailer_bytes() const { return 2; }
  [[noreturn]] void bad_memo() const;
  // Position of block blk; raises bad_memo for blocks inside the file's
  // header or outside the file.
  uint64_t block_position(int32_t blk);
  // Blocks the file header occupies: no memo starts before the first block
  // after them.
  virtual int64_t header_blocks() const { return 1; }
  // Blocks the file spans (at least 1), the last partial block included.
  int64_t file_blocks();
  int32_t blocks_for(int64_t bytes) const;
  // Where an appended memo of `needed` blocks goes: the header's next free
  // block, unless that lies inside the file's memos or far past its end
  // (then the file's end: its last partial block counted, except for dBASE
  // III whose new file ends with a lone end mark).
  int64_t append_location(int64_t next_free, int32_t needed);
  void rename_keeping_extension(const std::string& NewName);
  void read_header_copy();
  void write_u32(uint64_t pos, uint32_t value, bool big_endian);

 private:
  // First blocks of replaced memos, waiting for moReleasePending.
  std::vector<int32_t> pending_release_;
};

class GSobjMemo4 : public GSobjMemo {
 public:
  // Also reads the block size (header bytes 20-23); writes nothing, even
  // when the file is shorter than one block. Throws "Memo record is bad in
  // %s" for a block size below 32 or above 1 MiB.
  GSobjMemo4(GSO_DiskFile* AOwner, const std::string& FName, const std::string& APassword,
             bool ReadWrite, bool Shared, uint8_t DBVer);

 protected:
  void moHuntAvailBlock(int32_t cb) override;
  void moMemoBlockRelease(int32_t blk) override;
  void moMemoSetParam(int32_t blk, uint64_t pos, int32_t& cb) override;
  int32_t trailer_bytes() const override { return 0; }
  int32_t text_offset() const override { return moMemoOffSet; }

 private:
  // Points the chain link at `node` (0 = the file header) to `target`.
  void link(int64_t node, uint32_t target);
};

class GSobjFXMemo20 : public GSobjMemo {
 public:
  // Also reads the block size (header bytes 6-7, big-endian). Throws "Memo
  // record is bad in %s" for a block size of 0.
  GSobjFXMemo20(GSO_DiskFile* AOwner, const std::string& FName, const std::string& APassword,
                bool ReadWrite, bool Shared, uint8_t DBVer);

  bool moRename(const std::string& NewName) override;

 protected:
  int64_t header_blocks() const override;
  void moHuntAvailBlock(int32_t cb) override;
  void moMemoSetParam(int32_t blk, uint64_t pos, int32_t& cb) override;
  int32_t trailer_bytes() const override { return 0; }
  int32_t text_offset() const override { return moMemoOffSet; }
};

}  // namespace engine
