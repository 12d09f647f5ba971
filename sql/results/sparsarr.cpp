/*
 * Keeps pointers under integer indexes in sections allocated on first use, so wide gaps cost
 * little memory. The list on top adds a count and shifts pointers one by one to insert or delete,
 * and the aggregate list stores heap records in that list. The aggregate list owns those records
 * and frees them itself; the two lower layers move or drop pointers without deleting what they
 * lead to.
 */
#include "sql/results/sparsarr.h"

namespace sql {

// ------------------------------------------------------- TSparsePointerArray

TSparsePointerArray::TSparsePointerArray(TSPAQuantum Quantum)
    : indexMask(Quantum == TSPAQuantum::SPASmall ? 15 : 255),
      secShift(Quantum == TSPAQuantum::SPASmall ? 4 : 8),
      FSectionSize(Quantum == TSPAQuantum::SPASmall ? 16 : 256) {}

void* TSparsePointerArray::Lookup(int index) const {
  if (index == cachedIndex) return cachedPointer;
  void* result = nullptr;
  if (index >= 0) {
    // The high bits pick the section and the low bits the slot: with 16-slot sections, index 37
    // gives section 2, slot 5.
    const auto section = static_cast<std::size_t>(index >> secShift);
    if (section < secDir.size() && secDir[section]) {
      result = secDir[section][static_cast<std::size_t>(index & indexMask)];
    }
  }
  cachedIndex = index;
  cachedPointer = result;
  return result;
}

void** TSparsePointerArray::SlotFor(int index) {
  const auto section = static_cast<std::size_t>(index >> secShift);
  if (section >= secDir.size()) secDir.resize(section + 1);
  if (!secDir[section]) secDir[section] = std::make_unique<void*[]>(FSectionSize);
  if (index > FHighBound) FHighBound = index;
  // The caller writes through the returned slot, so a cached pointer, or a cached nil, for this
  // index would go stale.
  cachedIndex = -1;
  return &secDir[section][static_cast<std::size_t>(index & indexMask)];
}

void TSparsePointerArray::Store(int index, void* pointer) {
  // Storing nil where nothing is stored must not allocate a section or raise the high bound.
  if (pointer == nullptr && Lookup(index) == nullptr) return;
  *SlotFor(index) = pointer;
  if (pointer == nullptr) ResetHighBound();
}

int TSparsePointerArray::ForAll(const TSPAApply& ApplyFunction) const {
  for (std::size_t s = 0; s < secDir.size(); ++s) {
    if (!secDir[s]) continue;
    for (std::size_t i = 0; i < FSectionSize; ++i) {
      if (void* p = secDir[s][i]) {
        const int result = ApplyFunction(static_cast<int>((s << secShift) + i), p);
        if (result != 0) return result;
      }
    }
  }
  return 0;
}

void TSparsePointerArray::ResetHighBound() {
  FHighBound = -1;
  for (std::size_t s = secDir.size(); s-- > 0;) {
    if (!secDir[s]) continue;
    for (std::size_t i = FSectionSize; i-- > 0;) {
      if (secDir[s][i]) {
        FHighBound = static_cast<int>((s << secShift) + i);
        return;
      }
    }
  }
}

// ---------------------------------------------------------------- TSparseList

TSparseList::TSparseList(TSPAQuantum Quantum)
    : FList(std::make_unique<TSparsePointerArray>(Quantum)), FQuantum(Quantum) {}

void TSparseList::Error() { throw EListError("List Index Error!"); }

void TSparseList::Clear() {
  FList = std::make_unique<TSparsePointerArray>(FQuantum);
  FCount = 0;
}

void* TSparseList::Items(int Index) const {
  if (Index < 0) Error();
  return FList->Lookup(Index);
}

void TSparseList::SetItems(int Index, void* Item) {
  if (Index < 0) Error();
  FList->Store(Index, Item);
  // Storing nil at the end can shrink the count past earlier gaps: with pointers at 0, 1 and 4,
  // clearing 4 leaves a count of 2.
  FCount = FList->HighBound() + 1;
}

int TSparseList::Add(void* Item) {
  const int index = FCount;
  FList->Store(index, Item);
  ++FCount;
  return index;
}

void TSparseList::Insert(int Index, void* Item) {
  if (Index < 0) Error();
  // Runs from the end so that each pointer is copied up before its own slot is overwritten.
  for (int i = FCount - 1; i >= Index; --i) FList->Store(i + 1, FList->Lookup(i));
  FList->Store(Index, Item);
  // Inserting past the end leaves a gap that reads as nil: a count of 3 and Index 5 give a count
  // of 6.
  if (Index > FCount) FCount = Index;
  ++FCount;
}

void TSparseList::Delete(int Index) {
  if (Index < 0 || Index >= FCount) return;
  for (int i = Index; i < FCount - 1; ++i) FList->Store(i, FList->Lookup(i + 1));
  FList->Store(FCount - 1, nullptr);
  --FCount;
}

void TSparseList::Exchange(int Index1, int Index2) {
  void* a = Items(Index1);
  void* b = Items(Index2);
  SetItems(Index1, b);
  SetItems(Index2, a);
}

int TSparseList::IndexOf(void* Item) const {
  for (int i = 0; i <= FList->HighBound(); ++i) {
    if (FList->Lookup(i) == Item) return i;
  }
  return -1;
}

// NewIndex counts positions after the removal: moving 0 to 2 in A, B, C gives B, C, A.
void TSparseList::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  void* item = Items(CurIndex);
  Delete(CurIndex);
  Insert(NewIndex, item);
}

