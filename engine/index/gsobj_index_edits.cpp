// Changing a tag: inserting and deleting leaf entries, carrying a page's
// highest key up to its parents, splitting overfull pages (the root keeps
// its page), and the key updates of record writes.
#include "engine/index/gsobj_index.h"
#include <algorithm>
#include <cstring>

#include <iterator>
#include "engine/base/gs_errors.h"

namespace engine {

namespace {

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

void GSobjIndexTag::insert_at_leaf(const GSobjIndexKeyData& key, bool after) {
  GSobjIndexKey& leaf = *path().back();
  int pos = after ? leaf.Count() : std::clamp(leaf.CurKey, 0, leaf.Count());
  GSobjIndexKeyData entry = padded(key);
  entry.Tag = key.Tag;
  entry.Xtra = key.Tag;
  leaf.entries.insert(leaf.entries.begin() + pos, std::move(entry));
  leaf.CurKey = pos;
  leaf.Changed = true;
  if (pos == leaf.Count() - 1) fix_parent_keys(path().size() - 1);
}

void GSobjIndexTag::fix_parent_keys(size_t level) {
  while (level > 0) {
    GSobjIndexKey& page = *path()[level];
    GSobjIndexKey& parent = *path()[level - 1];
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
  size_t level = path().size();
  while (level-- > 0) {
    GSobjIndexKey& page = *path()[level];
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
        path().insert(path().begin() + 1, std::move(moved));
        grown = true;
        break;
      }
      const size_t k = split_point(page);
      if (k == 0 || k >= page.entries.size()) raise_corrupted();
      auto fresh = std::make_unique<GSobjIndexKey>(this, 0);
      fresh->PageType = page.leaf() ? GSsetPageType::Leaf : GSsetPageType::Node;
      fresh->entries.assign(page.entries.begin(), page.entries.begin() + static_cast<long>(k));
      fresh->Left = page.Left;
      fresh->Right = page.Page;
      // Only a page loaded with more keys than its file allows splits into
      // a part that still does not fit: refused before anything is written.
      if (!page_fits(*fresh)) raise_corrupted();
      fresh->Page = Owner->GetAvailPage();
      page.entries.erase(page.entries.begin(), page.entries.begin() + static_cast<long>(k));
      if (page.Left != -1) set_sibling_link(page.Left, true, fresh->Page);
      page.Left = fresh->Page;
      page.CurKey -= static_cast<int>(k);
      page.Changed = true;
      PageStore(*fresh);
      GSobjIndexKey& parent = *path()[level - 1];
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
  size_t level = path().size() - 1;
  {
    GSobjIndexKey& leaf = *path()[level];
    leaf.entries.erase(leaf.entries.begin() + leaf.CurKey);
    leaf.Changed = true;
  }
  for (;;) {
    GSobjIndexKey& page = *path()[level];
    if (page.Count() == 0 && level > 0) {
      if (page.Left != -1) set_sibling_link(page.Left, true, page.Right);
      if (page.Right != -1) set_sibling_link(page.Right, false, page.Left);
      page.Changed = false;  // the page falls out of use
      GSobjIndexKey& parent = *path()[level - 1];
      parent.entries.erase(parent.entries.begin() + parent.CurKey);
      parent.Changed = true;
      const bool was_last = parent.CurKey == parent.Count();
      path().resize(level);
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
  GSobjIndexKey& root = *path()[0];
  if (!root.leaf() && root.Count() == 0) {
    root.PageType = GSsetPageType::RootLeaf;
    root.Changed = true;
  }
  // A leaf may hold more bytes with one entry less: its record numbers are
  // packed for the record count at hand, which may have grown since it was
  // written (by this or another user).
  store_path_with_splits();
}

bool GSobjIndexTag::KeyAdd(GSobjIndexKeyData& Key) {
  if (!TagUpdating) AdjustValue(Key, true);
  if (RootBlock <= 0) return false;
  return in_change(Owner, [&] { return add_key(Key); });
}

bool GSobjIndexTag::add_key(GSobjIndexKeyData& Key) {
  const int32_t recno = Key.Tag;
  if (UniqueKey) {
    // Of equal keys the lowest record stays, as a bulk build keeps it.
    if (seek(Key, kAnyRecord, false) == 0) {
      load_current();
      if (CurKeyInfo.Tag <= recno) {
        clear_path();
        return false;
      }
      delete_at_leaf();
      clear_path();
    }
  }
  const int r = seek(Key, Owner->KeyWithRec ? recno : kAfterEqual, false);
  if (r == 0 && Owner->KeyWithRec) return true;
  insert_at_leaf(Key, r == 1);
  store_path_with_splits();
  clear_path();
  if (!TagUpdating && seek(Key, Owner->KeyWithRec ? recno : kAnyRecord, false) == 0) load_current();
  return true;
}

bool GSobjIndexTag::KeyDelete(GSobjIndexKeyData& Key) {
  if (RootBlock <= 0) return false;
  return in_change(Owner, [&] {
    const bool found = seek(Key, Key.Tag, false) == 0;
    if (found) delete_at_leaf();
    clear_path();
    return found;
  });
}

bool GSobjIndexTag::KeyUpdate(int32_t AKey, bool IsAppend) {
  KeyUpdated = false;
  if (!update_needed(IsAppend)) return false;
  FlagScope updating(TagUpdating, true);
  return in_change(Owner, [&] { return update_key(AKey, IsAppend); });
}

bool GSobjIndexTag::update_needed(bool IsAppend) {
  GSindexTableLink* link = Owner->Owner;
  if (!link || RootBlock <= 0) return false;
  if (IsAppend) return true;
  if (!link->has_old_image() || !(Conditional || link->record_modified())) return false;
  // In a unique tag a record that keeps its key may still take the entry
  // over from a later record holding the same key.
  if (UniqueKey) return true;
  // The entry stays as it is when the record keeps its key and its place
  // in or out of the tag: no page need be read, nor the file locked.
  const bool passes = !Conditional || SolveFilter();
  const bool old_passed = !Conditional || SolveFilter(true);
  if (passes != old_passed) return true;
  if (!passes) return false;
  GSobjIndexKeyData fresh, old;
  if (!SolveExpression(fresh) || !SolveExpression(old, true)) return true;
  // Equal values make equal keys; values that differ may still (trailing
  // blanks, rounding to the key's form).
  if (fresh.TypeVar == old.TypeVar && fresh.SizeVar == old.SizeVar &&
      (fresh.SizeVar == 0 ||
       std::memcmp(fresh.VarBuf.get(), old.VarBuf.get(), static_cast<size_t>(fresh.SizeVar)) == 0))
    return false;
  AdjustValue(fresh, true);
  AdjustValue(old, true);
  return compare_key(padded(fresh), padded(old), false) != 0;
}

bool GSobjIndexTag::update_key(int32_t AKey, bool IsAppend) {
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
      clear_path();
      if (passes) KeyUpdated = KeyAdd(fresh) || KeyUpdated;
    } else if (!found) {
      clear_path();
      KeyUpdated = KeyAdd(fresh);
    }
  }
  clear_path();
  if (was_open) open_root();
  return KeyUpdated;
}

void GSobjIndexTag::check_record_write(int32_t recno, bool old_known) {
  if ((!keys_foreign() && !RefuseDuplicates) || RootBlock <= 0 || !Owner->Owner) return;
  TgsVariant value;
  const bool passes = (!Conditional || SolveFilter()) && SolveExpression(value);
  GSobjIndexKeyData fresh;
  static_cast<TgsVariant&>(fresh) = value;
  if (passes) AdjustValue(fresh, true);
  // A new record, or one whose old image is not at hand, may change its
  // entry in any way.
  bool changes = recno == 0 ? passes : true;
  if (recno > 0 && old_known) {
    TgsVariant before;
    const bool old_passes = (!Conditional || SolveFilter(true)) && SolveExpression(before, true);
    GSobjIndexKeyData old;
    static_cast<TgsVariant&>(old) = before;
    if (old_passes) AdjustValue(old, true);
    changes = passes != old_passes ||
              (passes && compare_key(padded(fresh), padded(old), false) != 0);
  }
  if (!changes) return;
  refuse_foreign_keys();
  if (RefuseDuplicates && passes) {
    const int32_t holder = holder_of(padded(fresh));
    if (holder != 0 && holder != recno)
      gsRaiseError(GSMsg::DuplicateUniqueKey, {Owner->IndexName + "->" + TagName});
  }
}

}  // namespace engine
