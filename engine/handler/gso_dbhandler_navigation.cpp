// The handler's reading side: moving through the table in natural or index
// order past hidden records, key ranges and the filter with its record set.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/expression/gs_number_truth.h"
#include "engine/handler/gso_dbhandler.h"
#include "engine/handler/gso_dbhandler_in_turn.h"

namespace engine {
namespace {

// Locks every index file for one read when the table asks for read locks.
class ReadLock {
 public:
  explicit ReadLock(GSO_dBHandler& table) : table_(table), held_(table.UseReadLockIndex) {
    if (held_) table_.gsLockIndexes();
  }
  ~ReadLock() {
    if (!held_) return;
    try {
      table_.gsUnLockIndexes();
    } catch (const platform::Exception&) {
      // The read's outcome stands.
    }
  }

 private:
  GSO_dBHandler& table_;
  bool held_;
};

}  // namespace

bool GSO_dBHandler::gsTestFilter() { return in_own_filter(); }

bool GSO_dBHandler::filter_passes() {
  if (!FFilterHndlr || !FFilterHndlr->ObjExpression()) return true;
  const int truth = FFilterHndlr->ExpressionTruth();
  if (truth >= 0) return truth != 0;
  platform::Variant v;
  FFilterHndlr->ExpressionResult(v);
  return FFilterHndlr->ResultType() == rtBoolean && !v.IsNull() && v.AsBoolean();
}

int32_t GSO_dBHandler::filter_walk(int32_t code) {
  const int32_t top = std::min(FFilterSet->HighestBit(), NumRecs);
  auto up = [&](int32_t from) { return std::max(FFilterSet->NextBit(std::max(from, 1), top), 0); };
  auto down = [&](int32_t from) { return std::max(FFilterSet->PrevBit(std::min(from, top), 1), 0); };
  switch (code) {
    case recFirst:
      return up(1);
    case recLast:
      return down(top);
    case recNext:
      return up(RecNumber + 1);
    default:
      return down(RecNumber - 1);
  }
}

void GSO_dBHandler::resync_to_current() {
  if (IndexMaster && RecNumber > 0) ResyncIndex = IndexMaster->KeySync(RecNumber) != RecNumber;
  if (FFilterOn && !ResyncIndex) ResyncIndex = !FFilterSet->BitValue(RecNumber);
}

// The steps in place stand for GSO_dBHandler's and GSO_dBaseDBF's own read
// events: no class between them may have events of its own.
static_assert(std::is_same_v<decltype(&GSO_dBaseFld::gsDBFEvent), bool (GSO_dBaseDBF::*)(dbFileEvent, int32_t)>,
              "the read events in place are the handler's and the table's alone");

bool GSO_dBHandler::next_in_turn() {
  if (dState != dbBrowse || IndexMaster != nullptr || UseReadLockIndex) return false;
  // Asked once: with the handler's own steps no other code runs meanwhile.
  const bool told = !gsOwnReadSteps();
  return FFilterOn ? next_in_filter(told) : next_in_order(told);
}

bool GSO_dBHandler::gsGetNextInTurn(bool own_steps) { return next_in_turn_inline(own_steps); }

bool GSO_dBHandler::next_in_filter(bool told) {
  ResyncIndex = false;
  gsvRecRead = false;
  // As the general walk: records far apart read alone, near ones ahead
  // through a window.
  struct FarReads {
    GSO_dBHandler& table;
    ~FarReads() { table.far_reads_alone = false; }
  } far_reads{*this};
  far_reads_alone = true;
  for (;;) {
    const int32_t n = filter_walk(recNext);
    if (n == 0) return false;
    // The general walk reads the set's record by its number. The set's
    // record passes the handler's own filter: only its deleted flag can
    // hide it then.
    read_in_turn(n, n, told);
    if (told ? gsRecordVisible() : UseDeletedRec || !gsDelFlag()) break;
  }
  // A record of the set: the walk stands in it, nothing to sync.
  gsvRecRead = true;
  return true;
}

bool GSO_dBHandler::number_in_turn(int32_t n) {
  if (dState != dbBrowse || UseReadLockIndex || n < 1 || n > NumRecs) return false;
  ResyncIndex = false;
  gsvRecRead = false;
  read_in_turn(n, n, !gsOwnReadSteps());
  gsvRecRead = true;
  resync_to_current();
  return true;
}

void GSO_dBHandler::gsGetRec(int32_t RecNum) {
  if (RecNum == recNext && next_in_turn()) return;
  if (RecNum > 0 && number_in_turn(RecNum)) return;
  read_in_general(RecNum);
}

void GSO_dBHandler::read_in_general(int32_t RecNum) {
  if (RecNum == 0) {
    gsBlank();
    File_EOF = true;
    return;
  }
  // The tag stands elsewhere: the current record's key is missing from it
  // or lies outside its range.
  const bool off_order = RecNum == recSame && ResyncIndex && IndexMaster && RecNumber > 0;
  ResyncIndex = false;
  ReadLock lock(*this);
  if (dState != dbBrowse) {
    read_plain(RecNum);
    return;
  }
  gsvRecRead = false;
  File_TOF = File_EOF = false;
  const int32_t direction = (RecNum == recFirst || RecNum == recSame)
                                ? recNext
                                : (RecNum == recLast ? recPrevious : RecNum);
  const bool relative = RecNum < 0;
  const bool cache_on = CacheRead;
  int32_t code = RecNum;
  int32_t walked = -1;  // the record the tag or filter walk gave last
  // A filter's walk in record order reads the records it lands on alone
  // where they lie far apart, and forward through a read-ahead window where
  // they lie near (see far_reads_alone).
  struct FarReads {
    GSO_dBHandler& table;
    ~FarReads() { table.far_reads_alone = false; }
  } far_reads{*this};
  try {
    for (;;) {
      int32_t target = code;
      if (off_order && code == recSame) {
        target = RecNumber;
      } else if (IndexMaster && relative) {
        if (CacheRead && !WalkInWindows) gsSetDBFCache(false);
        target = WalkInWindows && PassTagAsked == IndexMaster ? IndexMaster->KeyReadInRun(code)
                                                              : IndexMaster->KeyRead(code);
        PassTagAsked = WalkInWindows ? IndexMaster : nullptr;
        while (target != 0 && FFilterOn && !FFilterSet->BitValue(target))
          target = IndexMaster->KeyRead(direction);
        File_TOF = IndexMaster->TagBOF;
        File_EOF = IndexMaster->TagEOF;
        if (target == 0 && !File_TOF && !File_EOF)
          (direction == recPrevious ? File_TOF : File_EOF) = true;
        walked = target;
        if (WalkInWindows && target > 0) TagWalkWindows.before_read(*this, target);
      } else if (FFilterOn && relative && code >= recLast) {
        far_reads_alone = true;
        target = filter_walk(code);
        if (target == 0) {
          if (FFilterSet->HighestBit() < 1 || filter_walk(recFirst) == 0)
            File_TOF = File_EOF = true;
          else
            (direction == recPrevious ? File_TOF : File_EOF) = true;
        }
        walked = target;
      }
      if (File_TOF || File_EOF) break;
      if (target > 0) {
        if (target > NumRecs) gsHdrRead();
        if (target > NumRecs) {
          gsBlank();
          File_EOF = true;
          break;
        }
      }
      read_plain(target);
      if (File_TOF || File_EOF) break;
      if (!relative) break;
      if (gsRecordVisible()) break;
      code = direction;
    }
  } catch (...) {
    if (!WalkInWindows) gsSetDBFCache(cache_on);
    throw;
  }
  // Back on only if a walk along the tag put it off: every read of a scan
  // passes here. A pass in windows keeps what its walk chose.
  if (CacheRead != cache_on && !WalkInWindows) gsSetDBFCache(cache_on);
  gsvRecRead = !File_TOF && !File_EOF;
  if (gsvRecRead && (!relative || walked != RecNumber)) resync_to_current();
}

void GSO_dBHandler::gsSkip(int32_t RecCnt) {
  if (RecCnt == 0) {
    gsGetRec(recSame);
    return;
  }
  const int32_t direction = RecCnt > 0 ? recNext : recPrevious;
  const int64_t steps = RecCnt > 0 ? int64_t{RecCnt} : -int64_t{RecCnt};
  if (FFilterLive || !UseDeletedRec) {
    for (int64_t i = 0; i < steps; ++i) {
      gsGetRec(direction);
      if (File_TOF || File_EOF) return;
    }
    return;
  }
  ReadLock lock(*this);
  bool ran_off = false;
  int32_t target = 0;
  if (IndexMaster) {
    if (IndexMaster->KeySync(RecNumber) == 0) IndexMaster->KeyRead(recFirst);
    target = IndexMaster->CurKeyInfo.Tag;
    for (int64_t i = 0; i < steps; ++i) {
      const int32_t r = IndexMaster->KeyRead(direction);
      if (r == 0) {
        target = IndexMaster->KeyRead(direction == recNext ? recLast : recFirst);
        ran_off = true;
        break;
      }
      target = r;
    }
  } else {
    const int64_t wanted = int64_t{RecNumber} + RecCnt;
    ran_off = wanted < 1 || wanted > NumRecs;
    target = static_cast<int32_t>(std::clamp<int64_t>(wanted, 1, std::max(NumRecs, 1)));
  }
  File_TOF = File_EOF = false;
  if (target <= 0 || target > NumRecs) {
    File_TOF = File_EOF = true;
    gsvRecRead = false;
    return;
  }
  // The tag already stands on the record: read it without another sync.
  read_plain(target);
  gsvRecRead = !ran_off;
  if (ran_off) (direction == recNext ? File_EOF : File_TOF) = true;
}

int32_t GSO_dBHandler::gsRecordCount(bool Exact) {
  if (!Exact) return NumRecs;
  const int32_t start = RecNumber;
  int32_t count = 0;
  auto back = [&] {
    if (start > 0 && start <= NumRecs) gsGetRec(start);
  };
  try {
    gsGetRec(recFirst);
    while (!File_EOF && !File_TOF) {
      ++count;
      gsGetRec(recNext);
    }
  } catch (...) {
    back();
    throw;
  }
  back();
  return count;
}

bool GSO_dBHandler::gsSetRange(const std::string& RLo, const std::string& RHi, bool LoIn, bool HiIn,
                               bool Partial) {
  if (!IndexMaster) return false;
  TgsVariant lo, hi;
  if (!RLo.empty()) lo.PutString(RLo);
  if (!RHi.empty()) hi.PutString(RHi);
  if (!IndexMaster->SetRange(RLo.empty() ? nullptr : &lo, LoIn, RHi.empty() ? nullptr : &hi, HiIn,
                             Partial))
    return false;
  gsGetRec(recFirst);
  if (File_TOF) gsBlank();
  return true;
}

void GSO_dBHandler::gsResetRange() {
  if (IndexMaster) IndexMaster->SetRange(nullptr, true, nullptr, true, false);
}

void GSO_dBHandler::build_filter_set() {
  FFilterSet = std::make_unique<TgsHugeSet>();
  const int32_t start = RecNumber;
  GSobjIndexTag* const order = IndexMaster;
  const bool cache_on = CacheRead;
  const bool deleted_visible = UseDeletedRec;
  const bool ranged = order && order->GetRangeActive();
  auto restore = [&] {
    UseDeletedRec = deleted_visible;
    IndexMaster = order;
    gsSetDBFCache(cache_on);
    if (start > 0 && start <= NumRecs)
      gsGetRec(start);
    else
      gsGetRec(recFirst);
  };
  try {
    // Deleted records get their bit too: whether they show is decided when
    // reading, so switching their visibility needs no new scan.
    UseDeletedRec = true;
    if (!ranged) {
      IndexMaster = nullptr;
      gsSetDBFCache(true);
    }
    if (ranged || !scan_filter_in_place())
      for (gsGetRec(recFirst); !File_EOF && !File_TOF; gsGetRec(recNext))
        if (filter_passes()) FFilterSet->ChangeBit(RecNumber, 1);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

bool GSO_dBHandler::scan_filter_in_place() {
  if (UseReadLockIndex || dState != dbBrowse || NumRecs == 0 || RecLen <= 0) return false;
  constexpr uint32_t kRunBytes = 64 * 1024;
  const auto length = static_cast<size_t>(RecLen);
  // No larger than the table, and not cleared first: a small table's scan
  // spent more on clearing 64 KB than on its records.
  const size_t run_size = std::max<size_t>(
      std::min<size_t>(kRunBytes - kRunBytes % length, static_cast<size_t>(NumRecs) * length), length);
  const auto run = std::make_unique_for_overwrite<char[]>(run_size);
  // What each gsGetRec of the scan would do once more for every record.
  drop_replaced_memos();
  gsClearFldChanged();
  RecModified = false;
  gsvRecRead = false;
  File_TOF = File_EOF = false;
  char* const own = CurRecord;
  // OrigRec is no image of the records looked at.
  OrigRecNumber = 0;
  // The record last looked at becomes the current one, read as gsGetRec
  // reads it, the way the scan record by record leaves it.
  auto settle = [&] {
    if (CurRecord == own) return;
    std::memcpy(own, CurRecord, length);
    CurRecord = own;
    std::memcpy(OrigRec.data(), own, length);
    OrigRecNumber = RecNumber;
  };
  // Every record shows where deleted ones do and no filter of the handler
  // or its dataset hides any: the test is not asked record by record then.
  const bool all_show = UseDeletedRec && !FFilterOn && gsOwnFilterOnly();
  // The passing records' bits gathered a word at a time (bit n % 64 of the
  // word of n / 64).
  uint64_t word = 0;
  int32_t word_first = 0;
  TgsNumberTruth* flat = nullptr;
  try {
    for (int32_t n = 1;;) {
      if (n > NumRecs) recount();
      const int32_t got = read_records(n, run.get(), static_cast<uint32_t>(run_size));
      if (got == 0) break;
      for (int32_t i = 0; i < got; ++i, ++n) {
        CurRecord = run.get() + static_cast<size_t>(i) * length;
        RecNumber = n;
        if ((n & 63) == 0) {
          FFilterSet->SetBits64(word_first, word);
          word = 0;
          word_first = n;
        }
        if (!all_show && !gsRecordVisible()) continue;
        // Once made, the flat form answers without the handler's and the
        // expression's calls around it; a record it leaves to the tree
        // goes the whole way.
        int truth = flat != nullptr ? flat->Evaluate() : -1;
        if (truth < 0) {
          truth = filter_passes() ? 1 : 0;
          if (flat == nullptr && FFilterHndlr) flat = FFilterHndlr->NumberTruth();
        }
        if (truth != 0) word |= uint64_t{1} << (n & 63);
      }
    }
  } catch (...) {
    FFilterSet->SetBits64(word_first, word);
    settle();
    throw;
  }
  FFilterSet->SetBits64(word_first, word);
  settle();
  File_EOF = true;
  return true;
}

void GSO_dBHandler::gsSetFilterExpr(const std::string& FiltExpr, bool Insensitive, bool Wildcards,
                                    bool Refresh) {
  gsFilterTime = 0;
  const bool live = FFilterLive;
  FFilterOn = false;
  if (FiltExpr.find_first_not_of(" \t") == std::string::npos) {
    FFilterHndlr.reset();
    FFilterSet.reset();
    FFilterExpr.clear();
    gsSetFilterActive(live);
    return;
  }
  const auto began = std::chrono::steady_clock::now();
  bool rebuild = Refresh || !FFilterSet;
  try {
    if (!Refresh) {
      if (!FFilterHndlr)
        FFilterHndlr = std::make_unique<TgsExpHandler>(DBFExpLink.get(), "", dAlias);
      if (FFilterExpr != FiltExpr || FFilterHndlr->CaseInsensitive() != Insensitive ||
          FFilterHndlr->UseWildCards() != Wildcards || !FFilterHndlr->ObjExpression()) {
        FFilterExpr = FiltExpr;
        FFilterHndlr->SetCaseInsensitive(Insensitive);
        FFilterHndlr->SetUseWildCards(Wildcards);
        FFilterHndlr->SetExpression(FiltExpr);
        platform::Variant v;
        FFilterHndlr->ExpressionResult(v);
        if (FFilterHndlr->ResultType() != rtBoolean) gsRaiseError(GSMsg::FilterNotBoolean);
        rebuild = true;
      }
    }
    if (rebuild) build_filter_set();
  } catch (...) {
    FFilterHndlr.reset();
    FFilterSet.reset();
    FFilterExpr.clear();
    gsSetFilterActive(live);
    throw;
  }
  gsFilterTime = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - began)
                                          .count());
  gsSetFilterActive(live);
}

void GSO_dBHandler::gsSetFilterActive(bool Value) {
  FFilterLive = Value;
  FFilterOn =
      Value && FFilterHndlr && FFilterHndlr->ObjExpression() && !FFilterExpr.empty() && FFilterSet;
}

void GSO_dBHandler::gsRefreshFilter() {
  if (FFilterOn)
    gsSetFilterExpr(FFilterExpr, FFilterHndlr->CaseInsensitive(), FFilterHndlr->UseWildCards(),
                    true);
}

}  // namespace engine
