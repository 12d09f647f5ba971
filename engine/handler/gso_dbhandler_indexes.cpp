// The handler's index files: opening by name and extension, the slots,
// choosing the controlling tag, building and removing tags and files.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/handler/gso_dbhandler.h"
#include "engine/index/cdx/gsobj_cdx.h"
#include "engine/index/mdx/gsobj_mdx.h"
#include "engine/index/gsobj_mix.h"
#include "engine/index/ndx/gsobj_ndx.h"
#include "engine/index/ntx/gsobj_ntx.h"
#include "platform/file.h"

namespace engine {
namespace {

// Keeps a table's index files in numbered slots, with at most one tag among them controlling the
// record order. File names are expanded to a full path first, and that path both finds an open
// file and, by its extension, picks the class that handles it. Opening fills slots, then
// gsSetTagTo finds a tag by name across them and changes IndexMaster, PrimaryTagName and the
// record cache together. IndexMaster points into an object a slot owns, so the order must end
// before that slot is emptied. Builds read the table without an order and bring back the record
// afterwards.
enum class IndexKind { None, Cdx, Mdx, Ndx, Ntx };

// The extension is compared in upper case, so "a.cdx" and "A.CDX" are the same kind. A name
// without an extension gives None, for which make_index_file returns null.
IndexKind kind_of(const std::string& name) {
  const size_t dot = gs_extension_pos(name);
  const std::string ext = dot == std::string::npos ? std::string() : gsUpperCase(name.substr(dot));
  if (ext == ".CDX") return IndexKind::Cdx;
  if (ext == ".MDX") return IndexKind::Mdx;
  if (ext == ".NDX") return IndexKind::Ndx;
  if (ext == ".NTX") return IndexKind::Ntx;
  return IndexKind::None;
}

// The order a tag gave ends: its range goes with it, and since the tag is
// closed at once nothing is read to stand on the first key (SetRange would).
void close_order(GSobjIndexTag& tag) {
  tag.RangeLo.Clear();
  tag.RangeHi.Clear();
  tag.RangeExtent = -1;
  tag.LoInRange = tag.HiInRange = true;
  tag.TagClose();
}

// The index file object of a kind; null for an unknown extension.
std::unique_ptr<GSobjIndexFile> make_index_file(IndexKind kind, GSindexTableLink* link,
                                                const std::string& name, bool read_write,
                                                bool shared, bool create, bool overwrite) {
  switch (kind) {
    case IndexKind::Cdx:
      return std::make_unique<GSobjCDXFile>(link, name, read_write, shared, create, overwrite);
    case IndexKind::Mdx:
      return std::make_unique<GSobjMDXFile>(link, name, read_write, shared, create, overwrite);
    case IndexKind::Ndx:
      return std::make_unique<GSobjNDXFile>(link, name, read_write, shared, create, overwrite);
    case IndexKind::Ntx:
      return std::make_unique<GSobjNTXFile>(link, name, read_write, shared, create, overwrite);
    default:
      return nullptr;
  }
}

// Strips spaces and tabs at both ends only; a string of nothing else comes back empty, which
// callers test for as "no name given".
std::string trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// A name of exactly kMaxTagNameLength characters still passes.
void check_tag_name(const std::string& tag) {
  if (tag.size() > GSO_dBHandler::kMaxTagNameLength)
    throw ECorvaneError("Tag name " + tag + " is longer than " +
                        std::to_string(GSO_dBHandler::kMaxTagNameLength) + " characters");
}

// Restores the table state to browsing and the cache to what it was.
class BuildScope {
 public:
  // Notes the cache setting as it is now, so the scope must be made before the build switches the
  // cache.
  explicit BuildScope(GSO_dBHandler& table) : table_(table), cache_(table.CacheRead) {}
  ~BuildScope() {
    // The state becomes dbBrowse whatever it was before, also when the build throws.
    table_.dState = dbBrowse;
    table_.gsSetDBFCache(cache_);
  }

