// Whole-table operations of the table handler: copy, pack, sort, zap and
// the password. The file-level work (writing copies, swapping a table and
// its memo file as a unit, emptying files) is in table_copy,
// table_maintenance and table_swap; here the handler's order, filter,
// record cache and index files are kept right around it.
#include <filesystem>

#include "engine/table/dbf_field_coding.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/index/gs_sort_db.h"
#include "engine/handler/gso_dbhandler.h"
#include "engine/handler/table_copy.h"
#include "engine/handler/table_maintenance.h"
#include "engine/handler/table_swap.h"
#include "platform/clock.h"

namespace engine {
namespace {

constexpr int32_t kStatusSortRead = 5;
constexpr int32_t kMaxSortKey = 240;

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Puts the order, filter switch, deleted-record visibility and cache back
// when an operation ends, whichever way.
class KeptView {
 public:
  explicit KeptView(GSO_dBHandler& t)
      : t_(t),
        tag_(t.PrimaryTagName),
        filter_(t.FFilterLive),
        deleted_(t.UseDeletedRec),
        cache_(t.CacheRead) {}
  ~KeptView() {
    try {
      restore();
    } catch (const platform::Exception&) {
      // The operation's own failure is the one reported.
    }
  }
  void restore() {
    if (done_) return;
    done_ = true;
    t_.UseDeletedRec = deleted_;
    t_.gsSetFilterActive(filter_);
    t_.gsSetDBFCache(cache_);
    t_.gsSetTagTo(tag_, false);
  }

