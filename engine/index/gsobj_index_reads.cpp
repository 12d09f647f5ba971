// Walking a tag: seeks, steps along the leaves, the reads of KeyRead and
// the finds.
#include "engine/index/gsobj_index.h"

#include <algorithm>
#include <cstring>

#include "engine/base/gs_errors.h"

namespace engine {

int GSobjIndexTag::compare_with_record(const TgsVariant& key, int32_t recno, bool partial,
                                       const GSobjIndexKeyData& entry, bool leaf) const {
  const int c = compare_key(key, entry, partial);
  if (c != 0) return c;
  if (recno == kAnyRecord) return -1;
  if (recno == kAfterEqual) return 1;
  const int32_t other = leaf ? entry.Tag : entry.Xtra;
  return recno < other ? -1 : (recno > other ? 1 : 0);
}

int GSobjIndexTag::seek(const TgsVariant& key, int32_t recno, bool partial) {
  sought_ = nullptr;
  if (!Owner->KeyWithRec && recno != kAnyRecord && recno != kAfterEqual) {
    int r = seek(key, kAnyRecord, partial);
    sought_ = nullptr;
    while (r == 0) {
      const GSobjIndexKey& leaf = *path().back();
      if (leaf.entries[static_cast<size_t>(leaf.CurKey)].Tag == recno) return 0;
      if (!step(true)) return 1;
      const GSobjIndexKey& next = *path().back();
      if (compare_key(key, next.entries[static_cast<size_t>(next.CurKey)], partial) != 0) return -1;
    }
    return r;
  }
  if (pages_reusable() && Owner->pages_cacheable()) return seek_kept(key, recno, partial);
  // Pages already on the path are used again when the descent picks them.
  std::vector<std::shared_ptr<GSobjIndexKey>> loaded;
  loaded.swap(path());
  if (!loaded.empty()) path().push_back(std::move(loaded[0]));
  open_root();
  for (;;) {
    GSobjIndexKey& page = *path().back();
    const bool leaf = page.leaf();
    // First entry not ordered before the target.
    int lo = 0, hi = page.Count();
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (compare_with_record(key, recno, partial, page.entries[static_cast<size_t>(mid)], leaf) >
          0)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (leaf) {
      page.CurKey = lo;
      if (lo == page.Count()) {
        // Only a damaged tree leaves a smaller key in front of a larger
        // parent entry; move on to the next leaf then.
        if (step(true)) return -1;
        return 1;
      }
      const GSobjIndexKeyData& entry = page.entries[static_cast<size_t>(lo)];
      const bool found = compare_key(key, entry, partial) == 0 &&
                         (recno == kAnyRecord || recno == kAfterEqual || entry.Tag == recno);
      return found ? 0 : -1;
    }
    if (page.Count() == 0) raise_corrupted();
    page.CurKey = std::min(lo, page.Count() - 1);
    const int32_t child = page.entries[static_cast<size_t>(page.CurKey)].Tag;
    const size_t depth = path().size();
    if (depth < loaded.size() && loaded[depth] && loaded[depth]->Page == child)
      push_child(child, std::move(loaded[depth]));
    else
      push_child(child);
  }
}

SeekNode* GSobjIndexTag::kept_root() {
  if (seek_root_ && seek_root_page_ == RootBlock) return seek_root_;
  std::shared_ptr<GSobjIndexKey> root = fetch_page(RootBlock);
  if (!root->IsRoot) {
    RootBlock = GetTagRoot();
    root = load_page(RootBlock);
    if (!root->IsRoot) raise_corrupted();
  }
  seek_root_ = seek_nodes_.make(*root, KeyLength);
  seek_root_page_ = RootBlock;
  return seek_root_;
}

int GSobjIndexTag::seek_kept(const TgsVariant& key, int32_t recno, bool partial) {
  if (nodes_stale_ || seek_nodes_generation_ != Owner->page_generation()) {
    nodes_stale_ = false;
    seek_nodes_.clear();
    seek_root_ = nullptr;
    seek_nodes_generation_ = Owner->page_generation();
  }
  struct Descending {
    bool& flag;
    ~Descending() { flag = false; }
  } descending{descending_};
  descending_ = true;
  // The key sought as the entries hold theirs (KeyLength bytes, the filler
  // after its own), compared over its first `span` bytes: all of them but
  // for a partial key, which matches the entries it begins. Compares read
  // up to 7 bytes past what they compare (order_of_bytes_read_past): the
  // key has 8 zeros after it, a node's shared bytes its entries, an
  // entry's key bytes its Tag and the next entry or the node's slack.
  const size_t key_bytes = static_cast<size_t>(KeyLength);
  uint8_t near_bytes[264];
  std::vector<uint8_t> far_bytes;
  uint8_t* sought = near_bytes;
  if (key_bytes + 8 > sizeof near_bytes) {
    far_bytes.resize(key_bytes + 8);
    sought = far_bytes.data();
  }
  const size_t own = std::min(key_bytes, static_cast<size_t>(std::max(0, key.SizeVar)));
  if (own > 0) std::memcpy(sought, key.VarBuf.get(), own);
  std::memset(sought + own, static_cast<uint8_t>(KeyFiller()), key_bytes - own);
  std::memset(sought + key_bytes, 0, 8);
  const size_t span = partial ? own : key_bytes;
  // The key's order against the leading bytes a node's keys share, and
  // against the trailing ones: the same for every entry.
  auto order_of_head = [&](const SeekNode& node) {
    return order_of_bytes_read_past(sought, node.common, std::min<size_t>(span, node.prefix));
  };
  auto order_of_tail = [&](const SeekNode& node) {
    const size_t before = node.prefix + node.middle;
    if (span <= before) return 0;
    return order_of_bytes_read_past(sought + before, node.common + node.prefix, span - before);
  };
  // The key bytes of an entry's own that the key is compared over.
  auto middle_bytes = [&](const SeekNode& node) {
    return std::min<size_t>(span > node.prefix ? span - node.prefix : 0, node.middle);
  };
  // Order of the key against entry i of `node`.
  auto order_at = [&](const SeekNode& node, int i) {
    int r = order_of_head(node);
    if (r == 0)
      r = order_of_bytes_read_past(sought + node.prefix, node.entry(i), middle_bytes(node));
    return r != 0 ? r : order_of_tail(node);
  };
  // The nodes and entry of each level, root first.
  SeekNode* nodes[kMaxTreeDepth];
  int at[kMaxTreeDepth];
  size_t depth = 0;
  SeekNode* node = kept_root();
  const bool notes_path = Owner->DiskFile && !Owner->DiskFile->dfFileShrd;
  for (;;) {
    const uint8_t* block = node->entries;
    const size_t block_bytes = static_cast<size_t>(node->count) * node->stride;
    // The whole block is asked for at once: the search then waits for
    // memory once instead of at every probe.
    for (size_t b = 0; b < block_bytes; b += 64) __builtin_prefetch(block + b);
    // First entry not ordered before the target. The key against the bytes
    // every entry shares decides for all of them when it differs there.
    int lo = 0, hi = node->count;
    const int head = order_of_head(*node);
    if (head < 0) {
      hi = 0;
    } else if (head > 0) {
      lo = node->count;
    }
    const uint8_t* rest = sought + node->prefix;
    const size_t rest_bytes = middle_bytes(*node);
    const int tail = hi > lo ? order_of_tail(*node) : 0;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const uint8_t* e = node->entry(mid);
      int c = order_of_bytes_read_past(rest, e, rest_bytes);
      if (c == 0) c = tail;
      if (c == 0) {
        if (recno == kAnyRecord) {
          c = -1;
        } else if (recno == kAfterEqual) {
          c = 1;
        } else {
          const int32_t other = node->leaf ? node->tag(mid) : node->xtra(mid);
          c = recno < other ? -1 : (recno > other ? 1 : 0);
        }
      }
      if (c > 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    nodes[depth] = node;
    at[depth] = lo;
    ++depth;
    if (node->leaf) break;
    if (node->count == 0) raise_corrupted();
    const int down = std::min(lo, node->count - 1);
    at[depth - 1] = down;
    if (depth >= kMaxTreeDepth) raise_corrupted();
    SeekNode*& link = node->children[down];
    if (!link) {
      const int32_t child = node->tag(down);
      // A sound tree never shows a descent one page twice.
      for (size_t i = 0; i < depth; ++i)
        if (nodes[i]->page == child) raise_corrupted();
      // On a file nobody else writes the page itself is not kept for this:
      // a find that goes no further needs only its copy. Elsewhere the path
      // takes the page at once.
      link = notes_path ? copy_of(child) : seek_nodes_.make(*fetch_page(child), KeyLength);
    }
    node = link;
  }
  const SeekNode& leaf = *nodes[depth - 1];
  const int lo = at[depth - 1];
  if (lo == leaf.count) {
    // Only a damaged tree leaves a smaller key in front of a larger
    // parent entry; move on to the next leaf then.
    set_path_from(nodes, at, depth);
    if (step(true)) return -1;
    return 1;
  }
  const int32_t tag = leaf.tag(lo);
  if (notes_path) {
    // Nobody else writes the file: the path is only noted.
    clear_path();
    for (size_t i = 0; i < depth; ++i) {
      pending_pages_[i] = nodes[i]->page;
      pending_at_[i] = at[i];
    }
    pending_depth_ = depth;
    pending_record_ = tag;
    begin_walk(true);
  } else {
    set_path_from(nodes, at, depth);
  }
  const bool found = order_at(leaf, lo) == 0 &&
                     (recno == kAnyRecord || recno == kAfterEqual || tag == recno);
  if (leaf.plain) {
    sought_ = &leaf;
    sought_entry_ = lo;
  }
  return found ? 0 : -1;
}

SeekNode* GSobjIndexTag::copy_of(int32_t page) {
  if (page_cache_generation_ == Owner->page_generation())
    if (const std::shared_ptr<GSobjIndexKey>* kept = kept_page(page)) return seek_nodes_.make(**kept, KeyLength);
  return read_copy(page);
}

void GSobjIndexTag::set_path_from(SeekNode* const* nodes, const int* at, size_t depth) {
  clear_path();
  for (size_t i = 0; i < depth; ++i) {
    loaded_path_.push_back(fetch_page(nodes[i]->page));
    loaded_path_.back()->CurKey = at[i];
  }
  begin_walk(true);
}

void GSobjIndexTag::load_pending_path() {
  const size_t depth = pending_depth_;
  pending_depth_ = 0;
  loaded_path_.clear();
  // The pages as the seek saw them: kept ones while they are current, else
  // read again (the file has not changed since: its pages are about to).
  const bool kept = page_cache_generation_ == Owner->page_generation();
  for (size_t i = 0; i < depth; ++i) {
    const int32_t number = pending_pages_[i];
    std::shared_ptr<GSobjIndexKey> page;
    if (kept) {
      if (const std::shared_ptr<GSobjIndexKey>* slot = kept_page(number)) page = *slot;
    }
    if (!page) page = fetch_page(number);
    page->CurKey = pending_at_[i];
    loaded_path_.push_back(std::move(page));
  }
}

bool GSobjIndexTag::load_sought() {
  if (!sought_) return load_current();
  // The entry as its page holds it, without reading the page's entries.
  const SeekNode& node = *sought_;
  const int i = sought_entry_;
  sought_ = nullptr;
  uint8_t near_bytes[256];
  std::vector<uint8_t> far_bytes;
  uint8_t* bytes = near_bytes;
  if (static_cast<size_t>(KeyLength) > sizeof near_bytes) {
    far_bytes.resize(static_cast<size_t>(KeyLength));
    bytes = far_bytes.data();
  }
  node.key(i, bytes);
  CurKeyInfo.PutBinary(bytes, KeyLength);
  CurKeyInfo.Tag = node.tag(i);
  CurKeyInfo.Xtra = node.xtra(i);
  CurKeyPage = node.page;
  return true;
}

void GSobjIndexTag::descend_edge(bool first) {
  for (;;) {
    GSobjIndexKey& page = *path().back();
    if (page.leaf()) {
      page.CurKey = first ? 0 : page.Count() - 1;
      return;
    }
    if (page.Count() == 0) raise_corrupted();
    page.CurKey = first ? 0 : page.Count() - 1;
    push_child(page.entries[static_cast<size_t>(page.CurKey)].Tag);
  }
}

bool GSobjIndexTag::step(bool forward) {
  if (path().empty()) return false;
  GSobjIndexKey& leaf = *path().back();
  const int next = leaf.CurKey + (forward ? 1 : -1);
  if (next >= 0 && next < leaf.Count()) {
    leaf.CurKey = next;
    return true;
  }
  // Turning back goes over pages this walk has seen: a new walk.
  if (forward != walk_forward_) begin_walk(forward);
  seed_walk();
  struct KeepNone {
    PageKeeping& keep;
    PageKeeping was;
    ~KeepNone() { keep = was; }
  } keep_none{keep_new_pages_, keep_new_pages_};
  keep_new_pages_ = leaves_to_keep_ > 0 ? PageKeeping::kIntoFreeSlots : PageKeeping::kNone;
  if (leaves_to_keep_ > 0) --leaves_to_keep_;
  for (size_t level = path().size() - 1; level-- > 0;) {
    GSobjIndexKey& page = *path()[level];
    const int up = page.CurKey + (forward ? 1 : -1);
    if (up < 0 || up >= page.Count()) continue;
    page.CurKey = up;
    path().resize(level + 1);
    push_child(page.entries[static_cast<size_t>(up)].Tag);
    descend_edge(forward);
    if (path().back()->Count() == 0) raise_corrupted();
    return true;
  }
  path().back()->CurKey = forward ? path().back()->Count() : -1;
  return false;
}

bool GSobjIndexTag::load_current() {
  if (path().empty()) return false;
  const GSobjIndexKey& leaf = *path().back();
  if (leaf.CurKey < 0 || leaf.CurKey >= leaf.Count()) {
    CurKeyInfo.Tag = 0;
    return false;
  }
  take_entry(leaf.entries[static_cast<size_t>(leaf.CurKey)]);
  CurKeyPage = leaf.Page;
  return true;
}

void GSobjIndexTag::take_entry(const GSobjIndexKeyData& entry) {
  // Into the buffer CurKeyInfo has: a copy would allocate anew each step.
  // A tag's keys are of one length, so the room is mostly there already.
  const int32_t size = entry.SizeVar;
  if (size <= CurKeyInfo.SizeBuf) {
    if (size > 0) std::memcpy(CurKeyInfo.VarBuf.get(), entry.VarBuf.get(), static_cast<size_t>(size));
    CurKeyInfo.SizeVar = size;
  } else {
    CurKeyInfo.PutBinary(entry.VarBuf.get(), size);
  }
  CurKeyInfo.TypeVar = entry.TypeVar;
  CurKeyInfo.Xtra = entry.Xtra;
  CurKeyInfo.Tag = entry.Tag;
}

bool GSobjIndexTag::stored_first() {
  open_root();
  if (RangeLo.empty() || TagUpdating) {
    descend_edge(true);
    return load_current();
  }
  if (seek(RangeLo, kAnyRecord, true) == 1) return false;
  while (!LoInRange && load_current() && compare_key(RangeLo, CurKeyInfo, true) == 0)
    if (!step(true)) return false;
  return load_current();
}

bool GSobjIndexTag::stored_last() {
  open_root();
  if (RangeHi.empty() || TagUpdating) {
    descend_edge(false);
    return load_current();
  }
  seek(RangeHi, kAfterEqual, RangeExtent == 0);
  if (!step(false)) return false;
  while (!HiInRange && load_current() && compare_key(RangeHi, CurKeyInfo, RangeExtent == 0) == 0)
    if (!step(false)) return false;
  return load_current();
}

bool GSobjIndexTag::resume_walk(const GSobjIndexKeyData& saved, int code) {
  clear_path();
  if (Owner->KeyWithRec) {
    // Equal keys are ordered by record: the seek lands on the entry, or on
    // the first one ordered after it when it is gone.
    const int r = seek(saved, saved.Tag, false);
    if (code == kReadNext) return r == 0 ? step(true) && load_current() : r < 0 && load_current();
    if (code == kReadSame) return r <= 0 && load_current();
    return step(false) && load_current();
  }
  // Equal keys lie in the order they came: look for the entry in its run.
  int r = seek(saved, kAnyRecord, false);
  while (r == 0 && load_current() && compare_key(saved, CurKeyInfo, false) == 0) {
    if (CurKeyInfo.Tag == saved.Tag) {
      if (code == kReadSame) return true;
      return step(code == kReadNext) && load_current();
    }
    if (!step(true)) break;
  }
  // The entry is gone: the next entry of its run this walk has not given
  // yet, else the first entry beyond the run (also for kReadSame).
  const bool forward = code != kReadPrevious;
  const auto given = [&] {
    return compare_key(saved, CurKeyInfo, false) == 0 &&
           std::find(run_records_.begin(), run_records_.end(), CurKeyInfo.Tag) !=
               run_records_.end();
  };
  clear_path();
  if (forward) {
    if (seek(saved, kAnyRecord, false) == 1) return false;
  } else {
    seek(saved, kAfterEqual, false);
    if (!step(false)) return false;
  }
  while (load_current() && given())
    if (!step(forward)) return false;
  return load_current();
}

void GSobjIndexTag::note_given() {
  if (Owner->KeyWithRec) return;
  const std::string_view key = CurKeyInfo.bytes();
  if (key != std::string_view(run_key_)) {
    run_key_.assign(key);
    run_records_.clear();
  }
  run_records_.push_back(CurKeyInfo.Tag);
}

int32_t GSobjIndexTag::KeyRead(int TypRead) { return key_read(TypRead, false); }

bool GSobjIndexTag::step_within_leaf(bool forward) const {
  if (pending_depth_ > 0 || loaded_path_.empty()) return false;
  const GSobjIndexKey& leaf = *loaded_path_.back();
  const int next = leaf.CurKey + (forward ? 1 : -1);
  return leaf.CurKey >= 0 && leaf.CurKey < leaf.Count() && next >= 0 && next < leaf.Count();
}

int32_t GSobjIndexTag::key_read(int TypRead, bool leaf_checked_in_run) {
  // A pass's step onto another entry of the leaf in memory, inside the
  // range where there is one: what the general read below comes to then.
  if (leaf_checked_in_run && (TypRead == kReadNext || TypRead == kReadPrevious) && pending_depth_ == 0 &&
      !loaded_path_.empty() && RootBlock > 0) {
    GSobjIndexKey& leaf = *loaded_path_.back();
    const int next = leaf.CurKey + ((TypRead == kReadNext) != InvertRead ? 1 : -1);
    if (leaf.CurKey >= 0 && leaf.CurKey < leaf.Count() && next >= 0 && next < leaf.Count() &&
        (!GetRangeActive() || (in_range_known(&leaf) && next >= in_range_first_ && next <= in_range_last_))) {
      leaf.CurKey = next;
      take_entry(leaf.entries[static_cast<size_t>(next)]);
      CurKeyPage = leaf.Page;
      TagBOF = TagEOF = false;
      if (CurKeyInfo.Tag != 0) note_given();
      return CurKeyInfo.Tag;
    }
  }
  return key_read_generally(TypRead, leaf_checked_in_run);
}

int32_t GSobjIndexTag::key_read_generally(int TypRead, bool leaf_checked_in_run) {
  // The entry the tag stands on, record included: a walk goes on from it.
  // Only a walk whose path went (below) needs it kept aside.
  const int32_t saved_record = CurKeyInfo.Tag;
  CurKeyInfo.Tag = 0;
  if (RootBlock <= 0) return 0;
  int code = TypRead;
  if (InvertRead) {
    if (code == kReadFirst)
      code = kReadLast;
    else if (code == kReadLast)
      code = kReadFirst;
    else if (code == kReadNext)
      code = kReadPrevious;
    else if (code == kReadPrevious)
      code = kReadNext;
  }
  TagBOF = TagEOF = false;
  bool have = false;
  const bool ends = code == kReadFirst || code == kReadLast;
  if (ends) {
    // The walk starts from the root as the file holds it now, not from a
    // root page read before another process changed the tag; pages kept
    // since the last change seen are as current as that answer.
    if (Owner->changed_for_read()) clear_path();
    GSobjIndexFile::CheckedRead checked(Owner, true);
    // A walk within a range keeps the leaves it steps onto, as a walk over
    // a WHERE's keys does: the range is mostly walked again by the next
    // run, which then reads and decodes none of them. A walk along the
    // whole tag keeps none.
    leaves_to_keep_ = GetRangeActive() && !TagUpdating ? kLeavesAWalkKeeps : 0;
    read_from_root([&] { have = code == kReadFirst ? stored_first() : stored_last(); });
    if (!have) TagBOF = TagEOF = true;
  } else if (code == kReadNext || code == kReadPrevious || code == kReadSame) {
    const bool forward = code == kReadNext;
    // A step within a leaf this run has checked reads no page: nothing to ask.
    const bool in_leaf = leaf_checked_in_run && code != kReadSame && step_within_leaf(forward);
    const bool asked = is_open() && !in_leaf;
    const bool was_open = in_leaf || (asked && Owner->changed_for_read() == false);
    GSobjIndexFile::CheckedRead checked(Owner, asked);
    if (in_leaf) {
      // step() and load_current() within the leaf in memory.
      GSobjIndexKey& leaf = *loaded_path_.back();
      leaf.CurKey += forward ? 1 : -1;
      take_entry(leaf.entries[static_cast<size_t>(leaf.CurKey)]);
      CurKeyPage = leaf.Page;
      have = true;
    } else if (!was_open) {
      // Another process changed the file, or the path was dropped: go on
      // from the entry the tag stood on.
      if (CurKeyInfo.empty() || saved_record == 0) {
        clear_path();
        TagBOF = TagEOF = true;
        return 0;
      }
      GSobjIndexKeyData saved = CurKeyInfo;
      saved.Tag = saved_record;
      have = resume_walk(saved, code);
    } else if (code == kReadSame) {
      have = load_current();
    } else {
      have = step(forward) && load_current();
    }
    if (!have) (code == kReadPrevious ? TagBOF : TagEOF) = true;
  } else {
    return 0;
  }
  if (have && GetRangeActive()) {
    const int pos = path_range_position();
    if (pos > 0) TagEOF = true;
    if (pos < 0) TagBOF = true;
  }
  if (ends && (TagBOF || TagEOF)) TagBOF = TagEOF = true;
  if (TagBOF || TagEOF) CurKeyInfo.Tag = 0;
  if (CurKeyInfo.Tag != 0) note_given();
  if (InvertRead) std::swap(TagBOF, TagEOF);
  return CurKeyInfo.Tag;
}

int32_t GSobjIndexTag::KeyFind(const TgsVariant& Key) {
  refuse_foreign_keys();
  GSindexTableLink* link = Owner->Owner;
  Owner->Exact = link && link->exact_match();
  TagBOF = TagEOF = false;
  CurKeyInfo.Tag = 0;
  if (RootBlock <= 0) return 0;
  if (Owner->changed_for_read()) clear_path();
  GSobjIndexFile::CheckedRead checked(Owner, true);
  GSobjIndexKeyData& key = found_key_;
  key.PutBinary(Key.VarBuf.get(), Key.SizeVar);
  key.TypeVar = Key.TypeVar;
  AdjustValue(key, false);
  const int r = seek(key, kAnyRecord, !(Owner->Exact || TagUpdating));
  if (r == 1) {
    TagEOF = true;
    return 0;
  }
  load_sought();
  if (r == 0 && range_position(CurKeyInfo) == 0) return CurKeyInfo.Tag;
  if (r == 0) {
    TagEOF = true;
    CurKeyInfo.Tag = 0;
  }
  return 0;
}

int32_t GSobjIndexTag::KeyFindInRun(const TgsVariant& Key) {
  if (pending_depth_ > 0 || loaded_path_.empty() || RootBlock <= 0 || GetRangeActive() || TagUpdating)
    return KeyFind(Key);
  GSobjIndexKey& leaf = *loaded_path_.back();
  if (!leaf.leaf() || leaf.CurKey < 0 || leaf.CurKey >= leaf.Count()) return KeyFind(Key);
  refuse_foreign_keys();
  GSindexTableLink* link = Owner->Owner;
  Owner->Exact = link && link->exact_match();
  GSobjIndexKeyData& key = found_key_;
  key.PutBinary(Key.VarBuf.get(), Key.SizeVar);
  key.TypeVar = Key.TypeVar;
  AdjustValue(key, false);
  const bool partial = !Owner->Exact;
  // The first entry of the leaf not ordered before the key, as seek finds it.
  int lo = 0, hi = leaf.Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (compare_key(key, leaf.entries[static_cast<size_t>(mid)], partial) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  // At the leaf's first entry the key may lie in the leaf before; past its
  // last, in the next one.
  if (lo == 0 || lo == leaf.Count()) return KeyFind(Key);
  sought_ = nullptr;
  TagBOF = TagEOF = false;
  leaf.CurKey = lo;
  const GSobjIndexKeyData& entry = leaf.entries[static_cast<size_t>(lo)];
  take_entry(entry);
  CurKeyPage = leaf.Page;
  return compare_key(key, entry, partial) == 0 ? CurKeyInfo.Tag : 0;
}

int32_t GSobjIndexTag::HuntDuplicate(const TgsVariant& Key) {
  GSobjIndexKeyData key;
  static_cast<TgsVariant&>(key) = Key;
  AdjustValue(key, false);
  return holder_of(key);
}

int32_t GSobjIndexTag::holder_of(const GSobjIndexKeyData& key) {
  const GSobjIndexKeyData saved = CurKeyInfo;
  const bool bof = TagBOF, eof = TagEOF;
  clear_path();
  int32_t found = 0;
  if (RootBlock > 0 && seek(key, kAnyRecord, false) == 0 && load_current()) found = CurKeyInfo.Tag;
  clear_path();
  CurKeyInfo = saved;
  TagBOF = bof;
  TagEOF = eof;
  return found;
}

void GSobjIndexTag::probe_stored_keys() {
  GSindexTableLink* link = Owner->Owner;
  ForeignKeysPending = false;
  if (!link || RootBlock <= 0 || KeyExpr.empty() || !link->expression_valid(KeyExpr)) return;
  const GSobjIndexKeyData saved = CurKeyInfo;
  GSO_DiskFile* file = Owner->DiskFile.get();
  // This process may hold the lock already (a tag read inside a change).
  bool locked = file == nullptr || !file->dfFileShrd || file->dfLockRec > 0;
  bool locked_here = false;
  if (!locked) {
    try {
      // Opening a table need not wait for another user's write: a verdict
      // that cannot be reached under the lock now is reached later.
      locked = locked_here = Owner->IndexLock(false);
    } catch (const platform::Exception&) {
      // Another user holds the lock: a difference seen now stays pending.
    }
  }
  bool differs = false;
  try {
    // The tag's header may have been read before the lock; another user's
    // split since may have moved its root. Inside a change of our own the
    // header in memory is the newer one.
    if (locked && file != nullptr && file->dfFileShrd && !Owner->changing() && !TagChanged && !TagLoad())
      throw ECorvaneError("tag header unreadable");
    for (const bool first : {true, false}) {
      clear_path();
      if (!(first ? stored_first() : stored_last())) break;
      const GSobjIndexKeyData stored = CurKeyInfo;
      TgsVariant value;
      if (!link->evaluate_record(KeyExpr, stored.Tag, value)) continue;
      GSobjIndexKeyData key;
      static_cast<TgsVariant&>(key) = value;
      AdjustValue(key, true);
      if (compare_key(padded(key), stored, false) != 0) {
        differs = true;
        break;
      }
    }
  } catch (const platform::Exception&) {
    // A page or record that cannot be read tells nothing of the key form;
    // using the tag will report it.
  }
  if (locked_here) Owner->IndexUnlock();
  if (differs) (locked ? ForeignKeys : ForeignKeysPending) = true;
  clear_path();
  CurKeyInfo = saved;
}

bool GSobjIndexTag::keys_foreign() {
  if (ForeignKeysPending) probe_stored_keys();
  return ForeignKeys;
}

void GSobjIndexTag::refuse_foreign_keys() const {
  if (const_cast<GSobjIndexTag*>(this)->keys_foreign()) gsRaiseError(GSMsg::ForeignTagKeys, {Owner->IndexName + "->" + TagName});
}

int32_t GSobjIndexTag::KeySync(int32_t ATag) {
  // Only a path that stands on the record's entry counts: after an update
  // the path is open at the root alone while CurKeyInfo still names the
  // record, and reading from there would give another record.
  if (ATag != 0 && pending_depth_ > 0 && pending_record_ == ATag) return ATag;
  if (ATag != 0 && is_open()) {
    const GSobjIndexKey& leaf = *path().back();
    if (leaf.leaf() && leaf.CurKey >= 0 && leaf.CurKey < leaf.Count() &&
        leaf.entries[static_cast<size_t>(leaf.CurKey)].Tag == ATag)
      return ATag;
  }
  TagOpen(GSsetTagOpen::CurrentRecord);
  return CurKeyInfo.Tag;
}

bool GSobjIndexTag::seek_record(int32_t recno) {
  clear_path();
  open_root();
  descend_edge(true);
  while (load_current()) {
    if (CurKeyInfo.Tag == recno) return true;
    if (!step(true)) break;
  }
  return false;
}

std::vector<GSobjIndexKeyData> GSobjIndexTag::all_keys() {
  std::vector<GSobjIndexKeyData> out;
  if (RootBlock <= 0) return out;
  clear_path();
  open_root();
  descend_edge(true);
  while (load_current()) {
    out.push_back(CurKeyInfo);
    if (!step(true)) break;
  }
  clear_path();
  return out;
}

}  // namespace engine
