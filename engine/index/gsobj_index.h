// The index framework: one index file with its tags (GSobjIndexFile), one
// ordering (GSobjIndexTag) and one page held in memory (GSobjIndexKey, a
// list of GSobjIndexKeyData entries). File formats override the page and
// header operations; seeking, stepping, adding, deleting, key updates on
// record writes and ranges are done here once.
//
// Tree model: entries of a page are kept in key order; an interior entry
// carries the highest key of its child's subtree (and, with KeyWithRec, the
// record number of that key in Xtra) and the child's page in Tag; a leaf
// entry carries a key and its record number in Tag. Every stored key is
// exactly KeyLength bytes, padded with the format's filler; a search key may
// be shorter (its missing bytes count as filler, or as "any" for a partial
// compare). The path from the root to the current leaf is in memory, and a
// tag may keep further decoded pages for later walks (fetch_page) while no
// other process can have changed them. Pages are written as soon as an edit
// is complete; the path is re-read after every edit, and every write or
// change of the file retires the kept pages, so no stale page is ever used.
//
// Descending tags of formats that store them ascending (InvertRead) mirror
// their reads; their ranges are given in stored order.
//
// Errors: ECorvaneError "Index file %s is corrupted" (impossible pages or
// roots), "Can not Lock file %s" (index lock refused), and the disk file's
// read and write errors. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/gs_collection.h"
#include "engine/base/gs_hugeset.h"
#include "engine/base/gs_types.h"
#include "engine/base/gs_variant.h"
#include "engine/base/gso_diskfile.h"
#include "engine/expression/gs_operator_codes.h"
#include "engine/index/gs_index_link.h"
#include "engine/index/seek_nodes.h"

namespace engine {

class GSobjIndexFile;
class GSobjIndexTag;

// The order of the whole eight-byte words of n bytes compared as unsigned;
// when they are equal, a, b and n are left at the bytes after them.
inline int order_of_whole_words(const uint8_t*& a, const uint8_t*& b, size_t& n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
      return x < y ? -1 : 1;
    }
  }
  return 0;
}

