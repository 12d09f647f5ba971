// Replacing a table and its memo file as a unit. Whole-table rewrites (pack
// through a copy, a password change) write the new table and memo file under
// fresh names in the table's folder and then swap them in with
// gs_replace_table_pair. The table and the memo file must never be left
// mismatched: a table whose memo block numbers point into another memo file
// reads garbage or fails.
//
// The swap, for the table T with memo M and their replacements T' and M':
//  1. check, before touching anything, that all four files exist as regular
//     files on one file system, that nobody holds T or M open exclusively,
//     that the folder is writable and that the backup names are free;
//  2. T -> T.~old, M -> M.~old (the old pair kept under backup names), folder
//     synced;
//  3. T' -> T, M' -> M, folder synced;
//  4. the backups are deleted.
// A failure in steps 2 or 3 moves back what was moved (the old pair is in
// place again) and raises the failure; a failure in step 4 only leaves a
// backup file behind. After a crash, gs_recover_table_pair settles a pair
// left half-swapped: when T and M are both in place the swap completed (the
// backups are deleted), otherwise the backups are moved back. The old files
// stay held open exclusively for the whole swap, so a recovery never mistakes
// a swap that is still running for one a crash stopped.
//
// Main thread only. Failures raise ECorvaneError "Error on Rename of file %s"
// (the file that could not be moved) or "%s requires full access to file %s"
// (the operation name given, and the file in the way).
#pragma once

#include <string>

namespace engine {

// A table file and its memo file (memo empty for a table without one).
struct TablePair {
  std::string table;
  std::string memo;
};

// Whether two names denote the same file (same device and inode), whatever
// their spelling; false when either does not exist.
bool gs_same_file(const std::string& a, const std::string& b);

// The name under which the swap keeps the old file of `path`.
std::string gs_swap_backup_name(const std::string& path);

// Puts `replacement` in the place of `target` as one unit (see above).
// REQUIRES: target.memo.empty() == replacement.memo.empty(). `operation`
// names the caller in refusals ("Pack", "SetPassword"). On return the
// replacement names no longer exist. Throws as described above; whatever it
// throws, target names the old pair or the new pair.
void gs_replace_table_pair(const TablePair& target, const TablePair& replacement,
                           const std::string& operation);

// Settles a pair that a crash left half-swapped (see above); does nothing
// when no backup exists. Returns whether anything was changed. Throws
// ECorvaneError "Error on Rename of file %s" when a backup cannot be moved
// back.
bool gs_recover_table_pair(const TablePair& target);

// The recovery as the table open runs it: for the table file `table` and
// whichever memo file (".dbt" / ".fpt", either case) has a backup or
// exists. Never throws: a folder that cannot be changed is left as it is.
// Returns whether anything was changed.
bool gs_recover_interrupted_swap(const std::string& table);

}  // namespace engine
