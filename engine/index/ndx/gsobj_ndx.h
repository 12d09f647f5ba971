// Single index files (.ndx): one ascending tag in 512-byte pages, numbered
// from the start of the file (page 0 is the header). The byte layout is in
// ndx_layout.h.
//
// Keys in memory: character keys blank-padded to the key length; numeric
// and date keys the 8 sortable bytes of their double (an empty date is
// 1e100), converted to and from the file's plain doubles as pages are read
// and written.
//
// The format has neither FOR conditions nor descending order: AddTag refuses
// both with ECorvaneError ("Index file %s cannot hold a FOR condition",
// "Index file %s cannot hold a descending order") before anything is
// written, as it refuses an expression too long for the header and a
// character key longer than 100 bytes ("Sort key length must be 1-%d bytes,
// is %d"). Failures reading the file: ECorvaneError "Index file %s is
// corrupted" (header or page fields impossible, pages beyond the file).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/index/gsobj_index.h"
#include "engine/index/index_change_watch.h"
#include "engine/index/index_format_support.h"
#include "engine/index/ndx/ndx_layout.h"

namespace engine {

class GSobjNDXFile;

class GSobjNDXTag : public GSobjIndexTag {
 public:
  // Named after the file's base name; its header is page 0.
  GSobjNDXTag(GSobjNDXFile* PIF, const std::string& ITN);

  void AdjustValue(GSobjIndexKeyData& key, bool DoTrim) override;
  bool IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                   bool Uniq) override;
  int32_t GetTagRoot() override;
  void PageLoad(GSobjIndexKey& page) override;
  void PageStore(GSobjIndexKey& page) override;
  // Reads and checks the header; throws "Index file %s is corrupted".
  bool TagLoad() override;
  void TagStore() override;
  bool page_fits(const GSobjIndexKey& page) const override;
  size_t split_point(const GSobjIndexKey& page) const override;
  char KeyFiller() const override { return KeyType == 'C' ? ' ' : '\0'; }
  // The format keeps no sibling links.
  void set_sibling_link(int32_t, bool, int32_t) override {}

  // Builds the tag in bulk from every record of the table; the root is the
  // last page written (an empty leaf when no record gives a key).
  void DoIndex();
  // The shape of a new tag from its expression on the current record;
  // false when it cannot be evaluated. Throws for a key too long.
  bool derive_key_shape();
  // A key between its memory form and the form the pages store.
  std::string to_disk(std::string_view memory_key) const;
  std::string to_memory(std::string_view disk_key) const;

  ndx::NdxGeometry Geometry;

 private:
  GSobjNDXFile* file_;
};

class GSobjNDXFile : public GSobjIndexFile {
 public:
  // Opens (or, with Create, makes: the tag is then left to AddTag) the file
  // with extension ".ndx". An existing file's tag is loaded from page 0.
  GSobjNDXFile(GSindexTableLink* PDB, const std::string& FN, bool ReadWrite, bool Shared,
               bool Create, bool Overwrite);
  ~GSobjNDXFile() override;

  // Replaces the file's one tag and builds it; the tag is named after the
  // file whatever ITN says. Refusals: see above.
  bool AddTag(const std::string& ITN, const std::string& KeyExp, const std::string& ForExp,
              bool Ascnd, bool Uniq) override;
  // The next free page (the file's size in pages after a reset), then one
  // more.
  int32_t GetAvailPage() override;
  int32_t ResetAvailPage() override;
  // Rebuilds the tag from the table.
  void Reindex() override;
  // Writes the header when pages were allocated, so its next-free page is
  // current for every other user of the file.
  void change_done() override;
  // The format keeps no change counter: a shared file's size, header and
  // loaded pages are compared with what this process last read or wrote
  // (index_change_watch.h). When another process changed them, the path is
  // dropped and the header read again.
  bool ExternalChange() override;
  bool changes_counted() const override { return !DiskFile || !DiskFile->dfFileShrd; }
  // Notes a page's bytes as read or written here.
  void saw_page(int32_t page, const void* bytes) {
    watch_.saw(int64_t{page} * ndx::kPageSize, bytes, ndx::kPageSize);
  }
  // Empties the index: the header and an empty root at page 1, nothing else.
  void Zap();

  GSobjNDXTag* tag() const {
    return TagList.Count() ? static_cast<GSobjNDXTag*>(TagList.Items(0)) : nullptr;
  }

 protected:
  bool external_change_for_write() override;

 private:
  friend class GSobjNDXTag;
  // Compares what the watch noted with the file (everything: the size and
  // the header too, else only with a path loaded); on a difference reloads
  // the tag. True when changed.
  bool compare_with_disk(bool everything);
  // Notes the size and the header as they are now.
  void note_disk();
  bool allocated_ = false;
  IndexChangeWatch watch_;
};

// Feeds the tag's keys through the sorter (always ascending) and writes its
// pages bottom-up.
class GSobjSortNdx : public GSobjSortTag<GSobjNDXTag> {
 public:
  using GSobjSortTag::GSobjSortTag;
  // Writes every key in order; sets the tag's RootBlock.
  void OutputWord();
};

}  // namespace engine