 private:
  GSO_dBHandler& table_;
  bool cache_;
};

}  // namespace

// A name without a slash is taken to lie in the table's own folder: for the table /data/a.dbf,
// "people" becomes /data/people.ndx, then matched to a file on disk without regard to case.
std::string GSO_dBHandler::gsIndexFileExtend(const std::string& IName) const {
  std::string name = trimmed(IName);
  if (name.find('/') == std::string::npos) {
    const size_t slash = dfFileName.find_last_of('/');
    if (slash != std::string::npos) name = dfFileName.substr(0, slash + 1) + name;
  }
  return gsFindFileNoCase(gsDefaultExt(name, ".ndx"));
}

// Gives the slot number, counted from 1, or 0 when the file is not open or the name is blank.
int GSO_dBHandler::gsIndexFileIsOpen(const std::string& IName) const {
  if (trimmed(IName).empty()) return 0;
  const std::string full = gsIndexFileExtend(IName);
  for (int n = 1; n <= IndexSlotsUsed; ++n) {
    const GSobjIndexFile* ix = index_file(n);
    if (!ix) continue;
    // A disk file is known by its full path; a memory index has none, so its name is compared with
    // the one passed in.
    if (ix->DiskFile ? ix->DiskFile->dfFileName == full : gsCompareText(ix->IndexName, IName) == 0)
      return n;
  }
  return 0;
}

// Takes the lowest free slot and moves the object into it. With all slots taken it returns -1 and
// the caller still owns the object.
int GSO_dBHandler::gsIndexInsert(std::unique_ptr<GSobjIndexFile>& ix) {
  for (int n = 1; n <= kMaxIndexFiles; ++n) {
    if (!IndexStack[static_cast<size_t>(n)]) {
      IndexStack[static_cast<size_t>(n)] = std::move(ix);
      // The highest slot filled since the last clear, not a count: removing a file leaves a gap
      // below it, so loops up to it must skip empty slots.
      IndexSlotsUsed = std::max(IndexSlotsUsed, n);
      return n;
    }
  }
  return -1;
}

// The range is reset while its tag still exists, and the pointer is dropped before the slots
// destroy what it points to.
void GSO_dBHandler::gsIndexClear() {
  if (IndexMaster) gsResetRange();
  IndexMaster = nullptr;
  PrimaryTagName.clear();
  for (auto& slot : IndexStack) slot.reset();
  IndexSlotsUsed = 0;
}

// Returns 0 when the file was opened and -1 for a blank name or a file already open; the other
// failures throw.
int GSO_dBHandler::gsIndexRoute(const std::string& IName) {
  if (trimmed(IName).empty()) return -1;
  const std::string full = gsIndexFileExtend(IName);
  if (gsIndexFileIsOpen(full) != 0) return -1;
  bool free_slot = false;
  // Looked for before the file is opened, so the insert below cannot fail and its result needs no
  // test.
  for (int n = 1; n <= kMaxIndexFiles && !free_slot; ++n) free_slot = !index_file(n);
  if (!free_slot)
    throw ECorvaneError("Cannot open index file " + full + ": " + std::to_string(kMaxIndexFiles) +
                        " index files are open on " + dfFileName);
  std::unique_ptr<GSobjIndexFile> ix =
      make_index_file(kind_of(full), this, full, dfReadWrite, dfFileShrd, false, false);
  if (ix && ix->Corrupted) gsRaiseError(GSMsg::IndexCorrupted, {full});
  if (!ix || !ix->DiskFile) gsRaiseError(GSMsg::FileNotFound, {full});
  ix->ixSetLockProtocol(dfLockStyle);
  gsIndexInsert(ix);
  return 0;
}

// Replaces all open index files by those in the list. Returns 0 on success, 1 for an empty list
// and -1 when a piece was refused.
int GSO_dBHandler::gsIndex(const std::string& INames, const std::string& Tag) {
  if (INames.size() > kMaxIndexListLength)
    throw ECorvaneError("Index file list is longer than " + std::to_string(kMaxIndexListLength) +
                        " characters");
  // Comes after the length check but before the empty one: a list too long changes nothing, an
  // empty list closes everything.
  gsIndexClear();
  std::string list = INames;
  // Trailing separators would make a blank last piece, which gsIndexRoute answers with -1.
  while (!list.empty() && (list.back() == ' ' || list.back() == ',' || list.back() == ';'))
    list.pop_back();
  if (list.empty()) return 1;
  std::vector<std::string> pieces(1);
  bool quoted = false;
  // Separators inside quotes belong to the name, and the quotes are dropped: "x,y.cdx";z.ndx with
  // the first name quoted gives the two pieces x,y.cdx and z.ndx.
  for (char c : list) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ',' || c == ';')) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  int result = 0;
  for (const std::string& piece : pieces) {
    result = gsIndexRoute(piece);
    if (result != 0) break;
  }
  // Set only when every piece opened. After a refused piece the files before it stay open with no
  // controlling tag.
  if (result == 0) gsSetTagTo(Tag, true);
  return result;
}

