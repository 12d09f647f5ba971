/*
 * Keeps an index in memory by posing as a file: a page's offset, a multiple of 512, selects a heap
 * buffer. GetAvailPage hands out offsets and creates their buffers; PageRead and PageWrite turn
 * offsets back into buffers and fail where none exists. AddTag builds its tags over this storage.
 */
#include "engine/index/gsobj_mix.h"

#include <cstring>

#include "engine/base/gs_locale.h"
#include "engine/index/cdx/gsobj_cdx.h"

namespace engine {

namespace {
constexpr int64_t kUnit = 512;  // offset of buffer n: n x 512
}

bool GSobjMemBufr::GetFromBuffer(void* Page, int32_t Size) const {
  if (Size < 0 || BufSize < Size) return false;
  if (Size > 0) std::memcpy(Page, BufPntr.get(), static_cast<size_t>(Size));
  return true;
}

bool GSobjMemBufr::PutInBuffer(const void* Page, int32_t Size) {
  // A buffer only grows. Growing drops the old bytes, while a smaller write replaces just the
  // leading ones and leaves BufSize as it was.
  if (BufSize < Size) {
    BufPntr = std::make_unique<uint8_t[]>(static_cast<size_t>(Size));
    BufSize = Size;
  }
  if (Size > 0) std::memcpy(BufPntr.get(), Page, static_cast<size_t>(Size));
  return true;
}

GSobjMIXFile::GSobjMIXFile(GSindexTableLink* PDB, const std::string& FN) : GSobjIndexFile(PDB) {
  IndexName = gsUpperCase(FN);
  // Orders equal keys by record number, so a seek can land directly on one record's entry.
  KeyWithRec = true;
  NextAvail = 0;
  CreateOK = true;
}

GSobjMIXFile::~GSobjMIXFile() {
  try {
    for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->TagClose();
  } catch (...) {  // buffers never fail; nothing to report
  }
  TagList.FreeAll();
}

GSobjMemBufr* GSobjMIXFile::buffer_at(int64_t Blok) const {
  // With 3 buffers, 1024 gives buffer 2; 1000 is no multiple and 1536 lies past the end, so both
  // give null.
  if (Blok < 0 || Blok % kUnit != 0 || Blok / kUnit >= MemColl.Count()) return nullptr;
  return MemColl.Items(static_cast<int>(Blok / kUnit));
}

bool GSobjMIXFile::PageRead(int64_t Blok, void* Page, int32_t Size) {
  const GSobjMemBufr* buffer = buffer_at(Blok);
  return buffer && buffer->GetFromBuffer(Page, Size);
}

bool GSobjMIXFile::PageWrite(int64_t Blok, const void* Page, int32_t Size) {
  GSobjMemBufr* buffer = buffer_at(Blok);
  return buffer && buffer->PutInBuffer(Page, Size);
}

int32_t GSobjMIXFile::GetAvailPage() {
  // A negative NextAvail means the next number must be taken from the buffer count.
  if (NextAvail < 0) NextAvail = MemColl.Count();
  const int32_t page = NextAvail++;
  while (MemColl.Count() < NextAvail) MemColl.Insert(new GSobjMemBufr);
  return static_cast<int32_t>(page * kUnit);
}

// Returns a buffer number, not an offset as GetAvailPage does.
int32_t GSobjMIXFile::ResetAvailPage() {
  NextAvail = MemColl.Count();
  return NextAvail;
}

bool GSobjMIXFile::AddTag(const std::string& ITN, const std::string& KeyExp,
                          const std::string& ForExp, bool Ascnd, bool Uniq) {
  if (!Owner || !Owner->expression_valid(KeyExp) ||
      (!ForExp.empty() && !Owner->expression_valid(ForExp)))
    return false;
  // Both expressions have passed by now, so a refused call leaves the old tag in place.
  for (int i = TagList.Count() - 1; i >= 0; --i) {
    GSobjIndexTag* old = TagList.Items(i);
    if (gsCompareText(old->TagName, ITN) != 0) continue;
    discard_tag(old);
    break;
  }
  // A new tag starts on buffers after every one in use.
  ResetAvailPage();
  auto* tag = new GSobjCDXTag(this, ITN, -1);
  tag->CollateType = Dictionary ? GSsetCDXCollateType::General : GSsetCDXCollateType::Machine;
  TagList.Insert(tag);
  const bool ok = tag->IndexTagNew(KeyExp, ForExp, Ascnd, Uniq);
  tag->TagClose();
  return ok;
}

}  // namespace engine
