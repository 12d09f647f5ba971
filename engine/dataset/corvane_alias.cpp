/*
 * Maps database names to folders through one process-wide list that is read from the alias file on
 * first use. Registering a name strips a trailing separator and lists an unknown name as an alias
 * of itself. Resolving tries the default directory first, then a name with a separator, then the
 * list, and finally takes the name itself as a folder. The lookups and additions reach the list
 * through alias_list, so none of them needs the file loaded beforehand.
 */
#include "engine/dataset/corvane_alias.h"

#include <memory>
#include <string_view>

#include "platform/database_error.h"
#include "platform/ini_file.h"
#include "platform/number_text.h"
#include "platform/process.h"
#include "platform/user_folders.h"

namespace engine {
namespace {

// A null slot means "not loaded yet"; alias_list fills it and reload_alias_list empties it.
std::unique_ptr<platform::TStringList>& list_slot() {
  static std::unique_ptr<platform::TStringList> list;
  return list;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_separator(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos;
}

// The lengths are compared first, so the loop's index stays inside both texts.
bool is_default_directory(std::string_view name) {
  if (name.size() != std::string_view(kDefaultDirectory).size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char a = name[i], b = kDefaultDirectory[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// An empty name stays empty: the table name is then taken as it stands.
std::string with_trailing_separator(std::string folder) {
  if (!folder.empty() && !is_separator(folder.back())) folder += '/';
  return folder;
}

}  // namespace

std::string alias_file_path() { return platform::windows_dir() + "/corvane.cfg"; }

platform::TStringList& alias_list() {
  std::unique_ptr<platform::TStringList>& slot = list_slot();
  if (!slot) {
    auto list = std::make_unique<platform::TStringList>();
    list->SetCaseSensitive(false);
    const platform::TIniFile file(alias_file_path());
    file.ReadSectionValues("Alias", *list);
    // The slot is filled only after the read succeeded: when reading throws, it stays null and the
    // next call tries again.
    slot = std::move(list);
  }
  return *slot;
}

// Aliases added in memory are dropped too, and references obtained from alias_list before this
// call dangle.
void reload_alias_list() {
  list_slot().reset();
  alias_list();
}

void add_alias(const std::string& alias, const std::string& path) {
  const std::string name = upper_ascii(platform::trim_blanks(alias));
  platform::TStringList& list = alias_list();
  if (list.IndexOfName(name) >= 0) platform::DatabaseError("Alias " + name + " already assigned");
  list.Add(name + "=" + std::string(platform::trim_blanks(path)));
}

std::string alias_folder(const std::string& alias) {
  platform::TStringList& list = alias_list();
  const int i = list.IndexOfName(alias);
  return i < 0 ? std::string() : list.ValueFromIndex(i);
}

std::string register_database_name(const std::string& name) {
  if (is_default_directory(name)) return name;
  std::string stored = name;
  // "data/" is stored as "data", while a lone "/" keeps its only character and still names the
  // root.
  if (stored.size() > 1 && is_separator(stored.back())) stored.pop_back();
  platform::TStringList& list = alias_list();
  if (!stored.empty() && list.IndexOfName(stored) < 0) list.Add(stored + "=" + stored);
  return stored;
}

std::string resolve_database_folder(const std::string& name) {
  if (is_default_directory(name)) return program_folder();
  if (has_separator(name)) return with_trailing_separator(name);
  const std::string folder = alias_folder(name);
  // An alias listed with an empty folder counts as unknown here, so the name itself becomes the
  // folder: "data" gives "data/".
  return with_trailing_separator(folder.empty() ? name : folder);
}

std::string program_folder() { return platform::executable_dir(); }

}  // namespace engine
