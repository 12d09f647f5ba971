// A tag's key range, counting, filter sets and positions as a fraction.
#include "engine/index/gsobj_index.h"
#include <algorithm>

#include <cmath>

namespace engine {

namespace {

// The comparison that gives the same keys when the order is reversed.
uint8_t mirrored_comparison(uint8_t code) {
  // Only the direction turns, strictness stays: greater-or-equal becomes less-or-equal, never
  // plain less. Codes without a direction, such as kOpEqual, come back unchanged.
  switch (code) {
    case kOpGreater:
      return kOpLess;
    case kOpLess:
      return kOpGreater;
    case kOpGreaterEqual:
      return kOpLessEqual;
    case kOpLessEqual:
      return kOpGreaterEqual;
    default:
      return code;
  }
}

}  // namespace

// Gives -1 for a key before the range, 0 inside, 1 past it. An empty bound leaves its side open,
// and during a tag update every key counts as inside.
int GSobjIndexTag::range_position(const GSobjIndexKeyData& key) const {
  if (TagUpdating) return 0;
  if (!RangeHi.empty()) {
    const int c = compare_key(RangeHi, key, RangeExtent == 0);
    // A key equal to a bound is inside only if that bound is included: with a high bound of 20 and
    // HiInRange false, key 20 gives 1.
    if (c < 0 || (c == 0 && !HiInRange)) return 1;
  }
  if (!RangeLo.empty()) {
    const int c = compare_key(RangeLo, key, true);
    if (c > 0 || (c == 0 && !LoInRange)) return -1;
  }
  return 0;
}

// Works out which entries of the current leaf lie inside the range, so that path_range_position
// can judge further entries by index instead of comparing keys. Nothing is noted while the path is
// pending or a change is under way.
void GSobjIndexTag::note_in_range() {
  if (pending_depth_ > 0 || loaded_path_.empty() || Owner->changing() || TagUpdating) return;
  const std::shared_ptr<GSobjIndexKey>& leaf = loaded_path_.back();
  const std::vector<GSobjIndexKeyData>& entries = leaf->entries;
  // A leaf's entries are in order: those inside the range are one run.
  const auto below = [this](const GSobjIndexKeyData& key) {
    if (RangeLo.empty()) return false;
    const int c = compare_key(RangeLo, key, true);
    return c > 0 || (c == 0 && !LoInRange);
  };
  const auto not_above = [this](const GSobjIndexKeyData& key) {
    if (RangeHi.empty()) return true;
    const int c = compare_key(RangeHi, key, RangeExtent == 0);
    return c > 0 || (c == 0 && HiInRange);
  };
  // Two binary searches find the run. For keys 3, 5, 7, 9 and a range from 5 to 8, first is index
  // 1 and end index 3, so entries 1 to 2 are noted. An empty run gets a last index below its
  // first.
  const auto first = std::partition_point(entries.begin(), entries.end(), below);
  const auto end = std::partition_point(first, entries.end(), not_above);
  in_range_first_ = static_cast<int>(first - entries.begin());
  in_range_last_ = static_cast<int>(end - entries.begin()) - 1;
  // Only a damaged leaf holds its keys out of order: it is judged key by key.
  if (leaf->CurKey < in_range_first_ || leaf->CurKey > in_range_last_) {
    in_range_leaf_.reset();
    return;
  }
  in_range_leaf_ = leaf;
  in_range_generation_ = Owner->page_generation();
}

int GSobjIndexTag::path_range_position() {
  if (TagUpdating) return 0;
  const GSobjIndexKey* leaf = pending_depth_ == 0 && !loaded_path_.empty() ? loaded_path_.back().get() : nullptr;
  // With entries 1 to 2 noted, CurKey 0 gives -1 and CurKey 3 gives 1, with no key compared.
  if (leaf != nullptr && in_range_known(leaf))
    return leaf->CurKey < in_range_first_ ? -1 : (leaf->CurKey > in_range_last_ ? 1 : 0);
  const int pos = range_position(CurKeyInfo);
  if (pos == 0 && leaf != nullptr) note_in_range();
  return pos;
}

bool GSobjIndexTag::SetRange(const TgsVariant* RLo, bool LoIn, const TgsVariant* RHi, bool HiIn,
                             bool Partial) {
  if ((RLo && !RLo->empty()) || (RHi && !RHi->empty())) refuse_foreign_keys();
  // The noted run was judged by the old bounds and must go before they change.
  in_range_leaf_.reset();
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
  // Zero makes range_position and note_in_range pass true as the third argument of compare_key for
  // the high bound; the low bound is compared that way regardless.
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
  // Clearing the path does no harm to the answer, which rests on CurKeyInfo, a copy of the key.
  if (Owner->changed_for_read()) clear_path();
  return range_position(CurKeyInfo);
}

int32_t GSobjIndexTag::GetRangeCount() {
  GSindexTableLink* link = Owner->Owner;
  // With neither condition nor range the table's record count is the answer, and no page is
  // walked.
  if (!Conditional && !GetRangeActive() && link) return link->record_count();
  const GSobjIndexKeyData saved = CurKeyInfo;
  int32_t count = 0;
  for (int32_t r = KeyRead(kReadFirst); r != 0; r = KeyRead(kReadNext)) ++count;
  // The walk moved the path, so it is dropped; only the key in CurKeyInfo is put back, and a later
  // move has to find its place again.
  clear_path();
  CurKeyInfo = saved;
  return count;
}

// Fills FilterSet with the record numbers whose keys satisfy the operator. Gives -1 without a root
// page and 0 otherwise, also for an unknown operator, which leaves the set empty.
int GSobjIndexTag::KeyFilter(uint8_t argOperator, const TgsVariant& Key, TgsHugeSet& FilterSet) {
  if (RootBlock <= 0) return -1;
  refuse_foreign_keys();
  GSobjIndexFile::CheckedRead checked(Owner, ask_kept_pages());
  clear_path();
  open_root();
  GSobjIndexKeyData key;
  static_cast<TgsVariant&>(key) = Key;
  AdjustValue(key, true);
  FilterSet.Clear();
  // A descending tag's order is its stored order mirrored.
  const uint8_t code = InvertRead ? mirrored_comparison(argOperator) : argOperator;
  // Marks records from the current position onward and stops at the first key that fails. That is
  // enough because the keys are in order; the caller must have placed the path on the first
  // candidate.
  const auto mark_while = [&](auto keep) {
    while (load_current() && keep(CurKeyInfo)) {
      FilterSet.ChangeBit(CurKeyInfo.Tag, 1);
      if (!step(true)) break;
    }
  };
  const auto every = [](const GSobjIndexKeyData&) { return true; };
  switch (code) {
    case kOpEqual:
      if (seek(key, kAnyRecord, false) == 0)
        mark_while([&](const GSobjIndexKeyData& e) { return compare_key(key, e, false) == 0; });
      break;
    case kOpGreater:
      // A seek result of 1 means that all entries lie before the place sought, so there is nothing
      // to mark.
      if (seek(key, kAfterEqual, false) != 1) mark_while(every);
      break;
    case kOpGreaterEqual:
      if (seek(key, kAnyRecord, false) != 1) mark_while(every);
      break;
    case kOpLess:
    case kOpLessEqual:
      // Here the walk starts at the edge and the key ends it: for keys 2, 4, 6 and key 4, kOpLess
      // marks 2, kOpLessEqual marks 2 and 4.
      descend_edge(true);
      mark_while([&](const GSobjIndexKeyData& e) {
        const int c = compare_key(key, e, false);
        return code == kOpLess ? c > 0 : c >= 0;
      });
      break;
    default:
      break;
  }
  clear_path();
  return 0;
}

GSobjIndexKeyData GSobjIndexTag::stored_form(const TgsVariant& value) {
  GSobjIndexKeyData key;
  key.PutBinary(value.VarBuf.get(), value.SizeVar);
  // Set after PutBinary, so the value's own type stands whatever PutBinary leaves there.
  key.TypeVar = value.TypeVar;
  AdjustValue(key, false);
  return key;
}

// Collects the records of entries from Start on, as visit decides. False means that more than
// limit entries would have been looked at, and records is then incomplete. The key passed to visit
// lies in the page, so visit must copy what it wants to keep.
bool GSobjIndexTag::records_from(const TgsVariant& Start, std::size_t limit,
                                 const std::function<KeyVisit(std::string_view key)>& visit,
                                 std::vector<int32_t>& records, std::size_t& looked) {
  records.clear();
  looked = 0;
  if (RootBlock <= 0) return true;
  refuse_foreign_keys();
  if (Owner->changed_for_read()) clear_path();
  GSobjIndexFile::CheckedRead checked(Owner, true);
  const GSobjIndexKeyData key = stored_form(Start);
  bool within = true;
  // Clears the path on every way out, exceptions included. Being declared after checked, it is
  // destroyed first, while the checked read still stands.
  struct Closed {
    GSobjIndexTag& tag;
    ~Closed() {
      tag.clear_path();
      tag.leaves_to_keep_ = 0;
    }
  } closed{*this};
  read_from_root([&] {
    leaves_to_keep_ = kLeavesAWalkKeeps;
    // Reset inside the function handed to read_from_root, so that a repeated run starts afresh
    // instead of adding to the results of the one before.
    records.clear();
    looked = 0;
    within = true;
    if (seek(key, kAnyRecord, true) == 1) return;
    for (;;) {
      // The entries are looked at where the page holds them, no copy each,
      // one after another along a leaf: only the step onto the next leaf
      // goes through the path.
      GSobjIndexKey& leaf = *path().back();
      const int count = leaf.Count();
      if (leaf.CurKey < 0 || leaf.CurKey >= count) return;
      for (int at = leaf.CurKey; at < count; ++at) {
        const GSobjIndexKeyData& entry = leaf.entries[static_cast<std::size_t>(at)];
        // With a limit of 100 the 101st entry ends the walk: looked is then 101, and visit has not
        // seen that entry.
        if (++looked > limit) {
          within = false;
          return;
        }
        const KeyVisit seen = visit(entry.bytes());
        if (seen == KeyVisit::Stop) return;
        if (seen == KeyVisit::Take) records.push_back(entry.Tag);
      }
      // The inner loop did not move the path. Put on the last entry, say 39 of 40, step goes on to
      // the next leaf; otherwise it would return to entries already visited.
      leaf.CurKey = count - 1;
      if (!step(true)) return;
    }
  });
  return within;
}

// Estimates how many entries lie from Start up to, but not including, End; a null End means the
// end of the tag. The number is exact only when both places fall in one leaf.
double GSobjIndexTag::entries_between(const TgsVariant& Start, const TgsVariant* End) {
  if (RootBlock <= 0) return 0;
  refuse_foreign_keys();
  if (Owner->changed_for_read()) clear_path();
  GSobjIndexFile::CheckedRead checked(Owner, true);
  const GSobjIndexKeyData key = stored_form(Start);
  GSobjIndexKeyData end;
  if (End != nullptr) end = stored_form(*End);
  GSindexTableLink* link = Owner->Owner;
  const double entries = link != nullptr ? link->record_count() : 0;
  double count = 0;
  struct Closed {
    GSobjIndexTag& tag;
    ~Closed() { tag.clear_path(); }
  } closed{*this};
  read_from_root([&] {
    double end_fraction = 1;
    int32_t end_page = -1;
    int end_at = 0;
    if (End != nullptr && seek(end, kAnyRecord, true) != 1) {
      end_fraction = path_fraction();
      // The page and index are copied because the next seek replaces the path.
      end_page = path().back()->Page;
      end_at = path().back()->CurKey;
    }
    if (seek(key, kAnyRecord, true) == 1) {
      count = 0;
      return;
    }
    const GSobjIndexKey& leaf = *path().back();
    const double start_fraction = path_fraction();
    if (leaf.Page == end_page) {
      // Both places in one leaf: indexes 5 and 12 give 7. Across leaves the fractions are scaled
      // instead: 0.25 and 0.75 of 1000 records give 500.
      count = end_at - leaf.CurKey;
    } else if (start_fraction < 0 || end_fraction < 0) {
      count = entries;
    } else {
      count = (end_fraction - start_fraction) * entries;
    }
  });
  // An End that lies before Start gives a negative difference, which counts as no entries.
  return std::max(count, 0.0);
}

// Works from the leaf up, each page adding its index to the fraction found below it. Entry 5 of 10
// in a leaf gives 0.5; under child 1 of 4 that becomes (1 + 0.5) / 4 = 0.375. Subtrees are taken
// as equally full, so it is an estimate. An empty page gives -1.
double GSobjIndexTag::path_fraction() {
  double fraction = 0;
  for (std::size_t level = path().size(); level-- > 0;) {
    const GSobjIndexKey& page = *path()[level];
    if (page.Count() == 0) return -1;
    fraction = (std::max(page.CurKey, 0) + fraction) / page.Count();
  }
  return fraction;
}

double GSobjIndexTag::GetKeyPercent(int32_t rnum, bool exact) {
  if (RootBlock <= 0) return 0;
  // The exact way counts through the range: a record found third among 12 gives 0.25, one not
  // found gives 0. Only this way uses rnum; the quick one below measures the current path.
  if (exact || GetRangeActive()) {
    const GSobjIndexKeyData saved = CurKeyInfo;
    const bool bof = TagBOF, eof = TagEOF;
    int32_t count = 0, position = 0;
    for (int32_t r = KeyRead(kReadFirst); r != 0; r = KeyRead(kReadNext)) {
      ++count;
      if (r == rnum && position == 0) position = count;
    }
    clear_path();
    CurKeyInfo = saved;
    // The walk lost the position, so the saved key is sought again with its record number.
    if (!saved.empty() && saved.Tag != 0 && seek(saved, saved.Tag, false) == 0) load_current();
    TagBOF = bof;
    TagEOF = eof;
    return count == 0 ? 0 : static_cast<double>(position) / count;
  }
  if (path().empty()) return 0;
  const double fraction = path_fraction();
  if (fraction < 0) return 0;
  return InvertRead ? 1 - fraction : fraction;
}

int32_t GSobjIndexTag::SetKeyPercent(double APct, bool exact) {
  if (APct < 0.001) return KeyRead(kReadFirst);
  if (APct > 0.999) return KeyRead(kReadLast);
  if (RootBlock <= 0) return 0;
  if (!exact && !GetRangeActive()) {
    double p = InvertRead ? 1 - APct : APct;
    clear_path();
    open_root();
    for (;;) {
      GSobjIndexKey& page = *path().back();
      if (page.Count() == 0) return 0;
      // Reverses path_fraction: 0.375 over 4 children scales to 1.5, so child 1 is taken and 0.5
      // goes down; in a leaf of 10 that is entry 5. The clamp keeps a fraction of 1 on the last
      // entry.
      const double scaled = page.Count() * p;
      const int index = std::clamp(static_cast<int>(scaled), 0, page.Count() - 1);
      p = std::clamp(scaled - index, 0.0, 1.0);
      page.CurKey = index;
      if (page.leaf()) break;
      push_child(page.entries[static_cast<size_t>(index)].Tag);
    }
    TagBOF = TagEOF = false;
    return load_current() ? CurKeyInfo.Tag : 0;
  }
  int32_t count = 0;
  for (int32_t r = KeyRead(kReadFirst); r != 0; r = KeyRead(kReadNext)) ++count;
  // 5 entries at 0.5 make 2.5 and so entry 2; 7 entries make 3.5 and so entry 4.
  const int32_t n = static_cast<int32_t>(std::nearbyint(count * APct));  // halves to even
  if (n <= 0) return KeyRead(kReadFirst);
  if (n >= count) return KeyRead(kReadLast);
  int32_t r = KeyRead(kReadFirst);
  // Starts at 1 because the read before the loop already stands on the first entry.
  for (int32_t i = 1; i < n && r != 0; ++i) r = KeyRead(kReadNext);
  return r;
}

}  // namespace engine