 private:
  GSO_dBHandler& t_;
  std::string tag_;
  bool filter_, deleted_, cache_;
  bool done_ = false;
};

}  // namespace

void GSO_dBHandler::gsCopyStructure(const std::string& filname) {
  gs_write_table_structure(*this, filname, "", false);
}

namespace {

// A copy or sort must never write over the table it reads.
void refuse_own_files(GSO_dBHandler& t, const std::string& target, const std::string& operation) {
  std::string own_memo;
  if (GSobjMemo* memo = t.gsMemoObject()) own_memo = memo->dfFileName;
  const std::string target_memo = gs_memo_name_for(target, t.FileVers);
  for (const std::string& mine : {t.dfFileName, own_memo}) {
    if (mine.empty()) continue;
    for (const std::string& theirs : {target, target_memo})
      if (!theirs.empty() && gs_same_file(mine, theirs))
        gsRaiseError(GSMsg::FullAccessRequired, {operation, target});
  }
}

}  // namespace

void GSO_dBHandler::gsCopyFile(const std::string& filname, const std::string& apassword) {
  const std::string target = gsExpandFileName(trimmed(filname));
  refuse_own_files(*this, target, "CopyFile");
  const int tries = dfAccessMSecDelay ? dfAccessMiliSeconds / dfAccessMSecDelay : 1;
  bool locked = gsFLock();
  for (int i = 1; !locked && i < tries; ++i) {
    platform::sleep_ms(dfAccessMSecDelay);
    locked = gsFLock();
  }
  if (!locked) gsRaiseError(GSMsg::FullAccessRequired, {"CopyFile", dfFileName});
  const int32_t kept = RecNumber;
  try {
    gsHdrRead();
    gsStatusUpdate(-1, kStatusCopy, NumRecs);
    TableRecordWriter writer(*this, target, apassword, false);
    for (gsGetRec(recFirst); !File_EOF && !File_TOF; gsGetRec(recNext)) {
      gsStatusUpdate(kStatusCopy, RecNumber, 0);
      writer.append(CurRecord);
    }
    writer.finish();
    gsStatusUpdate(0, 0, 0);
    if (kept > 0) gsGetRec(kept);
  } catch (...) {
    gsLockOff();
    throw;
  }
  gsLockOff();
}

void GSO_dBHandler::gsCopyMemoRecord(GSO_dBHandler& df) {
  for (const TgsFieldInfo& f : field_info()) {
    if (!gsMemoFieldCheck(f.number) || !df.gsMemoFieldCheck(f.number)) continue;
    const std::string text = memo_text(f.number);
    // The block number copied with the record belongs to our memo file.
    gsEncodeMemoBlock(
        0, df.CurRecord + f.offset, f.length,
        gsIsFoxBinary(df.FileVers) && gsBinaryWidth(gsFieldCoding(f.type, df.FileVers)) > 0);
    if (text.empty()) continue;
    int32_t count = static_cast<int32_t>(text.size());
    df.gsMemoSaveN(f.number, text.data(), count);
  }
}

void GSO_dBHandler::gsCopyRecord(GSO_dBHandler& filobj) {
  std::copy(CurRecord, CurRecord + RecLen, filobj.CurRecord);
  gsCopyMemoRecord(filobj);
  filobj.gsAppend();
}

void GSO_dBHandler::gsPack() {
  if (dfFileShrd || !dfReadWrite) gsRaiseError(GSMsg::FullAccessRequired, {"Pack", dfFileName});
  refuse_foreign_keys();
  KeptView view(*this);
  gsSetTagTo("", true);
  gsSetDBFCache(false);
  gs_rewrite_table(*this, gsvPasswordIn, true, "Pack");
  // Every record number changed: the indexes and the filter set are built
  // anew for the new ones.
  CacheFirst = -1;
  gsReIndex();
  if (FFilterHndlr && !FFilterExpr.empty())
    gsSetFilterExpr(FFilterExpr, FFilterHndlr->CaseInsensitive(), FFilterHndlr->UseWildCards(),
                    true);
  view.restore();
  gsGetRec(recFirst);
}

void GSO_dBHandler::gsPackMemo() { gsPack(); }

void GSO_dBHandler::gsSortFile(const std::string& filname, const std::string& apassword,
                               const std::string& zfld, GSsetSortStatus isascend) {
  const std::string key = trimmed(zfld);
  if (key.empty() || key.size() > static_cast<size_t>(kMaxSortKey))
    gsRaiseError(GSMsg::SortKeyLength, {int64_t{kMaxSortKey}, static_cast<int64_t>(key.size())});
  const std::string target = gsExpandFileName(gsDefaultExt(trimmed(filname), ".dbf"));
  refuse_own_files(*this, target, "SortFile");
  if (std::filesystem::exists(target)) {
    platform::File probe;
    if (!probe.open(target, platform::FileAccess::ReadWrite, platform::FileShare::Exclusive))
      gsRaiseError(GSMsg::FullAccessRequired, {"SortFile", target});
  }
  // Compiled before anything is written: a bad key writes no target.
  TgsExpHandler expression(DBFExpLink.get(), key, dAlias);
  const int32_t kept = RecNumber;
  GSobjSortDB sorter(gs_sort_is_ascending(isascend));

  // The keys of every visible record, in the current order.
  gsStatusUpdate(-1, kStatusSortRead, NumRecs);
  TgsVariant value;
  for (gsGetRec(recFirst); !File_EOF && !File_TOF; gsGetRec(recNext)) {
    value.Clear();
    expression.ExpressionAsVariant(value);
    sorter.AddKey(value, RecNumber);
    gsStatusUpdate(kStatusSortRead, RecNumber, 0);
  }
  gsStatusUpdate(0, 0, 0);

  // The records by number in key order.
  TableRecordWriter writer(*this, target, apassword, false);
  int32_t recno = 0;
  bool more = sorter.GetFirstKey(value, recno);
  gsStatusUpdate(-1, kStatusCopy, NumRecs);
  while (more) {
    writer.append(writer.source_record(recno));
    sorter.KeyCnt = writer.written();
    gsStatusUpdate(kStatusCopy, sorter.KeyCnt, 0);
    more = sorter.GetNextKey(value, recno);
  }
  writer.finish();
  gsStatusUpdate(0, 0, 0);
  gsGetRec(kept > 0 ? kept : recFirst);
}

void GSO_dBHandler::gsZap() {
  if (dfFileShrd || !dfReadWrite) gsRaiseError(GSMsg::FullAccessRequired, {"Zap", dfFileName});
  refuse_foreign_keys();
  gs_zap_table_file(*this);
  CacheFirst = -1;
  gsReIndex();
  if (FFilterHndlr && !FFilterExpr.empty())
    gsSetFilterExpr(FFilterExpr, FFilterHndlr->CaseInsensitive(), FFilterHndlr->UseWildCards(),
                    true);
  File_TOF = File_EOF = true;
}

void GSO_dBHandler::gsSetPassword(const std::string& APassword) {
  if (dfFileShrd || !dfReadWrite)
    gsRaiseError(GSMsg::FullAccessRequired, {"SetPassword", dfFileName});
  const std::string old_password = gsvPasswordIn;
  const int32_t kept = RecNumber;
  KeptView view(*this);
  gsSetTagTo("", true);
  gsSetDBFCache(false);
  if (!gs_change_table_password(*this, APassword)) return;
  // The index pages follow the table into the new cipher.
  gsvPasswordIn = old_password;
  gsvPasswordOut = APassword;
  try {
    for (int n = 1; n <= IndexSlotsUsed; ++n)
      if (GSobjIndexFile* ix = index_file(n)) ix->ixEncrypt();
  } catch (...) {
    gsvPasswordIn = APassword;
    throw;
  }
  gsvPasswordIn = APassword;
  CacheFirst = -1;
  view.restore();
  if (kept > 0 && kept <= NumRecs) gsGetRec(kept);
}

}  // namespace engine