int GSO_dBHandler::gsIndexFileRemove(const std::string& IName) {
  const int slot = gsIndexFileIsOpen(IName);
  if (slot == 0) return 1;
  // The order must end while the file still owns its tag; passing true keeps the current record
  // without a read.
  if (IndexMaster && IndexMaster->Owner == index_file(slot)) gsSetTagTo("", true);
  IndexStack[static_cast<size_t>(slot)].reset();
  return 0;
}

int GSO_dBHandler::gsIndexFileKill(const std::string& IName) {
  const std::string full = gsIndexFileExtend(IName);
  // Closed first if this table has it open; the result does not matter, since a file that is not
  // open may still be deleted.
  gsIndexFileRemove(full);
  std::error_code ec;
  if (!std::filesystem::exists(full, ec)) return 1;
  // A file that cannot be deleted stays exactly as it is: emptying it
  // instead would lose the index of whoever still uses it.
  int error = 0;
  if (!platform::File::remove(full, &error))
    throw ECorvaneError("Error deleting file " + full + ": " +
                        std::generic_category().message(error));
  return 0;
}

// Builds one tag into an index file with every open index closed, then opens again what was open.
// The file built is left open only if it was open before.
int GSO_dBHandler::gsIndexTo(const std::string& IName, const std::string& tag,
                             const std::string& keyexpr, const std::string& forexpr,
                             GSsetIndexUnique uniq, GSsetSortStatus ascnd) {
  const std::string full = gsIndexFileExtend(IName);
  const IndexKind kind = kind_of(full);
  std::string tag_name = trimmed(tag);
  bool overwrite = false;
  // These files hold several tags, so the tag needs a name and the file is not overwritten. The
  // other kinds take the tag name from the file name and are made anew.
  if (kind == IndexKind::Cdx || kind == IndexKind::Mdx) {
    if (tag_name.empty()) gsRaiseError(GSMsg::TagNotFound, {tag});
  } else {
    tag_name = gsBaseName(full);
    overwrite = true;
  }
  // Checked before anything changes; a single-tag file names its tag.
  check_tag_name(tag_name);
  // What is open now is opened again afterwards: a file left closed would
  // miss every later write.
  // Memory indexes have no file to open again: they are kept aside.
  std::vector<std::string> reopen;
  // An empty name in reopen stands for the next entry here. With disk file A, memory index M and
  // disk file B open, reopen is A, "", B and kept is M, so all return in their old sequence.
  std::vector<std::unique_ptr<GSobjIndexFile>> kept;
  for (int n = 1; n <= IndexSlotsUsed; ++n) {
    if (GSobjIndexFile* ix = index_file(n); ix && ix->DiskFile) {
      reopen.push_back(ix->DiskFile->dfFileName);
    } else if (ix) {
      // With the pointer cleared, gsIndexClear does not reset a range on a tag that has been moved
      // aside.
      if (IndexMaster && IndexMaster->Owner == ix) IndexMaster = nullptr;
      reopen.emplace_back();
      kept.push_back(std::move(IndexStack[static_cast<size_t>(n)]));
    }
  }
  // Copied now because gsIndexClear empties PrimaryTagName.
  const std::string order = PrimaryTagName;
  const int32_t record = RecNumber;

  auto reopen_all = [&] {
    size_t next_kept = 0;
    for (const std::string& name : reopen) {
      if (!name.empty())
        gsIndexRoute(name);
      else if (next_kept < kept.size())
        gsIndexInsert(kept[next_kept++]);
    }
    // The build read every record: go back to the one we were on.
    if (record > 0 && record <= NumRecs) read_plain(record);
    // The build may have replaced the file that held this tag; the table then goes on without an
    // order.
    try {
      gsSetTagTo(order, true);
    } catch (const ECorvaneError&) {
      gsSetTagTo("", true);
    }
  };
  try {
    // Declared first so that it ends last, after the new index file is closed.
    BuildScope scope(*this);
    gsIndexClear();
    gsSetDBFCache(true);
    // Held here and not in a slot: it closes when this block ends, before reopen_all may open the
    // same file again.
    std::unique_ptr<GSobjIndexFile> ix =
        make_index_file(kind, this, full, true, dfFileShrd, true, overwrite);
    if (ix && ix->Corrupted) gsRaiseError(GSMsg::IndexCorrupted, {full});
    if (!ix || !ix->DiskFile) gsRaiseError(GSMsg::FileNotFound, {full});
    const bool general = gs_sort_is_general(ascnd);
    ix->Dictionary = general;
    // The default collation is shared beyond this handler, so it goes back to Machine even when
    // AddTag throws.
    struct CollateScope {
      ~CollateScope() { gsCDXDefaultCollate = GSsetCDXCollateType::Machine; }
    } collate;
    if (kind == IndexKind::Cdx)
      gsCDXDefaultCollate = general ? GSsetCDXCollateType::General : GSsetCDXCollateType::Machine;
    dState = dbIndex;
    if (!ix->AddTag(tag_name, keyexpr, forexpr, gs_sort_is_ascending(ascnd),
                    uniq == GSsetIndexUnique::Unique))
      gsRaiseError(GSMsg::NoIndexKey);
  } catch (...) {
    try {
      reopen_all();
    } catch (const platform::Exception&) {
      // The build's own failure is the one to report.
    }
    throw;
  }
  // Runs after the scope has ended, so the records are read in the browse state again.
  reopen_all();
  return 0;
}

