/*
 * Keeps several index tags in one file, found through a directory tag whose header lies at offset
 * 0 and whose entries pair a tag's name with the offset of its header. Opening a file loads the
 * directory and then a tag for each entry; a tag reads its own header and turns pages into
 * editable form or into compact search copies. New tags are built in bulk and then entered in the
 * directory. Page writes through the file set a flag, on which change_done raises the counter in
 * the directory's header; on shared files ExternalChange compares that counter to notice that held
 * pages are out of date.
 */
#include "engine/index/cdx/gsobj_cdx.h"

#include <algorithm>
#include <cstring>

#include "engine/index/cdx/cdx_bulk.h"
#include "engine/index/cdx/cdx_keys.h"
#include "engine/index/cdx/cdx_layout.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/base/le_coding.h"

namespace engine {

// Shared by all open files: AddTag gives it to new tags, opening a file sets it back to Machine,
// and Reindex changes it for a while.
GSsetCDXCollateType gsCDXDefaultCollate = GSsetCDXCollateType::Machine;

namespace {

// A leaf entry's record number is its Tag. An interior entry has its child page in Tag and the
// record number in Xtra; for leaves the child value is filled too but not encoded.
std::vector<cdx::Entry> to_entries(const GSobjIndexKey& page) {
  std::vector<cdx::Entry> out;
  out.reserve(page.entries.size());
  for (const GSobjIndexKeyData& e : page.entries)
    out.push_back({std::string(e.bytes()), static_cast<uint32_t>(page.leaf() ? e.Tag : e.Xtra),
                   static_cast<uint32_t>(e.Tag)});
  return out;
}

}  // namespace

// ---- tag ------------------------------------------------------------------

GSobjCDXTag::GSobjCDXTag(GSobjIndexFile* PIF, const std::string& ITN, int32_t TagHdr)
    : GSobjIndexTag(PIF, gsUpperCase(ITN)), file_(PIF) {
  // TagHdr selects one of three ways: -1 reserves a header for a new tag, 0 or more loads the
  // header at that offset, and other negative values do neither, which AddTag uses to try out a
  // key's shape.
  TagSig = "CDX";
  DefaultLen = 10;
  if (TagHdr == -1) {
    TagBlock = PIF->GetAvailPage();
    // A header is 1024 bytes, so it takes two pages, which must be adjacent.
    PIF->GetAvailPage();
    TagChanged = true;
  } else if (TagHdr >= 0) {
    TagBlock = TagHdr;
    loaded = TagLoad();
    if (!loaded) PIF->Corrupted = true;
    // Numbers are where other programs' key forms part from ours (binary
    // field types); text and dates are keyed alike everywhere.
    if (loaded && !directory() && KeyType != 'C' && KeyType != 'D') probe_stored_keys();
  }
}

// Sets how wide the record field of a leaf entry must be. The directory's entries carry header
// offsets instead of record numbers, so there the file size is the bound.
uint32_t GSobjCDXTag::max_recno() const {
  if (directory())
    return static_cast<uint32_t>(std::max<int64_t>(0, file_->DiskFile->gsFileSize()));
  GSindexTableLink* link = file_->Owner;
  return link ? static_cast<uint32_t>(std::max(0, link->record_count())) : 0;
}

// Replaces a value by the key bytes it is stored and searched under, according to KeyType. The
// result is cut to KeyLength but not padded, so a shorter text stays shorter.
void GSobjCDXTag::AdjustValue(GSobjIndexKeyData& key, bool DoTrim) {
  const bool general = CollateType == GSsetCDXCollateType::General && !directory();
  if (KeyType == 'C' && !general &&
      (key.TypeVar == gsvtText || key.TypeVar == gsvtBinary || key.TypeVar == gsvtUnknown)) {
    // The key is the value's own bytes: relabelled and cut where they lie.
    key.TypeVar = gsvtBinary;
    key.SizeVar = std::min<int32_t>(key.SizeVar, KeyLength);
    return;
  }
  std::string bytes;
  if (KeyType == 'C') {
    std::string text;
    if (key.TypeVar == gsvtBoolean)
      text.assign(1, key.GetBoolean() ? 'T' : 'F');
    else
      text = key.GetString();
    // Two key bytes go with each character, so a 40-byte key covers 20 characters and the text is
    // filled up or cut to that.
    if (general) {
      // Blanks weigh as characters here, so a stored key and an exact
      // search key both cover the whole field width.
      if (DoTrim || file_->Exact) text.resize(static_cast<size_t>(KeyLength / 2), ' ');
      bytes = cdx::general_key(text);
    } else {
      bytes = text;
    }
  } else if (KeyType == 'I') {
    bytes = cdx::integer_key(key_number(key, 'N', 0));
  } else if (KeyType == 'T') {
    bytes = cdx::datetime_key(key_number(key, 'N', 0));
  } else {
    // An empty value of a kind not treated as a date is keyed as 0. Text is read as a date only
    // when the tag's keys are dates.
    double value = 0;
    if (key.TypeVar == gsvtDate || (KeyType == 'D' && key.TypeVar == gsvtText))
      value = key.GetDate();
    else if (!key.empty())
      value = key.GetFloat();
    bytes = numeric_key(value);
  }
  if (bytes.size() > static_cast<size_t>(KeyLength)) bytes.resize(static_cast<size_t>(KeyLength));
  key.PutBinary(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Works out KeyType, KeyLength and the figures that follow from them, without touching the file.
// False means the expression has no usable shape or its key is not 1 to 240 bytes long; the
// members may have changed by then.
bool GSobjCDXTag::derive_key_shape() {
  if (KeyExpr.empty()) {
    KeyType = 'C';
    KeyLength = 10;
  } else {
    int32_t length = 0;
    const char type = key_value_shape(*this, length);
    if (type == 0) return false;
    KeyType = type;
    // A general-collation key holds a weight and an accent byte a character.
    if (type == 'C' && CollateType == GSsetCDXCollateType::General) length *= 2;
    // Limited before the narrowing to 16 bits: a length of 65546 would otherwise wrap to 10 and
    // pass the check below.
    KeyLength = static_cast<int16_t>(type == 'C' ? std::min<int32_t>(length, 0x7FFF) : 8);
    // One integer or date-time field keys in a form of its own (cdx_keys.h).
    GSindexTableLink* link = file_->Owner;
    // Applies when the expression is a single binary field. An integer shortens the key to 4
    // bytes, a date-time keeps the 8 set above.
    const char field = type == 'N' && link ? link->binary_number_field(KeyExpr) : 0;
    if (field == 'I' || field == 'T') KeyType = field;
    if (field == 'I') KeyLength = 4;
  }
  if (KeyLength < 1 || KeyLength > cdx::kMaxKeyLength) return false;
  // A 10-byte key makes entries of 18 bytes, of which 500 / 18 = 27 fit a page.
  MaxKeys = static_cast<uint16_t>(cdx::max_interior_keys(KeyLength));
  EntryLength = static_cast<uint16_t>(KeyLength + 8);
  return true;
}

bool GSobjCDXTag::IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                              bool Uniq) {
  if (!GSobjIndexTag::IndexTagNew(KeyExp, ForExp, Ascnd, Uniq) && !directory()) return false;
  InvertRead = !Ascnd;
  if (!derive_key_shape()) return false;
  unsigned char zero[cdx::kHeaderSize] = {};
  // Fills the reserved header until the build is done. Its root of 0 is one decode_header refuses,
  // so a half-built tag does not load; TagStore writes the real header after DoIndex has placed
  // the root.
  file_->PageWrite(TagBlock, zero, cdx::kHeaderSize);
  DoIndex();
  TagChanged = true;
  TagStore();
  return true;
}

// Reads the root offset straight from the header's first four bytes and leaves RootBlock alone; -1
// when the read fails.
int32_t GSobjCDXTag::GetTagRoot() {
  unsigned char buf[4];
  if (!file_->PageRead(TagBlock, buf, 4)) return -1;
  return coding::get_i32(buf);
}

void GSobjCDXTag::PageLoad(GSobjIndexKey& page) {
  unsigned char buf[cdx::kPageSize];
  if (page.Page % cdx::kPageSize != 0 || !file_->PageRead(page.Page, buf, cdx::kPageSize))
    cdx::raise_corrupted(file_->IndexName);
  page.entries.clear();
  // Room for the entries the page says it holds, bounded as read_copy
  // bounds it: no entry moves while the page is decoded.
  page.entries.reserve(std::min<size_t>(coding::get_u16(buf + cdx::node::kCount), cdx::kLeafData));
  // Taken from the raw page because entries are handed over during decoding, before the node that
  // could tell is returned.
  const bool leaf = (coding::get_u16(buf + cdx::node::kAttr) & cdx::kAttrLeaf) != 0;
  const cdx::Node node =
      cdx::decode_node_with(buf, KeyLength, KeyFiller(), file_->IndexName,
                            [&](const char* key, uint32_t recno, uint32_t child) {
                              GSobjIndexKeyData& e = page.entries.emplace_back();
                              e.PutBinary(key, KeyLength);
                              e.Xtra = static_cast<int32_t>(recno);
                              // The counterpart of to_entries: Tag leads to the record on a leaf
                              // and to the child page elsewhere, while Xtra holds the record
                              // number on both.
                              e.Tag = static_cast<int32_t>(leaf ? recno : child);
                            });
  page.IsRoot = node.root();
  page.PageType = node.leaf() ? (node.root() ? GSsetPageType::RootLeaf : GSsetPageType::Leaf)
                              : (node.root() ? GSsetPageType::Root : GSsetPageType::Node);
  page.Left = node.left;
  page.Right = node.right;
  page.Changed = false;
}

// Builds the compact copy of a page used for searching. Leaves go through leaf_copy first;
// interior pages, and leaves it turns down, are copied whole and any damage is raised by the
// decoding.
SeekNode* GSobjCDXTag::read_copy(int32_t page) {
  if (page <= 0) raise_corrupted();
  unsigned char buf[cdx::kPageSize];
  if (page % cdx::kPageSize != 0 || !file_->PageRead(page, buf, cdx::kPageSize))
    cdx::raise_corrupted(file_->IndexName);
  const bool leaf = (coding::get_u16(buf + cdx::node::kAttr) & cdx::kAttrLeaf) != 0;
  const size_t key = static_cast<size_t>(KeyLength);
  if (leaf)
    if (SeekNode* node = leaf_copy(page, buf)) return node;
  // Room for as many entries as the page says it holds: no page holds more
  // than a leaf's data bytes, and the decoding refuses a count its page
  // cannot hold before handing any entry over.
  const size_t stated = std::min<size_t>(coding::get_u16(buf + cdx::node::kCount), cdx::kLeafData);
  // Each entry is the key, its Tag and its Xtra without gaps: for 10-byte keys a stride of 18 with
  // the numbers at 10 and 14. They are copied bytewise because they need not be aligned.
  copy_entries_.resize(stated * (key + 8));
  uint8_t* at = copy_entries_.data();
  size_t count = 0;
  cdx::decode_node_into(buf, KeyLength, KeyFiller(), file_->IndexName,
                        [&](const char* bytes, uint32_t recno, uint32_t child) {
                          const auto tag = static_cast<int32_t>(leaf ? recno : child);
                          const auto xtra = static_cast<int32_t>(recno);
                          std::memcpy(at, bytes, key);
                          std::memcpy(at + key, &tag, 4);
                          std::memcpy(at + key + 4, &xtra, 4);
                          at += key + 8;
                          ++count;
                        });
  return seek_nodes_.make(page, leaf, copy_entries_.data(), count, KeyLength);
}

// Goes over the leaf twice: first over the entries' counts, to find what all keys have in common,
// then over the decoded keys, to copy what differs. Null sends the caller to the general way.
SeekNode* GSobjCDXTag::leaf_copy(int32_t page, const unsigned char* buf) {
  namespace node = cdx::node;
  const int32_t count = coding::get_u16(buf + node::kCount);
  const int sb = buf[node::kShortBytes];
  const int rec_bits = buf[node::kRecBits], dup_bits = buf[node::kDupBits],
            trl_bits = buf[node::kTrlBits];
  // Pages of fewer entries, and anything the decoding would refuse, take
  // the general way (which refuses it).
  if (count < 2 || KeyLength < 1 || KeyLength > cdx::kMaxKeyLength || sb < 1 || sb > 8 ||
      rec_bits < 1 || rec_bits > 32 || dup_bits > 8 || trl_bits > 8 ||
      rec_bits + dup_bits + trl_bits > 8 * sb || count * sb > cdx::kLeafData)
    return nullptr;
  // The leading bytes every key shares are at least the fewest any key
  // takes from the one before it, the trailing ones at least the fewest
  // filler bytes any key ends with: both are held once.
  const unsigned char* data = buf + node::kLeafEntries;
  const uint64_t dup_mask = (uint64_t{1} << dup_bits) - 1;
  const uint64_t trl_mask = (uint64_t{1} << trl_bits) - 1;
  // Both start at the full length and shrink. For 10-byte keys with shared counts 0, 6, 7 and
  // trails 3, 2, 1 they end at 6 and 1, leaving 3 bytes to hold per key.
  int32_t prefix = KeyLength, tail = KeyLength;
  for (int32_t i = 0; i < count; ++i) {
    uint64_t value = 0;
    for (int b = sb - 1; b >= 0; --b) value = (value << 8) | data[i * sb + b];
    const auto dup = static_cast<int32_t>((value >> rec_bits) & dup_mask);
    const auto trail = static_cast<int32_t>((value >> (rec_bits + dup_bits)) & trl_mask);
    if (dup + trail > KeyLength) return nullptr;
    // The first key has no predecessor, and its count of 0 would rule out any common prefix.
    if (i > 0) prefix = std::min(prefix, dup);
    tail = std::min(tail, trail);
  }
  const auto shared = static_cast<size_t>(prefix), ending = static_cast<size_t>(tail);
  // Cannot go below zero: the prefix is at most the second entry's shared count and the tail at
  // most its trail, and those two were checked to fit the key. This needs two entries, which is
  // why smaller pages are turned away above.
  const size_t middle = static_cast<size_t>(KeyLength) - shared - ending;
  // A leaf's Xtra is its record number, as its Tag is.
  SeekNode* copy = seek_nodes_.allocate(page, true, static_cast<size_t>(count), shared, ending,
                                        middle, false);
  auto* common = const_cast<uint8_t*>(copy->common);
  std::memset(common + shared, KeyFiller(), ending);
  uint8_t* at = copy->entries;
  bool first = true;
  cdx::decode_node_into(buf, KeyLength, KeyFiller(), file_->IndexName,
                        [&](const char* bytes, uint32_t recno, uint32_t) {
                          // Each later key keeps at least this many bytes of the one before it, so
                          // the first key's leading bytes hold for the whole page.
                          if (first) std::memcpy(common, bytes, shared);
                          first = false;
                          std::memcpy(at, bytes + shared, middle);
                          const auto tag = static_cast<int32_t>(recno);
                          std::memcpy(at + middle, &tag, 4);
                          at += middle + 4;
                        });
  return copy;
}

// Encodes the page and writes it at its offset. Entries that do not fit raise an error before
// anything is written, so a page that has grown must be checked with page_fits and split
// beforehand.
void GSobjCDXTag::PageStore(GSobjIndexKey& page) {
  cdx::Node node;
  // RootBlock decides, not the page's own IsRoot, so it must already name the new root when a root
  // page is stored.
  const bool root = page.Page == RootBlock;
  node.attr =
      static_cast<uint16_t>((page.leaf() ? cdx::kAttrLeaf : 0) | (root ? cdx::kAttrRoot : 0));
  node.left = root ? -1 : page.Left;
  node.right = root ? -1 : page.Right;
  node.entries = to_entries(page);
  unsigned char buf[cdx::kPageSize];
  // An empty leaf asks for 3-byte entries. With keys of 128 bytes or more and no records yet, two
  // bytes would go entirely to the two counts, leaving a record width of 0, which decoding
  // refuses.
  if (!cdx::encode_node(node, KeyLength, KeyFiller(), max_recno(), node.entries.empty(), buf))
    cdx::raise_corrupted(file_->IndexName);
  file_->PageWrite(page.Page, buf, cdx::kPageSize);
  page.IsRoot = root;
  page.Changed = false;
}

// Changes one link in the page on disk and leaves its entries as they are. A copy of that page
// already in memory keeps its old link.
void GSobjCDXTag::set_sibling_link(int32_t page, bool right, int32_t value) {
  unsigned char buf[cdx::kPageSize];
  if (page % cdx::kPageSize != 0 || !file_->PageRead(page, buf, cdx::kPageSize))
    cdx::raise_corrupted(file_->IndexName);
  coding::put_i32(buf + (right ? cdx::node::kRight : cdx::node::kLeft), value);
  file_->PageWrite(page, buf, cdx::kPageSize);
}

bool GSobjCDXTag::page_fits(const GSobjIndexKey& page) const {
  if (!page.leaf()) return page.Count() <= MaxKeys;
  // The largest record number is raised as encode_node raises it, so the entry width measured here
  // is the one PageStore will write.
  uint32_t top = max_recno();
  for (const GSobjIndexKeyData& e : page.entries) top = std::max(top, static_cast<uint32_t>(e.Tag));
  const int sb = cdx::leaf_params(KeyLength, top, false).short_bytes;
  return cdx::leaf_bytes(to_entries(page), 0, page.entries.size(), KeyLength, KeyFiller(), sb) <=
         cdx::kLeafData;
}

size_t GSobjCDXTag::split_point(const GSobjIndexKey& page) const {
  // With an odd number of entries the left page gets the extra one: 5 are cut into 3 and 2.
  if (!page.leaf()) return (page.entries.size() + 1) / 2;
  uint32_t top = max_recno();
  for (const GSobjIndexKeyData& e : page.entries) top = std::max(top, static_cast<uint32_t>(e.Tag));
  const int sb = cdx::leaf_params(KeyLength, top, false).short_bytes;
  const std::vector<cdx::Entry> entries = to_entries(page);
  size_t k = cdx::leaf_split_point(entries, KeyLength, KeyFiller(), sb);
  if (k != 0) return k;
  // No single cut leaves both halves fitting: take as many leading entries
  // as fit, the rest splits again.
  k = 1;
  while (k < entries.size() &&
         cdx::leaf_bytes(entries, 0, k + 1, KeyLength, KeyFiller(), sb) <= cdx::kLeafData)
    ++k;
  return k;
}

// Reads the header into a local first, so a failed read or a refused header leaves the tag's
// members unchanged.
bool GSobjCDXTag::TagLoad() {
  unsigned char buf[cdx::kHeaderSize];
  if (!file_->PageRead(TagBlock, buf, cdx::kHeaderSize)) return false;
  cdx::TagHeader h;
  if (!cdx::decode_header(buf, file_->DiskFile ? file_->DiskFile->gsFileSize() : 0, h))
    return false;
  RootBlock = h.root;
  KeyLength = static_cast<int16_t>(h.key_length);
  MaxKeys = static_cast<uint16_t>(cdx::max_interior_keys(KeyLength));
  EntryLength = static_cast<uint16_t>(KeyLength + 8);
  OptFlags = h.options;
  ChgIndicator = h.change_counter;
  // A candidate tag counts as unique too; RefuseDuplicates tells the two apart.
  UniqueKey = h.unique() || h.candidate();
  RefuseDuplicates = h.candidate();
  Conditional = h.conditional();
  AscendKey = !h.descending;
  InvertRead = h.descending;
  CollateType = h.general ? GSsetCDXCollateType::General : GSsetCDXCollateType::Machine;
  KeyExpr = h.key_expr;
  ForExpr = h.for_expr;
  // The header has no field for the key type, so it is worked out after the expression and length
  // are known.
  KeyType = directory() ? 'C' : loaded_key_type(*this);
  // Forms of their own (cdx_keys.h): a number in 4 bytes is an integer key;
  // a date-time field in 8 bytes keys its day and fraction.
  if (KeyType == 'N' && KeyLength == 4) KeyType = 'I';
  GSindexTableLink* link = file_->Owner;
  if (KeyType == 'N' && KeyLength == 8 && link && link->binary_number_field(KeyExpr) == 'T')
    KeyType = 'T';
  TagChanged = false;
  return true;
}

void GSobjCDXTag::TagStore() {
  cdx::TagHeader h;
  h.root = RootBlock;
  h.change_counter = ChgIndicator;
  h.key_length = KeyLength;
  const bool candidate = (OptFlags & cdx::kOptCandidate) != 0;
  // Flags that were loaded are kept and others added. UniqueKey is also set for candidate tags, so
  // the unique bit is left out for them; otherwise loading and storing would change their flags.
  h.options = static_cast<uint8_t>(OptFlags | (UniqueKey && !candidate ? cdx::kOptUnique : 0) |
                                   (Conditional ? cdx::kOptFor : 0));
  h.general = CollateType == GSsetCDXCollateType::General && !directory();
  h.descending = !AscendKey;
  h.key_expr = KeyExpr;
  h.for_expr = Conditional ? ForExpr : std::string();
  // Checked before encoding, so a header that breaks the format's limits raises an error and the
  // one on disk stays.
  if (!cdx::header_problem(h).empty()) cdx::raise_corrupted(file_->IndexName);
  unsigned char buf[cdx::kHeaderSize];
  cdx::encode_header(h, buf);
  file_->PageWrite(TagBlock, buf, cdx::kHeaderSize);
  TagChanged = false;
}

// The directory starts with an empty root and gets its entries one at a time as tags are added;
// other tags are filled from the table in sorted order.
void GSobjCDXTag::DoIndex() {
  if (directory()) {
    store_empty_root(*this);
    return;
  }
  build_in_bulk<GSobjSortCDX>(*this);
}

// ---- bulk build -------------------------------------------------------------

void GSobjSortCDX::OutputWord() {
  GSindexTableLink* link = tag_->Owner->Owner;
  const uint32_t records = link ? static_cast<uint32_t>(std::max(0, link->record_count())) : 0;
  IndexFileSink sink(*tag_->Owner, 1);
  // The writer holds a reference to the sink, so the sink must be declared first to outlive it.
  cdx::CdxBulkWriter writer(sink, tag_->KeyLength, tag_->KeyFiller(), tag_->MaxKeys, records,
                            tag_->Owner->IndexName);
  write_sorted(writer);
}

// ---- file -------------------------------------------------------------------

GSobjCDXFile::GSobjCDXFile(GSindexTableLink* PDB, const std::string& FN, bool ReadWrite,
                           bool Shared, bool Create, bool Overwrite)
    : GSobjIndexFile(PDB) {
  KeyWithRec = true;
  CDXOpening = true;
  // On failure the object exists without a usable file, and CreateOK is not set here.
  if (!IndexFileOpen(FN, ".cdx", ReadWrite, Shared, Create, Overwrite)) {
    CDXOpening = false;
    return;
  }
  const int64_t size = DiskFile->gsFileSize();
  // Only a file this open was asked to create may start empty.
  if (size == 0 && Create && DiskFile->dfReadWrite) {
    new_directory();
  } else if (size < cdx::kHeaderSize + cdx::kPageSize) {
    cdx::raise_corrupted(IndexName);
  } else {
    load_directory();
  }
  gsCDXDefaultCollate = GSsetCDXCollateType::Machine;
  // Marks the table as having an index when this file goes with it by name: the index name with
  // the table's extension must equal the table's name, ignoring case. Tables that are read-only or
  // already marked are left alone.
  if (PDB && !PDB->index_flag() && !PDB->table_read_only() && DiskFile->dfReadWrite) {
    const std::string table = PDB->table_file_name();
    const size_t dot = gs_extension_pos(table);
    const std::string ext = dot == std::string::npos ? std::string() : table.substr(dot);
    if (gsCompareText(gs_change_ext(DiskFile->dfFileName, ext), table) == 0) PDB->set_index_flag();
  }
  CDXOpening = false;
  CreateOK = !Corrupted;
}

GSobjCDXFile::~GSobjCDXFile() {
  try {
    for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->TagClose();
    if (CompoundTag) CompoundTag->TagClose();
  } catch (...) {  // closing never throws; a failed header write was reported by the write
  }
}

// Starting at 0 puts the directory's header at the front of the file, where load_directory and
// ExternalChange look for it. The header is stored last because it must name the root that DoIndex
// creates.
void GSobjCDXFile::new_directory() {
  NextAvail = 0;
  CompoundTag = std::make_unique<GSobjCDXTag>(this, gsBaseName(IndexName), -1);
  CompoundTag->OptFlags = cdx::kOptDirectory;
  CompoundTag->KeyType = 'C';
  CompoundTag->KeyLength = cdx::kMaxTagName;
  CompoundTag->MaxKeys = static_cast<uint16_t>(cdx::max_interior_keys(cdx::kMaxTagName));
  CompoundTag->EntryLength = cdx::kMaxTagName + 8;
  CompoundTag->DoIndex();
  CompoundTag->TagStore();
}

void GSobjCDXFile::load_directory() {
  CompoundTag = std::make_unique<GSobjCDXTag>(this, gsBaseName(IndexName), 0);
  if (!CompoundTag->loaded || !CompoundTag->directory() ||
      CompoundTag->KeyLength != cdx::kMaxTagName)
    cdx::raise_corrupted(IndexName);
  Corrupted = false;
  // Keys are padded to ten bytes, so the padding is taken off to get the name; the entry's Tag is
  // the offset of that tag's header.
  for (const GSobjIndexKeyData& key : CompoundTag->all_keys()) {
    std::string name(key.bytes());
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    auto* tag = new GSobjCDXTag(this, name, key.Tag);
    // A header that cannot be loaded ends the loop. Tags loaded before it stay in the list, and
    // Corrupted keeps the constructor from setting CreateOK.
    if (!tag->loaded) {
      delete tag;
      Corrupted = true;
      break;
    }
    TagList.Insert(tag);
  }
}

// Hands out pages from the end of the file. A negative NextAvail means the end must be looked up,
// rounded up to a whole page: 1537 bytes give 2048. After that it counts on by itself, so pages
// handed out but not yet written are not given twice.
int32_t GSobjCDXFile::GetAvailPage() {
  if (NextAvail < 0) {
    const int64_t size = DiskFile ? DiskFile->gsFileSize() : 0;
    NextAvail = static_cast<int32_t>((size + cdx::kPageSize - 1) / cdx::kPageSize * cdx::kPageSize);
  }
  const int32_t page = NextAvail;
  NextAvail += cdx::kPageSize;
  return page;
}

int32_t GSobjCDXFile::ResetAvailPage() {
  NextAvail = -1;
  return -1;
}

bool GSobjCDXFile::PageWrite(int64_t Blok, const void* Page, int32_t Size) {
  // Set before the write, so a failed one counts as a change as well.
  written_ = true;
  return GSobjIndexFile::PageWrite(Blok, Page, Size);
}

// Adds a tag, replacing one of the same name. Names, lengths and expressions are checked first,
// and a false from those checks leaves the file as it was.
bool GSobjCDXFile::AddTag(const std::string& ITN, const std::string& KeyExp,
                          const std::string& ForExp, bool Ascnd, bool Uniq) {
  const std::string name = gsUpperCase(ITN);
  if (name.empty() || name.size() > static_cast<size_t>(cdx::kMaxTagName) || !CompoundTag)
    return false;
  if (KeyExp.size() + 1 + ForExp.size() + 1 > static_cast<size_t>(cdx::kExprArea)) return false;
  if (!Owner || !Owner->expression_valid(KeyExp) ||
      (!ForExp.empty() && !Owner->expression_valid(ForExp)))
    return false;
  // The key's shape is known before anything is written.
  {
    // An offset of -2 makes a tag that neither reserves pages nor reads any.
    GSobjCDXTag probe(this, name, -2);
    probe.KeyExpr = KeyExp;
    probe.CollateType = gsCDXDefaultCollate;
    if (!probe.derive_key_shape()) return false;
  }
  GSindexChange change(this);
  for (int i = TagList.Count() - 1; i >= 0; --i) {
    GSobjIndexTag* old = TagList.Items(i);
    if (gsCompareText(old->TagName, name) != 0) continue;
    GSobjIndexKeyData entry;
    entry.PutString(name);
    CompoundTag->AdjustValue(entry, true);
    // The directory entry is identified by name and header offset, so the offset is taken before
    // the old tag is discarded.
    entry.Tag = old->TagBlock;
    CompoundTag->KeyDelete(entry);
    discard_tag(old);
    break;
  }
  // Has the end of the file looked up again before the new header is placed.
  NextAvail = -1;
  auto* tag = new GSobjCDXTag(this, name, -1);
  // Must be set before IndexTagNew, which doubles the key length of character keys under general
  // collation.
  tag->CollateType = gsCDXDefaultCollate;
  TagList.Insert(tag);
  const bool ok = tag->IndexTagNew(KeyExp, ForExp, Ascnd, Uniq);
  GSobjIndexKeyData entry;
  entry.PutString(name);
  entry.Tag = tag->TagBlock;
  CompoundTag->KeyAdd(entry);
  CompoundTag->TagClose();
  change.finish();
  return ok;
}

bool GSobjCDXFile::DeleteTag(const std::string& ITN) {
  GSobjIndexTag* tag = TagByName(ITN);
  if (!tag || !CompoundTag) return false;
  {
    GSindexChange change(this);
    GSobjIndexKeyData entry;
    entry.PutString(gsUpperCase(ITN));
    CompoundTag->AdjustValue(entry, true);
    entry.Tag = tag->TagBlock;
    CompoundTag->KeyDelete(entry);
    CompoundTag->TagClose();
    discard_tag(tag);
    change.finish();
  }
  // With the last tag gone, this leaves a file holding just an empty directory.
  if (TagList.Count() == 0) Reindex();
  return true;
}

// Empties the file and builds each tag anew from its definition, which also gives back the space
// of replaced tags.
void GSobjCDXFile::Reindex() {
  struct TagDefinition {
    std::string name, key, filter;
    bool ascend, unique;
    GSsetCDXCollateType collate;
  };
  // The definitions are copied out because the tags holding them are freed before the rebuild.
  std::vector<TagDefinition> definitions;
  for (int i = 0; i < TagList.Count(); ++i) {
    auto* t = static_cast<GSobjCDXTag*>(TagList.Items(i));
    definitions.push_back(
        {t->TagName, t->KeyExpr, t->ForExpr, t->AscendKey, t->UniqueKey, t->CollateType});
    t->drop_path();
    // The old header needs no more writing, as the file is about to be emptied.
    t->TagChanged = false;
  }
  TagList.FreeAll();
  CompoundTag.reset();
  {
    GSindexFileLock lock(*DiskFile);
    DiskFile->gsTruncate(0);
    lock.finish();
  }
  new_directory();
  const GSsetCDXCollateType saved = gsCDXDefaultCollate;
  for (const TagDefinition& s : definitions) {
    // AddTag takes the collation from the global, so each tag's own is put there in turn and the
    // former value restored at the end.
    gsCDXDefaultCollate = s.collate;
    AddTag(s.name, s.key, s.filter, s.ascend, s.unique);
  }
  gsCDXDefaultCollate = saved;
}

// True when the counter on disk differs from the one held, which means another user has written.
// Files not opened shared are not checked.
bool GSobjCDXFile::ExternalChange() {
  if (!DiskFile || !DiskFile->dfFileShrd || !CompoundTag) return false;
  unsigned char head[16];
  if (DiskFile->gsRead(0, head, sizeof head) != sizeof head) return false;
  const uint32_t counter = coding::get_u32_be(head + cdx::hdr::kChange);
  if (counter == CompoundTag->ChgIndicator) return false;
  // Taken over at once, so the same change is reported a single time. The end of the file may have
  // moved as well, so it is looked up again at the next page request.
  CompoundTag->ChgIndicator = counter;
  NextAvail = -1;
  CompoundTag->drop_path();
  for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->drop_path();
  return true;
}

// Raises the counter after a change that wrote pages, so that other users of the file notice. The
// held counter moves along with the stored one, and this file does not take its own change for a
// foreign one.
void GSobjCDXFile::change_done() {
  if (!written_ || !CompoundTag) return;
  ++CompoundTag->ChgIndicator;
  CompoundTag->TagChanged = true;
  CompoundTag->TagStore();
  // Cleared last because storing the header is itself a page write and sets the flag again.
  written_ = false;
}

}  // namespace engine
