// String-keyed tables with a fixed choice of key, letter-case rule and
// ownership: the subjects of the message bus, the class registry and view
// links, the translator's message cache and the sets of words and extensions.
//
// Every table keeps its live entries packed in slots 0 to Count() - 1: a
// removal moves the last entry into the freed slot, so a walk over the slots
// with IsDeleted and GetKey reaches every live entry and never meets a deleted
// slot. Keys compared ignoring case are folded with fold_case; the key as
// first added is the one kept. Tables are used from one thread.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/unicode_text.h"
#include "platform/exception.h"

namespace foundation {

// The errors of the tables' slot access ("List index out of bounds (%d)").
class EContainerError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

namespace hash_detail {

// Entries in packed slots plus an index from the (possibly folded) key.
template <class V>
class Slots {
 public:
  explicit Slots(bool case_sensitive) : case_sensitive_(case_sensitive) {}

  // Slot of Key, or -1.
  int find(std::string_view key) const {
    const auto it = index_.find(lookup_key(key));
    return it == index_.end() ? -1 : static_cast<int>(it->second);
  }
  // Appends a new entry. REQUIRES: find(key) < 0.
  void append(std::string_view key, V value) {
    index_.emplace(lookup_key(key), entries_.size());
    entries_.emplace_back(std::string(key), std::move(value));
  }
  // Removes slot i, moving the last entry into it; returns the removed value.
  V remove(int i) {
    V value = std::move(entries_[i].second);
    index_.erase(lookup_key(entries_[i].first));
    if (static_cast<size_t>(i) + 1 != entries_.size()) {
      entries_[i] = std::move(entries_.back());
      index_[lookup_key(entries_[i].first)] = i;
    }
    entries_.pop_back();
    return value;
  }
  void clear() {
    entries_.clear();
    index_.clear();
  }
  int count() const { return static_cast<int>(entries_.size()); }
  void check_index(int i) const {
    if (i < 0 || i >= count())
      throw EContainerError("List index out of bounds (" + std::to_string(i) + ")");
  }
  const std::string& key(int i) const {
    check_index(i);
    return entries_[i].first;
  }
  V& value(int i) { return entries_[i].second; }
  const V& value(int i) const { return entries_[i].second; }
  std::vector<std::pair<std::string, V>>& entries() { return entries_; }

 private:
  std::string lookup_key(std::string_view key) const {
    return case_sensitive_ ? std::string(key) : fold_case(key);
  }

  bool case_sensitive_;
  std::vector<std::pair<std::string, V>> entries_;
  std::unordered_map<std::string, size_t> index_;
};

// Key to object, optionally owning the objects.
template <class T>
class ObjectHash {
 public:
  ObjectHash(bool own_objects, bool case_sensitive)
      : FHash(case_sensitive), FOwnObjects(own_objects) {}
  ObjectHash(const ObjectHash&) = delete;
  ObjectHash& operator=(const ObjectHash&) = delete;
  ~ObjectHash() { Clear(); }

  // Stores the pair unless Key is present; returns whether it was stored.
  // An owning table takes Value over in every case: a Value that is not
  // stored is destroyed at once, so a repeated key never leaks an object.
  bool Add(std::string_view Key, T* Value) {
    if (FHash.find(Key) >= 0) {
      if (FOwnObjects) delete Value;
      return false;
    }
    FHash.append(Key, Value);
    return true;
  }
  // The object of Key; nullptr when absent.
  T* Get(std::string_view Key) const {
    const int i = FHash.find(Key);
    return i < 0 ? nullptr : FHash.value(i);
  }
  bool Exists(std::string_view Key) const { return FHash.find(Key) >= 0; }
  int Count() const { return FHash.count(); }
  // Removes all entries, destroying owned objects.
  void Clear() {
    if (FOwnObjects)
      for (auto& entry : FHash.entries()) delete entry.second;
    FHash.clear();
  }
  // Destroys the objects of all entries, owned or not, and clears the table.
  void DestroyObjects() {
    for (auto& entry : FHash.entries()) delete entry.second;
    FHash.clear();
  }
  bool OwnObjects() const { return FOwnObjects; }

 protected:
  Slots<T*> FHash;
  bool FOwnObjects;
};

}  // namespace hash_detail

// Text key to object; letter case rule chosen at creation.
template <class T>
class TWideStringObjectHash : public hash_detail::ObjectHash<T> {
 public:
  TWideStringObjectHash(bool AOwnObjects, bool ACaseSensitive)
      : hash_detail::ObjectHash<T>(AOwnObjects, ACaseSensitive) {}

  // Removes the entry of Key, destroying an owned object; nothing when absent.
  void Delete(std::string_view Key) {
    const int i = this->FHash.find(Key);
    if (i < 0) return;
    T* value = this->FHash.remove(i);
    if (this->FOwnObjects) delete value;
  }
  // Whether slot Index is deleted (never, as slots stay packed).
  // Throws EContainerError "List index out of bounds (%d)" outside the slots.
  bool IsDeleted(int Index) const {
    this->FHash.check_index(Index);
    return false;
  }
  // The key in slot Index. Throws EContainerError outside the slots.
  const std::string& GetKey(int Index) const { return this->FHash.key(Index); }
};

// Text key to object, letter case ignored.
template <class T>
class TStringObjectHash : public hash_detail::ObjectHash<T> {
 public:
  explicit TStringObjectHash(bool AOwnObjects) : hash_detail::ObjectHash<T>(AOwnObjects, false) {}

  // When Key holds an object, that object is destroyed if owned and the entry
  // holds Value from now on; otherwise Add.
  void Update(std::string_view Key, T* Value) {
    const int i = this->FHash.find(Key);
    if (i < 0) {
      this->Add(Key, Value);
      return;
    }
    T*& slot = this->FHash.value(i);
    if (slot == Value) return;
    if (this->FOwnObjects) delete slot;
    slot = Value;
  }
};

// Text key to text, letter case ignored.
class TStringStringHash {
 public:
  TStringStringHash() : FHash(false) {}
  // Nothing when Key is present.
  void Add(std::string_view Key, std::string_view Value);
  // The value of Key; empty when absent.
  std::string Get(std::string_view Key) const;
  // Replaces the value of Key, or adds the pair.
  void SetValue(std::string_view Key, std::string_view Value);
  bool Exists(std::string_view Key) const { return FHash.find(Key) >= 0; }
  int Count() const { return FHash.count(); }
  void Clear() { FHash.clear(); }

 private:
  hash_detail::Slots<std::string> FHash;
};

// A set of texts, letter case ignored.
class TWideStringHash {
 public:
  TWideStringHash() : FHash(false) {}
  // Nothing when Key is present.
  void Add(std::string_view Key);
  bool Exists(std::string_view Key) const { return FHash.find(Key) >= 0; }
  int Count() const { return FHash.count(); }
  void Clear() { FHash.clear(); }
  // The key in slot Index. Throws EContainerError outside the slots.
  const std::string& GetKey(int Index) const { return FHash.key(Index); }
  // For each part of FileMask split at ";" (untrimmed), adds "." + part:
  // "dbf;cdx" gives ".dbf" and ".cdx"; an empty mask adds nothing.
  void LoadFileMask(std::string_view FileMask);
  // Adds every line.
  void LoadStrings(std::span<const std::string> SL);

 private:
  hash_detail::Slots<char> FHash;
};

}  // namespace foundation
