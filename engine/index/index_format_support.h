// What the index formats (CDX, MDX, NDX, NTX) share over the index
// framework: the bulk build (feeding a tag's keys to the sorter, the
// sorter's output loop, placing the pages through the index file), the
// shape and type of a key expression's value, the whole-file lock, and the
// B+-tree pages of MDX and NDX. The in-memory key forms are in
// index_keys.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/gs_sort.h"
#include "engine/index/gsobj_index.h"
#include "engine/index/index_keys.h"
#include "engine/index/index_layout_common.h"
#include "engine/index/index_page_sink.h"

namespace engine {

// Evaluates the tag's key on every record of the table (those passing its
// FOR condition), adjusts it (DoTrim) and adds it to the sorter with its
// record number, reporting progress to the table (-1, 1, count), (1, n, 0),
// (0, 0, 0).
void feed_sorter(GSobjIndexTag& tag, TgsSort& sorter);

// A tag's root is one empty leaf page, taken from the file.
void store_empty_root(GSobjIndexTag& tag);

// Builds a tag in bulk: every record's key through its sorter, whose
// OutputWord writes the pages and sets RootBlock; with no key at all the
// root is one empty leaf.
template <typename Sorter, typename Tag>
void build_in_bulk(Tag& tag) {
  tag.RootBlock = -1;
  if (tag.Owner->Owner) {
    Sorter sorter(&tag);
    feed_sorter(tag, sorter);
    if (sorter.FCount > 0) sorter.OutputWord();
  }
  if (tag.RootBlock == -1) store_empty_root(tag);
}

// The sorter of a format's bulk build (GSobjSortCDX, GSobjSortMDX,
// GSobjSortNdx, GSobjSortNTX): keys of the tag's key length, its unique
// flag, ascending (AdjustValue already gives every key in the order the
// file stores), padded with the tag's filler. Each format's OutputWord
// names its page writer and hands it to write_sorted.
template <typename Tag>
class GSobjSortTag : public TgsSort {
 public:
  explicit GSobjSortTag(Tag* tag)
      : TgsSort(tag->KeyLength, tag->UniqueKey, true, nullptr,
                static_cast<unsigned char>(tag->KeyFiller())),
        tag_(tag) {}

 protected:
  // The output loop: every key in sorted order, fitted to the key length
  // and turned into its stored form (Tag::to_disk), goes with its record
  // number to writer.add; the root writer.finish() gives becomes RootBlock.
  // Progress to the table: (-1, 2, record count), (2, n, 0) after each key,
  // (0, 0, 0).
  template <typename Writer>
  void write_sorted(Writer& writer) {
    GSindexTableLink* link = tag_->Owner->Owner;
    const size_t key_length = static_cast<size_t>(tag_->KeyLength);
    const char filler = tag_->KeyFiller();
    std::string fitted(key_length, filler);
    TgsVariant value;
    uint8_t type = 0;
    const uint8_t* key = nullptr;
    int32_t length = 0;
    int32_t recno = 0;
    int32_t counter = 0;
    if (link) link->status(-1, 2, link->record_count());
    while (next_pair(type, key, length, recno)) {
      if (type == kBinary || type == kText) {
        // Their value's bytes are the stored ones: fitted in place.
        const size_t n = std::min(static_cast<size_t>(length), key_length);
        std::memcpy(fitted.data(), key, n);
        std::memset(fitted.data() + n, filler, key_length - n);
      } else {
        key_value(type, key, length, value);
        fitted = fit_key(std::string(value.bytes()), tag_->KeyLength, filler);
      }
      writer.add(recno, tag_->to_disk(fitted));
      if (link) link->status(2, ++counter, 0);
    }
    if (link) link->status(0, 0, 0);
    tag_->RootBlock = writer.finish();
  }

  Tag* tag_;
};

// Pages of a bulk build written through an index file: page numbers from
// its GetAvailPage, stored at number x unit bytes.
class IndexFileSink : public IndexPageSink {
 public:
  IndexFileSink(GSobjIndexFile& file, int32_t unit) : file_(file), unit_(unit) {}
  int32_t allocate_page() override { return file_.GetAvailPage(); }
  void write_page(int32_t page, const uint8_t* bytes, int32_t size) override;

 private:
  GSobjIndexFile& file_;
  int32_t unit_;
};

// A lock of the whole index file for a rebuild or Zap: taken on
// construction, released by finish(), which reports a failed unlock. Left
// without finish() (an exception went through), the destructor releases it
// quietly, so the failure that ended the work is the one reported.
class GSindexFileLock {
 public:
  explicit GSindexFileLock(GSO_DiskFile& file);
  ~GSindexFileLock();
  GSindexFileLock(const GSindexFileLock&) = delete;
  GSindexFileLock& operator=(const GSindexFileLock&) = delete;

  // REQUIRES: called at most once.
  void finish();

 private:
  GSO_DiskFile& file_;
  bool finished_ = false;
};

// The kind of the tag's key on the table's current record: 'C' (text and
// logical; length = the text's length, 1 for a logical), 'N' or 'D'; 0 when
// the expression cannot be evaluated. Sizes a new tag.
char key_value_shape(GSobjIndexTag& tag, int32_t& text_length);

// The key type of a tag read from its file, as its expression gives it on
// the table's current record: 'N' or 'D' for a number or a date, 'C'
// otherwise -- also when no table is linked or the table cannot evaluate
// the expression (a file opened on its own).
char loaded_key_type(GSobjIndexTag& tag);

// B+-tree pages (MDX, NDX) between the file's entries and the framework's:
// keys through the tag's to_memory / to_disk; an interior page's last entry
// carries only its child and gets a key above every other in memory.
template <typename ToMemory>
void load_bplus_page(GSobjIndexKey& page, bool leaf, const std::vector<IndexPageEntry>& stored,
                     int32_t key_length, int32_t root, ToMemory to_memory) {
  page.IsRoot = page.Page == root;
  page.PageType = leaf ? (page.IsRoot ? GSsetPageType::RootLeaf : GSsetPageType::Leaf)
                       : (page.IsRoot ? GSsetPageType::Root : GSsetPageType::Node);
  page.Left = page.Right = -1;
  page.entries.resize(stored.size());
  const std::string top(static_cast<size_t>(key_length), '\xFF');
  for (size_t i = 0; i < stored.size(); ++i) {
    const bool rightmost = !leaf && i + 1 == stored.size();
    const std::string key = rightmost ? top : to_memory(stored[i].key);
    GSobjIndexKeyData& e = page.entries[i];
    e.PutBinary(key.data(), key_length);
    e.Tag = leaf ? stored[i].record : stored[i].child;
    e.Xtra = leaf ? stored[i].record : 0;
  }
  page.Changed = false;
}
template <typename ToDisk>
std::vector<IndexPageEntry> bplus_entries(const GSobjIndexKey& page, ToDisk to_disk) {
  const bool leaf = page.leaf();
  std::vector<IndexPageEntry> out(page.entries.size());
  for (size_t i = 0; i < page.entries.size(); ++i) {
    const GSobjIndexKeyData& e = page.entries[i];
    (leaf ? out[i].record : out[i].child) = e.Tag;
    if (leaf || i + 1 < page.entries.size()) out[i].key = to_disk(e.bytes());
  }
  return out;
}

}  // namespace engine
