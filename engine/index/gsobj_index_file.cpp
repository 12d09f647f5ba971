// The index file: opening, the index lock and the changes it guards, pages
// through the cipher, and finding tags.
#include "engine/index/gsobj_index.h"

#include <algorithm>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_lock_protocol.h"
#include "engine/index/index_disk_file.h"
#include "engine/table/gs_cipher.h"

namespace engine {

// Without a table link the default lock protocol applies. Owner may stay null, so later code here
// tests it before asking for passwords or a table path.
GSobjIndexFile::GSobjIndexFile(GSindexTableLink* PDB) : Owner(PDB) {
  ixSetLockProtocol(PDB ? PDB->lock_protocol() : GSsetLokProtocol::Default);
}

GSobjIndexFile::~GSobjIndexFile() = default;

bool GSobjIndexFile::AddTag(const std::string& /*ITN*/, const std::string& /*KeyExp*/,
                            const std::string& /*ForExp*/, bool /*Ascnd*/, bool /*Uniq*/) {
  return false;
}

bool GSobjIndexFile::DeleteTag(const std::string& /*ITN*/) { return false; }

// The returned pointer is borrowed: DiskFile owns the file object. Null means that the file does
// not exist and was not to be created; DiskFile is then left as it was, while IndexName already
// holds the new name.
GSO_DiskFile* GSobjIndexFile::IndexFileOpen(const std::string& FN, const std::string& EX,
                                            bool ReadWrite, bool Shared, bool Create,
                                            bool Overwrite) {
  std::string name = FN;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
  name = gsDefaultExt(name, EX);
  const size_t slash = name.find_last_of('/');
  IndexName = slash == std::string::npos ? name : name.substr(slash + 1);
  // A name without a directory goes beside the table: with the table at data/cust.dbf, cust.cdx
  // becomes data/cust.cdx. IndexName keeps the bare name either way.
  if (slash == std::string::npos && Owner) {
    const std::string table = Owner->table_file_name();
    const size_t t = table.find_last_of('/');
    if (t != std::string::npos) name = table.substr(0, t + 1) + name;
  }
  std::unique_ptr<GSO_DiskFile> file = std::make_unique<IndexDiskFile>(name, ReadWrite, Shared);
  // An existing file without Overwrite takes the other branch and is opened with its contents. A
  // file to be created gets a second object, opened for writing and unshared whatever the caller
  // passed.
  if (Create && !(file->dfFileExst && !Overwrite)) {
    file = std::make_unique<IndexDiskFile>(name, true, false);
    file->gsReWrite();
  } else {
    if (!file->dfFileExst) return nullptr;
    file->gsReset();
  }
  DiskFile = std::move(file);
  return DiskFile.get();
}

void GSobjIndexFile::ixSetLockProtocol(GSsetLokProtocol LokProtocol) {
  const auto regions = gs_lock_regions(LokProtocol);
  // A protocol without regions changes nothing, so the style and the offsets still belong
  // together.
  if (!regions) return;
  dfLockStyle = LokProtocol;
  dfDirtyReadMin = regions->base;
  dfDirtyReadMax = regions->top;
  dfDirtyReadRng = regions->range;
  dfDirtyReadLmt = regions->top;
}

// An unshared file needs no lock and reports success. On a shared file a failed lock raises an
// error, with wait false too; the result false only means that no file is open.
bool GSobjIndexFile::IndexLock(bool wait) {
  if (!DiskFile) return false;
  if (!DiskFile->dfFileShrd) return true;
  uint64_t pos = dfDirtyReadMax, len = 1;
  // The locked bytes depend on the style: if the top offset were 1000, DB4Lock takes 999 and 1000,
  // ClipLock the one byte at the base offset, any other style byte 1000 alone.
  if (dfLockStyle == GSsetLokProtocol::DB4Lock) pos = dfDirtyReadMax - 1, len = 2;
  if (dfLockStyle == GSsetLokProtocol::ClipLock) pos = dfDirtyReadMin;
  // The waiting time is turned into a number of tries: 5000 ms with a delay of 50 gives 100. The
  // inner max keeps a zero delay from dividing by zero, the outer one grants at least one try.
  const int tries = !wait ? 1
                          : std::max(1, DiskFile->dfAccessMiliSeconds /
                                            std::max<int>(1, DiskFile->dfAccessMSecDelay));
  for (int i = 0; i < tries; ++i) {
    if (DiskFile->gsLockRecord(pos, len)) return true;
    gsSysSleep(DiskFile->dfAccessMSecDelay);
  }
  gsRaiseError(GSMsg::CannotLock, {IndexName});
}

void GSobjIndexFile::IndexUnlock() {
  if (DiskFile && DiskFile->dfFileShrd && DiskFile->dfLockRec > 0) DiskFile->gsUnLock();
}

void GSobjIndexFile::begin_change() {
  // Changes nest: only the outermost one locks and checks the file, inner ones just count. Each
  // successful begin needs one end_change or abandon_change.
  if (change_depth_++ > 0) return;
  pages_changed();
  try {
    if (Owner) Owner->index_changing();
    locked_here_ = IndexLock();
    // Asked only after the lock is taken, since another user could still write between an earlier
    // check and the lock. Page positions remembered from before such a change no longer hold, so
    // all tags are closed.
    if (external_change_for_write()) {
      ResetAvailPage();
      for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->TagClose();
    }
  } catch (...) {
    // No change begun: nothing may stay counted or locked.
    --change_depth_;
    if (locked_here_) IndexUnlock();
    locked_here_ = false;
    throw;
  }
}

void GSobjIndexFile::end_change() {
  if (--change_depth_ > 0) return;
  pages_changed();
  // The flag is copied and cleared first, so the object is already back in its idle state if
  // change_done throws.
  const bool unlock = locked_here_;
  locked_here_ = false;
  // The lock goes also when writing what the change left fails.
  try {
    // Runs while the lock is still held, so that what it writes is covered by the lock as well.
    change_done();
  } catch (...) {
    if (unlock) IndexUnlock();
    throw;
  }
  if (unlock) IndexUnlock();
}

// Ends a change as end_change does, but without change_done. It must not throw, because the
// destructor of GSindexChange calls it, possibly while another exception is under way.
void GSobjIndexFile::abandon_change() noexcept {
  if (--change_depth_ > 0) return;
  pages_changed();
  const bool unlock = locked_here_;
  locked_here_ = false;
  if (!unlock) return;
  try {
    IndexUnlock();
  } catch (...) {  // the failure that ended the change is the one to report
  }
}

void GSobjIndexFile::discard_tag(GSobjIndexTag* tag) {
  tag->drop_path();
  tag->TagChanged = false;
  TagList.FreeOne(tag);
}

// If begin_change throws, this object was never built and its destructor does not run; that is why
// begin_change takes back its own count and lock.
GSindexChange::GSindexChange(GSobjIndexFile* file) : file_(file) { file_->begin_change(); }

GSindexChange::~GSindexChange() {
  if (!finished_) file_->abandon_change();
}

void GSindexChange::finish() {
  // Set before the call: end_change lowers the depth even when it throws, and the destructor must
  // not lower it a second time.
  finished_ = true;
  file_->end_change();
}

void GSobjIndexFile::pages_changed() {
  // Paths only noted by seeks refer to the pages as they are now.
  for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->settle_path();
  // note_in_range stores this number with the leaf it judged, which ties that judgement to the
  // pages as they were then.
  ++page_generation_;
}

bool GSobjIndexFile::PageRead(int64_t Blok, void* Page, int32_t Size) {
  if (!DiskFile) return false;
  const int32_t got =
      DiskFile->gsRead(static_cast<uint64_t>(Blok), Page, static_cast<uint32_t>(Size));
  const std::string password = Owner ? Owner->input_password() : std::string();
  if (!password.empty()) {
    auto* bytes = static_cast<uint8_t*>(Page);
    // The cipher works on pieces of 512 bytes, each on its own: a page of 1024 takes two calls, at
    // 0 and 512. PageWrite and ixEncrypt cut in the same way, and the three must stay alike.
    for (int32_t at = 0; at < got; at += 512)
      gsCryptBuffer(password, bytes + at, bytes + at, std::min(512, got - at), 0);
  }
  return got == Size;
}

bool GSobjIndexFile::PageWrite(int64_t Blok, const void* Page, int32_t Size) {
  if (!DiskFile) return false;
  // Comes before the write, as noted paths must be settled while the old page is still in the
  // file.
  pages_changed();
  const std::string password = Owner ? Owner->output_password() : std::string();
  if (password.empty()) {
    DiskFile->gsWrite(static_cast<uint64_t>(Blok), Page, static_cast<uint32_t>(Size));
  } else {
    // The caller's page stays in plain form in memory, so a copy is enciphered.
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(Page),
                              static_cast<const uint8_t*>(Page) + Size);
    for (int32_t at = 0; at < Size; at += 512)
      gsCryptBuffer(password, copy.data() + at, copy.data() + at, std::min(512, Size - at), 1);
    DiskFile->gsWrite(static_cast<uint64_t>(Blok), copy.data(), static_cast<uint32_t>(Size));
  }
  return true;
}

