/*
 * Keeps several index trees, the tags, in one MDX file. GSobjMDXFile owns the file header, hands
 * out block numbers and holds the list of tags; each GSobjMDXTag turns keys between their sortable
 * memory form and their stored form as pages are loaded and stored. A new tag goes from AddTag
 * through IndexTagNew and DoIndex to the sorter, which writes the pages; then the tag header is
 * stored, and the file header last. For a shared file, watch_ remembers what was last seen on
 * disk, and compare_with_disk reloads the tags when that differs.
 */
#include "engine/index/mdx/gsobj_mdx.h"

#include <algorithm>
#include <vector>

#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/index/index_format_support.h"
#include "engine/base/le_coding.h"
#include "engine/index/mdx/mdx_bulk.h"
#include "engine/index/mdx/mdx_number.h"

namespace engine {

namespace {

// Larger than any day number, so empty dates come after real ones in an ascending tag.
constexpr double kEmptyDate = 1e100;
constexpr int64_t kBlock = mdx::kBlockSize;

std::array<uint8_t, 3> today() {
  uint16_t month = 0, day = 0, year = 0;
  gsDateGlobal().Jul2MDY(gsDateGlobal().Date(), month, day, year);
  return {static_cast<uint8_t>(year % 100), static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
}

}  // namespace

// ---- tag ------------------------------------------------------------------

GSobjMDXTag::GSobjMDXTag(GSobjMDXFile* PIF, const std::string& ITN, int32_t TagHdr)
    : GSobjIndexTag(PIF, ITN), PagSize(PIF->MDXPageSize), file_(PIF) {
  TagSig = "MDX";
  DefaultLen = 10;
  // -1 takes a fresh header block, 0 or more loads the header found there, and another negative
  // value, such as the -2 of AddTag's probe, leaves the file alone.
  if (TagHdr == -1) {
    TagBlock = PIF->GetAvailPage();
    TagChanged = true;
  } else if (TagHdr >= 0) {
    TagBlock = TagHdr;
    TagLoad();
  }
}

char GSobjMDXTag::KeyFiller() const {
  // In a descending tag the blank 0x20 becomes 0xDF and 0x00 becomes 0xFF, so that complementing a
  // padded key in to_disk gives the plain filler back.
  const char base = KeyType == 'C' ? ' ' : '\0';
  return InvertCmpr ? static_cast<char>(~base) : base;
}

void GSobjMDXTag::AdjustValue(GSobjIndexKeyData& key, bool DoTrim) {
  if (key.TypeVar == gsvtBinary) return;  // already a key
  std::string bytes;
  if (KeyType == 'C') {
    bytes = key_text(key, DoTrim);
    if (bytes.size() > static_cast<size_t>(KeyLength)) bytes.resize(static_cast<size_t>(KeyLength));
  } else if (KeyType == 'N') {
    bytes = numeric_key(mdx::adjust_number(key_number(key, 'N', 0)));
  } else {
    bytes = numeric_key(key_number(key, 'D', kEmptyDate));
  }
  // Complemented last, on the finished bytes. Text shorter than KeyLength stays short here; in a
  // bulk build write_sorted pads it with KeyFiller, which is already complemented.
  if (InvertCmpr) bytes = complemented(bytes);
  key.PutBinary(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string GSobjMDXTag::to_disk(std::string_view memory_key) const {
  std::string key = InvertCmpr ? complemented(memory_key) : std::string(memory_key);
  if (KeyType == 'C') return key;
  const double value = numeric_value(key);
  if (KeyType == 'D') {
    std::string out(8, '\0');
    coding::put_f64(reinterpret_cast<uint8_t*>(out.data()), value);
    return out;
  }
  const auto form = mdx::encode_number(value);
  return std::string(reinterpret_cast<const char*>(form.data()), form.size());
}

std::string GSobjMDXTag::to_memory(std::string_view disk_key) const {
  std::string key;
  if (KeyType == 'C') {
    key.assign(disk_key);
  } else if (KeyType == 'D') {
    key = numeric_key(coding::get_f64(reinterpret_cast<const uint8_t*>(disk_key.data())));
  } else {
    const auto value = mdx::decode_number(reinterpret_cast<const uint8_t*>(disk_key.data()));
    if (!value) index_corrupted(file_->IndexName);
    key = numeric_key(*value);
  }
  return InvertCmpr ? complemented(key) : key;
}

bool GSobjMDXTag::derive_key_shape() {
  int32_t length = 0;
  const char type = key_value_shape(*this, length);
  if (type == 0) return false;
  // Checked before a field of the tag changes, so a refusal leaves it as it was; an empty text on
  // the current record has length 0 and is refused.
  if (type == 'C') check_key_length_fits(length, mdx::kMaxKeyLength);
  KeyType = type;
  // Two lengths are in play: Geometry counts the bytes stored in the file, kNumberKeyLength for a
  // number, while KeyLength counts the memory key, 8 bytes for numbers and dates.
  const int32_t stored = type == 'C' ? length : type == 'N' ? mdx::kNumberKeyLength : 8;
  Geometry = mdx::geometry_for(stored, PagSize);
  KeyLength = static_cast<int16_t>(type == 'C' ? length : 8);
  MaxKeys = static_cast<uint16_t>(Geometry.max_keys);
  EntryLength = static_cast<uint16_t>(Geometry.entry_length);
  return true;
}

bool GSobjMDXTag::IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                              bool Uniq) {
  if (!GSobjIndexTag::IndexTagNew(KeyExp, ForExp, Ascnd, Uniq)) return false;
  // Set before DoIndex, because AdjustValue and KeyFiller read it while the keys are made.
  InvertCmpr = !Ascnd;
  if (!derive_key_shape()) return false;
  std::vector<uint8_t> zero(static_cast<size_t>(PagSize), 0);
  // Writing the zeroed header page makes the file cover it, so GetAvailPage cannot give the block
  // out again when it counts from the file size.
  file_->PageWrite(TagBlock * kBlock, zero.data(), PagSize);
  DoIndex();
  TagChanged = true;
  // The header is stored after the build, which sets RootBlock and the allocation chain.
  TagStore();
  return true;
}

// Reads the root from the first four bytes of the header on disk, without touching RootBlock; -1
// when the read fails.
int32_t GSobjMDXTag::GetTagRoot() {
  uint8_t buf[4];
  if (!file_->PageRead(TagBlock * kBlock, buf, 4)) return -1;
  return coding::get_i32(buf);
}

void GSobjMDXTag::PageLoad(GSobjIndexKey& page) {
  std::vector<uint8_t> buf(static_cast<size_t>(PagSize));
  if (page.Page < mdx::kHeadBlocks || !file_->PageRead(page.Page * kBlock, buf.data(), PagSize))
    index_corrupted(file_->IndexName);
  file_->saw_page(page.Page, buf.data(), PagSize);
  const mdx::MdxPage stored = mdx::decode_page(buf.data(), Geometry, file_->IndexName);
  // The link is kept here because PageStore must write it back unchanged.
  previous_[page.Page] = stored.previous;
  load_bplus_page(page, stored.leaf, stored.entries, KeyLength, RootBlock,
                  [&](const std::string& key) { return to_memory(key); });
}

void GSobjMDXTag::PageStore(GSobjIndexKey& page) {
  mdx::MdxPage stored;
  stored.leaf = page.leaf();
  // With both chain ends at 0, storing new pages 10 and then 12 gives page 10 the link 0 and page
  // 12 the link 10; MDXFirstAvail stays 10 and MDXFinalAvail becomes 12.
  const auto known = previous_.find(page.Page);
  if (known != previous_.end()) {
    stored.previous = known->second;
  } else {
    // A page new to the tag: it records the one allocated before it.
    stored.previous = MDXFinalAvail;
    MDXFinalAvail = page.Page;
    if (MDXFirstAvail == 0) MDXFirstAvail = page.Page;
    previous_[page.Page] = stored.previous;
    // The chain ends live in the tag header, so change_done has to store it.
    TagChanged = true;
  }
  stored.entries = bplus_entries(page, [&](std::string_view key) { return to_disk(key); });
  std::vector<uint8_t> buf(static_cast<size_t>(PagSize));
  // The plain filler, not KeyFiller: to_disk has already undone the complement.
  mdx::encode_page(stored, Geometry, KeyType == 'C' ? ' ' : '\0', buf.data());
  file_->PageWrite(page.Page * kBlock, buf.data(), PagSize);
  // Noted as seen, or the next comparison would take this write for another process's.
  file_->saw_page(page.Page, buf.data(), PagSize);
  page.IsRoot = page.Page == RootBlock;
  page.Changed = false;
}

bool GSobjMDXTag::TagLoad() {
  std::vector<uint8_t> buf(static_cast<size_t>(PagSize));
  if (!file_->PageRead(TagBlock * kBlock, buf.data(), PagSize)) index_corrupted(file_->IndexName);
  const mdx::MdxTagHeader h = mdx::decode_tag_header(buf.data(), PagSize, file_->IndexName);
  const int64_t size = file_->DiskFile ? file_->DiskFile->gsFileSize() : 0;
  if (h.root * kBlock + PagSize > size) index_corrupted(file_->IndexName);
  RootBlock = h.root;
  KeyType = h.key_type;
  Geometry = h.geometry;
  KeyLength = static_cast<int16_t>(KeyType == 'C' ? h.geometry.key_length : 8);
  MaxKeys = static_cast<uint16_t>(h.geometry.max_keys);
  EntryLength = static_cast<uint16_t>(h.geometry.entry_length);
  AscendKey = !h.descending;
  InvertCmpr = h.descending;
  UniqueKey = h.unique;
  Conditional = h.has_for;
  KeyExpr = h.key_expression;
  ForExpr = h.has_for ? h.for_expression : std::string();
  MDXFirstAvail = h.first_avail;
  MDXFinalAvail = h.final_avail;
  TagChanged = false;
  return true;
}

void GSobjMDXTag::TagStore() {
  mdx::MdxTagHeader h;
  h.root = RootBlock;
  h.key_type = KeyType;
  h.descending = !AscendKey;
  h.unique = UniqueKey;
  h.geometry = Geometry;
  h.key_expression = KeyExpr;
  h.has_for = Conditional;
  h.for_expression = ForExpr;
  h.first_avail = MDXFirstAvail;
  h.final_avail = MDXFinalAvail;
  std::vector<uint8_t> buf(static_cast<size_t>(PagSize));
  mdx::encode_tag_header(h, buf.data());
  file_->PageWrite(TagBlock * kBlock, buf.data(), PagSize);
  TagChanged = false;
}

bool GSobjMDXTag::page_fits(const GSobjIndexKey& page) const {
  // The last entry of an interior page carries no key, so with MaxKeys 10 a leaf takes 10 entries
  // and an interior page 11.
  return page.Count() <= MaxKeys + (page.leaf() ? 0 : 1);
}

size_t GSobjMDXTag::split_point(const GSobjIndexKey& page) const {
  return (page.entries.size() + 1) / 2;
}

void GSobjMDXTag::DoIndex() {
  // Links noted for the old tree must not pass to new pages that get the same block numbers.
  previous_.clear();
  build_in_bulk<GSobjSortMDX>(*this);
}

// ---- bulk build -------------------------------------------------------------

void GSobjSortMDX::OutputWord() {
  // Page numbers count blocks, so the unit is the block size even when a page spans several
  // blocks.
  IndexFileSink sink(*tag_->Owner, mdx::kBlockSize);
  mdx::MdxBulkWriter writer(sink, tag_->Geometry, tag_->KeyType == 'C' ? ' ' : '\0',
                            tag_->MDXFirstAvail, tag_->MDXFinalAvail);
  write_sorted(writer);
  // Read back only after write_sorted, whose call to finish writes the last pages.
  tag_->MDXFirstAvail = writer.first_avail();
  tag_->MDXFinalAvail = writer.final_avail();
}

// ---- file -------------------------------------------------------------------

GSobjMDXFile::GSobjMDXFile(GSindexTableLink* PDB, const std::string& FN, bool ReadWrite,
                           bool Shared, bool Create, bool Overwrite)
    : GSobjIndexFile(PDB) {
  MDXOpening = true;
  if (!IndexFileOpen(FN, ".mdx", ReadWrite, Shared, Create, Overwrite)) {
    MDXOpening = false;
    return;
  }
  const int64_t size = DiskFile->gsFileSize();
  // Only a file the caller asked to create gets a new header: an empty one
  // found on disk is a damaged file, refused below like any short one.
  if (size == 0 && Create && DiskFile->dfReadWrite) {
    header_.table_name = PDB ? gsUpperCase(gsBaseName(PDB->table_file_name())) : std::string();
    header_.change_date = header_.create_date = today();
    NextAvail = mdx::kHeadBlocks;
    write_header();
  } else {
    if (size < mdx::kHeadSize) index_corrupted(IndexName);
    std::vector<uint8_t> head(mdx::kHeadSize);
    if (!PageRead(0, head.data(), mdx::kHeadSize)) index_corrupted(IndexName);
    header_ = mdx::decode_file_header(head.data(), size, IndexName);
    // Needed before the tags are made: each copies the page size and loads its header at once.
    MDXPageSize = header_.page_size;
    MDXChunks = header_.chunks;
    NextAvail = static_cast<int32_t>(size / kBlock);
    for (const mdx::MdxTagEntry& entry : header_.tags) {
      auto* tag = new GSobjMDXTag(this, gsUpperCase(entry.name), entry.header_block);
      TagList.Insert(tag);
    }
  }
  if (PDB && !PDB->index_flag() && !PDB->table_read_only() && DiskFile->dfReadWrite) {
    const std::string table = PDB->table_file_name();
    const size_t dot = gs_extension_pos(table);
    const std::string ext = dot == std::string::npos ? std::string() : table.substr(dot);
    // The index belongs to the table when both paths agree apart from the extension:
    // /data/orders.mdx becomes /data/orders.dbf and matches that table.
    if (gsCompareText(gs_change_ext(DiskFile->dfFileName, ext), table) == 0) PDB->set_index_flag();
  }
  MDXChanged = false;
  MDXOpening = false;
  CreateOK = true;
  note_disk();
}

GSobjMDXFile::~GSobjMDXFile() {
  try {
    // Tags close first, because whatever they write through PageWrite sets MDXChanged.
    for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->TagClose();
    if (MDXChanged) write_header();
  } catch (...) {  // closing never throws; a failed write was reported by the write
  }
}

void GSobjMDXFile::write_header() {
  header_.change_date = today();
  header_.chunks = MDXChunks;
  header_.page_size = MDXPageSize;
  const int64_t size = DiskFile ? DiskFile->gsFileSize() : 0;
  // The largest of the three wins, so a NextAvail of -1 drops out, and a file of ten blocks and
  // one byte counts as 11.
  header_.next_free = static_cast<int32_t>(
      std::max<int64_t>({NextAvail, (size + kBlock - 1) / kBlock, mdx::kHeadBlocks}));
  header_.tags.clear();
  for (int i = 0; i < TagList.Count(); ++i) {
    const GSobjIndexTag* t = TagList.Items(i);
    header_.tags.push_back({t->TagBlock, t->TagName, t->KeyType});
  }
  std::vector<uint8_t> head(mdx::kHeadSize);
  mdx::encode_file_header(header_, head.data());
  GSobjIndexFile::PageWrite(0, head.data(), mdx::kHeadSize);
  MDXChanged = false;
}

bool GSobjMDXFile::PageWrite(int64_t Blok, const void* Page, int32_t Size) {
  MDXChanged = true;
  return GSobjIndexFile::PageWrite(Blok, Page, Size);
}

void GSobjMDXFile::Rename(const std::string& NewName) {
  if (!DiskFile) return;
  std::string name = gsDefaultExt(NewName, ".mdx");
  if (name.find('/') == std::string::npos) {
    // A bare name stays in the old directory: b for /data/a.mdx gives /data/b.mdx.
    const std::string& old = DiskFile->dfFileName;
    const size_t slash = old.find_last_of('/');
    if (slash != std::string::npos) name = old.substr(0, slash + 1) + name;
  }
  DiskFile->gsRename(name);
  const size_t slash = name.find_last_of('/');
  IndexName = slash == std::string::npos ? name : name.substr(slash + 1);
  header_.table_name = gsUpperCase(gsBaseName(name)).substr(0, mdx::kMaxTableName);
  write_header();
}

int32_t GSobjMDXFile::GetAvailPage() {
  if (NextAvail < 0) {
    const int64_t size = DiskFile ? DiskFile->gsFileSize() : 0;
    NextAvail =
        static_cast<int32_t>(std::max<int64_t>((size + kBlock - 1) / kBlock, mdx::kHeadBlocks));
  }
  const int32_t block = NextAvail;
  // One page takes MDXChunks blocks: with 2, a call returning 10 is followed by one returning 12.
  // Nothing is written here; the caller fills the page.
  NextAvail += MDXChunks;
  return block;
}

int32_t GSobjMDXFile::ResetAvailPage() {
  NextAvail = -1;
  return -1;
}

void GSobjMDXFile::change_done() {
  // Tag headers go first, as storing one makes the file header due; note_disk comes last, to
  // record the final bytes.
  for (int i = 0; i < TagList.Count(); ++i)
    if (TagList.Items(i)->TagChanged) TagList.Items(i)->TagStore();
  if (MDXChanged) write_header();
  note_disk();
}

namespace {
// The file header's words that change with the file: last change, tag
// count, next free block.
constexpr size_t kWatchedHeader = 48;
// A tag header's root, flags, geometry and allocation chain.
constexpr size_t kWatchedTagHeader = 256;
}  // namespace

void GSobjMDXFile::note_disk() {
  if (!DiskFile || !DiskFile->dfFileShrd) return;
  watch_.file_size_ = DiskFile->gsFileSize();
  watch_.note(*this, 0, kWatchedHeader);
  for (int i = 0; i < TagList.Count(); ++i)
    watch_.note(*this, int64_t{TagList.Items(i)->TagBlock} * kBlock, kWatchedTagHeader);
}

bool GSobjMDXFile::compare_with_disk(bool everything) {
  bool changed = everything && (DiskFile->gsFileSize() != watch_.file_size_ ||
                                watch_.differs(*this, 0, kWatchedHeader));
  for (int i = 0; i < TagList.Count() && !changed; ++i) {
    const GSobjIndexTag* tag = TagList.Items(i);
    const std::vector<int32_t> pages = tag->path_pages();
    // With everything false, the size and the file header are not compared, and tags without an
    // open path are passed over.
    if (!everything && pages.empty()) continue;
    changed = watch_.differs(*this, int64_t{tag->TagBlock} * kBlock, kWatchedTagHeader);
    for (size_t p = 0; p < pages.size() && !changed; ++p)
      changed = watch_.differs(*this, int64_t{pages[p]} * kBlock, static_cast<size_t>(MDXPageSize));
  }
  if (!changed) return false;
  // What was remembered is now stale: paths and page links go before TagLoad reads the new root,
  // and NextAvail is worked out again from the file size.
  NextAvail = -1;
  watch_.forget();
  for (int i = 0; i < TagList.Count(); ++i) {
    auto* tag = static_cast<GSobjMDXTag*>(TagList.Items(i));
    tag->drop_path();
    tag->forget_pages();
    tag->TagLoad();
  }
  note_disk();
  return true;
}

bool GSobjMDXFile::ExternalChange() {
  // Inside a change the file is locked: what differs was written here.
  if (!DiskFile || !DiskFile->dfFileShrd || change_depth_ > 0) return false;
  return compare_with_disk(false);
}

bool GSobjMDXFile::external_change_for_write() {
  if (!DiskFile || !DiskFile->dfFileShrd) return false;
  return compare_with_disk(true);
}

bool GSobjMDXFile::AddTag(const std::string& ITN, const std::string& KeyExp,
                          const std::string& ForExp, bool Ascnd, bool Uniq) {
  const std::string name = gsUpperCase(ITN);
  mdx::check_tag_fits(name, KeyExp, ForExp);
  if (name.empty() || !DiskFile) return false;
  GSobjIndexTag* same = nullptr;
  for (int i = 0; i < TagList.Count(); ++i)
    if (gsCompareText(TagList.Items(i)->TagName, name) == 0) same = TagList.Items(i);
  // A tag about to be replaced frees its place, so it is not counted.
  mdx::check_tag_room(TagList.Count() - (same ? 1 : 0), IndexName);
  if (!Owner || !Owner->expression_valid(KeyExp) ||
      (!ForExp.empty() && !Owner->expression_valid(ForExp)))
    return false;
  {
    // The probe runs the key checks without taking a block, so a bad key is refused, by false or
    // an exception, while the tag to be replaced still exists.
    GSobjMDXTag probe(this, name, -2);
    probe.KeyExpr = KeyExp;
    if (!probe.derive_key_shape()) return false;
  }
  GSindexChange change(this);
  if (same) discard_tag(same);
  auto* tag = new GSobjMDXTag(this, name, -1);
  // Tags are kept in name order.
  std::vector<GSobjIndexTag*> tags;
  for (int i = 0; i < TagList.Count(); ++i) tags.push_back(TagList.Items(i));
  auto at = std::find_if(tags.begin(), tags.end(), [&](const GSobjIndexTag* t) {
    return gsCompareText(t->TagName, name) > 0;
  });
  tags.insert(at, tag);
  while (TagList.Count() > 0) TagList.Remove(TagList.Items(0));
  for (GSobjIndexTag* t : tags) TagList.Insert(t);
  const bool ok = tag->IndexTagNew(KeyExp, ForExp, Ascnd, Uniq);
  // Written after the build, since the header lists each tag's KeyType, which IndexTagNew sets.
  write_header();
  change.finish();
  return ok;
}

bool GSobjMDXFile::DeleteTag(const std::string& ITN) {
  GSobjIndexTag* tag = nullptr;
  for (int i = 0; i < TagList.Count(); ++i)
    if (gsCompareText(TagList.Items(i)->TagName, ITN) == 0) tag = TagList.Items(i);
  if (!tag) return false;
  {
    // The inner scope ends the change before Reindex takes a lock of its own.
    GSindexChange change(this);
    discard_tag(tag);
    write_header();
    change.finish();
  }
  // With no tag left, Reindex cuts the file back to its head.
  if (TagList.Count() == 0) Reindex();
  return true;
}

void GSobjMDXFile::Reindex() {
  if (!DiskFile) return;
  GSindexFileLock lock(*DiskFile);
  for (int i = 0; i < TagList.Count(); ++i) {
    TagList.Items(i)->drop_path();
    TagList.Items(i)->TagChanged = false;  // every header is written anew
  }
  DiskFile->gsTruncate(static_cast<uint64_t>(MDXHeadSize));
  NextAvail = MDXHeadSize / mdx::kBlockSize;
  for (int i = 0; i < TagList.Count(); ++i) {
    auto* tag = static_cast<GSobjMDXTag*>(TagList.Items(i));
    // Taken before DoIndex, so each tag header lies in front of its pages.
    tag->TagBlock = GetAvailPage();
    // The old chain names blocks that the truncation removed, so it starts from nothing.
    tag->MDXFirstAvail = tag->MDXFinalAvail = 0;
    tag->DoIndex();
    tag->TagStore();
  }
  write_header();
  // Unlocked only once the file header is written, so that the lock covers the whole rebuild.
  lock.finish();
}

}  // namespace engine
