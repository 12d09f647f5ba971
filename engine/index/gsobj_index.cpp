// The tag's own state: its expressions, key comparison, loading pages and
// opening and closing its path. Reads, edits, ranges and the file are in
// gsobj_index_reads.cpp, gsobj_index_edits.cpp, gsobj_index_ranges.cpp and
// gsobj_index_file.cpp.
#include "engine/index/gsobj_index.h"

#include <algorithm>
#include <cstring>

#include "engine/base/gs_errors.h"

namespace engine {

namespace {


// Memory the decoded pages a tag keeps may take (estimated); past it they
// are all let go and kept anew. Enough for the interior pages and most
// leaves of a tag over a few million records.
constexpr size_t kKeptPageBytes = size_t{96} << 20;
// Sets of two slots of the kept pages: from a small file's few to a large
// one's many.
constexpr size_t kMinKeptSets = 64, kMaxKeptSets = size_t{1} << 17;

}  // namespace

GSobjIndexTag::GSobjIndexTag(GSobjIndexFile* PIF, const std::string& ITN)
    : TagName(ITN), Owner(PIF) {}

GSobjIndexTag::~GSobjIndexTag() = default;

bool GSobjIndexTag::IndexTagNew(const std::string& KeyExp, const std::string& ForExp, bool Ascnd,
                                bool Uniq) {
  KeyExpr = KeyExp;
  ForExpr = ForExp;
  AscendKey = Ascnd;
  UniqueKey = Uniq;
  Conditional = !ForExp.empty();
  GSindexTableLink* link = Owner->Owner;
  if (!link) return false;
  if (!KeyExpr.empty() && !link->expression_valid(KeyExpr)) return false;
  if (Conditional && !link->expression_valid(ForExpr)) return false;
  return true;
}

bool GSobjIndexTag::SolveExpression(TgsVariant& AVar, bool old_image) {
  GSindexTableLink* link = Owner->Owner;
  return link && !KeyExpr.empty() && link->evaluate(KeyExpr, old_image, AVar);
}

bool GSobjIndexTag::SolveFilter(bool old_image) {
  GSindexTableLink* link = Owner->Owner;
  if (!link || ForExpr.empty()) return false;
  TgsVariant v;
  return link->evaluate(ForExpr, old_image, v) && v.TypeVar == gsvtBoolean && v.GetBoolean();
}

GSobjIndexKeyData GSobjIndexTag::padded(const TgsVariant& key) const {
  GSobjIndexKeyData out;
  std::string bytes(static_cast<size_t>(KeyLength), KeyFiller());
  std::memcpy(bytes.data(), key.VarBuf.get(),
              static_cast<size_t>(std::min<int32_t>(key.SizeVar, KeyLength)));
  out.PutBinary(bytes.data(), KeyLength);
  return out;
}

void GSobjIndexTag::raise_corrupted() const {
  gsRaiseError(GSMsg::IndexCorrupted, {Owner->IndexName + "->" + TagName});
}

std::shared_ptr<GSobjIndexKey> GSobjIndexTag::load_page(int32_t page) {
  if (page <= 0) raise_corrupted();
  auto p = std::make_shared<GSobjIndexKey>(this, page);
  ++pages_loaded_;
  PageLoad(*p);
  return p;
}

std::shared_ptr<GSobjIndexKey> GSobjIndexTag::fetch_page(int32_t page) {
  if (!pages_reusable() || !Owner->pages_cacheable() || page <= 0) return load_page(page);
  if (page_cache_generation_ != Owner->page_generation()) {
    forget_kept_pages();
    page_cache_generation_ = Owner->page_generation();
  }
  if (page_cache_.empty()) page_cache_.resize(2 * kMinKeptSets);
  if (const std::shared_ptr<GSobjIndexKey>* kept = kept_page(page)) return *kept;
  std::shared_ptr<GSobjIndexKey> loaded = load_page(page);
  if (keep_new_pages_ == PageKeeping::kNone) return loaded;
  const size_t bytes = kept_bytes(*loaded);
  if (page_cache_bytes_ + seek_nodes_.bytes() + bytes > kKeptPageBytes) {
    forget_kept_pages();
    return loaded;
  }
  // Half the slots taken: twice as many, so that a growing file keeps
  // finding its pages. The pages of a set go to two sets of the larger
  // table: two at most to each.
  if (page_cache_count_ * 2 >= page_cache_.size() && page_cache_.size() < 2 * kMaxKeptSets) {
    std::vector<std::shared_ptr<GSobjIndexKey>> old(page_cache_.size() * 2);
    old.swap(page_cache_);
    kept_slots_.clear();
    for (std::shared_ptr<GSobjIndexKey>& kept : old)
      if (kept) {
        const size_t set = kept_set(kept->Page);
        const size_t at = page_cache_[set] ? set + 1 : set;
        kept_slots_.push_back(static_cast<uint32_t>(at));
        page_cache_[at] = std::move(kept);
      }
    page_cache_count_ = kept_slots_.size();
  }
  // Into a free slot of the page's set; else, when every page may be kept,
  // in place of the one kept longer ago.
  const size_t set = kept_set(page);
  size_t at = set;
  if (!page_cache_[set] || !page_cache_[set + 1]) {
    if (page_cache_[set]) at = set + 1;
    kept_slots_.push_back(static_cast<uint32_t>(at));
    ++page_cache_count_;
  } else {
    if (keep_new_pages_ == PageKeeping::kIntoFreeSlots) return loaded;
    page_cache_bytes_ -= std::min(page_cache_bytes_, kept_bytes(*page_cache_[set + 1]));
    page_cache_[set + 1] = std::move(page_cache_[set]);
  }
  page_cache_[at] = loaded;
  page_cache_bytes_ += bytes;
  return loaded;
}

size_t GSobjIndexTag::kept_set(int32_t page) const {
  // Pages are numbered by 512-byte block or by their offset.
  const auto number = static_cast<uint32_t>(page % 512 == 0 ? page / 512 : page);
  return (number & (page_cache_.size() / 2 - 1)) * 2;
}

const std::shared_ptr<GSobjIndexKey>* GSobjIndexTag::kept_page(int32_t page) const {
  if (page_cache_.empty()) return nullptr;
  const size_t set = kept_set(page);
  for (size_t at = set; at < set + 2; ++at)
    if (const std::shared_ptr<GSobjIndexKey>& slot = page_cache_[at]; slot && slot->Page == page) return &slot;
  return nullptr;
}

size_t GSobjIndexTag::kept_bytes(const GSobjIndexKey& page) const {
  return sizeof(GSobjIndexKey) +
         page.entries.size() * (sizeof(GSobjIndexKeyData) + static_cast<size_t>(KeyLength) + 16);
}

void GSobjIndexTag::forget_kept_pages() {
  // Only the slots in use are emptied: a change between two finds costs as
  // many pages as the finds kept, not the whole table of slots.
  for (const uint32_t at : kept_slots_) page_cache_[at].reset();
  kept_slots_.clear();
  page_cache_bytes_ = 0;
  page_cache_count_ = 0;
  if (descending_) {
    nodes_stale_ = true;
  } else {
    seek_nodes_.clear();
    seek_root_ = nullptr;
    sought_ = nullptr;
  }
}



void GSobjIndexTag::open_root() {
  if (!path().empty()) {
    path().resize(1);
    begin_walk(true);
    return;
  }
  auto root = fetch_page(RootBlock);
  if (!root->IsRoot) {
    RootBlock = GetTagRoot();
    root = load_page(RootBlock);
    if (!root->IsRoot) raise_corrupted();
  }
  path().push_back(std::move(root));
  begin_walk(true);
}

void GSobjIndexTag::begin_walk(bool forward) {
  walk_forward_ = forward;
  // An empty set's clear would still wipe every bucket, at every seek.
  if (!walked_.empty()) walked_.clear();
  walk_seeded_ = false;
}

void GSobjIndexTag::seed_walk() {
  if (walk_seeded_) return;
  for (const auto& page : path()) walked_.insert(page->Page);
  walk_seeded_ = true;
}

void GSobjIndexTag::push_child(int32_t child, std::shared_ptr<GSobjIndexKey> loaded) {
  if (path().size() >= kMaxTreeDepth) raise_corrupted();
  if (walk_seeded_) {
    if (!walked_.insert(child).second) raise_corrupted();
  } else {
    for (const auto& page : path())
      if (page->Page == child) raise_corrupted();
  }
  path().push_back(loaded ? std::move(loaded) : fetch_page(child));
}

void GSobjIndexTag::TagOpen(GSsetTagOpen Posn) {
  GSobjIndexFile::CheckedRead checked(Owner, ask_kept_pages());
  read_from_root([&] { open_at(Posn); });
}

bool GSobjIndexTag::ask_kept_pages() {
  const GSO_DiskFile* file = Owner->DiskFile.get();
  if (file == nullptr || !file->dfFileShrd || Owner->changing() || !Owner->changes_counted() ||
      !pages_reusable())
    return false;
  if (Owner->changed_for_read()) clear_path();
  return true;
}

void GSobjIndexTag::read_from_root(void (*read)(void*), void* context) {
  try {
    read(context);
    return;
  } catch (const ECorvaneError&) {
    // Read without the lock, the pages may have been those of another
    // user's change in the middle of its writing (a half-written page, a
    // root a split has just moved): only what is seen under the lock counts.
    const GSO_DiskFile* file = Owner->DiskFile.get();
    if (file == nullptr || !file->dfFileShrd || file->dfLockRec > 0 || Owner->changing()) throw;
  }
  Owner->IndexLock();
  struct Unlock {
    GSobjIndexFile* file;
    ~Unlock() { file->IndexUnlock(); }
  } unlock{Owner};
  clear_path();
  Owner->ExternalChange();
  // With the path dropped the check above may not have looked at this
  // tag's header: its root is read again here.
  if (!TagChanged) TagLoad();
  read(context);
}

void GSobjIndexTag::open_at(GSsetTagOpen Posn) {
  TagClose();
  open_root();
  if (Posn == GSsetTagOpen::RootOnly) return;
  GSindexTableLink* link = Owner->Owner;
  if (Posn == GSsetTagOpen::CurrentRecord && !KeyExpr.empty() && link &&
      link->current_record() > 0 && link->current_record() <= link->record_count()) {
    TgsVariant v;
    if (SolveExpression(v)) {
      GSobjIndexKeyData key;
      static_cast<TgsVariant&>(key) = v;
      AdjustValue(key, true);
      if (seek(key, link->current_record(), false) == 0 && load_current() &&
          range_position(CurKeyInfo) == 0)
        return;
    }
  }
  descend_edge(true);
  load_current();
}

void GSobjIndexTag::TagClose() {
  clear_path();
  if (TagChanged) TagStore();
  CurKeyInfo.Tag = 0;
}

void GSobjIndexTag::TagFlush() {
  for (auto& page : path())
    if (page->Changed) PageStore(*page);
  if (TagChanged) TagStore();
}

bool GSobjIndexTag::LockOwner() { return Owner->IndexLock(); }

}  // namespace engine
