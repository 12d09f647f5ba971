// Pieces shared by the byte layouts of the single-file index formats (MDX,
// NDX, NTX): one decoded page entry, the corrupt-file failure, the checks
// on names and expressions that must fit their slots, and reading a
// NUL-terminated text out of a fixed slot. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// One entry of an index page as stored. Leaf entries carry `record`; interior
// entries carry `child` (a page number or offset as the format counts them)
// and, in formats that store one there, a record number too. `key` holds
// the stored key bytes, exactly the tag's key length.
struct IndexPageEntry {
  int32_t child = 0;
  int32_t record = 0;
  std::string key;
};

// Throws ECorvaneError "Index file %s is corrupted" with the file's name.
[[noreturn]] void index_corrupted(std::string_view file_name);

// The text before the first NUL of slot [p, p + size). Throws "Index file %s
// is corrupted" when the slot holds no NUL (every stored text ends in one).
std::string read_slot_text(const unsigned char* p, size_t size, std::string_view file_name);

// Copies text and a NUL into slot [p, p + size).
// REQUIRES: text.size() < size (checked before anything is written by the
// callers through check_expression_fits / check_tag_name_fits).
void write_slot_text(unsigned char* p, size_t size, std::string_view text);

// Refusals made before a file is touched. Each throws ECorvaneError:
// "Index expression %s is longer than %d characters" / "Tag name %s is
// longer than %d characters".
void check_expression_fits(std::string_view expression, size_t max_length);
void check_tag_name_fits(std::string_view name, size_t max_length);

// Throws ECorvaneError "Sort key length must be 1-%d bytes, is %d" unless
// 1 <= key_length <= max_length: a key too wide for the format's pages.
void check_key_length_fits(int32_t key_length, int32_t max_length);

}  // namespace engine