// Builds an index held in memory and makes its tag the controlling one. Success is always true;
// failures throw.
bool GSO_dBHandler::gsMemoryIndexAdd(const std::string& tag, const std::string& keyexpr,
                                     const std::string& forexpr, GSsetIndexUnique uniq,
                                     GSsetSortStatus ascnd) {
  const std::string name = gsUpperCase(trimmed(tag));
  const std::string key = trimmed(keyexpr);
  if (name.empty()) gsRaiseError(GSMsg::TagFieldEmpty);
  if (key.empty()) gsRaiseError(GSMsg::NoIndexKey);
  check_tag_name(name);
  // An earlier memory index of the same name is replaced, and its slot is free again before the
  // slots are searched.
  gsIndexFileRemove(name);
  bool free_slot = false;
  for (int n = 1; n <= kMaxIndexFiles && !free_slot; ++n) free_slot = !index_file(n);
  if (!free_slot)
    throw ECorvaneError("Cannot make memory index " + name + ": " + std::to_string(kMaxIndexFiles) +
                        " index files are open on " + dfFileName);
  std::unique_ptr<GSobjIndexFile> ix = std::make_unique<GSobjMIXFile>(this, name);
  if (!ix->CreateOK || ix->Corrupted) gsRaiseError(GSMsg::IndexCorrupted, {name + "(Memory)"});
  const int32_t record = RecNumber;
  {
    BuildScope scope(*this);
    gsSetDBFCache(true);
    const bool general = gs_sort_is_general(ascnd);
    ix->Dictionary = general;
    struct CollateScope {
      ~CollateScope() { gsCDXDefaultCollate = GSsetCDXCollateType::Machine; }
    } collate;
    gsCDXDefaultCollate = general ? GSsetCDXCollateType::General : GSsetCDXCollateType::Machine;
    dState = dbIndex;
    if (!ix->AddTag(name, key, trimmed(forexpr), gs_sort_is_ascending(ascnd),
                    uniq == GSsetIndexUnique::Unique))
      gsRaiseError(GSMsg::NoIndexKey);
  }
  // The build read every record: the current one comes back first.
  if (record > 0 && record <= NumRecs) read_plain(record);
  // Only a finished index reaches a slot; if the build throws, the local pointer destroys it.
  gsIndexInsert(ix);
  gsSetTagTo(name, false);
  return true;
}

