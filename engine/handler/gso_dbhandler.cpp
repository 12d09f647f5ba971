#include "engine/handler/gso_dbhandler.h"

#include <algorithm>
#include <cstring>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"

namespace engine {

bool gs_sort_is_ascending(GSsetSortStatus order) {
  switch (order) {
    case GSsetSortStatus::Ascending:
    case GSsetSortStatus::SortUp:
    case GSsetSortStatus::SortDictUp:
    case GSsetSortStatus::AscendingGeneral:
      return true;
    default:
      return false;
  }
}

bool gs_sort_is_general(GSsetSortStatus order) {
  return order == GSsetSortStatus::AscendingGeneral || order == GSsetSortStatus::DescendingGeneral;
}

GSO_dBHandler::GSO_dBHandler(const std::string& FName, const std::string& APassword, bool ReadWrite,
                             bool Shared)
    : GSO_dBaseFld(FName, APassword, ReadWrite, Shared) {}

GSO_dBHandler::~GSO_dBHandler() {
  IndexMaster = nullptr;
  FFilterHndlr.reset();
  FFilterSet.reset();
  for (auto& slot : IndexStack) slot.reset();
  IndexSlotsUsed = 0;
  // The cached handlers hold field variables of the table's link.
  expressions_.clear();
}

bool GSO_dBHandler::gsCloseDiskFile() {
  // A rename closes and reopens the table file alone.
  if (!renaming_) {
    IndexMaster = nullptr;
    for (auto& slot : IndexStack) slot.reset();
    IndexSlotsUsed = 0;
    gsSetDBFCache(false);
  }
  return GSO_dBaseFld::gsCloseDiskFile();
}

GSobjIndexFile* GSO_dBHandler::index_file(int n) const {
  return n >= 1 && n <= kMaxIndexFiles ? IndexStack[static_cast<size_t>(n)].get() : nullptr;
}

// ---- the index files' link to the table ------------------------------------

TgsExpHandler& GSO_dBHandler::compiled(const std::string& expr) {
  auto it = expressions_.find(expr);
  if (it == expressions_.end())
    it = expressions_.emplace(expr, std::make_unique<TgsExpHandler>(DBFExpLink.get(), expr, dAlias))
             .first;
  return *it->second;
}

void GSO_dBHandler::load_record(int32_t n) {
  if (n >= 1 && n <= NumRecs) read_plain(n);
}

bool GSO_dBHandler::expression_valid(const std::string& expr) {
  try {
    compiled(expr);
    return true;
  } catch (const platform::Exception&) {
    return false;
  }
}

bool GSO_dBHandler::evaluate(const std::string& expr, bool old_image, TgsVariant& out) {
  TgsExpHandler* handler = nullptr;
  try {
    handler = &compiled(expr);
  } catch (const platform::Exception&) {
    return false;
  }
  char* const own = CurRecord;
  if (old_image) CurRecord = OrigRec.data();
  struct Restore {
    GSO_dBHandler& table;
    char* record;
    ~Restore() { table.CurRecord = record; }
  } restore{*this, own};
  // Emptied, not freed: a bulk build evaluates into one value per record.
  out.SizeVar = 0;
  out.TypeVar = gsvtUnknown;
  handler->ExpressionAsVariant(out);
  return handler->ResultType() != rtUnknown;
}

bool GSO_dBHandler::evaluate_record(const std::string& expr, int32_t recno, TgsVariant& out) {
  bool ok = false;
  with_record_copy(recno, [&] { ok = evaluate(expr, false, out); });
  return ok;
}

bool GSO_dBHandler::has_old_image() { return RecNumber > 0 && OrigRecNumber == RecNumber; }

bool GSO_dBHandler::record_modified() {
  return std::memcmp(OrigRec.data(), CurRecord, static_cast<size_t>(RecLen)) != 0;
}

void GSO_dBHandler::set_index_flag() {
  if (IndexFlag != 0 || !dfReadWrite) return;
  IndexFlag = kFlagProductionIndex;
  dStatus = Updated;
  gsHdrWrite(true);
}

// ---- writes ----------------------------------------------------------------

bool GSO_dBHandler::gsLockIndexes() {
  int locked = 0;
  try {
    for (int n = 1; n <= IndexSlotsUsed; ++n) {
      if (GSobjIndexFile* ix = index_file(n)) ix->IndexLock();
      locked = n;
    }
  } catch (...) {
    for (int n = 1; n <= locked; ++n)
      if (GSobjIndexFile* ix = index_file(n)) ix->IndexUnlock();
    throw;
  }
  return true;
}

bool GSO_dBHandler::gsUnLockIndexes() {
  for (int n = 1; n <= IndexSlotsUsed; ++n)
    if (GSobjIndexFile* ix = index_file(n)) ix->IndexUnlock();
  return true;
}

bool GSO_dBHandler::gsLockActiveIndex() {
  if (IndexMaster) IndexMaster->Owner->IndexLock();
  return true;
}

bool GSO_dBHandler::gsUnLockActiveIndex() {
  if (IndexMaster) IndexMaster->Owner->IndexUnlock();
  return true;
}

namespace {

// Holds every open index file locked for one write.
class IndexWriteLock {
 public:
  explicit IndexWriteLock(GSO_dBHandler& table) : table_(table) { table_.gsLockIndexes(); }
  ~IndexWriteLock() {
    try {
      table_.gsUnLockIndexes();
    } catch (const platform::Exception&) {
      // An unlock that fails must not hide the write's own outcome.
    }
  }

