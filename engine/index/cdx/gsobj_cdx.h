// Compound index files (.cdx): any number of tags of one table in 512-byte
// pages, with a directory of the tags (itself a tag) at the start of the
// file. Page and header layouts are in cdx_layout.h, key encodings in
// cdx_keys.h.
//
// Every change runs under the index lock; when another process changed the
// file since (its change counter differs), every loaded page is dropped
// first; every change that writes raises the counter.
//
// Failures: ECorvaneError "Index file %s is corrupted" for an existing file
// too small to hold a directory, or whose directory header or pages are
// impossible; a tag header that fails to load sets Corrupted and clears
// CreateOK. AddTag refuses (false, nothing written) a name longer than 10
// characters, an expression that does not compile, a key length outside
// 1..240 and expressions too long for the header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/index/gsobj_index.h"
#include "engine/index/index_format_support.h"

namespace engine {

enum class GSsetCDXCollateType { NoCollate, Machine, General };

// Collation of new tags; set to Machine whenever a compound index file is
// opened, and by the table handler right before it adds a tag.
extern GSsetCDXCollateType gsCDXDefaultCollate;

class GSobjCDXFile;

class GSobjCDXTag : public GSobjIndexTag {
 public:
  // PIF: a compound index file or a memory index. TagHdr -1: a new tag whose header takes the next
  // two pages; >= 0: the header at TagHdr is loaded (Corrupted set on failure); other values: a tag
  // with no place in the file yet.
  GSobjCDXTag(GSobjIndexFile* PIF, const std::string& ITN, int32_t TagHdr);

  void AdjustValue(GSobjIndexKeyData& key, bool DoTrim) override;
  bool IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                   bool Uniq) override;
  int32_t GetTagRoot() override;
  void PageLoad(GSobjIndexKey& page) override;
  // Decodes the page's entries straight into the copy.
  SeekNode* read_copy(int32_t page) override;
  // The search copy of leaf page `page` (its bytes `buf`), decoded straight
  // into the node; null when the page is better taken the general way.
  SeekNode* leaf_copy(int32_t page, const unsigned char* buf);
  void PageStore(GSobjIndexKey& page) override;
  bool TagLoad() override;
  void TagStore() override;
  bool page_fits(const GSobjIndexKey& page) const override;
  size_t split_point(const GSobjIndexKey& page) const override;
  char KeyFiller() const override { return KeyType == 'C' ? ' ' : '\0'; }
  // Rewrites only the link bytes: the page keeps its own compression.
  void set_sibling_link(int32_t page, bool right, int32_t value) override;

  // Builds the tag in bulk from every record of the table; a directory
  // starts as one empty root leaf.
  void DoIndex();
  // Memory and disk keys are the same bytes.
  std::string_view to_disk(std::string_view memory_key) const { return memory_key; }
  bool directory() const { return (OptFlags & 0x80) != 0; }
  // Key type and length the key expression gives on the current record:
  // 'C', 'N' or 'D' as the common code infers them, 'I' (4 bytes) for one
  // binary integer field and 'T' (8 bytes) for one binary date-time field;
  // false when it cannot be evaluated or the length is not 1..240.
  bool derive_key_shape();

  uint8_t OptFlags = 0x60;
  GSsetCDXCollateType CollateType = GSsetCDXCollateType::Machine;
  uint32_t ChgIndicator = 0;
  bool loaded = false;

 private:
  GSobjIndexFile* file_;  // a compound file, or the memory index
  std::vector<uint8_t> copy_entries_;  // read_copy's entries as they are decoded
  uint32_t max_recno() const;
};

class GSobjCDXFile : public GSobjIndexFile {
 public:
  GSobjCDXFile(GSindexTableLink* PDB, const std::string& FN, bool ReadWrite, bool Shared,
               bool Create, bool Overwrite);
  ~GSobjCDXFile() override;

  bool AddTag(const std::string& ITN, const std::string& KeyExp, const std::string& ForExp,
              bool Ascnd, bool Uniq) override;
  bool DeleteTag(const std::string& ITN) override;
  int32_t GetAvailPage() override;
  int32_t ResetAvailPage() override;
  void Reindex() override;
  bool ExternalChange() override;
  void change_done() override;
  bool PageWrite(int64_t Blok, const void* Page, int32_t Size) override;

  bool CDXOpening = false;
  std::unique_ptr<GSobjCDXTag> CompoundTag;

 private:
  void new_directory();
  void load_directory();
  bool written_ = false;
};

// Feeds a tag's keys through the sorter and writes its pages bottom-up
// (cdx_bulk.h).
class GSobjSortCDX : public GSobjSortTag<GSobjCDXTag> {
 public:
  using GSobjSortTag::GSobjSortTag;
  // Writes every key in order, then the partly filled pages of every
  // level; the highest becomes the root (RootBlock).
  void OutputWord();
};

}  // namespace engine
