// Tables with a memo file and an index file, read whole and edited through
// the dataset, for the damaged-files test and the dataset-edit fuzz target:
// both damage the bytes of such a folder and check that reading changes no
// file and that edits stay bounded. Free of the test framework.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/table/gso_dbfbuild.h"

namespace testing_support::damaged_tables {

struct TableKind {
  const char* name;
  engine::gsDBFTypes type;
  std::string index;  // the index file: tag NAME and, in compound files, AMT
  bool compound;
};

// FoxPro with .fpt and .cdx, dBASE IV with .dbt and .mdx, dBASE III with
// .dbt and .ndx, Clipper with .dbt and .ntx.
const std::vector<TableKind>& kinds();

using Files = std::map<std::string, std::string>;  // file name -> bytes

Files folder_files(const std::string& folder);
// Empties the folder and writes the files into it.
void write_folder(const std::string& folder, const Files& files);

// Table t in a fresh folder, through the dataset: `records` records (NAME
// C10, BORN D8, AMT N6, NOTE M10), a memo on every tenth, and the kind's
// index file. The folder's files.
Files build(const TableKind& kind, int records);

// What a reading pass saw. Every step that raised the engine's error
// (platform::Exception) is counted and passed over; anything else thrown
// goes on to the caller, and a walk that takes more than max_steps steps
// throws std::logic_error.
struct Seen {
  bool opened = false;
  int refusals = 0;
  std::vector<int> walks;  // records met on each full walk forward
};

// Opens table t of the folder (read-only or read-write; shared unless
// exclusive) with the kind's index file, reads every field of every record
// in natural order and in every tag's order, from both ends, finds a key,
// and closes.
Seen read_whole(const std::string& folder, const TableKind& kind, bool read_only, int max_steps,
                bool exclusive = false);

// Opens read-write and, each step on its own, edits the first record (a
// text and a memo), appends a record with a memo and deletes the last.
void edit(const std::string& folder, const TableKind& kind, bool exclusive = false);

}  // namespace testing_support::damaged_tables
