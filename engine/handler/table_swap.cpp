#include "engine/handler/table_swap.h"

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

using platform::File;

// Whether the name is taken, by a dangling link too.
bool exists(const std::string& path) { return File::status(path, false).exists; }

void remove_quietly(const std::string& path) { File::remove(path); }

std::string folder_of(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Makes the renames so far durable before the next step relies on them.
void sync_folder(const std::string& folder) {
  if (!File::sync_folder(folder)) gsRaiseError(GSMsg::FlushError, {folder});
}

void move(const std::string& from, const std::string& to) {
  if (!File::rename_no_replace(from, to)) gsRaiseError(GSMsg::RenameError, {from});
}

// Nobody (this process included) holds the file open, and it is a regular
// file we may write. The returned handle holds it exclusively: an old file
// held through the swap tells a recovery in another process (or another
// table object) that the swap is still running.
platform::File hold_exclusively(const std::string& path, const std::string& operation) {
  if (!File::status(path).regular) gsRaiseError(GSMsg::FileNotFound, {path});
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
    File::rename_no_replace(it->second, it->first);
}

}  // namespace

bool gs_same_file(const std::string& a, const std::string& b) {
  const platform::FileStatus sa = File::status(a), sb = File::status(b);
  return sa.exists && sb.exists && sa.device == sb.device && sa.inode == sb.inode;
}

std::string gs_swap_backup_name(const std::string& path) { return path + ".~old"; }

void gs_replace_table_pair(const TablePair& target, const TablePair& replacement,
                           const std::string& operation) {
  const TablePair backup = backups_of(target);
  const auto old_moves = moves_of(target, backup);
  const auto new_moves = moves_of(replacement, target);

  // 1. Everything that could refuse is asked before anything moves.
  gs_recover_table_pair(target);
  const std::string folder = folder_of(target.table);
  if (!File::status(folder).exists || !File::writable(folder))
    gsRaiseError(GSMsg::FullAccessRequired, {operation, target.table});
  std::vector<platform::File> holds;
  for (const auto& [old_name, backup_name] : old_moves) {
    holds.push_back(hold_exclusively(old_name, operation));
    if (exists(backup_name)) gsRaiseError(GSMsg::FullAccessRequired, {operation, backup_name});
  }
  for (const auto& [new_name, old_name] : new_moves) {
    hold_exclusively(new_name, operation);
    // A rename cannot cross file systems; one name twice would destroy it.
    if (File::status(new_name).device != File::status(old_name).device ||
        gs_same_file(new_name, old_name))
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
  for (const auto& m : old_moves) remove_quietly(m.second);
}

bool gs_recover_table_pair(const TablePair& target) {
  const TablePair backup = backups_of(target);
  const bool table_backup = exists(backup.table);
  const bool memo_backup = !backup.memo.empty() && exists(backup.memo);
  if (!table_backup && !memo_backup) return false;
  if (held_by_a_running_swap(backup.table) || held_by_a_running_swap(backup.memo)) return false;
  const bool pair_in_place = exists(target.table) && (target.memo.empty() || exists(target.memo));
  if (pair_in_place) {
    // The new pair was complete: only the backups were still to go.
    remove_quietly(backup.table);
    if (!backup.memo.empty()) remove_quietly(backup.memo);
    return true;
  }
  // Stopped half-way: whatever of the new pair is in place goes, the old pair
  // comes back.
  if (table_backup) {
    remove_quietly(target.table);
    move(backup.table, target.table);
  }
  if (memo_backup) {
    remove_quietly(target.memo);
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
