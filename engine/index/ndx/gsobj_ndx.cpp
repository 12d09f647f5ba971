/*
 * Keeps a one-tag index file: page 0 is the header, the pages after it a B+-tree of 512-byte
 * nodes. The file object hands out pages, locks and truncates; the tag converts keys and encodes
 * or decodes nodes and header. A new or rebuilt index goes through the sorter and bulk writer, and
 * the header is stored afterwards because the root is known only then. On shared files, bytes read
 * or written here are noted in a watch, and a difference found later drops the loaded path and
 * reloads the header.
 */
#include "engine/index/ndx/gsobj_ndx.h"

#include <cstring>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/index/index_format_support.h"
#include "engine/base/le_coding.h"
#include "engine/index/ndx/ndx_bulk.h"

namespace engine {

namespace {

constexpr int32_t kPage = ndx::kPageSize;

[[noreturn]] void refuse(const char* what, const std::string& file) {
  throw ECorvaneError(gsFormatMessage(what, {file}));
}

}  // namespace

// ---- tag ------------------------------------------------------------------

GSobjNDXTag::GSobjNDXTag(GSobjNDXFile* PIF, const std::string& ITN)
    : GSobjIndexTag(PIF, ITN), file_(PIF) {
  TagSig = "NDX";
  DefaultLen = 1;
  TagBlock = 0;
}

// Keys are cut to KeyLength: with a length of 10, a 14-byte text keeps its first 10 bytes, while a
// shorter one is not padded here. Numbers and dates both take the sortable double form.
void GSobjNDXTag::AdjustValue(GSobjIndexKeyData& key, bool DoTrim) {
  if (key.TypeVar == gsvtBinary) return;  // already a key
  std::string bytes;
  if (KeyType == 'C') {
    bytes = key_text(key, DoTrim);
  } else {
    bytes = numeric_key(key_number(key, KeyType, ndx::kEmptyDate));
  }
  if (bytes.size() > static_cast<size_t>(KeyLength)) bytes.resize(static_cast<size_t>(KeyLength));
  key.PutBinary(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The bytes of the plain doubles in the pages do not sort in numeric order, so a non-character key
// is recoded; it must supply eight bytes.
std::string GSobjNDXTag::to_memory(std::string_view disk_key) const {
  if (KeyType == 'C') return std::string(disk_key);
  return numeric_key(coding::get_f64(reinterpret_cast<const uint8_t*>(disk_key.data())));
}

std::string GSobjNDXTag::to_disk(std::string_view memory_key) const {
  if (KeyType == 'C') return std::string(memory_key);
  std::string out(8, '\0');
  coding::put_f64(reinterpret_cast<uint8_t*>(out.data()), numeric_value(memory_key));
  return out;
}

// Only a character key uses the measured length; for other types geometry_for sets the key length
// itself and ignores the 12. The length check comes before the shape fields are set.
bool GSobjNDXTag::derive_key_shape() {
  int32_t length = 0;
  const char type = key_value_shape(*this, length);
  if (type == 0) return false;
  if (type == 'C') check_key_length_fits(length, ndx::kMaxKeyLength);
  KeyType = type;
  Geometry = ndx::geometry_for(type, type == 'C' ? length : 12);
  KeyLength = static_cast<int16_t>(Geometry.key_length);
  MaxKeys = static_cast<uint16_t>(Geometry.max_keys);
  EntryLength = static_cast<uint16_t>(Geometry.entry_length);
  return true;
}

bool GSobjNDXTag::IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                              bool Uniq) {
  if (!GSobjIndexTag::IndexTagNew(KeyExp, ForExp, Ascnd, Uniq)) return false;
  if (!derive_key_shape()) return false;
  uint8_t zero[kPage] = {};
  // Fills page 0 first; the real header can follow only when DoIndex has fixed the root.
  file_->PageWrite(0, zero, kPage);
  DoIndex();
  TagChanged = true;
  TagStore();
  return true;
}

int32_t GSobjNDXTag::GetTagRoot() {
  uint8_t buf[4];
  if (!file_->PageRead(0, buf, 4)) return -1;
  return coding::get_i32(buf);
}

void GSobjNDXTag::PageLoad(GSobjIndexKey& page) {
  uint8_t buf[kPage];
  // Page 0 is the header, so a node number must be positive.
  if (page.Page <= 0 || !file_->PageRead(int64_t{page.Page} * kPage, buf, kPage))
    index_corrupted(file_->IndexName);
  file_->saw_page(page.Page, buf);
  const ndx::NdxPage stored = ndx::decode_page(buf, Geometry, file_->IndexName);
  load_bplus_page(page, stored.leaf, stored.entries, KeyLength, RootBlock,
                  [&](const std::string& key) { return to_memory(key); });
}

void GSobjNDXTag::PageStore(GSobjIndexKey& page) {
  ndx::NdxPage stored;
  stored.leaf = page.leaf();
  stored.entries = bplus_entries(page, [&](std::string_view key) { return to_disk(key); });
  uint8_t buf[kPage];
  ndx::encode_page(stored, Geometry, KeyFiller(), buf);
  file_->PageWrite(int64_t{page.Page} * kPage, buf, kPage);
  file_->saw_page(page.Page, buf);
  page.IsRoot = page.Page == RootBlock;
  page.Changed = false;
}

bool GSobjNDXTag::TagLoad() {
  uint8_t buf[kPage];
  if (!file_->PageRead(0, buf, kPage)) index_corrupted(file_->IndexName);
  const ndx::NdxHeader h = ndx::decode_header(buf, file_->IndexName);
  const int64_t pages = file_->DiskFile ? file_->DiskFile->gsFileSize() / kPage : 0;
  // The division rounds down, so a root in a partial last page is refused: 1300 bytes make 2
  // pages, and only root 1 passes.
  if (h.root >= pages) index_corrupted(file_->IndexName);
  RootBlock = h.root;
  Geometry = h.geometry;
  KeyLength = static_cast<int16_t>(h.geometry.key_length);
  MaxKeys = static_cast<uint16_t>(h.geometry.max_keys);
  EntryLength = static_cast<uint16_t>(h.geometry.entry_length);
  UniqueKey = h.unique;
  // Set before the key type is worked out below, since telling a date from a number depends on the
  // expression.
  KeyExpr = h.key_expression;
  ForExpr.clear();
  Conditional = false;
  AscendKey = true;
  // The header tells character from numeric keys; dates are numeric keys
  // whose expression gives a date.
  KeyType = !h.numeric ? 'C' : loaded_key_type(*this) == 'D' ? 'D' : 'N';
  TagChanged = false;
  return true;
}

void GSobjNDXTag::TagStore() {
  ndx::NdxHeader h;
  h.root = RootBlock;
  // NextAvail is -1 after a reset, so the file size, rounded up to pages, then decides. Otherwise
  // the larger wins: NextAvail 5 with 1536 bytes on disk (3 pages) stores 5.
  const int64_t size = file_->DiskFile ? file_->DiskFile->gsFileSize() : 0;
  h.next_free =
      static_cast<int32_t>(std::max<int64_t>(file_->NextAvail, (size + kPage - 1) / kPage));
  h.numeric = KeyType != 'C';
  h.unique = UniqueKey;
  h.geometry = Geometry;
  h.key_expression = KeyExpr;
  uint8_t buf[kPage];
  ndx::encode_header(h, buf);
  file_->PageWrite(0, buf, kPage);
  TagChanged = false;
}

bool GSobjNDXTag::page_fits(const GSobjIndexKey& page) const { return page.Count() <= MaxKeys; }

// Rounds up: 5 entries give 3, 6 entries also 3.
size_t GSobjNDXTag::split_point(const GSobjIndexKey& page) const {
  return (page.entries.size() + 1) / 2;
}

void GSobjNDXTag::DoIndex() { build_in_bulk<GSobjSortNdx>(*this); }

// ---- bulk build -------------------------------------------------------------

void GSobjSortNdx::OutputWord() {
  IndexFileSink sink(*tag_->Owner, kPage);
  ndx::NdxBulkWriter writer(sink, tag_->Geometry, tag_->KeyFiller());
  write_sorted(writer);
}

// ---- file -------------------------------------------------------------------

GSobjNDXFile::GSobjNDXFile(GSindexTableLink* PDB, const std::string& FN, bool ReadWrite,
                           bool Shared, bool Create, bool Overwrite)
    : GSobjIndexFile(PDB) {
  if (!IndexFileOpen(FN, ".ndx", ReadWrite, Shared, Create, Overwrite)) return;
  if (Create) {
    NextAvail = 0;
  } else {
    auto* t = new GSobjNDXTag(this, gsBaseName(IndexName));
    TagList.Insert(t);
    t->TagLoad();
    NextAvail = static_cast<int32_t>(DiskFile->gsFileSize() / kPage);
  }
  CreateOK = true;
  note_disk();
}

GSobjNDXFile::~GSobjNDXFile() {
  try {
    for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->TagClose();
  } catch (...) {  // closing never throws; a failed write was reported by the write
  }
}

bool GSobjNDXFile::AddTag(const std::string& /*ITN*/, const std::string& KeyExp,
                          const std::string& ForExp, bool Ascnd, bool Uniq) {
  if (!ForExp.empty()) refuse("Index file %s cannot hold a FOR condition", IndexName);
  if (!Ascnd) refuse("Index file %s cannot hold a descending order", IndexName);
  ndx::check_expression(KeyExp);
  if (!DiskFile || !Owner || !Owner->expression_valid(KeyExp)) return false;
  {
    // A throwaway tag evaluates the expression first, so that one which fails or gives too long a
    // key is turned away while the old index is still intact.
    GSobjNDXTag probe(this, IndexName);
    probe.KeyExpr = KeyExp;
    if (!probe.derive_key_shape()) return false;
  }
  // The one tag is built anew from an empty file, under a lock of the
  // whole file.
  GSindexFileLock lock(*DiskFile);
  while (TagList.Count() > 0) discard_tag(TagList.Items(0));
  DiskFile->gsTruncate(0);
  NextAvail = 0;
  auto* t = new GSobjNDXTag(this, gsBaseName(IndexName));
  TagList.Insert(t);
  GetAvailPage();  // page 0: the header
  const bool ok = t->IndexTagNew(KeyExp, ForExp, Ascnd, Uniq);
  allocated_ = false;
  lock.finish();
  return ok;
}

int32_t GSobjNDXFile::GetAvailPage() {
  // A negative value means unknown: the next page then comes from the size, a partial last page
  // counting as used (1300 bytes give page 3).
  if (NextAvail < 0) {
    const int64_t size = DiskFile ? DiskFile->gsFileSize() : 0;
    NextAvail = static_cast<int32_t>((size + kPage - 1) / kPage);
  }
  allocated_ = true;
  return NextAvail++;
}

int32_t GSobjNDXFile::ResetAvailPage() {
  NextAvail = -1;
  return -1;
}

void GSobjNDXFile::change_done() {
  if (allocated_ && tag()) {
    allocated_ = false;
    tag()->TagStore();
  }
  note_disk();
}

void GSobjNDXFile::note_disk() {
  // An exclusively opened file has no other writer to watch for.
  if (!DiskFile || !DiskFile->dfFileShrd) return;
  watch_.file_size_ = DiskFile->gsFileSize();
  watch_.note(*this, 0, kPage);
}

bool GSobjNDXFile::compare_with_disk(bool everything) {
  GSobjNDXTag* t = tag();
  if (!t) return false;
  const std::vector<int32_t> pages = t->path_pages();
  // With no path loaded there are no cached nodes to go stale, so the lighter check ends here; the
  // check before a write goes on to the size and header.
  if (!everything && pages.empty()) return false;
  bool changed = (everything && DiskFile->gsFileSize() != watch_.file_size_) ||
                 watch_.differs(*this, 0, kPage);
  for (size_t p = 0; p < pages.size() && !changed; ++p)
    changed = watch_.differs(*this, int64_t{pages[p]} * kPage, kPage);
  if (!changed) return false;
  // Everything derived from the old contents goes before the reload: the next free page, the noted
  // bytes and the path. note_disk then records the new state, so the same change is not reported
  // twice.
  NextAvail = -1;
  watch_.forget();
  t->drop_path();
  t->TagLoad();
  note_disk();
  return true;
}

bool GSobjNDXFile::ExternalChange() {
  // Inside a change the file is locked: what differs was written here.
  if (!DiskFile || !DiskFile->dfFileShrd || change_depth_ > 0) return false;
  return compare_with_disk(false);
}

bool GSobjNDXFile::external_change_for_write() {
  if (!DiskFile || !DiskFile->dfFileShrd) return false;
  return compare_with_disk(true);
}

void GSobjNDXFile::Zap() {
  GSobjNDXTag* t = tag();
  if (!t || !DiskFile) return;
  GSindexFileLock lock(*DiskFile);
  t->TagClose();
  // Two pages remain: the header and page 1, the empty root leaf, so the next free page is 2.
  DiskFile->gsTruncate(2 * kPage);
  t->RootBlock = 1;
  NextAvail = 2;
  t->TagStore();
  GSobjIndexKey root(t, 1);
  root.PageType = GSsetPageType::RootLeaf;
  t->PageStore(root);
  allocated_ = false;
  lock.finish();
}

void GSobjNDXFile::Reindex() {
  GSobjNDXTag* t = tag();
  if (!t || !DiskFile) return;
  GSindexFileLock lock(*DiskFile);
  t->TagClose();
  // Keeps only the header page, so the rebuilt tree starts at page 1. The header is stored after
  // DoIndex, which sets the root it records.
  DiskFile->gsTruncate(kPage);
  NextAvail = 1;
  t->DoIndex();
  t->TagStore();
  allocated_ = false;
  lock.finish();
}

}  // namespace engine