// Three-way order (-1, 0, 1) of n bytes compared as unsigned, as memcmp
// orders them, eight at a time.
inline int order_of_bytes(const uint8_t* a, const uint8_t* b, size_t n) {
  if (const int order = order_of_whole_words(a, b, n)) return order;
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

// order_of_bytes for two spans each followed by at least 7 more bytes that
// may be read: the last part of a word is read as a whole word, the bytes
// past n shifted out, instead of byte by byte.
inline int order_of_bytes_read_past(const uint8_t* a, const uint8_t* b, size_t n) {
  if (const int order = order_of_whole_words(a, b, n)) return order;
  if (n == 0) return 0;
  uint64_t x = 0, y = 0;
  std::memcpy(&x, a, 8);
  std::memcpy(&y, b, 8);
  const unsigned past = static_cast<unsigned>(64 - 8 * n);
  x = __builtin_bswap64(x) >> past;
  y = __builtin_bswap64(y) >> past;
  return x < y ? -1 : (x > y ? 1 : 0);
}

class GSobjIndexKeyData : public TgsVariant {
 public:
  int32_t Xtra = 0;  // record number carried by an interior entry
  int32_t Tag = 0;   // leaf: record number; interior: child page
  void AssignLinks(const GSobjIndexKeyData& other) { *this = other; }
  std::unique_ptr<GSobjIndexKeyData> CloneLinks() const {
    return std::make_unique<GSobjIndexKeyData>(*this);
  }
};

enum class GSsetPageType { Unknown, Root, Node, Leaf, RootLeaf };

// One page in memory. Entries are held by value.
class GSobjIndexKey {
 public:
  // CurKey of a page that no seek or step has positioned yet.
  static constexpr int32_t kNotPositioned = -9;

  GSobjIndexKey(GSobjIndexTag* PIT, int32_t FilePosn) : TagParent(PIT), Page(FilePosn) {}
  bool leaf() const {
    return PageType == GSsetPageType::Leaf || PageType == GSsetPageType::RootLeaf;
  }
  int Count() const { return static_cast<int>(entries.size()); }

  GSobjIndexTag* TagParent;
  int32_t Page;
  int32_t Left = -1, Right = -1;
  GSsetPageType PageType = GSsetPageType::Unknown;
  int32_t CurKey = kNotPositioned;
  bool Changed = false;
  bool IsRoot = false;
  std::vector<GSobjIndexKeyData> entries;
};

// Positioning codes of KeyRead.
constexpr int kReadNext = -1, kReadPrevious = -2, kReadFirst = -3, kReadLast = -4, kReadSame = -5;
// Record arguments of seeks.
constexpr int32_t kAnyRecord = -1, kAfterEqual = 0x7FFFFFFF;

// Where TagOpen leaves a tag: on its first key, on the key of the table's
// current record (the first key when that record has none in the tag), or
// with only the root loaded and no key current.
enum class GSsetTagOpen : int { FirstKey = 0, CurrentRecord = 1, RootOnly = 2 };

class GSobjIndexTag {
 public:
  static constexpr size_t kMaxTreeDepth = 64;  // deeper than any real tree
  GSobjIndexTag(GSobjIndexFile* PIF, const std::string& ITN);
  virtual ~GSobjIndexTag();
  GSobjIndexTag(const GSobjIndexTag&) = delete;
  GSobjIndexTag& operator=(const GSobjIndexTag&) = delete;

  // ---- format operations
  // The value in the stored form of a key (not padded; at most KeyLength).
  virtual void AdjustValue(GSobjIndexKeyData& key, bool DoTrim) = 0;
  // The base stores the expressions and flags; formats write and build.
  virtual bool IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                           bool Uniq);
  virtual int32_t GetTagRoot() = 0;
  virtual void PageLoad(GSobjIndexKey& page) = 0;
  virtual void PageStore(GSobjIndexKey& page) = 0;
  virtual bool TagLoad() = 0;
  virtual void TagStore() = 0;
  // Whether a page's entries fit one page of the file.
  virtual bool page_fits(const GSobjIndexKey& page) const = 0;
  // How many leading entries of an overfull page go to a new page.
  virtual size_t split_point(const GSobjIndexKey& page) const = 0;
  virtual char KeyFiller() const = 0;
  // Sets the left or right neighbour link of a page not on the path,
  // touching nothing else of it (by default: load, change, store).
  virtual void set_sibling_link(int32_t page, bool right, int32_t value);

  // Key and FOR expressions on the current record or its old image.
  virtual bool SolveExpression(TgsVariant& AVar, bool old_image = false);
  virtual bool SolveFilter(bool old_image = false);

  // ---- operations
  // Drops the path, loads the root (re-reading the header's root when the
  // page found is not marked root) and positions as Posn says. Throws
  // "Index file %s is corrupted" when no root can be found. In a file others
  // write, a failure of a read made without the index lock is decided again
  // under it ("Can not Lock file %s" when the lock is refused throughout).
  void TagOpen(GSsetTagOpen Posn);
  void TagClose();
  void TagFlush();
  // The record reached (0 at either end).
  int32_t KeyRead(int TypRead);
  // KeyRead for a walk that has begun earlier in the same run of a
  // statement (a query's pass along the tag): a step to the next or
  // previous key of the leaf in memory takes it without asking the file
  // whether another process changed it, since that leaf was read or checked
  // in this run; the keys of one leaf are then as one read of it at that
  // check, as though the run had been quicker. A step onto another leaf
  // asks as KeyRead does (a change seen: the walk goes on from its key in
  // the tag as it is now). Not for a walk that may wait between steps (a
  // user browsing): KeyRead sees another process's change at every step.
  int32_t KeyReadInRun(int TypRead) { return key_read(TypRead, true); }
  int32_t KeyFind(const TgsVariant& Key);
  // KeyFind for a walk that has begun earlier in the same run, as
  // KeyReadInRun is KeyRead: when the key found lies in the leaf in memory
  // after its first entry (keys equal to the current one passed over), it is
  // taken from there without asking the file whether another process
  // changed it; anywhere else, KeyFind. Outside a range only.
  int32_t KeyFindInRun(const TgsVariant& Key);
  // The key the last KeyFind sought, in stored form.
  const GSobjIndexKeyData& found_key() const { return found_key_; }
  bool KeyAdd(GSobjIndexKeyData& Key);
  // Removes the entry of (key, record); false when there is none.
  bool KeyDelete(GSobjIndexKeyData& Key);
  bool KeyUpdate(int32_t AKey, bool IsAppend);
  // Whether KeyUpdate has anything to do for the record just written: false
  // without an old image, or when the record keeps its key in a tag that is
  // not unique (or stays out of the tag).
  bool update_needed(bool IsAppend);
  int32_t HuntDuplicate(const TgsVariant& Key);
  // HuntDuplicate with a key already in stored form.
  int32_t holder_of(const GSobjIndexKeyData& key);
  bool SetRange(const TgsVariant* RLo, bool LoIn, const TgsVariant* RHi, bool HiIn, bool Partial);
  bool GetRangeActive() const { return !RangeLo.empty() || !RangeHi.empty(); }
  void GetRange(TgsVariant& RLo, TgsVariant& RHi) const {
    RLo = RangeLo;
    RHi = RangeHi;
  }
  // Where the current key lies against the range, both bounds with their
  // include flags: 0 inside (also without bounds or while updating), -1
  // below the low bound (or TagBOF), 1 above the high bound (or TagEOF).
  int KeyInRange();
  std::string GetIndexExpression() const { return KeyExpr; }
  // Takes the file's index lock.
  bool LockOwner();
  int32_t GetRangeCount();
  // Re-positions on record ATag's key unless already there; the current
  // record number.
  int32_t KeySync(int32_t ATag);
  // Clears FilterSet and sets in it the record numbers of the keys that
  // compare with Key by argOperator, one of the expression engine's codes
  // kOpEqual, kOpGreater, kOpLess, kOpGreaterEqual, kOpLessEqual (exact
  // comparisons in the tag's own order; any other code marks nothing).
  // 0, or -1 without a root. Leaves the tag closed.
  int KeyFilter(uint8_t argOperator, const TgsVariant& Key, TgsHugeSet& FilterSet);
  // What records_from makes of an entry: its record taken, passed over, or
  // the walk ended there.
  enum class KeyVisit { Take, Skip, Stop };
  // The records of the entries `visit` takes, in stored order, from the
  // first entry not ordered before Start (a partial key: an entry it begins
  // is not before it), until `visit` stops or the tag ends. `visit` is
  // given each entry's stored key bytes (missing bytes are KeyFiller()).
  // Reads as KeyFind does: from the file's current root; in a file others
  // write, a walk that fails without the index lock is made again under it
  // (the visits start over, `records` emptied). False, with part of the
  // records, once more than `limit` entries were looked at; `looked` is how
  // many were. Leaves the tag closed. Throws what KeyFind throws.
  bool records_from(const TgsVariant& Start, std::size_t limit,
                    const std::function<KeyVisit(std::string_view key)>& visit, std::vector<int32_t>& records,
                    std::size_t& looked);
  // How many entries lie from the first not ordered before Start to the
  // first not ordered before End (partial keys; no End: the tag's end),
  // from where the two seeks land: exact within one page, estimated from
  // the positions on the path across pages. Reads as KeyFind does; leaves
  // the tag closed.
  double entries_between(const TgsVariant& Start, const TgsVariant* End);
  // Position of record rnum in the tag as a fraction; exact (or a range)
  // counts the keys, otherwise the current path estimates it.
  double GetKeyPercent(int32_t rnum, bool exact);
  // Moves to the key at fraction APct; its record number.
  int32_t SetKeyPercent(double APct, bool exact);
  bool KeyIsAscending() const { return AscendKey; }
  bool KeyIsUnique() const { return UniqueKey; }

  // Our own helpers.
  // Three-way order of a search key and a stored entry; partial: a search
  // key that is a prefix of the entry matches.
  int compare_key(const TgsVariant& search, const GSobjIndexKeyData& entry, bool partial) const {
    return compare_key_bytes(search, entry.VarBuf.get(), partial);
  }
  // The same against KeyLength stored key bytes (inline: the searches of a
  // seek make it at every probe).
  int compare_key_bytes(const TgsVariant& search, const uint8_t* entry, bool partial) const {
    const int32_t n = std::min<int32_t>(search.SizeVar, KeyLength);
    if (n > 0) {
      const int r = order_of_bytes(search.VarBuf.get(), entry, static_cast<size_t>(n));
      if (r != 0) return r;
    }
    if (partial) return 0;
    const auto filler = static_cast<uint8_t>(KeyFiller());
    for (int32_t i = n; i < KeyLength; ++i)
      if (entry[i] != filler) return filler < entry[i] ? -1 : 1;
    return 0;
  }
  // Loads a page through the format from the file (never from the pages
  // kept in memory), checking it reads back as it must.
  std::shared_ptr<GSobjIndexKey> load_page(int32_t page);
  // Whether a decoded page may be kept and given to later walks: false for
  // formats whose decoding depends on the path the page was reached by.
  virtual bool pages_reusable() const { return true; }
  // How many decoded pages the tag keeps beyond its path (tests).
  size_t kept_pages() const { return page_cache_count_; }
  // How many pages the tag has read from the file and decoded (tests).
  size_t pages_loaded() const { return pages_loaded_; }
  // Every (key, record) of the tag in stored order (tests, counting).
  std::vector<GSobjIndexKeyData> all_keys();
  // Forgets the loaded path and every kept page (another process changed
  // the file).
  void drop_path() {
    clear_path();
    forget_kept_pages();
    in_range_leaf_.reset();
  }
  // The pages on the loaded path, root first.
  std::vector<int32_t> path_pages() const {
    if (pending_depth_ > 0) return {pending_pages_, pending_pages_ + pending_depth_};
    std::vector<int32_t> out;
    for (const auto& page : loaded_path_) out.push_back(page->Page);
    return out;
  }
  // The file's pages are about to change (GSobjIndexFile::pages_changed):
  // a path a seek left only noted is loaded now, from pages as the seek saw
  // them.
  void settle_path() {
    if (pending_depth_ > 0) load_pending_path();
  }

  // Tags written by other programs. ForeignKeys: the stored keys are not
  // what our key expression gives for their records (a key form this system
  // cannot produce, or a tag out of step with its table); the tag is read in
  // its stored order, but finds by key, ranges and every change of its keys
  // are refused. RefuseDuplicates: a second record with a key the tag holds
  // is refused instead of being left out of the tag.
  bool ForeignKeys = false;
  bool RefuseDuplicates = false;
  bool ForeignKeysPending = false;
  // Sets ForeignKeys when the first or the last stored key differs from
  // what the key expression gives for its record, read under the index
  // lock. Another user writes a record and then its keys under that lock:
  // a difference seen without it (the lock refused) may be such a change
  // half seen, so it only makes the verdict pending, decided again the next
  // time the tag is used. Reads nothing of the table's current record.
  void probe_stored_keys();
  // ForeignKeys, a pending verdict decided first.
  bool keys_foreign();
  // Throws ECorvaneError "Index tag %s holds keys that do not match its
  // expression; it is open for reading only" when ForeignKeys, deciding a
  // pending verdict first.
  void refuse_foreign_keys() const;
  // Before the table's current record is written (recno 0: appended;
  // old_known: the table holds the image it replaces): throws when the
  // write would change a ForeignKeys tag's entry, or give a key that another
  // record holds in a RefuseDuplicates tag ("Duplicate key in unique index
  // tag %s"). Nothing is written either way.
  void check_record_write(int32_t recno, bool old_known);

  std::string TagSig = "UNK";
  std::string TagName;
  std::string KeyExpr;
  int16_t KeyLength = 0;
  int16_t DefaultLen = 0;
  uint16_t EntryLength = 0;
  uint16_t MaxKeys = 0, MinKeys = 0;
  std::string ForExpr;
  GSobjIndexKeyData RangeLo, RangeHi;
  int32_t RangeExtent = -1;
  bool LoInRange = true, HiInRange = true;
  GSobjIndexFile* Owner;
  int32_t TagBlock = -1;
  int32_t RootBlock = -1;
  bool TagChanged = false;
  bool AscendKey = true, UniqueKey = false, Conditional = false;
  char KeyType = 'C';
  GSobjIndexKeyData CurKeyInfo;
  int32_t CurKeyPage = 0;
  bool TagBOF = false, TagEOF = false;
  bool KeyUpdated = false;
  bool InvertRead = false;
  bool TagUpdating = false;

 protected:
  // The path from the root to the current leaf. Its pages may be shared
  // with the kept pages: they change only inside a change of the file,
  // which retires the kept pages first. path() gives it loaded.
  std::vector<std::shared_ptr<GSobjIndexKey>>& path() {
    if (pending_depth_ > 0) load_pending_path();
    return loaded_path_;
  }
  void clear_path() {
    pending_depth_ = 0;
    loaded_path_.clear();
  }
  std::vector<std::shared_ptr<GSobjIndexKey>> loaded_path_;
  // A seek through the search copies on a file nobody else writes only
  // notes its path, page numbers and the entry of each level, root first:
  // a find that reads its record and nothing more never touches the pages
  // themselves. Loaded when first used (path()), or before the file's
  // pages change (settle_path).
  size_t pending_depth_ = 0;
  int32_t pending_pages_[kMaxTreeDepth];
  int pending_at_[kMaxTreeDepth];
  int32_t pending_record_ = 0;  // the record of the leaf entry it stands on
  void load_pending_path();

  // Decoded pages kept for later walks, in sets of two slots by page
  // number (a page kept where both are taken pushes out the one kept
  // longer ago: a range's leaf and the root, or a leaf every walk from an
  // end goes through, may share a set); valid while the file's page
  // generation is the one noted. A seek over a large tag finds its pages
  // here instead of reading and decoding each of them again.
  std::vector<std::shared_ptr<GSobjIndexKey>> page_cache_;
  std::vector<uint32_t> kept_slots_;  // the slots holding a page
  size_t page_cache_bytes_ = 0;
  size_t pages_loaded_ = 0;
  size_t page_cache_count_ = 0;
  uint64_t page_cache_generation_ = 0;
  // Page `page` for a walk: a kept page when the file allows it now
  // (GSobjIndexFile::pages_cacheable), else loaded, and kept when allowed.
  // A walk along the leaves uses kept pages but keeps none of its own: a
  // walk through a whole tag would otherwise hold its every page.
  std::shared_ptr<GSobjIndexKey> fetch_page(int32_t page);
  // Which pages fetch_page keeps: all, only those finding a free slot (a
  // walk's leaves: the sequential leaves of a range share their slots with
  // pages far from them, the root and the tag's first leaf that every walk
  // from an end descends through), or none.
  enum class PageKeeping : uint8_t { kAll, kIntoFreeSlots, kNone };
  PageKeeping keep_new_pages_ = PageKeeping::kAll;
  // Leaves a walk still keeps as it steps onto them (records_from's: the
  // keys of a WHERE's values, and a walk within a range: keys the next run
  // walks again; a bounded number, so that a walk through a whole tag does
  // not hold its pages).
  int leaves_to_keep_ = 0;
  static constexpr int kLeavesAWalkKeeps = 32;
  void forget_kept_pages();
  // The first of the two slots page `page` may be kept in.
  size_t kept_set(int32_t page) const;
  // Page `page` as kept; null when it is not.
  const std::shared_ptr<GSobjIndexKey>* kept_page(int32_t page) const;
  // Memory a kept page takes, estimated.
  size_t kept_bytes(const GSobjIndexKey& page) const;

  // Search copies of the kept pages (seek_nodes.h) for seeks while pages
  // may be kept, valid for the page generation noted; seek_root_ is the
  // node of page seek_root_page_. A descent in progress (descending_) keeps
  // them even when the kept pages are let go meanwhile: they go before the
  // next one (nodes_stale_).
  SeekNodeArena seek_nodes_;
  SeekNode* seek_root_ = nullptr;
  int32_t seek_root_page_ = 0;
  uint64_t seek_nodes_generation_ = 0;
  bool descending_ = false;
  bool nodes_stale_ = false;
  // seek() through the search copies; REQUIRES: pages may be kept now and
  // recno is kAnyRecord or kAfterEqual or the format orders equal keys by
  // record.
  int seek_kept(const TgsVariant& key, int32_t recno, bool partial);
  // The copy of the entry the last seek left the path on, when it went
  // through the search copies and stayed on its leaf; else null.
  GSobjIndexKeyData found_key_;
  const SeekNode* sought_ = nullptr;
  int sought_entry_ = 0;
  // Puts the pages of a descent through the search copies on the path.
  void set_path_from(SeekNode* const* nodes, const int* at, size_t depth);
  // The search copy of page `page`: from the page as kept, else read.
  SeekNode* copy_of(int32_t page);
  // A search copy of page `page` read from the file, the page itself not
  // kept; formats may decode it straight into the copy.
  virtual SeekNode* read_copy(int32_t page) {
    return seek_nodes_.make(*load_page(page), KeyLength);
  }
  // load_current, from sought_ when it is set.
  bool load_sought();
  // The root's search copy, made when missing.
  SeekNode* kept_root();

  // Pages entered since the walk began: a sound tree never shows one page
  // twice to a descent or to a walk in one direction.
  std::unordered_set<int32_t> walked_;
  bool walk_forward_ = true;
  // Whether walked_ holds the pages entered so far: a descent alone enters
  // only the pages of its path, and checks them there; a walk along the
  // leaves fills walked_ first (seed_walk).
  bool walk_seeded_ = false;
  void seed_walk();

  bool is_open() const { return pending_depth_ > 0 || !loaded_path_.empty(); }
  // Throws ECorvaneError "Index file %s is corrupted" naming file and tag.
  [[noreturn]] void raise_corrupted() const;
  // Loads page `child` below the path's last page and puts it on the path
  // (`loaded`: that page, already loaded). Throws "Index file %s is
  // corrupted" when the walk has entered the page before (a cycle, or a
  // page under two parents) or the path grows deeper than any real tree.
  void push_child(int32_t child, std::shared_ptr<GSobjIndexKey> loaded = nullptr);
  // A new walk from the path as it stands.
  void begin_walk(bool forward);
  // Loads the root onto an empty path, or cuts the path back to it; either
  // way a new walk begins there.
  void open_root();
  void open_at(GSsetTagOpen Posn);
  // Before a read from the root of a shared file whose changes are
  // counted: asks the counter (every path dropped when another process
  // changed the file) and tells whether the pages kept since may serve the
  // read (inside a CheckedRead). False, asking nothing, elsewhere: an
  // exclusive open uses its kept pages anyway, a change reads under its
  // lock, and other formats' pages are read afresh.
  bool ask_kept_pages();
  // KeyRead; `leaf_checked_in_run` as KeyReadInRun.
  int32_t key_read(int TypRead, bool leaf_checked_in_run);
  // key_read past a pass's step within the leaf in memory. Out of line: the
  // step, a walk's usual read, keeps none of its registers.
  [[gnu::noinline]] int32_t key_read_generally(int TypRead, bool leaf_checked_in_run);
  // Whether a step lands on another key of the loaded path's leaf.
  bool step_within_leaf(bool forward) const;
  // Runs `read`, which starts from the tag's root; when it throws on a
  // shared file read without the index lock, runs it again under the lock
  // with the tag's header read afresh. The read is called through a plain
  // pointer: a std::function of a lambda holding three references is made
  // on the heap, at every walk from an end.
  template <class Read>
  void read_from_root(Read&& read) {
    read_from_root(&run_read<std::remove_reference_t<Read>>, &read);
  }
  template <class Read>
  static void run_read(void* read) {
    (*static_cast<Read*>(read))();
  }
  void read_from_root(void (*read)(void*), void* context);
  // A search value in the stored form of the tag's keys.
  GSobjIndexKeyData stored_form(const TgsVariant& value);
  // Where the path stands in the tag, as a fraction of its entries
  // estimated from the positions on each page of the path; -1 when a page
  // of the path is empty.
  double path_fraction();
  // Seeks (key, record) in stored order: 0 found, -1 on the first entry
  // ordered after, 1 after the last entry. Leaves the path on the entry.
  int seek(const TgsVariant& key, int32_t recno, bool partial);
  // Entry order against (key, record) with the record rules of seeks.
  int compare_with_record(const TgsVariant& key, int32_t recno, bool partial,
                          const GSobjIndexKeyData& entry, bool leaf) const;
  void descend_edge(bool first);
  // Finds the leaf entry of a record by walking every key; true when found.
  bool seek_record(int32_t recno);
  bool step(bool forward);
  bool load_current();
  // CurKeyInfo becomes a copy of `entry`, in the buffer it has.
  void take_entry(const GSobjIndexKeyData& entry);
  // After the path was dropped (another process changed the file): the
  // entry after (kReadNext) or before (kReadPrevious) the saved one, or the
  // saved one itself (kReadSame), loaded as current. When the saved entry
  // is gone, the walk goes on where it would have stood: among equal keys
  // past those it has given already (kReadSame: as kReadNext would). False
  // when there is none.
  bool resume_walk(const GSobjIndexKeyData& saved, int code);
  // Notes the current entry as given by a walk (formats that keep equal
  // keys in the order they came).
  void note_given();
  // The key of the last entries a walk gave, and their records while the
  // key stayed the same.
  std::string run_key_;
  std::vector<int32_t> run_records_;
  // Stored-order reads used by KeyRead.
  bool stored_first();
  bool stored_last();
  // -1 below the range, 0 inside, 1 above.
  int range_position(const GSobjIndexKeyData& key) const;
  // The entries of one leaf that lie inside the range, first to last: the
  // leaf (held, so that no other page takes its place in memory) a read
  // last found inside the range, as it was in the page generation noted.
  // A read that lands on that leaf again finds its place against them, not
  // its key against the bounds. SetRange forgets them.
  std::shared_ptr<const GSobjIndexKey> in_range_leaf_;
  int in_range_first_ = 0, in_range_last_ = -1;
  uint64_t in_range_generation_ = 0;
  // Whether `leaf` is that leaf now (outside every change and update).
  bool in_range_known(const GSobjIndexKey* leaf) const;
  // Notes the entries of the path's leaf inside the range, the path
  // standing on one of them.
  void note_in_range();
  // range_position of the entry the path stands on, CurKeyInfo holding it.
  int path_range_position();
  // Page edits on the current path.
  void insert_at_leaf(const GSobjIndexKeyData& key, bool after);
  void delete_at_leaf();
  void fix_parent_keys(size_t level);
  void store_path_with_splits();
  // The bodies of KeyAdd and KeyUpdate, inside their change.
  bool add_key(GSobjIndexKeyData& Key);
  bool update_key(int32_t AKey, bool IsAppend);
  GSobjIndexKeyData padded(const TgsVariant& key) const;
};

