#include "engine/index/gsobj_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "engine/table/gs_cipher.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_lock_protocol.h"

namespace engine {

namespace {

constexpr size_t kMaxDepth = 64;  // deeper than any real tree: a cycle on disk

// Restores a flag when leaving a scope.
class FlagScope {
 public:
  FlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = old_; }

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

// ---- tag ------------------------------------------------------------------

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

int GSobjIndexTag::compare_key(const TgsVariant& search, const GSobjIndexKeyData& entry,
                               bool partial) const {
  const int32_t n = std::min<int32_t>(search.SizeVar, KeyLength);
  const uint8_t* e = entry.VarBuf.get();
  if (n > 0) {
    const int r = std::memcmp(search.VarBuf.get(), e, static_cast<size_t>(n));
    if (r != 0) return r < 0 ? -1 : 1;
  }
  if (partial) return 0;
  const auto filler = static_cast<uint8_t>(KeyFiller());
  for (int32_t i = n; i < KeyLength; ++i)
    if (e[i] != filler) return filler < e[i] ? -1 : 1;
  return 0;
}

int GSobjIndexTag::compare_with_record(const TgsVariant& key, int32_t recno, bool partial,
                                       const GSobjIndexKeyData& entry, bool leaf) const {
  const int c = compare_key(key, entry, partial);
  if (c != 0) return c;
  if (recno == kAnyRecord) return -1;
  if (recno == kAfterEqual) return 1;
  const int32_t other = leaf ? entry.Tag : entry.Xtra;
  return recno < other ? -1 : (recno > other ? 1 : 0);
}

GSobjIndexKeyData GSobjIndexTag::padded(const TgsVariant& key) const {
  GSobjIndexKeyData out;
  std::string bytes(static_cast<size_t>(KeyLength), KeyFiller());
  std::memcpy(bytes.data(), key.VarBuf.get(),
              static_cast<size_t>(std::min<int32_t>(key.SizeVar, KeyLength)));
  out.PutBinary(bytes.data(), KeyLength);
  return out;
}

std::unique_ptr<GSobjIndexKey> GSobjIndexTag::load_page(int32_t page) {
  if (page <= 0) gsRaiseError(GSMsg::IndexCorrupted, {Owner->IndexName + "->" + TagName});
  auto p = std::make_unique<GSobjIndexKey>(this, page);
  PageLoad(*p);
  return p;
}

void GSobjIndexTag::open_root() {
  if (!path_.empty()) {
    path_.resize(1);
    return;
  }
  auto root = load_page(RootBlock);
  if (!root->IsRoot) {
    RootBlock = GetTagRoot();
    root = load_page(RootBlock);
    if (!root->IsRoot) gsRaiseError(GSMsg::IndexCorrupted, {Owner->IndexName + "->" + TagName});
  }
  path_.push_back(std::move(root));
}

void GSobjIndexTag::TagOpen(int Posn) {
  TagClose();
  open_root();
  if (Posn == 2) return;
  GSindexTableLink* link = Owner->Owner;
  if (Posn == 1 && !KeyExpr.empty() && link && link->current_record() > 0 &&
      link->current_record() <= link->record_count()) {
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
  path_.clear();
  if (TagChanged) TagStore();
  CurKeyInfo.Tag = 0;
}

void GSobjIndexTag::TagFlush() {
  for (auto& page : path_)
    if (page->Changed) PageStore(*page);
  if (TagChanged) TagStore();
}

int GSobjIndexTag::seek(const TgsVariant& key, int32_t recno, bool partial) {
  if (!Owner->KeyWithRec && recno != kAnyRecord && recno != kAfterEqual) {
    int r = seek(key, kAnyRecord, partial);
    while (r == 0) {
      const GSobjIndexKey& leaf = *path_.back();
      if (leaf.entries[static_cast<size_t>(leaf.CurKey)].Tag == recno) return 0;
      if (!step(true)) return 1;
      const GSobjIndexKey& next = *path_.back();
      if (compare_key(key, next.entries[static_cast<size_t>(next.CurKey)], partial) != 0) return -1;
    }
    return r;
  }
  // Pages already on the path are used again when the descent picks them.
  std::vector<std::unique_ptr<GSobjIndexKey>> loaded;
  loaded.swap(path_);
  if (!loaded.empty()) path_.push_back(std::move(loaded[0]));
  open_root();
  for (;;) {
    GSobjIndexKey& page = *path_.back();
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
    if (page.Count() == 0) gsRaiseError(GSMsg::IndexCorrupted, {Owner->IndexName + "->" + TagName});
    page.CurKey = std::min(lo, page.Count() - 1);
    if (path_.size() >= kMaxDepth)
      gsRaiseError(GSMsg::IndexCorrupted, {Owner->IndexName + "->" + TagName});
    const int32_t child = page.entries[static_cast<size_t>(page.CurKey)].Tag;
    const size_t depth = path_.size();
    if (depth < loaded.size() && loaded[depth] && loaded[depth]->Page == child)
      path_.push_back(std::move(loaded[depth]));
    else
      path_.push_back(load_page(child));
  }
}

void GSobjIndexTag::descend_edge(bool first) {
  for (;;) {
    GSobjIndexKey& page = *path_.back();
    if (page.leaf()) {
      page.CurKey = first ? 0 : page.Count() - 1;
      return;
    }
    if (page.Count() == 0) gsRaiseError(GSMsg::IndexCorrupted, {Owner->IndexName + "->" + TagName});
    page.CurKey = first ? 0 : page.Count() - 1;
    if (path_.size() >= kMaxDepth)
      gsRaiseError(GSMsg::IndexCorrupted, {Owner->IndexName + "->" + TagName});
    path_.push_back(load_page(page.entries[static_cast<size_t>(page.CurKey)].Tag));
  }
}

bool GSobjIndexTag::step(bool forward) {
  if (path_.empty()) return false;
  GSobjIndexKey& leaf = *path_.back();
  const int next = leaf.CurKey + (forward ? 1 : -1);
  if (next >= 0 && next < leaf.Count()) {
    leaf.CurKey = next;
    return true;
  }
  for (size_t level = path_.size() - 1; level-- > 0;) {
    GSobjIndexKey& page = *path_[level];
    const int up = page.CurKey + (forward ? 1 : -1);
    if (up < 0 || up >= page.Count()) continue;
    page.CurKey = up;
    path_.resize(level + 1);
    path_.push_back(load_page(page.entries[static_cast<size_t>(up)].Tag));
    descend_edge(forward);
    if (path_.back()->Count() == 0)
      gsRaiseError(GSMsg::IndexCorrupted, {Owner->IndexName + "->" + TagName});
    return true;
  }
  path_.back()->CurKey = forward ? path_.back()->Count() : -1;
  return false;
}

bool GSobjIndexTag::load_current() {
  if (path_.empty()) return false;
  const GSobjIndexKey& leaf = *path_.back();
  if (leaf.CurKey < 0 || leaf.CurKey >= leaf.Count()) {
    CurKeyInfo.Tag = 0;
    return false;
  }
  CurKeyInfo = leaf.entries[static_cast<size_t>(leaf.CurKey)];
  CurKeyPage = leaf.Page;
  return true;
}

int GSobjIndexTag::range_position(const GSobjIndexKeyData& key) const {
  if (TagUpdating) return 0;
  if (!RangeHi.empty()) {
    const int c = compare_key(RangeHi, key, RangeExtent == 0);
    if (c < 0 || (c == 0 && !HiInRange)) return 1;
  }
  if (!RangeLo.empty()) {
    const int c = compare_key(RangeLo, key, true);
    if (c > 0 || (c == 0 && !LoInRange)) return -1;
  }
  return 0;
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

int32_t GSobjIndexTag::KeyRead(int TypRead) {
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
    have = code == kReadFirst ? stored_first() : stored_last();
    if (!have) TagBOF = TagEOF = true;
  } else if (code == kReadNext || code == kReadPrevious || code == kReadSame) {
    const GSobjIndexKeyData saved = CurKeyInfo;
    const bool was_open = is_open() && Owner->ExternalChange() == false;
    if (!was_open) {
      // Another process changed the file, or the path was dropped: find
      // the key again from the root.
      path_.clear();
      if (saved.empty()) {
        TagBOF = TagEOF = true;
        return 0;
      }
      const int r = seek(saved, saved.Tag, false);
      if (code == kReadSame || (r != 0 && code == kReadNext))
        have = load_current();
      else
        have = step(code == kReadNext) && load_current();
    } else if (code == kReadSame) {
      have = load_current();
    } else {
      have = step(code == kReadNext) && load_current();
    }
    if (!have) (code == kReadPrevious ? TagBOF : TagEOF) = true;
  } else {
    return 0;
  }
  if (have && GetRangeActive()) {
    const int pos = range_position(CurKeyInfo);
    if (pos > 0) TagEOF = true;
    if (pos < 0) TagBOF = true;
  }
  if (ends && (TagBOF || TagEOF)) TagBOF = TagEOF = true;
  if (TagBOF || TagEOF) CurKeyInfo.Tag = 0;
  if (InvertRead) std::swap(TagBOF, TagEOF);
  return CurKeyInfo.Tag;
}

int32_t GSobjIndexTag::KeyFind(const TgsVariant& Key) {
  GSindexTableLink* link = Owner->Owner;
  Owner->Exact = link && link->exact_match();
  TagBOF = TagEOF = false;
  CurKeyInfo.Tag = 0;
  if (RootBlock <= 0) return 0;
  if (Owner->ExternalChange()) path_.clear();
  GSobjIndexKeyData key;
  static_cast<TgsVariant&>(key) = Key;
  AdjustValue(key, false);
  const int r = seek(key, kAnyRecord, !(Owner->Exact || TagUpdating));
  if (r == 1) {
    TagEOF = true;
    return 0;
  }
  load_current();
  if (r == 0 && range_position(CurKeyInfo) == 0) return CurKeyInfo.Tag;
  if (r == 0) {
    TagEOF = true;
    CurKeyInfo.Tag = 0;
  }
  return 0;
}

int32_t GSobjIndexTag::HuntDuplicate(const TgsVariant& Key) {
  const GSobjIndexKeyData saved = CurKeyInfo;
  const bool bof = TagBOF, eof = TagEOF;
  path_.clear();
  GSobjIndexKeyData key;
  static_cast<TgsVariant&>(key) = Key;
  AdjustValue(key, false);
  int32_t found = 0;
  if (RootBlock > 0 && seek(key, kAnyRecord, false) == 0 && load_current()) found = CurKeyInfo.Tag;
  path_.clear();
  CurKeyInfo = saved;
  TagBOF = bof;
  TagEOF = eof;
  return found;
}

void GSobjIndexTag::insert_at_leaf(const GSobjIndexKeyData& key, bool after) {
  GSobjIndexKey& leaf = *path_.back();
  int pos = after ? leaf.Count() : std::clamp(leaf.CurKey, 0, leaf.Count());
  GSobjIndexKeyData entry = padded(key);
  entry.Tag = key.Tag;
  entry.Xtra = key.Tag;
  leaf.entries.insert(leaf.entries.begin() + pos, std::move(entry));
  leaf.CurKey = pos;
  leaf.Changed = true;
  if (pos == leaf.Count() - 1) fix_parent_keys(path_.size() - 1);
}

void GSobjIndexTag::fix_parent_keys(size_t level) {
  while (level > 0) {
    GSobjIndexKey& page = *path_[level];
    GSobjIndexKey& parent = *path_[level - 1];
    if (page.Count() == 0) return;
    const GSobjIndexKeyData& last = page.entries.back();
    GSobjIndexKeyData& entry = parent.entries[static_cast<size_t>(parent.CurKey)];
    const int32_t child = entry.Tag;
    static_cast<TgsVariant&>(entry) = last;
    entry.Xtra = page.leaf() ? last.Tag : last.Xtra;
    entry.Tag = child;
    parent.Changed = true;
    if (parent.CurKey != parent.Count() - 1) return;
    --level;
  }
}

void GSobjIndexTag::set_sibling_link(int32_t page, bool right, int32_t value) {
  auto p = load_page(page);
  (right ? p->Right : p->Left) = value;
  PageStore(*p);
}

void GSobjIndexTag::store_path_with_splits() {
  size_t level = path_.size();
  while (level-- > 0) {
    GSobjIndexKey& page = *path_[level];
    bool grown = false;
    while (!page_fits(page)) {
      if (level == 0) {
        // The root keeps its page: its entries move to a fresh page that
        // becomes its only child, and that page splits as any other.
        auto moved = std::make_unique<GSobjIndexKey>(this, Owner->GetAvailPage());
        moved->entries = std::move(page.entries);
        moved->PageType = page.leaf() ? GSsetPageType::Leaf : GSsetPageType::Node;
        moved->CurKey = page.CurKey;
        moved->Changed = true;
        page.entries.clear();
        GSobjIndexKeyData entry;
        const GSobjIndexKeyData& last = moved->entries.back();
        static_cast<TgsVariant&>(entry) = last;
        entry.Xtra = moved->leaf() ? last.Tag : last.Xtra;
        entry.Tag = moved->Page;
        page.entries.push_back(std::move(entry));
        page.PageType = GSsetPageType::Root;
        page.CurKey = 0;
        page.Changed = true;
        path_.insert(path_.begin() + 1, std::move(moved));
        grown = true;
        break;
      }
      const size_t k = split_point(page);
      if (k == 0 || k >= page.entries.size())
        gsRaiseError(GSMsg::IndexCorrupted, {Owner->IndexName + "->" + TagName});
      auto fresh = std::make_unique<GSobjIndexKey>(this, Owner->GetAvailPage());
      fresh->PageType = page.leaf() ? GSsetPageType::Leaf : GSsetPageType::Node;
      fresh->entries.assign(std::make_move_iterator(page.entries.begin()),
                            std::make_move_iterator(page.entries.begin() + static_cast<long>(k)));
      page.entries.erase(page.entries.begin(), page.entries.begin() + static_cast<long>(k));
      fresh->Left = page.Left;
      fresh->Right = page.Page;
      if (page.Left != -1) set_sibling_link(page.Left, true, fresh->Page);
      page.Left = fresh->Page;
      page.CurKey -= static_cast<int>(k);
      page.Changed = true;
      PageStore(*fresh);
      GSobjIndexKey& parent = *path_[level - 1];
      GSobjIndexKeyData entry;
      const GSobjIndexKeyData& last = fresh->entries.back();
      static_cast<TgsVariant&>(entry) = last;
      entry.Xtra = fresh->leaf() ? last.Tag : last.Xtra;
      entry.Tag = fresh->Page;
      parent.entries.insert(parent.entries.begin() + parent.CurKey, std::move(entry));
      ++parent.CurKey;
      parent.Changed = true;
    }
    if (grown) {
      level = 2;  // on with the moved page, then the root again
      continue;
    }
    if (page.Changed) {
      PageStore(page);
      page.Changed = false;
    }
  }
}

void GSobjIndexTag::delete_at_leaf() {
  size_t level = path_.size() - 1;
  {
    GSobjIndexKey& leaf = *path_[level];
    leaf.entries.erase(leaf.entries.begin() + leaf.CurKey);
    leaf.Changed = true;
  }
  for (;;) {
    GSobjIndexKey& page = *path_[level];
    if (page.Count() == 0 && level > 0) {
      if (page.Left != -1) set_sibling_link(page.Left, true, page.Right);
      if (page.Right != -1) set_sibling_link(page.Right, false, page.Left);
      page.Changed = false;  // the page falls out of use
      GSobjIndexKey& parent = *path_[level - 1];
      parent.entries.erase(parent.entries.begin() + parent.CurKey);
      parent.Changed = true;
      const bool was_last = parent.CurKey == parent.Count();
      path_.resize(level);
      --level;
      if (parent.Count() == 0) continue;
      if (was_last) {
        parent.CurKey = parent.Count() - 1;
        fix_parent_keys(level);
      }
      break;
    }
    if (page.Count() > 0 && page.CurKey == page.Count()) {
      page.CurKey = page.Count() - 1;
      fix_parent_keys(level);
    }
    break;
  }
  GSobjIndexKey& root = *path_[0];
  if (!root.leaf() && root.Count() == 0) {
    root.PageType = GSsetPageType::RootLeaf;
    root.Changed = true;
  }
  for (size_t i = path_.size(); i-- > 0;)
    if (path_[i]->Changed) {
      PageStore(*path_[i]);
      path_[i]->Changed = false;
    }
}

bool GSobjIndexTag::KeyAdd(GSobjIndexKeyData& Key) {
  if (!TagUpdating) AdjustValue(Key, true);
  if (RootBlock <= 0) return false;
  GSindexChange change(Owner);
  const int32_t recno = Key.Tag;
  if (UniqueKey) {
    // Of equal keys the lowest record stays, as a bulk build keeps it.
    if (seek(Key, kAnyRecord, false) == 0) {
      load_current();
      if (CurKeyInfo.Tag <= recno) {
        path_.clear();
        return false;
      }
      delete_at_leaf();
      path_.clear();
    }
  }
  const int r = seek(Key, Owner->KeyWithRec ? recno : kAfterEqual, false);
  if (r == 0 && Owner->KeyWithRec) return true;
  insert_at_leaf(Key, r == 1);
  store_path_with_splits();
  path_.clear();
  if (!TagUpdating && seek(Key, Owner->KeyWithRec ? recno : kAnyRecord, false) == 0) load_current();
  return true;
}

bool GSobjIndexTag::KeyDelete(GSobjIndexKeyData& Key) {
  if (RootBlock <= 0) return false;
  GSindexChange change(Owner);
  if (seek(Key, Key.Tag, false) != 0) {
    path_.clear();
    return false;
  }
  delete_at_leaf();
  path_.clear();
  return true;
}

bool GSobjIndexTag::KeyUpdate(int32_t AKey, bool IsAppend) {
  GSindexTableLink* link = Owner->Owner;
  KeyUpdated = false;
  if (!link || RootBlock <= 0) return false;
  if (!IsAppend && !(link->has_old_image() && (Conditional || link->record_modified())))
    return false;
  FlagScope updating(TagUpdating, true);
  GSindexChange change(Owner);
  const bool was_open = is_open();
  GSobjIndexKeyData fresh;
  TgsVariant value;
  if (!SolveExpression(value)) return false;
  static_cast<TgsVariant&>(fresh) = value;
  AdjustValue(fresh, true);
  fresh.Tag = fresh.Xtra = AKey;
  const bool passes = !Conditional || SolveFilter();
  if (IsAppend) {
    if (passes) KeyUpdated = KeyAdd(fresh);
  } else {
    GSobjIndexKeyData old;
    bool found = false;
    const bool old_key = SolveExpression(value, true);
    if (old_key) {
      static_cast<TgsVariant&>(old) = value;
      AdjustValue(old, true);
      old.Tag = old.Xtra = AKey;
      found = seek(old, AKey, false) == 0;
    }
    // A record whose old image failed the FOR condition has no entry; any
    // other missing entry is searched for through the whole tag.
    // In a unique tag an equal key of another record means this record lost
    // to it and has no entry either.
    const bool old_passed = !Conditional || SolveFilter(true);
    const bool lost = !found && old_key && UniqueKey && seek(old, kAnyRecord, false) == 0;
    if (!found && !lost && (old_passed || !old_key)) found = seek_record(AKey);
    const bool same = found && compare_key(padded(fresh), padded(old), false) == 0;
    if (!same || !passes) {
      if (found) {
        delete_at_leaf();
        KeyUpdated = true;
      }
      path_.clear();
      if (passes) KeyUpdated = KeyAdd(fresh) || KeyUpdated;
    } else if (!found) {
      path_.clear();
      KeyUpdated = KeyAdd(fresh);
    }
  }
  path_.clear();
  if (was_open) open_root();
  return KeyUpdated;
}

bool GSobjIndexTag::SetRange(const TgsVariant* RLo, bool LoIn, const TgsVariant* RHi, bool HiIn,
                             bool Partial) {
  RangeLo.Clear();
  RangeHi.Clear();
  if (RLo && !RLo->empty()) {
    static_cast<TgsVariant&>(RangeLo) = *RLo;
    AdjustValue(RangeLo, false);
  }
  if (RHi && !RHi->empty()) {
    static_cast<TgsVariant&>(RangeHi) = *RHi;
    AdjustValue(RangeHi, false);
  }
  RangeExtent = Partial ? 0 : -1;
  LoInRange = LoIn;
  HiInRange = HiIn;
  KeyRead(kReadFirst);
  return true;
}

int GSobjIndexTag::KeyInRange() {
  if (TagUpdating || !GetRangeActive()) return 0;
  if (TagEOF) return 1;
  if (TagBOF) return -1;
  if (Owner->ExternalChange()) path_.clear();
  return range_position(CurKeyInfo);
}

bool GSobjIndexTag::LockOwner() { return Owner->IndexLock(); }

int32_t GSobjIndexTag::GetRangeCount() {
  GSindexTableLink* link = Owner->Owner;
  if (!Conditional && !GetRangeActive() && link) return link->record_count();
  const GSobjIndexKeyData saved = CurKeyInfo;
  int32_t count = 0;
  for (int32_t r = KeyRead(kReadFirst); r != 0; r = KeyRead(kReadNext)) ++count;
  path_.clear();
  CurKeyInfo = saved;
  return count;
}

int32_t GSobjIndexTag::KeySync(int32_t ATag) {
  if (ATag != 0 && CurKeyInfo.Tag == ATag && is_open()) return ATag;
  TagOpen(1);
  return CurKeyInfo.Tag;
}

int GSobjIndexTag::KeyFilter(uint8_t argOperator, const TgsVariant& Key, TgsHugeSet& FilterSet) {
  if (RootBlock <= 0) return -1;
  path_.clear();
  open_root();
  GSobjIndexKeyData key;
  static_cast<TgsVariant&>(key) = Key;
  AdjustValue(key, true);
  FilterSet.Clear();
  uint8_t code = argOperator;
  if (InvertRead) {
    // The tag's order is the stored order mirrored.
    if (code == 0x83)
      code = 0x84;
    else if (code == 0x84)
      code = 0x83;
    else if (code == 0x85)
      code = 0x86;
    else if (code == 0x86)
      code = 0x85;
  }
  const auto mark_while = [&](auto keep) {
    while (load_current() && keep(CurKeyInfo)) {
      FilterSet.ChangeBit(CurKeyInfo.Tag, 1);
      if (!step(true)) break;
    }
  };
  switch (code) {
    case 0x81:
      if (seek(key, kAnyRecord, false) == 0)
        mark_while([&](const GSobjIndexKeyData& e) { return compare_key(key, e, false) == 0; });
      break;
    case 0x83:
      if (seek(key, kAfterEqual, false) != 1)
        mark_while([](const GSobjIndexKeyData&) { return true; });
      break;
    case 0x85:
      if (seek(key, kAnyRecord, false) != 1)
        mark_while([](const GSobjIndexKeyData&) { return true; });
      break;
    case 0x84:
    case 0x86:
      descend_edge(true);
      mark_while([&](const GSobjIndexKeyData& e) {
        const int c = compare_key(key, e, false);
        return code == 0x84 ? c > 0 : c >= 0;
      });
      break;
    default:
      break;
  }
  path_.clear();
  return 0;
}

double GSobjIndexTag::GetKeyPercent(int32_t rnum, bool exact) {
  if (RootBlock <= 0) return 0;
  if (exact || GetRangeActive()) {
    const GSobjIndexKeyData saved = CurKeyInfo;
    const bool bof = TagBOF, eof = TagEOF;
    int32_t count = 0, position = 0;
    for (int32_t r = KeyRead(kReadFirst); r != 0; r = KeyRead(kReadNext)) {
      ++count;
      if (r == rnum && position == 0) position = count;
    }
    path_.clear();
    CurKeyInfo = saved;
    if (!saved.empty() && saved.Tag != 0 && seek(saved, saved.Tag, false) == 0) load_current();
    TagBOF = bof;
    TagEOF = eof;
    return count == 0 ? 0 : static_cast<double>(position) / count;
  }
  if (path_.empty()) return 0;
  double fraction = 0;
  for (size_t level = path_.size(); level-- > 0;) {
    const GSobjIndexKey& page = *path_[level];
    if (page.Count() == 0) return 0;
    fraction = (std::max(page.CurKey, 0) + fraction) / page.Count();
  }
  return InvertRead ? 1 - fraction : fraction;
}

int32_t GSobjIndexTag::SetKeyPercent(double APct, bool exact) {
  if (APct < 0.001) return KeyRead(kReadFirst);
  if (APct > 0.999) return KeyRead(kReadLast);
  if (RootBlock <= 0) return 0;
  if (!exact && !GetRangeActive()) {
    double p = InvertRead ? 1 - APct : APct;
    path_.clear();
    open_root();
    for (;;) {
      GSobjIndexKey& page = *path_.back();
      if (page.Count() == 0) return 0;
      const double scaled = page.Count() * p;
      const int index = std::clamp(static_cast<int>(scaled), 0, page.Count() - 1);
      p = std::clamp(scaled - index, 0.0, 1.0);
      page.CurKey = index;
      if (page.leaf()) break;
      path_.push_back(load_page(page.entries[static_cast<size_t>(index)].Tag));
    }
    TagBOF = TagEOF = false;
    return load_current() ? CurKeyInfo.Tag : 0;
  }
  int32_t count = 0;
  for (int32_t r = KeyRead(kReadFirst); r != 0; r = KeyRead(kReadNext)) ++count;
  const int32_t n = static_cast<int32_t>(std::nearbyint(count * APct));  // halves to even
  if (n <= 0) return KeyRead(kReadFirst);
  if (n >= count) return KeyRead(kReadLast);
  int32_t r = KeyRead(kReadFirst);
  for (int32_t i = 1; i < n && r != 0; ++i) r = KeyRead(kReadNext);
  return r;
}

bool GSobjIndexTag::seek_record(int32_t recno) {
  path_.clear();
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
  path_.clear();
  open_root();
  descend_edge(true);
  while (load_current()) {
    out.push_back(CurKeyInfo);
    if (!step(true)) break;
  }
  path_.clear();
  return out;
}

// ---- file -----------------------------------------------------------------

GSobjIndexFile::GSobjIndexFile(GSindexTableLink* PDB) : Owner(PDB) {
  ixSetLockProtocol(GSsetLokProtocol::Default);
}

GSobjIndexFile::~GSobjIndexFile() = default;

GSO_DiskFile* GSobjIndexFile::IndexFileOpen(const std::string& FN, const std::string& EX,
                                            bool ReadWrite, bool Shared, bool Create,
                                            bool Overwrite) {
  std::string name = FN;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
  name = gsDefaultExt(name, EX);
  const size_t slash = name.find_last_of('/');
  IndexName = slash == std::string::npos ? name : name.substr(slash + 1);
  if (slash == std::string::npos && Owner) {
    const std::string table = Owner->table_file_name();
    const size_t t = table.find_last_of('/');
    if (t != std::string::npos) name = table.substr(0, t + 1) + name;
  }
  auto file = std::make_unique<GSO_DiskFile>(name, ReadWrite, Shared);
  if (Create && !(file->dfFileExst && !Overwrite)) {
    file = std::make_unique<GSO_DiskFile>(name, true, false);
    file->gsReWrite();
  } else {
    if (!file->dfFileExst) return nullptr;
    file->gsReset();
  }
  DiskFile = std::move(file);
  return DiskFile.get();
}

void GSobjIndexFile::ixSetLockProtocol(GSsetLokProtocol LokProtocol) {
  const auto regions = gs_lock_regions(LokProtocol);
  if (!regions) return;
  dfLockStyle = LokProtocol;
  dfDirtyReadMin = regions->base;
  dfDirtyReadMax = regions->top;
  dfDirtyReadRng = regions->range;
  dfDirtyReadLmt = regions->top;
}

bool GSobjIndexFile::IndexLock() {
  if (!DiskFile) return false;
  if (!DiskFile->dfFileShrd) return true;
  uint64_t pos = dfDirtyReadMax, len = 1;
  if (dfLockStyle == GSsetLokProtocol::DB4Lock) pos = dfDirtyReadMax - 1, len = 2;
  if (dfLockStyle == GSsetLokProtocol::ClipLock) pos = dfDirtyReadMin;
  const int tries =
      std::max(1, DiskFile->dfAccessMiliSeconds / std::max<int>(1, DiskFile->dfAccessMSecDelay));
  for (int i = 0; i < tries; ++i) {
    if (DiskFile->gsLockRecord(pos, len)) return true;
    gsSysSleep(DiskFile->dfAccessMSecDelay);
  }
  gsRaiseError(GSMsg::CannotLock, {IndexName});
}

void GSobjIndexFile::IndexUnlock() {
  if (DiskFile && DiskFile->dfFileShrd && DiskFile->dfLockRec > 0) DiskFile->gsUnLock();
}

void GSobjIndexFile::begin_change() {
  if (change_depth_++ > 0) return;
  try {
    locked_here_ = IndexLock();
    if (ExternalChange()) {
      ResetAvailPage();
      for (int i = 0; i < TagList.Count(); ++i) TagList.Items(i)->TagClose();
    }
  } catch (...) {
    // No change begun: nothing may stay counted or locked.
    --change_depth_;
    if (locked_here_) IndexUnlock();
    locked_here_ = false;
    throw;
  }
}

void GSobjIndexFile::end_change() {
  if (--change_depth_ > 0) return;
  const bool unlock = locked_here_;
  locked_here_ = false;
  // The lock goes also when writing what the change left fails.
  try {
    change_done();
  } catch (...) {
    if (unlock) IndexUnlock();
    throw;
  }
  if (unlock) IndexUnlock();
}

void GSobjIndexFile::discard_tag(GSobjIndexTag* tag) {
  tag->drop_path();
  tag->TagChanged = false;
  TagList.FreeOne(tag);
}

GSindexChange::GSindexChange(GSobjIndexFile* file)
    : file_(file), unwinding_(std::uncaught_exceptions()) {
  file_->begin_change();
}

GSindexChange::~GSindexChange() noexcept(false) {
  if (std::uncaught_exceptions() == unwinding_) {
    file_->end_change();
    return;
  }
  try {
    file_->end_change();
  } catch (...) {  // the first failure is the one to report
  }
}

bool GSobjIndexFile::PageRead(int64_t Blok, void* Page, int32_t Size) {
  if (!DiskFile) return false;
  const int32_t got =
      DiskFile->gsRead(static_cast<uint64_t>(Blok), Page, static_cast<uint32_t>(Size));
  const std::string password = Owner ? Owner->input_password() : std::string();
  if (!password.empty()) {
    auto* bytes = static_cast<uint8_t*>(Page);
    for (int32_t at = 0; at < got; at += 512)
      gsCryptBuffer(password, bytes + at, bytes + at, std::min(512, got - at), 0);
  }
  return got == Size;
}

bool GSobjIndexFile::PageWrite(int64_t Blok, const void* Page, int32_t Size) {
  if (!DiskFile) return false;
  const std::string password = Owner ? Owner->output_password() : std::string();
  if (password.empty()) {
    DiskFile->gsWrite(static_cast<uint64_t>(Blok), Page, static_cast<uint32_t>(Size));
  } else {
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(Page),
                              static_cast<const uint8_t*>(Page) + Size);
    for (int32_t at = 0; at < Size; at += 512)
      gsCryptBuffer(password, copy.data() + at, copy.data() + at, std::min(512, Size - at), 1);
    DiskFile->gsWrite(static_cast<uint64_t>(Blok), copy.data(), static_cast<uint32_t>(Size));
  }
  return true;
}

void GSobjIndexFile::ixEncrypt() {
  if (!DiskFile || !Owner) return;
  const int64_t size = DiskFile->gsFileSize();
  uint8_t block[512];
  for (int64_t at = 0; at + 512 <= size; at += 512) {
    DiskFile->gsRead(static_cast<uint64_t>(at), block, 512);
    gsCryptBuffer(Owner->input_password(), block, block, 512, 0);
    gsCryptBuffer(Owner->output_password(), block, block, 512, 1);
    DiskFile->gsWrite(static_cast<uint64_t>(at), block, 512);
  }
}

bool GSobjIndexFile::TagUpdate(int32_t AKey, bool IsAppend) {
  NextAvail = -1;
  GSindexChange change(this);
  bool changed = false;
  for (int i = 0; i < TagList.Count(); ++i)
    changed = TagList.Items(i)->KeyUpdate(AKey, IsAppend) || changed;
  return changed;
}

bool GSobjIndexFile::IsFileName(const std::string& IName) const {
  const size_t slash = IName.find_last_of('/');
  return gsCompareText(slash == std::string::npos ? IName : IName.substr(slash + 1), IndexName) ==
         0;
}

GSobjIndexTag* GSobjIndexFile::KeyByName(const std::string& AKey, bool AFor) const {
  for (int i = 0; i < TagList.Count(); ++i) {
    GSobjIndexTag* tag = TagList.Items(i);
    if (AFor && tag->Conditional) continue;
    if (gsCompareText(tag->KeyExpr, AKey) == 0) return tag;
  }
  return nullptr;
}

bool GSobjIndexFile::Rename(const std::string& NewName) {
  if (!DiskFile) return false;
  const std::string& old = DiskFile->dfFileName;
  const size_t dot = gs_extension_pos(old);
  const std::string target =
      gs_change_ext(NewName, dot == std::string::npos ? "" : old.substr(dot));
  if (!DiskFile->gsRename(target)) return false;
  const size_t slash = target.find_last_of('/');
  IndexName = slash == std::string::npos ? target : target.substr(slash + 1);
  return true;
}

GSobjIndexTag* GSobjIndexFile::TagByName(const std::string& ITN) const {
  for (int i = 0; i < TagList.Count(); ++i)
    if (gsCompareText(TagList.Items(i)->TagName, ITN) == 0) return TagList.Items(i);
  return nullptr;
}

GSobjIndexTag* GSobjIndexFile::TagByNumber(int N) const {
  return N >= 0 && N < TagList.Count() ? TagList.Items(N) : nullptr;
}

std::string GSobjIndexFile::GetFileName() const {
  return DiskFile ? DiskFile->dfFileName : IndexName;
}

}  // namespace engine
