// The list of files and folders a job works on. An entry that ends with a
// path delimiter ("/" or "\") is a folder. Once FindBasePath has run,
// entries are stored relative to BasePath; an entry's full path is BasePath
// followed by the entry. The list never owns the objects attached to entries.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "foundation/hashes.h"
#include "platform/string_list.h"

namespace foundation {

enum class TExpandListOptionsType { eloAddFolders, eloRecursive, eloOnlyFirst };

class TExpandListOptions {
 public:
  TExpandListOptions() = default;
  TExpandListOptions(std::initializer_list<TExpandListOptionsType> items) {
    for (auto item : items) bits_ |= 1u << static_cast<unsigned>(item);
  }
  bool contains(TExpandListOptionsType item) const {
    return bits_ & (1u << static_cast<unsigned>(item));
  }

 private:
  unsigned bits_ = 0;
};

class TFileList;
// Called for each entry's attached object when the list is cleared.
using TClearInfoEvent = std::function<void(TFileList* Sender, void* Info)>;
// Offered every path Expand is about to take; clear bAllow to skip it, set
// bCancel to stop.
using TExpandProgressEvent = std::function<void(TFileList* Sender, const std::string& FileName,
                                                bool& bAllow, bool& bCancel)>;

class TFileList {
 public:
  int Add(std::string_view FileName) { return FList.Add(std::string(FileName)); }
  int Count() const { return FList.Count(); }
  // The entry as stored. REQUIRES: 0 <= Index < Count().
  const std::string& Get(int Index) const { return FList[Index]; }
  void* Objects(int Index) const { return FList.Objects(Index); }
  void SetObjects(int Index, void* Object) { FList.SetObjects(Index, Object); }
  // BasePath + the entry.
  std::string FullPath(int Index) const { return FBasePath + FList[Index]; }

  // Empties BasePath, calls OnClearInfo for every entry's object, empties the list.
  void Clear();
  // Nothing unless both are valid positions and differ.
  void Move(int IndexFrom, int IndexTo);
  // The position of FilePath (BasePath cut from its beginning, letter case
  // counting there; entries compared ignoring case); -1 when absent or when
  // FilePath lies outside BasePath.
  int IndexOF(std::string_view FilePath) const;
  // Deletes every folder entry.
  void RemoveFolders();
  // When BasePath is empty and the list is not: BasePath becomes the longest
  // common beginning of the entries (ignoring case) cut back to its last
  // delimiter, and the entries lose that beginning.
  void FindBasePath();
  // Expands the folder entries into the files below them (see the class
  // comment of the implementation for the rules). Filter holds the accepted
  // extensions with their dots; without one, only folders are taken.
  void Expand(const TWideStringHash* Filter, TExpandListOptions Options,
              const TExpandProgressEvent& OnProgress);

  const std::string& BasePath() const { return FBasePath; }
  void SetBasePath(std::string_view Value) { FBasePath = Value; }
  const TClearInfoEvent& OnClearInfo() const { return FOnClearInfo; }
  void SetOnClearInfo(TClearInfoEvent Value) { FOnClearInfo = std::move(Value); }

 private:
  platform::TStringList FList;
  std::string FBasePath;
  TClearInfoEvent FOnClearInfo;
};

}  // namespace foundation
