// Sparse containers of the executor: a two-level sparse pointer array with a
// one-entry read cache, the sparse list built on it, and the list of
// aggregate accumulators indexed by result row. Main thread only.
//
// TSparsePointerArray invariants:
//  1. secDir[k] is null or a section of SectionSize() zero-initialised slots
//     holding the pointers of indexes k * SectionSize() .. + SectionSize() - 1.
//  2. HighBound() is the highest index ever given a slot by SlotFor, lowered
//     to the highest index holding a pointer when nil is stored (-1: none).
//  3. The cache, when set, holds the pointer at cachedIndex.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/exception.h"
#include "platform/variant.h"

namespace sql {

// The platform's list error.
class EListError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

enum class TSPAQuantum { SPASmall, SPALarge };

// Called for each non-nil pointer with its index; a non-zero result stops
// the walk and is returned.
using TSPAApply = std::function<int(int index, void* pointer)>;

class TSparsePointerArray {
 public:
  explicit TSparsePointerArray(TSPAQuantum Quantum);

  // The pointer at index, nil when none.
  void* Lookup(int index) const;
  // The slot of index, made when absent. REQUIRES: index >= 0.
  void** SlotFor(int index);
  void Store(int index, void* pointer);
  int ForAll(const TSPAApply& ApplyFunction) const;
  void ResetHighBound();

  int HighBound() const { return FHighBound; }
  int SectionSize() const { return FSectionSize; }

 private:
  std::vector<std::unique_ptr<void*[]>> secDir;
  std::uint16_t indexMask;
  std::uint16_t secShift;
  int FHighBound = -1;
  std::uint16_t FSectionSize;
  mutable int cachedIndex = -1;
  mutable void* cachedPointer = nullptr;
};

class TSparseList {
 public:
  explicit TSparseList(TSPAQuantum Quantum);

  void Clear();
  int Count() const { return FCount; }
  // Throw EListError "List Index Error!" for a negative Index.
  void* Items(int Index) const;
  void SetItems(int Index, void* Item);
  int Add(void* Item);
  void Insert(int Index, void* Item);
  void Delete(int Index);  // ignored outside 0 .. Count() - 1
  void Exchange(int Index1, int Index2);
  void* First() const { return Items(0); }
  void* Last() const { return Items(FCount - 1); }
  int ForAll(const TSPAApply& ApplyFunction) const { return FList->ForAll(ApplyFunction); }
  int IndexOf(void* Item) const;  // -1 when absent
  void Move(int CurIndex, int NewIndex);
  void Pack();  // removes nil items
  int Remove(void* Item);

 private:
  [[noreturn]] static void Error();

  std::unique_ptr<TSparsePointerArray> FList;
  int FCount = 0;
  TSPAQuantum FQuantum;
};

// One aggregate accumulator.
struct TAggItem {
  platform::Variant FValue;
  double FSqrValue = 0;
  std::int64_t FCount = 0;
};

// Accumulators by result row; rows without one read as 0.0, 0 and 0.
class TAggSparseList {
 public:
  explicit TAggSparseList(int Capacity);
  ~TAggSparseList();
  TAggSparseList(const TAggSparseList&) = delete;
  TAggSparseList& operator=(const TAggSparseList&) = delete;

  void Clear();
  bool HasData(int Index) const;
  platform::Variant GetValue(int Index) const;
  double GetSqrValue(int Index) const;
  std::int64_t GetCount(int Index) const;
  // Each makes the record when absent (value 0.0, or the value given with a
  // Null value read as 0.0; the other fields 0).
  void SetValue(int Index, const platform::Variant& Value);
  void SetSqrValue(int Index, double x);
  void SetCount(int Index, std::int64_t n);
  void Insert(int Index, const platform::Variant& Value);
  void Delete(int Index);
  void Exchange(int Index1, int Index2);

 private:
  TAggItem* item(int Index) const;
  TAggItem& make(int Index);

  TSparseList FList;
};

}  // namespace sql