// Makes the named tag the controlling one and returns its slot, or 0 for a blank name, which ends
// the order. SameRec asks to stay on the current record.
int GSO_dBHandler::gsSetTagTo(const std::string& TName, bool SameRec) {
  const std::string name = gsUpperCase(trimmed(TName));
  if (name.empty()) {
    if (IndexMaster) close_order(*IndexMaster);
    IndexMaster = nullptr;
    PrimaryTagName.clear();
    gsSetDBFCache(true);
    if (!SameRec) gsGetRec(recFirst);
    return 0;
  }
  check_tag_name(name);
  GSobjIndexTag* found = nullptr;
  int slot = 0;
  // The first slot holding the tag wins, and the loop stops before slot moves on.
  for (int n = 1; n <= IndexSlotsUsed && !found; ++n) {
    if (GSobjIndexFile* ix = index_file(n)) {
      found = ix->TagByName(name);
      slot = n;
    }
  }
  // Thrown before the old order is closed, so an unknown name leaves the present order in force.
  if (!found) gsRaiseError(GSMsg::TagNotFound, {TName});
  if (IndexMaster) close_order(*IndexMaster);
  // The record cache is off under a tag and on again without one.
  gsSetDBFCache(false);
  PrimaryTagName = name;
  IndexMaster = found;
  IndexMaster->TagOpen(GSsetTagOpen::FirstKey);
  if (SameRec && RecNumber > 0 && RecNumber <= NumRecs) {
    gsGetRec(RecNumber);
    // If the read leaves ResyncIndex set, the position falls back to the first record in the
    // order.
    if (ResyncIndex) gsGetRec(recFirst);
  } else {
    gsGetRec(recFirst);
  }
  return slot;
}

// Zero, a negative number or one past the last tag ends the order, as gsIndexPointer gives null
// for them.
void GSO_dBHandler::gsIndexOrder(int Value) {
  GSobjIndexTag* tag = gsIndexPointer(Value);
  gsSetTagTo(tag ? tag->TagName : std::string(), true);
}

// Numbers the tags from 1 straight through all open files. With 2 tags in the first file and 3 in
// the second, 4 skips the first file and asks the second for 4 - 2 - 1 = 1, its second tag counted
// from 0.
GSobjIndexTag* GSO_dBHandler::gsIndexPointer(int Value) const {
  if (Value < 1) return nullptr;
  int before = 0;
  for (int n = 1; n <= IndexSlotsUsed; ++n) {
    const GSobjIndexFile* ix = index_file(n);
    if (!ix) continue;
    if (Value <= before + ix->TagCount()) return ix->TagByNumber(Value - before - 1);
    before += ix->TagCount();
  }
  return nullptr;
}