class GSobjIndexFile {
 public:
  explicit GSobjIndexFile(GSindexTableLink* PDB);
  virtual ~GSobjIndexFile();
  GSobjIndexFile(const GSobjIndexFile&) = delete;
  GSobjIndexFile& operator=(const GSobjIndexFile&) = delete;

  // Builds tag ITN on key expression KeyExp (FOR condition ForExp, none
  // when empty), ascending when Ascnd, unique when Uniq; false when it
  // cannot be built. Formats override; a plain index file holds no tags.
  virtual bool AddTag(const std::string& ITN, const std::string& KeyExp, const std::string& ForExp,
                      bool Ascnd, bool Uniq);
  // Drops tag ITN; false when there is none.
  virtual bool DeleteTag(const std::string& ITN);
  virtual int32_t GetAvailPage() { return -1; }
  virtual int32_t ResetAvailPage() { return -1; }
  // Reads / writes Size bytes at byte Blok, deciphering / enciphering each
  // 512-byte piece on its own when the table is enciphered.
  virtual bool PageRead(int64_t Blok, void* Page, int32_t Size);
  virtual bool PageWrite(int64_t Blok, const void* Page, int32_t Size);
  virtual void Reindex() {}
  // Runs KeyUpdate on every tag; true when any changed.
  virtual bool TagUpdate(int32_t AKey, bool IsAppend);
  // Whether another process changed the file since this one last looked
  // (true once per change seen); every loaded path is dropped then.
  virtual bool ExternalChange() { return false; }
  // ExternalChange before a read. While the table holds a read scope, a
  // file whose changes are counted is asked once, at its first read in the
  // scope, outside a change of ours: the scope reads the file as it was
  // then (a change another user makes meanwhile is seen by the next scope).
  bool changed_for_read() {
    if (change_depth_ > 0 || Owner == nullptr || !Owner->read_scope_open() || !changes_counted())
      return ExternalChange();
    if (asked_in_scope_) return false;
    const bool changed = ExternalChange();
    asked_in_scope_ = true;
    return changed;
  }
  // A read scope of the table begins: the next read asks again.
  void read_scope_opened() { asked_in_scope_ = false; }
  // Whether ExternalChange sees every change of another process, so that
  // pages kept in memory beyond the open paths stay usable while it
  // answers no. False for shared files of formats without a change counter.
  virtual bool changes_counted() const { return true; }
  // Whether the tags' kept pages may serve a walk now: outside every
  // change (a change reads its pages under the lock), on an open no other
  // process can write, or on a shared file whose changes are counted inside
  // a read that has just asked ExternalChange (CheckedRead).
  // Inside a change of this process (begin_change .. end_change).
  bool changing() const { return change_depth_ > 0; }
  bool pages_cacheable() const {
    return DiskFile && change_depth_ == 0 &&
           (!DiskFile->dfFileShrd || (checked_reads_ > 0 && changes_counted()));
  }
  // Raised by every write and at the start and end of every change: pages
  // kept from before are not used again.
  uint64_t page_generation() const { return page_generation_; }
  void pages_changed();

