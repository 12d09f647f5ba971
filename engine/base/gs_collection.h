// TgsCollection: the engine's owning list of pointers, the base of its lists
// of files, pages, tags, fields and sort keys. Items are freed through the
// virtual FreeItem (by default: deleted), which lists of borrowed items
// override to do nothing. Not thread-safe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace engine {

template <typename T>
class TgsCollection {
 public:
  TgsCollection() = default;
  TgsCollection(const TgsCollection&) = delete;
  TgsCollection& operator=(const TgsCollection&) = delete;
  // Frees every item (FreeAll). A subclass that overrides FreeItem must call
  // FreeAll in its own destructor, since its override is gone by the time
  // this one runs.
  virtual ~TgsCollection() { FreeAll(); }

  int Count() const { return static_cast<int>(items_.size()); }
  // REQUIRES: 0 <= index < Count().
  T* Items(int index) const { return items_[static_cast<size_t>(index)]; }

  void Insert(T* item) { items_.push_back(item); }
  int IndexOf(const T* item) const {
    const auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  }
  // Removes the item from the list without freeing it.
  void Remove(const T* item) {
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it != items_.end()) items_.erase(it);
  }

  // Removes the item from the list and frees it through FreeItem.
  void FreeOne(T* item) {
    Remove(item);
    FreeItem(item);
  }
  // Frees every item in index order through FreeItem and empties the list.
  void FreeAll() {
    std::vector<T*> items;
    items.swap(items_);
    for (T* item : items) FreeItem(item);
  }

 protected:
  virtual void FreeItem(T* item) { delete item; }

 private:
  std::vector<T*> items_;
};

}  // namespace engine
