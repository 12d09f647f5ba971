#include "engine/handler/table_swap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "platform/file.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

bool stat_of(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string folder_of(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Makes the renames so far durable before the next step relies on them.
void sync_folder(const std::string& folder) {
  if (!platform::File::sync_folder(folder)) gsRaiseError(GSMsg::FlushError, {folder});
}

void move(const std::string& from, const std::string& to) {
  if (!platform::File::rename_no_replace(from, to)) gsRaiseError(GSMsg::RenameError, {from});
}

// Nobody (this process included) holds the file open, and it is a regular
// file we may write. The returned handle holds it exclusively: an old file
// held through the swap tells a recovery in another process (or another
// table object) that the swap is still running.
platform::File hold_exclusively(const std::string& path, const std::string& operation) {
  struct stat st;
  if (!stat_of(path, st) || !S_ISREG(st.st_mode)) gsRaiseError(GSMsg::FileNotFound, {path});
  platform::File hold;
  if (!hold.open(path, platform::FileAccess::ReadWrite, platform::FileShare::Exclusive))
    gsRaiseError(GSMsg::FullAccessRequired, {operation, path});
  return hold;
}

// A backup that someone holds belongs to a swap still running.
bool held_by_a_running_swap(const std::string& backup) {
  if (!exists(backup)) return false;
  platform::File probe;
  return !probe.open(backup, platform::FileAccess::ReadOnly, platform::FileShare::Exclusive) &&
         probe.last_error() != ENOENT;
}

// The files of a pair that exist (the memo only when named).
std::vector<std::pair<std::string, std::string>> moves_of(const TablePair& from,
                                                          const TablePair& to) {
  std::vector<std::pair<std::string, std::string>> moves{{from.table, to.table}};
  if (!from.memo.empty()) moves.emplace_back(from.memo, to.memo);
  return moves;
}

TablePair backups_of(const TablePair& pair) {
  return {gs_swap_backup_name(pair.table),
          pair.memo.empty() ? std::string() : gs_swap_backup_name(pair.memo)};
}

// Undoes `done` moves in reverse; best effort (the caller raises the first
// failure, and gs_recover_table_pair settles what is left).
void move_back(const std::vector<std::pair<std::string, std::string>>& done) noexcept {
  for (auto it = done.rbegin(); it != done.rend(); ++it)
    platform::File::rename_no_replace(it->second, it->first);
}

}  // namespace

bool gs_same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (!stat_of(a, sa) || !stat_of(b, sb)) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string gs_swap_backup_name(const std::string& path) { return path + ".~old"; }

void gs_replace_table_pair(const TablePair& target, const TablePair& replacement,
                           const std::string& operation) {
  const TablePair backup = backups_of(target);
  const auto old_moves = moves_of(target, backup);
  const auto new_moves = moves_of(replacement, target);

  // 1. Everything that could refuse is asked before anything moves.
  gs_recover_table_pair(target);
  struct stat folder_st;
  const std::string folder = folder_of(target.table);
  if (!stat_of(folder, folder_st) || ::access(folder.c_str(), W_OK) != 0)
    gsRaiseError(GSMsg::FullAccessRequired, {operation, target.table});
  std::vector<platform::File> holds;
  for (const auto& [old_name, backup_name] : old_moves) {
    holds.push_back(hold_exclusively(old_name, operation));
    if (exists(backup_name)) gsRaiseError(GSMsg::FullAccessRequired, {operation, backup_name});
  }
  for (const auto& [new_name, old_name] : new_moves) {
    hold_exclusively(new_name, operation);
    struct stat sn, so;
    stat_of(new_name, sn);
    stat_of(old_name, so);
    // A rename cannot cross file systems; one name twice would destroy it.
    if (sn.st_dev != so.st_dev || gs_same_file(new_name, old_name))
      gsRaiseError(GSMsg::RenameError, {new_name});
  }

  // 2. and 3. Each step is undone when a later one fails.
  std::vector<std::pair<std::string, std::string>> done;
  try {
    for (const auto& m : old_moves) {
      move(m.first, m.second);
      done.push_back(m);
    }
    sync_folder(folder);
    for (const auto& m : new_moves) {
      move(m.first, m.second);
      done.push_back(m);
    }
    sync_folder(folder);
  } catch (...) {
    move_back(done);
    throw;
  }

  // 4. The swap is complete; a backup that cannot be deleted is only litter.
  std::error_code ignored;
  for (const auto& m : old_moves) fs::remove(m.second, ignored);
}

bool gs_recover_table_pair(const TablePair& target) {
  const TablePair backup = backups_of(target);
  const bool table_backup = exists(backup.table);
  const bool memo_backup = !backup.memo.empty() && exists(backup.memo);
  if (!table_backup && !memo_backup) return false;
  if (held_by_a_running_swap(backup.table) || held_by_a_running_swap(backup.memo)) return false;
  std::error_code ignored;
  const bool pair_in_place = exists(target.table) && (target.memo.empty() || exists(target.memo));
  if (pair_in_place) {
    // The new pair was complete: only the backups were still to go.
    fs::remove(backup.table, ignored);
    if (!backup.memo.empty()) fs::remove(backup.memo, ignored);
    return true;
  }
  // Stopped half-way: whatever of the new pair is in place goes, the old pair
  // comes back.
  if (table_backup) {
    fs::remove(target.table, ignored);
    move(backup.table, target.table);
  }
  if (memo_backup) {
    fs::remove(target.memo, ignored);
    move(backup.memo, target.memo);
  }
  return true;
}

bool gs_recover_interrupted_swap(const std::string& table) {
  TablePair pair{table, {}};
  for (const char* ext : {".dbt", ".DBT", ".fpt", ".FPT"}) {
    const std::string memo = gs_change_ext(table, ext);
    if (exists(gs_swap_backup_name(memo)) || (pair.memo.empty() && exists(memo))) pair.memo = memo;
  }
  if (!exists(gs_swap_backup_name(table)) &&
      (pair.memo.empty() || !exists(gs_swap_backup_name(pair.memo))))
    return false;
  try {
    return gs_recover_table_pair(pair);
  } catch (const platform::Exception&) {
    return false;  // a folder we may not change: the open reports what it finds
  }
}

}  // namespace engine