  // A read that asked ExternalChange as it began (`asked`): while it runs,
  // a shared file's kept pages are as current as that answer.
  class CheckedRead {
   public:
    CheckedRead(GSobjIndexFile* file, bool asked) : file_(asked ? file : nullptr) {
      if (file_) ++file_->checked_reads_;
    }
    ~CheckedRead() {
      if (file_) --file_->checked_reads_;
    }
    CheckedRead(const CheckedRead&) = delete;
    CheckedRead& operator=(const CheckedRead&) = delete;

   private:
    GSobjIndexFile* file_;
  };
  virtual void ixSetLockProtocol(GSsetLokProtocol LokProtocol);
  // Called after a change is complete, under the index lock.
  virtual void change_done() {}
  // check_record_write and refuse_foreign_keys of every tag.
  void check_record_write(int32_t recno, bool old_known);
  void refuse_foreign_keys() const;

  // Opens or creates the file; nullptr when it does not exist and Create
  // is false.
  GSO_DiskFile* IndexFileOpen(const std::string& FN, const std::string& EX, bool ReadWrite,
                              bool Shared, bool Create, bool Overwrite);
  // Takes the index lock (true at once for a file not shared); throws
  // ECorvaneError "Can not Lock file %s" when refused throughout the
  // file's access time, or at the first refusal when not `wait`.
  bool IndexLock(bool wait = true);
  void IndexUnlock();
  bool IsFileName(const std::string& IName) const;
  // The first tag whose key expression is AKey ignoring case, skipping
  // conditional tags when AFor; nullptr when none.
  GSobjIndexTag* KeyByName(const std::string& AKey, bool AFor) const;
  // Renames the file to NewName with the current extension.
  bool Rename(const std::string& NewName);
  GSobjIndexTag* TagByName(const std::string& ITN) const;
  GSobjIndexTag* TagByNumber(int N) const;
  int TagCount() const { return TagList.Count(); }
  std::string GetFileName() const;
  void ixEncrypt();

