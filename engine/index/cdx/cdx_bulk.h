// Writes the pages of a compound-index tag built in bulk: keys in stored
// order, exactly the key length each, fill compressed leaves one after the
// other; a full leaf is written with its right link naming the page that
// follows and its last key goes up to the level above, which fills and
// passes keys up the same way. At the end the partly filled page of every
// level is written; the highest level's page is the root.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/index_page_sink.h"

namespace engine::cdx {

class CdxBulkWriter {
 public:
  // records: the table's record count, which sizes the leaves' record
  // fields. file_name names the file in "Index file %s is corrupted".
  CdxBulkWriter(IndexPageSink& sink, int32_t key_length, char filler, int32_t max_interior_keys,
                uint32_t records, std::string file_name);
  ~CdxBulkWriter();
  CdxBulkWriter(const CdxBulkWriter&) = delete;
  CdxBulkWriter& operator=(const CdxBulkWriter&) = delete;

  // Adds the next key (key_length bytes) with its record number.
  void add(int32_t record, std::string_view key);
  // Writes the page of every level still held; the root page's offset.
  // REQUIRES: at least one key was added.
  int32_t finish();

 private:
  struct Level;
  // Puts an entry on level Lvl (0: the leaves), writing the level's page
  // first when it is full.
  void AddToNode(size_t Lvl, uint32_t Tag, uint32_t Link, std::string_view Value);
  void write_node(size_t Lvl, bool last);

  IndexPageSink& sink_;
  int32_t key_length_;
  char filler_;
  int32_t max_interior_keys_;
  uint32_t records_;
  int short_bytes_;
  std::string file_name_;
  std::vector<std::unique_ptr<Level>> levels_;
  int32_t root_ = -1;
};

}  // namespace engine::cdx
