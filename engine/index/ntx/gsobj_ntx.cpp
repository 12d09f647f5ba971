/*
 * Presents the stored pages of a single-tag NTX file as framework pages and writes them back.
 * PageLoad builds entries with help from the parent on the current path, and PageStore reverses
 * that, setting aside a key the stored form cannot hold. TagUpdate and PageWrite only set flags;
 * change_done then adds the set-aside keys again and raises the header's counter once. AddTag,
 * Reindex and Zap do not wait for change_done: each takes the file lock, truncates, writes the new
 * tree and stores the header itself.
 */
#include "engine/index/ntx/gsobj_ntx.h"

#include <algorithm>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/index/index_format_support.h"
#include "engine/base/le_coding.h"
#include "engine/index/ntx/ntx_bulk.h"
#include "engine/index/ntx/ntx_keys.h"

namespace engine {

namespace {

constexpr int32_t kPage = ntx::kPageSize;
constexpr int32_t kDefaultWidth = 18, kDefaultDecimals = 4, kDateWidth = 8;
constexpr size_t kMaxTagName = 15;

}  // namespace

// ---- tag ------------------------------------------------------------------

GSobjNTXTag::GSobjNTXTag(GSobjNTXFile* PIF, const std::string& ITN)
    : GSobjIndexTag(PIF, ITN.substr(0, kMaxTagName)), file_(PIF) {
  TagSig = "NTX";
  DefaultLen = -1;
  TagBlock = 0;
}

// Turns a value into key bytes in place. The order matters: upper-casing and cutting to KeyLength
// work on the plain text, and complementing for a descending tag comes last.
void GSobjNTXTag::AdjustValue(GSobjIndexKeyData& key, bool DoTrim) {
  // A second pass would complement a descending key back to its plain form.
  if (key.TypeVar == gsvtBinary) return;  // already a key
  std::string bytes;
  if (KeyType == 'N') {
    bytes = ntx::number_key(key_number(key, 'N', 0), KeyLength, KeyDecimals);
  } else if (KeyType == 'D') {
    bytes = ntx::date_key(static_cast<int32_t>(key_number(key, 'D', 0)));
  } else {
    bytes = key_text(key, DoTrim);
    if (file_->Dictionary) bytes = gsUpperCase(bytes);
  }
  if (bytes.size() > static_cast<size_t>(KeyLength)) bytes.resize(static_cast<size_t>(KeyLength));
  if (InvertCmpr) bytes = complemented(bytes);
  key.PutBinary(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Complementing is its own inverse, so PageLoad applies the same step to get from stored bytes to
// memory bytes.
std::string GSobjNTXTag::to_disk(std::string_view memory_key) const {
  return InvertCmpr ? complemented(memory_key) : std::string(memory_key);
}

// Sets key type, length, decimals and page geometry together. AddTag also runs it on a throwaway
// tag, so a refusal comes before the old index is touched.
bool GSobjNTXTag::derive_key_shape() {
  int32_t length = 0;
  const char type = key_value_shape(*this, length);
  if (type == 0) return false;
  KeyType = type;
  KeyDecimals = 0;
  if (type == 'D') {
    length = kDateWidth;
  } else if (type == 'N') {
    // Only the text before the first blank is looked up: "PRICE * 2" takes the width of PRICE,
    // while "PRICE*2" is looked up whole and gets the defaults unless a field matches.
    const std::string field = KeyExpr.substr(0, KeyExpr.find(' '));
    int32_t width = 0, decimals = 0;
    GSindexTableLink* link = file_->Owner;
    if (link && link->field_width(field, width, decimals) && width > 0) {
      length = width;
      KeyDecimals = decimals;
    } else {
      length = kDefaultWidth;
      KeyDecimals = kDefaultDecimals;
    }
  }
  // Must come before the length is narrowed to 16 bits and used for the geometry.
  check_key_length_fits(length, ntx::kMaxKeyLength);
  Geometry = ntx::geometry_for(length);
  KeyLength = static_cast<int16_t>(length);
  MaxKeys = static_cast<uint16_t>(Geometry.max_keys);
  MinKeys = 1;
  EntryLength = static_cast<uint16_t>(Geometry.entry_length);
  return true;
}

bool GSobjNTXTag::IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                              bool Uniq) {
  if (!GSobjIndexTag::IndexTagNew(KeyExp, ForExp, Ascnd, Uniq)) return false;
  InvertCmpr = !Ascnd;
  if (!derive_key_shape()) return false;
  // Page 0 is filled with zeros for now, because the root offset is not known until DoIndex has
  // written the tree; TagStore then writes the real header.
  uint8_t zero[kPage] = {};
  file_->PageWrite(0, zero, kPage);
  DoIndex();
  TagChanged = true;
  TagStore();
  return true;
}

// Reads the root from the file, not from RootBlock; -1 when the header cannot be read.
int32_t GSobjNTXTag::GetTagRoot() {
  uint8_t buf[8];
  if (!file_->PageRead(0, buf, 8)) return -1;
  return coding::get_i32(buf + ntx::ntx_header::kRoot);
}

// Needs RootBlock to be current and, below the root, the parent at the end of the path with CurKey
// on this page. If the parent's entry does not point here, the page is treated as lying on the
// rightmost path.
void GSobjNTXTag::PageLoad(GSobjIndexKey& page) {
  uint8_t buf[kPage];
  if (page.Page < kPage || page.Page % kPage != 0 || !file_->PageRead(page.Page, buf, kPage))
    index_corrupted(file_->IndexName);
  const ntx::NtxPage stored = ntx::decode_page(buf, Geometry, file_->IndexName);
  page.IsRoot = page.Page == RootBlock;
  // The key that follows this page in its parent, unless the page is on
  // the tree's rightmost path.
  const GSobjIndexKeyData* follow = nullptr;
  if (!page.IsRoot && !path().empty()) {
    const GSobjIndexKey& parent = *path().back();
    if (parent.CurKey >= 0 && parent.CurKey < parent.Count() &&
        parent.entries[static_cast<size_t>(parent.CurKey)].Tag == page.Page) {
      // The parent's last entry holds a real key when the parent itself has a following key (Right
      // 0), so only a last entry in a parent with Right -1 means there is none.
      const bool rightmost = parent.CurKey == parent.Count() - 1 && parent.Right == -1;
      if (!rightmost) follow = &parent.entries[static_cast<size_t>(parent.CurKey)];
    }
  }
  page.PageType = stored.leaf ? (page.IsRoot ? GSsetPageType::RootLeaf : GSsetPageType::Leaf)
                              : (page.IsRoot ? GSsetPageType::Root : GSsetPageType::Node);
  page.Left = -1;
  page.Right = follow ? 0 : -1;
  page.entries.clear();
  page.entries.reserve(stored.entries.size() + 1);
  for (size_t i = 0; i < stored.entries.size(); ++i) {
    const IndexPageEntry& src = stored.entries[i];
    const bool key_entry = stored.leaf || i + 1 < stored.entries.size();
    if (!key_entry) break;
    GSobjIndexKeyData e;
    const std::string key = InvertCmpr ? complemented(src.key) : src.key;
    e.PutBinary(key.data(), KeyLength);
    // Tag is what the framework follows and Xtra keeps the record. An interior entry with child
    // 2048 and record 7 becomes Tag 2048, Xtra 7, so PageStore can write both back.
    e.Tag = stored.leaf ? src.record : src.child;
    e.Xtra = src.record;
    page.entries.push_back(std::move(e));
  }
  // A leaf of 3 stored keys with a following key gets 4 entries; an interior page of 2 keys gets
  // 3, the last one for its rightmost child.
  if (!stored.leaf || follow) {
    GSobjIndexKeyData e;
    if (follow) {
      // Copies only the value part. The parent's Tag is a page offset and must not reach this
      // entry, whose own Tag is set below.
      static_cast<TgsVariant&>(e) = *follow;
      e.Xtra = follow->Xtra;
    } else {
      const std::string top(static_cast<size_t>(KeyLength), '\xFF');  // after every key
      e.PutBinary(top.data(), KeyLength);
      e.Xtra = 0;
    }
    e.Tag = stored.leaf ? e.Xtra : stored.entries.back().child;
    page.entries.push_back(std::move(e));
  }
  // Kept so that PageStore can tell whether the rightmost child has gone since this page was last
  // read or written.
  if (!stored.leaf) {
    std::vector<int32_t>& children = children_[page.Page];
    children.clear();
    for (const GSobjIndexKeyData& e : page.entries) children.push_back(e.Tag);
  }
  page.Changed = false;
}

// Writes the page in stored form, without the extra entry's key. May queue a key in moved_keys_,
// which is then missing from the tree until add_moved_keys runs.
void GSobjNTXTag::PageStore(GSobjIndexKey& page) {
  ntx::NtxPage stored;
  stored.leaf = page.leaf();
  if (!stored.leaf && !page.entries.empty()) {
    std::vector<int32_t>& children = children_[page.Page];
    const int32_t last = page.entries.back().Tag;
    // A page on the rightmost path whose rightmost child fell out: its new
    // last key leaves the page and must come down below it.
    if (page.Right == -1 && !children.empty() && children.back() != last &&
        std::find(children.begin(), children.end(), last) != children.end()) {
      GSobjIndexKeyData key = page.entries.back();
      // The key goes back in as an ordinary one, so Tag must hold its record instead of a child
      // offset.
      key.Tag = key.Xtra;
      moved_keys_.push_back(std::move(key));
    }
    // Brought up to date at once, so storing the same page again does not queue the key twice.
    children.clear();
    for (const GSobjIndexKeyData& e : page.entries) children.push_back(e.Tag);
  }
  const bool extra = !stored.leaf || page.Right != -1;
  // The check for an empty page keeps the unsigned subtraction from wrapping.
  const size_t keys = page.entries.size() - (extra && !page.entries.empty() ? 1 : 0);
  for (size_t i = 0; i < keys; ++i) {
    const GSobjIndexKeyData& e = page.entries[i];
    stored.entries.push_back(
        {stored.leaf ? 0 : e.Tag, stored.leaf ? e.Tag : e.Xtra, to_disk(e.bytes())});
  }
  if (!stored.leaf && !page.entries.empty())
    stored.entries.push_back({page.entries.back().Tag, 0, {}});
  uint8_t buf[kPage];
  ntx::encode_page(stored, Geometry, buf);
  file_->PageWrite(page.Page, buf, kPage);
  page.IsRoot = page.Page == RootBlock;
  page.Changed = false;
}

// The caller repeats this while keys remain, because an add may store pages and so queue further
// keys.
void GSobjNTXTag::add_moved_keys() {
  const GSobjIndexKeyData position = CurKeyInfo;
  const bool bof = TagBOF, eof = TagEOF;
  std::vector<GSobjIndexKeyData> keys;
  // Emptied before the adds, so keys queued by KeyAdd collect in moved_keys_ and do not disturb
  // this loop.
  keys.swap(moved_keys_);
  for (GSobjIndexKeyData& key : keys) {
    drop_path();
    KeyAdd(key);
  }
  drop_path();
  CurKeyInfo = position;
  TagBOF = bof;
  TagEOF = eof;
}

// Fills the tag from the header and takes up the stored counter, against which ExternalChange
// later compares.
bool GSobjNTXTag::TagLoad() {
  uint8_t buf[kPage];
  if (!file_->PageRead(0, buf, kPage)) index_corrupted(file_->IndexName);
  const ntx::NtxHeader h = ntx::decode_header(buf, file_->IndexName);
  const int64_t size = file_->DiskFile ? file_->DiskFile->gsFileSize() : 0;
  // The whole root page must lie inside the file: a file of 2048 bytes allows a root at 1024 but
  // not at 2048.
  if (h.root + kPage > size) index_corrupted(file_->IndexName);
  file_->UpdtCtr = h.update_counter;
  RootBlock = h.root;
  Geometry = h.geometry;
  KeyLength = static_cast<int16_t>(h.geometry.key_length);
  KeyDecimals = h.decimals;
  MaxKeys = static_cast<uint16_t>(h.geometry.max_keys);
  MinKeys = static_cast<uint16_t>(h.min_keys);
  EntryLength = static_cast<uint16_t>(h.geometry.entry_length);
  AscendKey = !h.descending;
  InvertCmpr = h.descending;
  UniqueKey = h.unique;
  Conditional = h.has_for;
  KeyExpr = h.key_expression;
  ForExpr = h.has_for ? h.for_expression : std::string();
  KeyType = loaded_key_type(*this);
  TagChanged = false;
  return true;
}

// Writes the header from the tag's fields, so RootBlock and the file's UpdtCtr must be set first.
// It goes through PageWrite and therefore sets written_, which is why callers in the file class
// clear the flags afterwards.
void GSobjNTXTag::TagStore() {
  ntx::NtxHeader h;
  h.update_counter = file_->UpdtCtr;
  h.root = RootBlock;
  h.geometry = Geometry;
  h.decimals = KeyDecimals;
  h.min_keys = std::max<int32_t>(MinKeys, 1);
  h.key_expression = KeyExpr;
  h.unique = UniqueKey;
  h.descending = !AscendKey;
  h.has_for = Conditional;
  h.for_expression = ForExpr;
  uint8_t buf[kPage];
  ntx::encode_header(h, buf);
  file_->PageWrite(0, buf, kPage);
  TagChanged = false;
}

// The extra entry takes no key slot on disk: with MaxKeys 20, a leaf with Right 0 fits with 21
// entries, one with Right -1 with 20.
bool GSobjNTXTag::page_fits(const GSobjIndexKey& page) const {
  const bool extra = !page.leaf() || page.Right != -1;
  return page.Count() - (extra ? 1 : 0) <= MaxKeys;
}

// Half the entries rounded up, the extra one included: 21 entries give 11.
size_t GSobjNTXTag::split_point(const GSobjIndexKey& page) const {
  return (page.entries.size() + 1) / 2;
}

// The rebuilt tree may use the same offsets for other pages, so the remembered children must go
// first.
void GSobjNTXTag::DoIndex() {
  children_.clear();
  build_in_bulk<GSobjSortNTX>(*this);
}

// ---- bulk build -------------------------------------------------------------

void GSobjSortNTX::OutputWord() {
  IndexFileSink sink(*tag_->Owner, 1);
  // FCount only steers how full the pages get; fewer keys may arrive when the tag is unique.
  ntx::NtxBulkWriter writer(sink, tag_->Geometry, FCount);
  write_sorted(writer);
}

// ---- file -------------------------------------------------------------------

GSobjNTXFile::GSobjNTXFile(GSindexTableLink* PDB, const std::string& FN, bool ReadWrite,
                           bool Shared, bool Create, bool Overwrite)
    : GSobjIndexFile(PDB) {
  if (!IndexFileOpen(FN, ".ntx", ReadWrite, Shared, Create, Overwrite)) return;
  if (Create) {
    // A created file has no tag yet; the first page handed out will be the header at offset 0.
    NextAvail = 0;
    UpdtCtr = 1;
  } else {
    // The smallest index is a header and one root page, 2048 bytes.
    if (DiskFile->gsFileSize() < 2 * kPage) index_corrupted(IndexName);
    auto* t = new GSobjNTXTag(this, gsBaseName(IndexName));
    TagList.Insert(t);
    t->TagLoad();
    NextAvail = static_cast<int32_t>(DiskFile->gsFileSize());
  }
  written_ = record_written_ = false;
  CreateOK = true;
}

GSobjNTXFile::~GSobjNTXFile() {
  try {
    for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->TagClose();
  } catch (...) {  // closing never throws; a failed write was reported by the write
  }
}

// Everything that can refuse the expressions runs before the truncation, so a refusal leaves the
// existing index as it was.
bool GSobjNTXFile::AddTag(const std::string& /*ITN*/, const std::string& KeyExp,
                          const std::string& ForExp, bool Ascnd, bool Uniq) {
  ntx::check_expressions(KeyExp, ForExp);
  if (!DiskFile || !Owner || !Owner->expression_valid(KeyExp) ||
      (!ForExp.empty() && !Owner->expression_valid(ForExp)))
    return false;
  {
    GSobjNTXTag probe(this, IndexName);
    probe.KeyExpr = KeyExp;
    if (!probe.derive_key_shape()) return false;
  }
  GSindexFileLock lock(*DiskFile);
  // Read before the file is emptied, so the count goes on from the old index and other processes
  // see a difference: 7 is followed by 8. Without a tag it starts at 1.
  const uint16_t counter = TagList.Count() ? stored_counter() : 0;
  while (TagList.Count() > 0) discard_tag(TagList.Items(0));
  DiskFile->gsTruncate(0);
  NextAvail = 0;
  UpdtCtr = counter >= ntx::kMaxUpdateCounter ? 1 : static_cast<uint16_t>(counter + 1);
  auto* t = new GSobjNTXTag(this, gsBaseName(IndexName));
  TagList.Insert(t);
  GetAvailPage();  // offset 0: the header
  const bool ok = t->IndexTagNew(KeyExp, ForExp, Ascnd, Uniq);
  // The new counter is already in the header; flags left set would make change_done raise it
  // again.
  written_ = record_written_ = false;
  lock.finish();
  return ok;
}

// A negative NextAvail means the end must be worked out from the file size, rounded up to a whole
// page: 2500 bytes give 3072. After that, offsets are counted on in memory, even before the pages
// are written.
int32_t GSobjNTXFile::GetAvailPage() {
  if (NextAvail < 0) {
    const int64_t size = DiskFile ? DiskFile->gsFileSize() : 0;
    NextAvail = static_cast<int32_t>((size + kPage - 1) / kPage * kPage);
  }
  const int32_t page = NextAvail;
  NextAvail += kPage;
  return page;
}

int32_t GSobjNTXFile::ResetAvailPage() {
  NextAvail = -1;
  return -1;
}

bool GSobjNTXFile::TagUpdate(int32_t AKey, bool IsAppend) {
  if (!tag()) return false;
  // Set even if no page changes, so every record write raises the counter.
  record_written_ = true;
  return GSobjIndexFile::TagUpdate(AKey, IsAppend);
}

// Falling back to UpdtCtr makes a failed read look like no change to ExternalChange.
uint16_t GSobjNTXFile::stored_counter() {
  uint8_t head[4];
  if (!DiskFile || !PageRead(0, head, 4)) return UpdtCtr;
  return ntx::decode_update_counter(head);
}

bool GSobjNTXFile::ExternalChange() {
  if (!DiskFile || !DiskFile->dfFileShrd || !tag()) return false;
  const uint16_t stored = stored_counter();
  if (stored == UpdtCtr) return false;
  UpdtCtr = stored;
  // Another process may have lengthened the file and changed pages, so neither the remembered end
  // nor the loaded path can be used any more.
  NextAvail = -1;
  tag()->drop_path();
  return true;
}

bool GSobjNTXFile::PageWrite(int64_t Blok, const void* Page, int32_t Size) {
  written_ = true;
  return GSobjIndexFile::PageWrite(Blok, Page, Size);
}

// Counts on from the stored value, not from UpdtCtr. TagStore writes the whole header, so a
// changed RootBlock reaches the file here too. The caller must have checked that there is a tag.
void GSobjNTXFile::raise_counter() {
  const uint16_t stored = stored_counter();
  UpdtCtr = stored >= ntx::kMaxUpdateCounter ? 1 : static_cast<uint16_t>(stored + 1);
  tag()->TagStore();
}

// The set-aside keys go back first, so that the single raise of the counter also covers the pages
// they change.
void GSobjNTXFile::change_done() {
  if (!tag()) return;
  while (tag()->has_moved_keys()) {
    // Inside the change still: the adds open no change of their own.
    ++change_depth_;
    try {
      tag()->add_moved_keys();
    } catch (...) {
      --change_depth_;
      throw;
    }
    --change_depth_;
  }
  if (!(written_ || record_written_)) return;
  raise_counter();
  // Cleared only now, because raise_counter has just set written_ through its header write.
  written_ = record_written_ = false;
}

void GSobjNTXFile::Zap() {
  GSobjNTXTag* t = tag();
  if (!t || !DiskFile) return;
  GSindexFileLock lock(*DiskFile);
  t->TagClose();
  t->forget_pages();
  // The header page survives, since raise_counter reads the old counter from it.
  DiskFile->gsTruncate(2 * kPage);
  // Must be set before PageStore, which compares the page with RootBlock, and before
  // raise_counter, which stores it in the header.
  t->RootBlock = kPage;
  NextAvail = 2 * kPage;  // the page after the root
  GSobjIndexKey root(t, kPage);
  root.PageType = GSsetPageType::RootLeaf;
  t->PageStore(root);
  raise_counter();
  written_ = record_written_ = false;
  lock.finish();
}

void GSobjNTXFile::Reindex() {
  GSobjNTXTag* t = tag();
  if (!t || !DiskFile) return;
  GSindexFileLock lock(*DiskFile);
  t->TagClose();
  // Keeps only the header, whose counter is still needed; the rebuilt pages start right behind it
  // at 1024.
  DiskFile->gsTruncate(kPage);
  NextAvail = kPage;
  t->DoIndex();
  // Also stores the new root left by DoIndex, so it has to follow the build.
  raise_counter();
  written_ = record_written_ = false;
  lock.finish();
}

}  // namespace engine