  // Around every change: the lock, a re-read of another process's change,
  // the change counter. Changes nest; the outermost end counts.
  // end_change writes what the change left (change_done) and releases the
  // lock, also when that write throws; abandon_change only counts the
  // change off and releases the lock quietly (a change that failed).
  void begin_change();
  void end_change();
  void abandon_change() noexcept;
  // Frees a tag that is being dropped, writing nothing of it.
  void discard_tag(GSobjIndexTag* tag);

  std::string IndexName;
  TgsCollection<GSobjIndexTag> TagList;
  GSindexTableLink* Owner;
  std::unique_ptr<GSO_DiskFile> DiskFile;
  bool KeyWithRec = false;
  bool Dictionary = false;
  int32_t NextAvail = -1;
  bool Exact = false;
  bool CreateOK = false;
  bool Corrupted = false;
  GSsetLokProtocol dfLockStyle = GSsetLokProtocol::Default;
  uint32_t dfDirtyReadMax = 0, dfDirtyReadLmt = 0, dfDirtyReadMin = 0, dfDirtyReadRng = 0;

 protected:
  // The check of begin_change, under the index lock: by default
  // ExternalChange; formats without a change counter compare more there.
  virtual bool external_change_for_write() { return ExternalChange(); }

  int change_depth_ = 0;
  bool locked_here_ = false;
  int checked_reads_ = 0;
  uint64_t page_generation_ = 1;
  bool asked_in_scope_ = false;
};

inline bool GSobjIndexTag::in_range_known(const GSobjIndexKey* leaf) const {
  return leaf == in_range_leaf_.get() && in_range_generation_ == Owner->page_generation() &&
         !Owner->changing() && !TagUpdating;
}

// One change of an index file: begun on construction, completed by
// finish() (which throws what end_change throws). A change left without
// finish() -- an exception went through -- is abandoned by the destructor:
// counted off and its lock released, nothing written.
class GSindexChange {
 public:
  explicit GSindexChange(GSobjIndexFile* file);
  ~GSindexChange();
  GSindexChange(const GSindexChange&) = delete;
  GSindexChange& operator=(const GSindexChange&) = delete;

  // REQUIRES: called at most once.
  void finish();

 private:
  GSobjIndexFile* file_;
  bool finished_ = false;
};

// Runs fn() as one change of file, finished when fn returns; fn's result.
template <typename Fn>
auto in_change(GSobjIndexFile* file, Fn&& fn) -> decltype(fn()) {
  GSindexChange change(file);
  if constexpr (std::is_void_v<decltype(fn())>) {
    fn();
    change.finish();
  } else {
    auto result = fn();
    change.finish();
    return result;
  }
}

}  // namespace engine