 private:
  GSO_dBHandler& table_;
};

}  // namespace

void GSO_dBHandler::gsAppend() {
  IndexWriteLock lock(*this);
  GSO_dBaseFld::gsAppend();
}

void GSO_dBHandler::gsPutRec(int32_t RecNum) {
  ResyncIndex = false;
  IndexWriteLock lock(*this);
  GSO_dBaseFld::gsPutRec(RecNum);
}

bool GSO_dBHandler::gsDBFEvent(dbFileEvent Event, int32_t Action) {
  if (Event == dbPreWrite) {
    // Whatever a tag cannot take is refused before the record is written.
    const bool old_known = Action > 0 && OrigRecNumber == Action;
    for (int n = 1; n <= IndexSlotsUsed; ++n)
      if (GSobjIndexFile* ix = index_file(n)) ix->check_record_write(Action, old_known);
  } else if (Event == dbPostWrite) {
    const int32_t recno = RecNumber;
    if (FFilterHndlr && FFilterSet) FFilterSet->ChangeBit(recno, filter_passes() ? 1 : 0);
    ActiveIndexChg = false;
    for (int n = 1; n <= IndexSlotsUsed; ++n)
      if (GSobjIndexFile* ix = index_file(n)) ix->TagUpdate(recno, Action == 0);
    if (IndexMaster) {
      ActiveIndexChg = IndexMaster->KeyUpdated;
      ResyncIndex = IndexMaster->KeySync(recno) != recno;
      File_TOF = IndexMaster->TagBOF;
      File_EOF = IndexMaster->TagEOF;
    }
    if (FFilterOn && !ResyncIndex) ResyncIndex = !FFilterSet->BitValue(recno);
  } else if (Event == dbFlush) {
    if (IndexMaster) IndexMaster->TagClose();
    for (int n = 1; n <= IndexSlotsUsed; ++n)
      if (GSobjIndexFile* ix = index_file(n); ix && ix->DiskFile) ix->DiskFile->gsFlush();
    if (IndexMaster) {
      IndexMaster->TagOpen(GSsetTagOpen::RootOnly);
      resync_to_current();
    }
  } else if (Event == dbPostRead && dState == dbIndex) {
    // A build or a search reads the file directly: it stays in its state.
    RecModified = false;
    return true;
  }
  return GSO_dBaseFld::gsDBFEvent(Event, Action);
}

bool GSO_dBHandler::gsRename(const std::string& NewName) {
  const std::string old_base = gsBaseName(dfFileName);
  {
    renaming_ = true;
    struct Renaming {
      bool& flag;
      ~Renaming() { flag = false; }
    } scope{renaming_};
    GSO_dBaseFld::gsRename(NewName);
  }
  for (int n = 1; n <= IndexSlotsUsed; ++n) {
    GSobjIndexFile* ix = index_file(n);
    if (ix && ix->DiskFile && gsCompareText(gsBaseName(ix->DiskFile->dfFileName), old_base) == 0)
      ix->Rename(NewName);
  }
  return true;
}

void GSO_dBHandler::gsSetLockProtocol(GSsetLokProtocol LokProtocol) {
  GSO_dBaseFld::gsSetLockProtocol(LokProtocol);
  for (int n = 1; n <= kMaxIndexFiles; ++n)
    if (GSobjIndexFile* ix = index_file(n)) ix->ixSetLockProtocol(LokProtocol);
}

void GSO_dBHandler::read_scope_opening() {
  // The record cache's window stays its readers' to refresh (a scan has
  // it read anew as it begins): a statement that reads one record from it
  // would otherwise read a whole window from the file.
  for (int n = 1; n <= IndexSlotsUsed; ++n)
    if (GSobjIndexFile* ix = index_file(n)) ix->read_scope_opened();
}

// ---- record cache ----------------------------------------------------------

void GSO_dBHandler::gsSetDBFCache(bool tf) {
  if (tf && CacheAllowed) {
    if (CacheRead) return;
    const int32_t rec = std::max<int32_t>(RecLen, 1);
    CacheSize = std::max(kCacheBytes - kCacheBytes % rec, rec);
    // Nothing in the buffer is read before a read fills it (CacheFirst is
    // -1), so the memory of an earlier switch-on serves as it is: a scan
    // that switches the cache on and off pays for no allocation.
    if (CachePtr.size() < static_cast<size_t>(CacheSize)) CachePtr.resize(static_cast<size_t>(CacheSize));
    CacheRecs = CacheSize / rec;
    CacheFirst = -1;
    CacheLast = 0;
    CacheRead = true;
    return;
  }
  CacheSize = 0;
  CacheFirst = -1;
  CacheLast = 0;
  CacheRead = false;
}

void WalkWindows::before_read(GSO_dBHandler& table, int32_t record) {
  const bool near = last_ > 0 && record > last_ && record - last_ <= kNear;
  last_ = record;
  if (!table.CacheRead) {
    streak_ = near ? streak_ + 1 : 0;
    if (streak_ < kStreak) return;
    table.gsSetDBFCache(true);
    fills_ = table.CacheFills;
    served_ = -1;
    return;
  }
  if (table.CacheFills == fills_) {
    if (served_ >= 0) ++served_;
    return;
  }
  // The record before filled a new window: the one before it served
  // served_ records besides the one it was read for.
  if (served_ >= 0 && served_ < kServedAtLeast) {
    table.gsSetDBFCache(false);
    streak_ = 0;
    return;
  }
  fills_ = table.CacheFills;
  served_ = 0;
}

void GSO_dBHandler::gsSetDBFCacheAllowed(bool tf) {
  CacheAllowed = tf;
  if (!tf) gsSetDBFCache(false);
}

int32_t GSO_dBHandler::gsRead(uint64_t blk, void* dat, uint32_t len) {
  if (!CacheRead || blk < static_cast<uint64_t>(HeadLen) || len != static_cast<uint32_t>(RecLen) ||
      blk > static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(CacheSize))
    return GSO_dBaseFld::gsRead(blk, dat, len);
  const auto offset = static_cast<int64_t>(blk);
  const bool cached = CacheFirst >= 0 && CacheFirst <= offset && offset + RecLen <= CacheLast;
  if (ReadFromFile) {
    const int32_t got = GSO_dBaseFld::gsRead(blk, dat, len);
    if (cached && got == RecLen)
      std::memcpy(CachePtr.data() + (offset - CacheFirst), dat, static_cast<size_t>(RecLen));
    return got;
  }
  if (!cached) {
    // Inside a read scope the kept blocks are the window: copying a
    // window's worth of them for the few records a statement reads costs
    // more than the records.
    if (reads_in_scope()) return GSO_dBaseFld::gsRead(blk, dat, len);
    // No further than the records the header counts: asked for more, the
    // file gives what it holds and a second system call finds its end. A
    // record appended since lies past them and is read when asked for.
    const auto end = static_cast<int64_t>(record_position(NumRecs + 1));
    const int64_t ask = std::clamp<int64_t>(end - offset, RecLen, CacheSize);
    const int32_t got = GSO_dBaseFld::gsRead(blk, CachePtr.data(), static_cast<uint32_t>(ask));
    CacheFirst = offset;
    CacheLast = CacheFirst + std::max(got, 0);
    ++CacheFills;
  }
  // A record cut short by the end of the file gives only the bytes there.
  const int64_t available = std::clamp<int64_t>(CacheLast - offset, 0, RecLen);
  if (available > 0)
    std::memcpy(dat, CachePtr.data() + (offset - CacheFirst), static_cast<size_t>(available));
  return static_cast<int32_t>(available);
}

void GSO_dBHandler::gsWrite(uint64_t blk, const void* dat, uint32_t len) {
  GSO_dBaseFld::gsWrite(blk, dat, len);
  if (!CacheRead || CacheFirst < 0 || blk == 0) return;
  const uint64_t first = std::max<uint64_t>(blk, static_cast<uint64_t>(CacheFirst));
  const uint64_t last = std::min<uint64_t>(blk + len, static_cast<uint64_t>(CacheLast));
  if (first < last)
    std::memcpy(CachePtr.data() + (first - static_cast<uint64_t>(CacheFirst)),
                static_cast<const char*>(dat) + (first - blk), static_cast<size_t>(last - first));
}

}  // namespace engine
