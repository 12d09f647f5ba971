// Whole-table maintenance on an open table file, below the index and order
// layer: rewriting a table through a copy (pack, password change), emptying
// it (zap) and emptying its memo file. The table handler adds what concerns
// its index files and filter set around these.
//
// A rewrite writes the new table and memo file under fresh names in the
// table's folder and swaps them in as one unit (table_swap.h), so that a
// failure at any point leaves the old pair or the new pair, never records in
// two ciphers or a table paired with the wrong memo file. The table object
// is then reopened on the new file. Progress goes to the table's
// gsStatusUpdate: (-1, code, total), (code, record, 0), (0, 0, 0).
//
// Every operation needs the table opened unshared (read-write), else
// ECorvaneError "%s requires full access to file %s" with the operation name
// and the table file. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/table/gso_dbasefld.h"

namespace engine {

// Progress code of a pack through a copy or a password change.
inline constexpr int32_t kStatusCopy = 6;

// Rewrites the table through a copy enciphered with password_out (plain
// when empty), without its deleted records when drop_deleted (otherwise
// every record keeps its number and deletion flag), memos copied into a
// fresh memo file, and swaps the copy in. Afterwards the table reads and
// writes with password_out and no record is current. Throws the refusal
// above (operation), the disk files' and memo file's errors and the swap's;
// on failure the table is open on its old pair and the copy is gone.
void gs_rewrite_table(GSO_dBaseFld& table, const std::string& password_out, bool drop_deleted,
                      const std::string& operation);

// Enciphers the table with APassword, re-enciphers it, or deciphers it
// (empty APassword), memos included. Nothing is done when the table is
// already enciphered with APassword, or plain and APassword is empty; the
// result says whether anything was rewritten. Throws as gs_rewrite_table
// ("SetPassword").
bool gs_change_table_password(GSO_dBaseFld& table, const std::string& APassword);

// Empties a memo file in place: the first 512 bytes are kept with the next
// free block set to the first block past them (ceil(512 / block size);
// big-endian for FoxPro memo files), and the file is cut to 512 bytes.
// Throws the disk file's errors.
void gs_zap_memo_file(GSobjMemo& memo);

// Removes every record (the file ends with 0x1A after the header), then
// empties the memo file. No record is current afterwards. Throws the
// refusal ("Zap") and the disk files' errors.
void gs_zap_table_file(GSO_dBaseFld& table);

}  // namespace engine