GSobjIndexTag* GSO_dBHandler::gsIndexExpressionFind(const std::string& Value, bool Partial,
                                                    bool UseConditional) const {
  auto matches = [&](GSobjIndexTag* tag) {
    if (!tag || (tag->Conditional && !UseConditional)) return false;
    std::string expr = tag->GetIndexExpression();
    // Cuts the tag's expression to the length asked for, so "NAME+CITY" matches "NAME". An empty
    // Value then matches every tag that passes the conditional test.
    if (Partial && expr.size() > Value.size()) expr.resize(Value.size());
    return expr == Value;
  };
  // The controlling tag is preferred over an equal one in an earlier slot.
  if (matches(IndexMaster)) return IndexMaster;
  for (int i = 1;; ++i) {
    GSobjIndexTag* tag = gsIndexPointer(i);
    if (!tag) return nullptr;
    if (matches(tag)) return tag;
  }
}

bool GSO_dBHandler::gsIndexKeyValue(int Value, TgsVariant& ExpVar) {
  GSobjIndexTag* tag = gsIndexPointer(Value);
  if (!tag) return false;
  tag->SolveExpression(ExpVar);
  return true;
}

// Returns 0 when the tag was deleted, 1 when the name is blank or no open file has it, and -1 when
// the file would not delete it.
int GSO_dBHandler::gsIndexTagRemove(const std::string&, const std::string& Tag) {
  const std::string name = trimmed(Tag);
  if (name.empty()) return 1;
  for (int n = 1; n <= IndexSlotsUsed; ++n) {
    GSobjIndexFile* ix = index_file(n);
    if (!ix) continue;
    GSobjIndexTag* tag = ix->TagByName(name);
    if (!tag) continue;
    // The order ends first, or IndexMaster would point to a deleted tag.
    if (tag == IndexMaster) gsSetTagTo("", true);
    if (!ix->DeleteTag(name)) return -1;
    // A file left without tags is closed and its slot freed.
    if (ix->TagCount() == 0) IndexStack[static_cast<size_t>(n)].reset();
    return 0;
  }
  return 1;
}

// Pack, zap and reindex call this before they change anything, so a refusal leaves table and
// indexes as they were.
void GSO_dBHandler::refuse_foreign_keys() const {
  for (int n = 1; n <= IndexSlotsUsed; ++n)
    if (const GSobjIndexFile* ix = index_file(n)) ix->refuse_foreign_keys();
}

// Rebuilds every open index in its slot, then sets the former order again and goes to the first
// record.
void GSO_dBHandler::gsReIndex() {
  refuse_foreign_keys();
  const std::string order = PrimaryTagName;
  // Clears PrimaryTagName too, which is why the name was copied first.
  gsSetTagTo("", true);
  {
    BuildScope scope(*this);
    gsSetDBFCache(true);
    dState = dbIndex;
    for (int n = 1; n <= IndexSlotsUsed; ++n)
      if (GSobjIndexFile* ix = index_file(n)) ix->Reindex();
  }
  gsSetTagTo(order, false);
}

bool GSO_dBHandler::gsWithIndex() { return index_file(1) != nullptr; }

// Without an order, or when KeyRead gives 0, the result is 0 and keyst is empty; otherwise keyst
// gets its own copy of the key's bytes.
int32_t GSO_dBHandler::gsGetKey(int32_t RecNum, std::string& keyst) {
  keyst.clear();
  if (!IndexMaster) return 0;
  const int32_t r = IndexMaster->KeyRead(RecNum);
  if (r != 0) keyst = std::string(IndexMaster->CurKeyInfo.bytes());
  return r;
}

// Asks the first tag of this name for a duplicate of the key and passes on its answer; -1 means no
// open file has the tag.
int32_t GSO_dBHandler::gsHuntDuplicate(const std::string& st, const std::string& ky) {
  const std::string name = trimmed(st);
  for (int n = 1; n <= IndexSlotsUsed; ++n) {
    GSobjIndexFile* ix = index_file(n);
    GSobjIndexTag* tag = ix ? ix->TagByName(name) : nullptr;
    if (!tag) continue;
    TgsVariant key;
    key.PutString(ky);
    return tag->HuntDuplicate(key);
  }
  return -1;
}

}  // namespace engine
