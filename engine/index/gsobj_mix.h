// Memory indexes: an index file that lives only in the process, for a
// temporary order on a key expression. Its pages are buffers in memory and
// its tags are compound-index tags. Page n is the n-th buffer; the tags see
// it at offset n x 512, the numbering of compound-index pages, so their
// page checks hold unchanged.
//
// No cipher and no lock apply (IndexLock answers false without a disk
// file). Each tag takes buffers of its own: adding a second tag never
// reuses the first one's. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/gs_collection.h"
#include "engine/index/gsobj_index.h"

namespace engine {

// One page buffer.
class GSobjMemBufr {
 public:
  // Copies Size bytes to Page when the buffer holds at least that many;
  // false otherwise.
  bool GetFromBuffer(void* Page, int32_t Size) const;
  // Replaces a buffer smaller than Size by a new one of Size bytes, then
  // copies Size bytes in; true.
  bool PutInBuffer(const void* Page, int32_t Size);

  int32_t BufSize = 0;
  std::unique_ptr<uint8_t[]> BufPntr;
};

class GSobjMIXFile : public GSobjIndexFile {
 public:
  // FN: the name, kept upper-cased in IndexName.
  GSobjMIXFile(GSindexTableLink* PDB, const std::string& FN);
  // Frees the tags first (storing what they still hold), then the buffers.
  ~GSobjMIXFile() override;

  // Adds a compound-index tag on fresh buffers, builds it from every
  // record of the table and closes it; a tag of the same name (ignoring
  // case) is replaced. The result is the build's.
  bool AddTag(const std::string& ITN, const std::string& KeyExp, const std::string& ForExp,
              bool Ascnd, bool Uniq) override;
  // The next buffer (a new empty one is appended), as the offset n x 512.
  int32_t GetAvailPage() override;
  int32_t ResetAvailPage() override;
  // False for an offset that names no buffer, or a buffer holding fewer
  // than Size bytes (never written).
  bool PageRead(int64_t Blok, void* Page, int32_t Size) override;
  bool PageWrite(int64_t Blok, const void* Page, int32_t Size) override;

  TgsCollection<GSobjMemBufr> MemColl;

 private:
  GSobjMemBufr* buffer_at(int64_t Blok) const;
};

}  // namespace engine