void GSobjIndexFile::ixEncrypt() {
  if (!DiskFile || !Owner) return;
  pages_changed();
  const int64_t size = DiskFile->gsFileSize();
  uint8_t block[512];
  // Each block is read, deciphered with the input password, enciphered with the output password
  // and put back at its own offset. A tail shorter than 512 bytes is not touched.
  for (int64_t at = 0; at + 512 <= size; at += 512) {
    DiskFile->gsRead(static_cast<uint64_t>(at), block, 512);
    gsCryptBuffer(Owner->input_password(), block, block, 512, 0);
    gsCryptBuffer(Owner->output_password(), block, block, 512, 1);
    DiskFile->gsWrite(static_cast<uint64_t>(at), block, 512);
  }
}

bool GSobjIndexFile::TagUpdate(int32_t AKey, bool IsAppend) {
  NextAvail = -1;
  bool needed = false;
  // The loop runs to the end even once a tag needs work, because KeyUpdated must be cleared in
  // every tag; only the question to the later tags is skipped.
  for (int i = 0; i < TagList.Count(); ++i) {
    GSobjIndexTag* tag = TagList.Items(i);
    tag->KeyUpdated = false;
    needed = needed || tag->update_needed(IsAppend);
  }
  // A write that moves no entry leaves the file alone: no lock, no read.
  if (!needed) return false;
  return in_change(this, [&] {
    bool changed = false;
    // KeyUpdate stands left of the ||, so it runs for each tag even after an earlier one has
    // changed.
    for (int i = 0; i < TagList.Count(); ++i)
      changed = TagList.Items(i)->KeyUpdate(AKey, IsAppend) || changed;
    return changed;
  });
}

