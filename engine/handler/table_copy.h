// Writing a table's records into a new table of the same structure, with
// their memos: the common ground of copy, sort, pack through a copy and the
// password change. The source is read through its own file object (records
// deciphered with its read password), in chunks while the records asked for
// follow each other; the target is written in large chunks, enciphered with
// the target's password, and gets its header (record count) at the end.
//
// Ownership: the writer borrows the source, which must stay open while the
// writer lives, and owns the target table object until finish(). Main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/table/gso_dbasefld.h"
#include "engine/handler/table_swap.h"

namespace engine {

// The memo file name a new table `table_name` of version `db_type` gets:
// ".fpt" or ".dbt" in the case of the table's extension; empty for versions
// without memo files.
std::string gs_memo_name_for(const std::string& table_name, uint8_t db_type);

// Writes the structure of `source` as the empty table `target_name` (created,
// or emptied when it exists): header with record count 0, the descriptors
// enciphered with `password` (plain when empty) and the header's enciphered
// flag set to match; plus an empty memo file when the source has one. The
// production-index flag is kept only with `keep_index_flag`. Returns the
// names written. Throws the disk file's errors ("Could not create file %s",
// write errors).
TablePair gs_write_table_structure(GSO_dBaseFld& source, const std::string& target_name,
                                   const std::string& password, bool keep_index_flag);

class TableRecordWriter {
 public:
  // Writes the structure (gs_write_table_structure) and opens the target
  // exclusively with `password`. Throws what those throw.
  TableRecordWriter(GSO_dBaseFld& source, const std::string& target_name,
                    const std::string& password, bool keep_index_flag);
  // Closes a target not finished (it stays on disk as far as written).
  ~TableRecordWriter();
  TableRecordWriter(const TableRecordWriter&) = delete;
  TableRecordWriter& operator=(const TableRecordWriter&) = delete;

  // Source record `recno` (1..NumRecs) as stored, deciphered; valid until
  // the next call. Throws "Record number %d is not in table %s" and read
  // errors.
  const char* source_record(int32_t recno);
  // Appends `record` (RecLen bytes of the source's layout; its deletion flag
  // is kept) to the target, its memos copied from the source's memo file
  // into the target's. Throws "Memo record is bad in %s" and the disk
  // files' errors.
  void append(const char* record);
  // Writes what is buffered, the end-of-file byte and the header, flushes
  // both files to disk and closes the target. Returns its pair of names.
  TablePair finish();

  int32_t written() const { return count_; }
  const TablePair& names() const { return names_; }

 private:
  struct MemoField {
    int offset;
    int length;
    bool binary;
  };
  void flush_buffer();

  GSO_dBaseFld& source_;
  std::unique_ptr<GSO_dBaseFld> target_;
  TablePair names_;
  std::vector<MemoField> memo_fields_;
  std::string password_;
  int32_t count_ = 0;
  // Source chunk: records [chunk_first_, chunk_first_ + chunk_count_).
  std::vector<char> chunk_;
  int32_t chunk_first_ = 0;
  int32_t chunk_count_ = 0;
  int32_t last_asked_ = 0;
  int32_t run_ = 0;  // records asked for in a row before this one
  // Target records not yet written, starting at record count_ - pending + 1.
  std::vector<char> out_;
  int32_t pending_ = 0;
};

}  // namespace engine