void TSparseList::Pack() {
  // Going down, a deletion shifts only items already checked; going up would skip the one that
  // moves into the freed place.
  for (int i = FCount - 1; i >= 0; --i) {
    if (FList->Lookup(i) == nullptr) Delete(i);
  }
}

int TSparseList::Remove(void* Item) {
  const int index = IndexOf(Item);
  Delete(index);
  return index;
}

// ------------------------------------------------------------ TAggSparseList

TAggSparseList::TAggSparseList(int Capacity)
    : FList(Capacity > 256 ? TSPAQuantum::SPALarge : TSPAQuantum::SPASmall) {}

TAggSparseList::~TAggSparseList() { Clear(); }

void TAggSparseList::Clear() {
  // The callback returns 0 because a non-zero result would end the walk with records still
  // unfreed.
  FList.ForAll([](int, void* p) {
    delete static_cast<TAggItem*>(p);
    return 0;
  });
  FList.Clear();
}

TAggItem* TAggSparseList::item(int Index) const {
  return static_cast<TAggItem*>(FList.Items(Index));
}

TAggItem& TAggSparseList::make(int Index) {
  if (TAggItem* existing = item(Index)) return *existing;
  auto fresh = std::make_unique<TAggItem>();
  fresh->FValue = platform::Variant(0.0);
  // The unique_ptr keeps the record until the list holds it, so a failed allocation in SetItems
  // does not leak it.
  FList.SetItems(Index, fresh.get());
  return *fresh.release();
}

bool TAggSparseList::HasData(int Index) const { return item(Index) != nullptr; }

platform::Variant TAggSparseList::GetValue(int Index) const {
  const TAggItem* record = item(Index);
  return record ? record->FValue : platform::Variant(0.0);
}

double TAggSparseList::GetSqrValue(int Index) const {
  const TAggItem* record = item(Index);
  return record ? record->FSqrValue : 0;
}

std::int64_t TAggSparseList::GetCount(int Index) const {
  const TAggItem* record = item(Index);
  return record ? record->FCount : 0;
}

void TAggSparseList::SetValue(int Index, const platform::Variant& Value) {
  TAggItem* record = item(Index);
  if (record) {
    // An existing record takes a Null as it is; only a new one turns Null into 0.0.
    record->FValue = Value;
  } else {
    make(Index).FValue = Value.IsNull() ? platform::Variant(0.0) : Value;
  }
}

void TAggSparseList::SetSqrValue(int Index, double x) { make(Index).FSqrValue = x; }

void TAggSparseList::SetCount(int Index, std::int64_t n) { make(Index).FCount = n; }

void TAggSparseList::Insert(int Index, const platform::Variant& Value) {
  auto fresh = std::make_unique<TAggItem>();
  fresh->FValue = Value.IsNull() ? platform::Variant(0.0) : Value;
  FList.Insert(Index, fresh.get());
  fresh.release();
}

void TAggSparseList::Delete(int Index) {
  // Freed first, since the list's Delete overwrites the slot with the next pointer; an Index past
  // the end finds nil and changes nothing.
  delete item(Index);
  FList.Delete(Index);
}

void TAggSparseList::Exchange(int Index1, int Index2) { FList.Exchange(Index1, Index2); }

}  // namespace sql