void GSobjIndexFile::check_record_write(int32_t recno, bool old_known) {
  // The tags only check here and raise an error to refuse; no entry is altered, so a refusal by
  // the third tag leaves the first two as they were.
  for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->check_record_write(recno, old_known);
}

void GSobjIndexFile::refuse_foreign_keys() const {
  for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->refuse_foreign_keys();
}

bool GSobjIndexFile::IsFileName(const std::string& IName) const {
  const size_t slash = IName.find_last_of('/');
  return gsCompareText(slash == std::string::npos ? IName : IName.substr(slash + 1), IndexName) ==
         0;
}

// Looks for the key expression, not the tag name, and the first match in list order wins. With
// AFor set, tags that have a condition are passed over.
GSobjIndexTag* GSobjIndexFile::KeyByName(const std::string& AKey, bool AFor) const {
  for (int i = 0; i < TagList.Count(); ++i) {
    GSobjIndexTag* tag = TagList.Items(i);
    if (AFor && tag->Conditional) continue;
    if (gsCompareText(tag->KeyExpr, AKey) == 0) return tag;
  }
  return nullptr;
}

bool GSobjIndexFile::Rename(const std::string& NewName) {
  if (!DiskFile) return false;
  const std::string& old = DiskFile->dfFileName;
  const size_t dot = gs_extension_pos(old);
  // The file keeps its present extension: cust.cdx renamed to client becomes client.cdx. The
  // target is complete before gsRename runs, as old refers to the disk file's own name.
  const std::string target =
      gs_change_ext(NewName, dot == std::string::npos ? "" : old.substr(dot));
  if (!DiskFile->gsRename(target)) return false;
  const size_t slash = target.find_last_of('/');
  IndexName = slash == std::string::npos ? target : target.substr(slash + 1);
  return true;
}

GSobjIndexTag* GSobjIndexFile::TagByName(const std::string& ITN) const {
  for (int i = 0; i < TagList.Count(); ++i)
    if (gsCompareText(TagList.Items(i)->TagName, ITN) == 0) return TagList.Items(i);
  return nullptr;
}

GSobjIndexTag* GSobjIndexFile::TagByNumber(int N) const {
  // Numbers count from 0; one outside the list gives null.
  return N >= 0 && N < TagList.Count() ? TagList.Items(N) : nullptr;
}

std::string GSobjIndexFile::GetFileName() const {
  return DiskFile ? DiskFile->dfFileName : IndexName;
}

}  // namespace engine
