// Expand walks folder entries:
// 1. The entries present at the start are taken in order. A folder entry is
//    offered to OnProgress; a cancel returns at once (folder entries stay);
//    with bAllow still set the folder is expanded. A file entry ends the loop
//    under eloOnlyFirst.
// 2. Expanding a folder visits it once (by its real path, so links cannot
//    make the walk endless) and looks at each entry in the order the file
//    system gives. A shortcut ("lnk") is replaced by its target, a folder when
//    that is one. Folders are always taken, files only when the filter holds
//    the extension of the entry's own name. A taken path (folders with a
//    trailing delimiter) is offered to OnProgress; a cancel ends this folder
//    and all folders above it. Allowed files, and folders under
//    eloAddFolders, are appended; folders are entered under eloRecursive;
//    otherwise eloOnlyFirst ends the folder being read.
// 3. Without eloAddFolders the folder entries are removed at the end, also
//    after a cancel inside a folder.
#include "foundation/file_list.h"

#include <filesystem>
#include <set>

#include "foundation/file_utils.h"
#include "foundation/unicode_text.h"

namespace foundation {
namespace fs = std::filesystem;

namespace {

bool is_folder_entry(std::string_view entry) {
  return !entry.empty() && (entry.back() == '/' || entry.back() == '\\');
}

std::string extension_with_dot(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

class Expander {
 public:
  Expander(TFileList& list, const TWideStringHash* filter, TExpandListOptions options,
           const TExpandProgressEvent& on_progress)
      : list_(list), filter_(filter), options_(options), on_progress_(on_progress) {}

  // Offers a path; false when it is not allowed.
  bool offer(const std::string& path) {
    bool allow = true;
    if (on_progress_) on_progress_(&list_, path, allow, cancel_);
    return allow;
  }
  bool cancelled() const { return cancel_; }

  // Returns true when a cancel ends this folder and those above it.
  bool expand(const std::string& folder) {
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    const std::string key = fold_case(ec ? folder : real.string());
    if (!visited_.insert(key).second) return false;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) return false;
      const std::string name = it->path().filename().string();
      std::string path = folder + name;
      bool is_folder = it->is_directory(ec);
      if (LowerExtNoDot(name) == "lnk") {
        path = GetShortcutTarget(path);
        is_folder = !path.empty() && fs::is_directory(path, ec);
      }
      const bool taken =
          is_folder || (filter_ != nullptr && filter_->Exists(extension_with_dot(name)));
      if (!taken || path.empty()) continue;
      if (is_folder) path = IncludeTrailingDelimiter(path);
      const bool allow = offer(path);
      if (cancel_) return true;
      if (!allow) continue;
      if (!is_folder || options_.contains(TExpandListOptionsType::eloAddFolders)) list_.Add(path);
      if (is_folder && options_.contains(TExpandListOptionsType::eloRecursive)) {
        if (expand(path)) return true;
      } else if (options_.contains(TExpandListOptionsType::eloOnlyFirst)) {
        return false;
      }
    }
    return false;
  }

 private:
  TFileList& list_;
  const TWideStringHash* filter_;
  TExpandListOptions options_;
  const TExpandProgressEvent& on_progress_;
  bool cancel_ = false;
  std::set<std::string> visited_;
};

}  // namespace

void TFileList::Clear() {
  FBasePath.clear();
  if (FOnClearInfo)
    for (int i = 0; i < FList.Count(); ++i) FOnClearInfo(this, FList.Objects(i));
  FList.Clear();
}

void TFileList::Move(int IndexFrom, int IndexTo) {
  if (IndexFrom == IndexTo || IndexFrom < 0 || IndexTo < 0 || IndexFrom >= Count() ||
      IndexTo >= Count())
    return;
  const std::string text = FList[IndexFrom];
  void* object = FList.Objects(IndexFrom);
  FList.Delete(IndexFrom);
  FList.Insert(IndexTo, text);
  FList.SetObjects(IndexTo, object);
}

int TFileList::IndexOF(std::string_view FilePath) const {
  if (!FBasePath.empty()) {
    if (!FilePath.starts_with(FBasePath)) return -1;
    FilePath.remove_prefix(FBasePath.size());
  }
  const std::string folded = fold_case(FilePath);
  for (int i = 0; i < Count(); ++i)
    if (fold_case(FList[i]) == folded) return i;
  return -1;
}

void TFileList::RemoveFolders() {
  for (int i = Count() - 1; i >= 0; --i)
    if (is_folder_entry(FList[i])) FList.Delete(i);
}

void TFileList::FindBasePath() {
  if (!FBasePath.empty() || Count() == 0) return;
  std::u32string common = to_u32(FList[0]);
  for (int i = 1; i < Count() && !common.empty(); ++i) {
    const std::u32string entry = to_u32(FList[i]);
    size_t n = 0;
    while (n < common.size() && n < entry.size() && fold_char(common[n]) == fold_char(entry[n]))
      ++n;
    common.resize(n);
  }
  const size_t last = common.find_last_of(U"\\/");
  if (last == std::u32string::npos) return;
  FBasePath = to_utf8(std::u32string_view(common).substr(0, last + 1));
  for (int i = 0; i < Count(); ++i) {
    const std::u32string entry = to_u32(FList[i]);
    FList.SetStrings(i, to_utf8(std::u32string_view(entry).substr(last + 1)));
  }
}

void TFileList::Expand(const TWideStringHash* Filter, TExpandListOptions Options,
                       const TExpandProgressEvent& OnProgress) {
  Expander expander(*this, Filter, Options, OnProgress);
  const int initial = Count();
  for (int i = 0; i < initial; ++i) {
    const std::string full = FullPath(i);
    if (is_folder_entry(full)) {
      const bool allow = expander.offer(full);
      if (expander.cancelled()) return;
      if (allow) expander.expand(full);
    } else if (Options.contains(TExpandListOptionsType::eloOnlyFirst)) {
      break;
    }
  }
  if (!Options.contains(TExpandListOptionsType::eloAddFolders)) RemoveFolders();
}

}  // namespace foundation
