// Single index files (.ntx): one tag in 1024-byte pages, a B-tree whose
// interior pages hold real keys; page pointers are byte offsets. Byte
// layout in ntx_layout.h, key texts in ntx_keys.h.
//
// The B-tree is shown to the index framework as its tree of highest keys:
// when a page is read each stored key becomes an entry (an interior entry's
// child is the key's left child), and the key that follows the page in its
// parent is added as one more entry (an interior page's extra entry holds
// its rightmost child); a page on the tree's rightmost path has no such key,
// so its leaves get none and its interior pages a key above every other.
// When a page is written that extra entry is dropped: a leaf's last entry
// is then the separator its parent holds, which is how keys move between
// leaves and interior pages as the framework splits and deletes. Pages
// remember whether they carry the extra entry in their (otherwise unused)
// right link: -1 for pages on the rightmost path.
//
// One move the framework cannot express: when the rightmost child of a page
// on the rightmost path falls out (its last key deleted), the key before it
// in that page would have to come down into the new rightmost subtree. The
// page is written without that key, and the key is added again through the
// framework once the change is complete (still under the index lock).
//
// Keys in memory are the stored texts (descending tags: every byte
// complemented, so the stored descending order is the ascending order of
// the bytes). Numeric keys are as wide as the table's field named by the
// key expression (18 with 4 decimals when there is none).
//
// The header's update counter tells other processes of a change: it is
// read again under the index lock before each change and written back
// raised by one after it (after 0x7FFF comes 1).
//
// AddTag refuses with ECorvaneError, before anything is written,
// expressions too long for the header and keys over 194 bytes. Reading:
// ECorvaneError "Index file %s is corrupted". Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/index/gsobj_index.h"
#include "engine/index/index_format_support.h"
#include "engine/index/ntx/ntx_layout.h"

namespace engine {

class GSobjNTXFile;

class GSobjNTXTag : public GSobjIndexTag {
 public:
  GSobjNTXTag(GSobjNTXFile* PIF, const std::string& ITN);

  void AdjustValue(GSobjIndexKeyData& key, bool DoTrim) override;
  bool IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                   bool Uniq) override;
  int32_t GetTagRoot() override;
  void PageLoad(GSobjIndexKey& page) override;
  // A page's decoding takes the key that follows it in its parent on the
  // path: it is not kept for walks that may reach it otherwise.
  bool pages_reusable() const override { return false; }
  void PageStore(GSobjIndexKey& page) override;
  bool TagLoad() override;
  void TagStore() override;
  bool page_fits(const GSobjIndexKey& page) const override;
  size_t split_point(const GSobjIndexKey& page) const override;
  char KeyFiller() const override { return InvertCmpr ? static_cast<char>(~' ') : ' '; }
  void set_sibling_link(int32_t, bool, int32_t) override {}

  void DoIndex();
  // Shape of a new tag from its expression on the current record; false
  // when it cannot be evaluated. Throws for a key over 194 bytes.
  bool derive_key_shape();
  std::string to_disk(std::string_view memory_key) const;

  // Adds again the keys that PageStore had to take out of the tree (see
  // above), keeping the tag's position. Runs inside a change.
  void add_moved_keys();
  bool has_moved_keys() const { return !moved_keys_.empty(); }
  // The file was emptied: no page read before means anything.
  void forget_pages() { children_.clear(); }

  int32_t KeyDecimals = 0;
  bool InvertCmpr = false;
  ntx::NtxGeometry Geometry;

 private:
  GSobjNTXFile* file_;
  // Children of the interior pages as last read or written.
  std::map<int32_t, std::vector<int32_t>> children_;
  std::vector<GSobjIndexKeyData> moved_keys_;
};

class GSobjNTXFile : public GSobjIndexFile {
 public:
  GSobjNTXFile(GSindexTableLink* PDB, const std::string& FN, bool ReadWrite, bool Shared,
               bool Create, bool Overwrite);
  ~GSobjNTXFile() override;

  // Replaces the file's one tag and builds it; the tag is named after the
  // file whatever ITN says.
  bool AddTag(const std::string& ITN, const std::string& KeyExp, const std::string& ForExp,
              bool Ascnd, bool Uniq) override;
  int32_t GetAvailPage() override;
  int32_t ResetAvailPage() override;
  void Reindex() override;
  bool TagUpdate(int32_t AKey, bool IsAppend) override;
  // For a shared file: whether the header's update counter differs from
  // the one last seen (which is then taken up).
  bool ExternalChange() override;
  bool PageWrite(int64_t Blok, const void* Page, int32_t Size) override;
  // After a change that wrote pages (and after every record write): the
  // counter is read again, raised and written with the header.
  void change_done() override;
  // Empties the index: the header and an empty root page at 1024.
  void Zap();

  GSobjNTXTag* tag() const {
    return TagList.Count() ? static_cast<GSobjNTXTag*>(TagList.Items(0)) : nullptr;
  }

  uint16_t UpdtCtr = 1;

 private:
  friend class GSobjNTXTag;
  // The stored counter, read again; UpdtCtr when it cannot be read.
  uint16_t stored_counter();
  void raise_counter();
  bool written_ = false;
  bool record_written_ = false;
};

// Feeds the tag's keys through the sorter, in the tag's order, and writes
// the B-tree bottom-up.
class GSobjSortNTX : public GSobjSortTag<GSobjNTXTag> {
 public:
  using GSobjSortTag::GSobjSortTag;
  // Writes every key in order; sets the tag's RootBlock.
  void OutputWord();
};

}  // namespace engine
