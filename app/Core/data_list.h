// TDataList: a list of records that it allocates itself, each one
// value-initialised (numbers 0, texts empty, pointers null: a plain record
// reads as zeros in every byte), and hands to a clear callback just before
// freeing it. The bus keeps its subscribers in one; the connection's column,
// index, trigger and foreign-key lists are others.
//
// Ownership: the list owns its records. A record's address stays valid until
// the record is deleted or the list is cleared or destroyed. The record type
// finalises its own members (strings, counted references) in its destructor;
// the clear callbacks are for work beyond that. Main thread only.
//
// Callbacks must not throw: they run while records are being freed, also
// from the destructor.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/list_error.h"

namespace app {

template <class T>
class TDataList {
  static_assert(std::is_default_constructible_v<T>, "records are created empty");

 public:
  // Called with (the list, record) before a record is freed.
  using TClearDataEvent = std::function<void(TDataList* Sender, T* Data)>;
  // Called with the record before it is freed, when no TClearDataEvent is set.
  using TClearDataRef = std::function<void(T* Data)>;
  // Fills Dest, a new empty record, from Source (Assign).
  using TCopyDataRef = std::function<void(const T* Source, T* Dest)>;

  TDataList() = default;
  TDataList(const TDataList&) = delete;
  TDataList& operator=(const TDataList&) = delete;
  virtual ~TDataList() { Clear(); }

  // The size of every record in bytes.
  static constexpr int DataSize() { return static_cast<int>(sizeof(T)); }

  // Appends a new empty record and returns it.
  T* Add() {
    FLst.push_back(make_record());
    return FLst.back().get();
  }
  int Count() const { return static_cast<int>(FLst.size()); }
  // The record at Index. Throws foundation::EListError "List index out of
  // bounds (%d)" outside 0..Count()-1.
  T* Items(int Index) const {
    check(Index);
    return FLst[static_cast<size_t>(Index)].get();
  }
  T* operator[](int Index) const { return Items(Index); }

  // Removes the record, passes it to the clear callback and frees it.
  // Throws EListError outside 0..Count()-1.
  void Delete(int Index) {
    check(Index);
    Record record = std::move(FLst[static_cast<size_t>(Index)]);
    FLst.erase(FLst.begin() + Index);
    clear_record(record.get());
  }
  // Passes every record, in index order, to the clear callback and frees it;
  // the list is then empty.
  void Clear() {
    std::vector<Record> records = std::move(FLst);
    FLst.clear();
    for (auto& record : records) {
      clear_record(record.get());
      record.reset();
    }
  }

  // Nothing when List is null; otherwise makes ClearData the list's destroy
  // callback and destroys the list, so every record passes through ClearData
  // (unless a TClearDataEvent is set, which takes precedence).
  template <class List_>
  static void Release(std::unique_ptr<List_>& List, TClearDataRef ClearData) {
    if (!List) return;
    List->FOnClearDataRef = std::move(ClearData);
    List.reset();
  }

  // Appends a copy of every record of List, in order: each new record starts
  // empty and is filled by CopyData when given, else copied member by member
  // (counted references inside are then shared). Records already here stay.
  void Assign(const TDataList& List, const TCopyDataRef& CopyData = {}) {
    FLst.reserve(FLst.size() + List.FLst.size());
    for (const auto& source : List.FLst) {
      T* record = Add();
      if (CopyData)
        CopyData(source.get(), record);
      else
        *record = *source;
    }
  }

  const TClearDataEvent& OnClearData() const { return FOnClearData; }
  void SetOnClearData(TClearDataEvent Value) { FOnClearData = std::move(Value); }
  const TClearDataRef& OnDestroyData() const { return FOnClearDataRef; }
  void SetOnDestroyData(TClearDataRef Value) { FOnClearDataRef = std::move(Value); }

 private:
  // Records live in storage zeroed before construction, so that the padding
  // of a plain record reads as zeros too.
  struct Free {
    void operator()(T* p) const noexcept {
      p->~T();
      ::operator delete(static_cast<void*>(p), std::align_val_t(alignof(T)));
    }
  };
  using Record = std::unique_ptr<T, Free>;
  static Record make_record() {
    void* memory = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
    std::memset(memory, 0, sizeof(T));
    try {
      return Record(::new (memory) T());
    } catch (...) {
      ::operator delete(memory, std::align_val_t(alignof(T)));
      throw;
    }
  }

  void check(int Index) const {
    if (Index < 0 || Index >= Count()) throw foundation::EListError::out_of_bounds(Index);
  }
  void clear_record(T* Data) {
    if (FOnClearData)
      FOnClearData(this, Data);
    else if (FOnClearDataRef)
      FOnClearDataRef(Data);
  }

  std::vector<Record> FLst;
  TClearDataEvent FOnClearData;
  TClearDataRef FOnClearDataRef;
};

}  // namespace app
