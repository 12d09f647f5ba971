// Multiple index files (.mdx): up to 47 tags of one table in pages of 1024
// bytes, with the tag table in the 2048-byte file header. Byte layout in
// mdx_layout.h, numeric keys in mdx_number.h.
//
// Keys in memory: character keys blank-padded to the key length; numeric
// keys the 8 sortable bytes of their value as the decimal form stores it
// (15 significant digits); date keys the 8 sortable bytes of the day number
// (an empty date is 1e100). Descending tags are stored in descending order;
// in memory their key bytes are complemented, so the stored order is the
// ascending order of the bytes.
//
// AddTag refuses with ECorvaneError, before anything is written: a name,
// key or FOR expression too long for its slot, a 48th tag ("Index file %s
// cannot hold more than %d tags"), a character key over 239 bytes ("Sort
// key length must be 1-%d bytes, is %d"); it answers false for an
// expression that does not compile. Reading: ECorvaneError "Index file %s
// is corrupted" for impossible header, tag header or page fields.
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/index/gsobj_index.h"
#include "engine/index/index_change_watch.h"
#include "engine/index/index_format_support.h"
#include "engine/index/mdx/mdx_layout.h"

namespace engine {

class GSobjMDXFile;

class GSobjMDXTag : public GSobjIndexTag {
 public:
  // TagHdr -1: a new tag whose header takes a new page (TagChanged);
  // otherwise the header at block TagHdr is loaded.
  GSobjMDXTag(GSobjMDXFile* PIF, const std::string& ITN, int32_t TagHdr);

  void AdjustValue(GSobjIndexKeyData& key, bool DoTrim) override;
  bool IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                   bool Uniq) override;
  int32_t GetTagRoot() override;
  void PageLoad(GSobjIndexKey& page) override;
  void PageStore(GSobjIndexKey& page) override;
  bool TagLoad() override;
  void TagStore() override;
  bool page_fits(const GSobjIndexKey& page) const override;
  size_t split_point(const GSobjIndexKey& page) const override;
  char KeyFiller() const override;
  // The format keeps no sibling links.
  void set_sibling_link(int32_t, bool, int32_t) override {}

  void DoIndex();
  // Shape of a new tag from its expression on the current record; false
  // when it cannot be evaluated. Throws for a character key over 239 bytes.
  bool derive_key_shape();
  // A key between its memory form and the form the pages store.
  std::string to_disk(std::string_view memory_key) const;
  std::string to_memory(std::string_view disk_key) const;

  // Forgets what was read of the pages (another process changed the file).
  void forget_pages() { previous_.clear(); }

  int32_t PagSize = mdx::kDefaultPageSize;
  int32_t MDXFirstAvail = 0;
  int32_t MDXFinalAvail = 0;
  bool InvertCmpr = false;
  mdx::MdxGeometry Geometry;

 private:
  GSobjMDXFile* file_;
  // Bytes 4-7 of the pages read: a page rewritten in place keeps them.
  std::map<int32_t, int32_t> previous_;
};

class GSobjMDXFile : public GSobjIndexFile {
 public:
  // Opens FN (".mdx" added when it has no extension), or creates it when
  // Create is set (replacing an existing file when Overwrite is set too).
  // A file created here, or an empty one opened with Create, gets a new
  // header; an empty file opened without Create is refused like any other
  // file too short for its header: ECorvaneError "Index file %s is corrupted".
  GSobjMDXFile(GSindexTableLink* PDB, const std::string& FN, bool ReadWrite, bool Shared,
               bool Create, bool Overwrite);
  // Writes what changed (tag headers, the file header); never throws.
  ~GSobjMDXFile() override;

  bool AddTag(const std::string& ITN, const std::string& KeyExp, const std::string& ForExp,
              bool Ascnd, bool Uniq) override;
  bool DeleteTag(const std::string& ITN) override;
  // The next free block, then MDXChunks more.
  int32_t GetAvailPage() override;
  int32_t ResetAvailPage() override;
  void Reindex() override;
  bool PageWrite(int64_t Blok, const void* Page, int32_t Size) override;
  // Renames the file to NewName with the file's extension (beside the file
  // when NewName has no folder) and writes the new base name, upper-cased
  // and cut to 8 characters, into the header. Throws ECorvaneError "Error on
  // Rename of file %s" when the name is taken (the file keeps its name).
  void Rename(const std::string& NewName);
  // Writes changed tag headers and, when pages were added, the file header.
  void change_done() override;
  // The format keeps no change counter: a shared file's size, header, tag
  // headers and loaded pages are compared with what this process last read
  // or wrote (index_change_watch.h). When another process changed them,
  // every path is dropped and the tag headers are read again.
  bool ExternalChange() override;
  bool changes_counted() const override { return !DiskFile || !DiskFile->dfFileShrd; }
  // Notes a page's bytes as read or written here.
  void saw_page(int32_t block, const void* bytes, int32_t size) {
    watch_.saw(int64_t{block} * mdx::kBlockSize, bytes, static_cast<size_t>(size));
  }

 protected:
  bool external_change_for_write() override;

 public:

  bool MDXOpening = false;
  int32_t MDXPageSize = mdx::kDefaultPageSize;
  int32_t MDXHeadSize = mdx::kHeadSize;
  int32_t MDXTagNum = mdx::kTagSlots;
  int32_t MDXChunks = mdx::kDefaultChunks;
  bool MDXChanged = false;

 private:
  // The header with today's change date, the tag table and next free block.
  void write_header();
  // Compares what the watch noted with the file (everything: the size, the
  // headers of every tag and every path; else the paths and their tags'
  // headers); on a difference reloads the tags. True when changed.
  bool compare_with_disk(bool everything);
  // Notes the size, the file header and every tag header as they are now.
  void note_disk();
  mdx::MdxFileHeader header_;
  IndexChangeWatch watch_;
};

// Feeds a tag's keys through the sorter, in the tag's stored order, and
// writes its pages bottom-up.
class GSobjSortMDX : public GSobjSortTag<GSobjMDXTag> {
 public:
  using GSobjSortTag::GSobjSortTag;
  // Writes every key in order; sets RootBlock and the allocation chain.
  void OutputWord();
};

}  // namespace engine
