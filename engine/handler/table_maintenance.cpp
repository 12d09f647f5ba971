#include "engine/handler/table_maintenance.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/table/dbf_layout_io.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_types.h"
#include "engine/table/memo_format.h"
#include "engine/handler/table_copy.h"
#include "engine/handler/table_swap.h"
#include "platform/file.h"

namespace engine {
namespace {

constexpr int32_t kMemoHeaderBytes = 512;

void require_full_access(GSO_dBaseFld& table, const std::string& operation) {
  if (table.dfFileShrd || !table.dfReadWrite)
    gsRaiseError(GSMsg::FullAccessRequired, {operation, table.dfFileName});
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// A fresh table name in the folder whose memo name is free as well.
std::string fresh_copy_name(const std::string& folder, uint8_t db_type) {
  for (;;) {
    const std::string name = gsCreateTempFile(folder, ".dbf");
    const std::string memo = gs_memo_name_for(name, db_type);
    if (memo.empty() || !std::filesystem::exists(memo)) return name;
    platform::File::remove(name);
  }
}

void remove_pair(const TablePair& pair) noexcept {
  platform::File::remove(pair.table);
  if (!pair.memo.empty()) platform::File::remove(pair.memo);
}

// Opens the table object again on its (possibly new) file and takes the
// header from it.
void reopen(GSO_dBaseFld& table, const std::string& password) {
  table.MemoObject.reset();
  table.dfFileExst = true;
  table.gsReset();
  const TgsTableLayout layout = gsReadTableLayout(table, password);
  table.HeadProlog = layout.header;
  table.NumRecs = layout.header.RecordCount;
  table.UpdateTime = layout.header.MultUseFlg;
  table.dStatus = NotUpdated;
  table.RecNumber = 0;
  table.File_TOF = true;
  table.File_EOF = false;
}

}  // namespace

void gs_rewrite_table(GSO_dBaseFld& table, const std::string& password_out, bool drop_deleted,
                      const std::string& operation) {
  require_full_access(table, operation);
  GSobjMemo* memo = table.gsMemoObject();
  const TablePair target{table.dfFileName, memo ? memo->dfFileName : std::string()};
  const std::string copy_name = fresh_copy_name(folder_of(table.dfFileName), table.FileVers);

  TablePair copy{copy_name, gs_memo_name_for(copy_name, table.FileVers)};
  try {
    TableRecordWriter writer(table, copy_name, password_out, true);
    copy = writer.names();
    if (target.memo.empty()) copy.memo.clear();
    table.gsStatusUpdate(-1, kStatusCopy, table.NumRecs);
    for (int32_t n = 1; n <= table.NumRecs; ++n) {
      const char* record = writer.source_record(n);
      if (!drop_deleted || record[0] != kDeletedRecord) writer.append(record);
      table.gsStatusUpdate(kStatusCopy, n, 0);
    }
    writer.finish();
    table.gsStatusUpdate(0, 0, 0);
  } catch (...) {
    remove_pair(copy);
    throw;
  }

  // From here on the table's own handles must be closed: nobody may hold
  // the old files while they are moved aside.
  const std::string password_in = table.gsvPasswordIn;
  try {
    // The table file alone: a descendant's index files stay open.
    table.GSO_dBaseDBF::gsCloseDiskFile();
    gs_replace_table_pair(target, copy, operation);
  } catch (...) {
    remove_pair(copy);
    try {
      reopen(table, password_in);
    } catch (const platform::Exception&) {
      // The swap's failure is the one to report; the table stays closed.
    }
    throw;
  }
  table.gsvPasswordIn = table.gsvPasswordOut = password_out;
  table.gsvIsEncrypted = !password_out.empty();
  reopen(table, password_out);
}

bool gs_change_table_password(GSO_dBaseFld& table, const std::string& APassword) {
  require_full_access(table, "SetPassword");
  if (table.gsvIsEncrypted ? APassword == table.gsvPasswordIn : APassword.empty()) return false;
  const dbFileState state = table.dState;
  table.dState = dbCopy;
  try {
    gs_rewrite_table(table, APassword, false, "SetPassword");
  } catch (...) {
    table.dState = state;
    throw;
  }
  table.dState = state;
  return true;
}

void gs_zap_memo_file(GSobjMemo& memo) {
  std::string header(kMemoHeaderBytes, '\0');
  memo.gsRead(0, header.data(), kMemoHeaderBytes);
  const bool fox = memo.TypeMemo == kVersionFox2Memo || memo.TypeMemo == kVersionFoxBinary;
  const int32_t block = std::max<int32_t>(1, memo.BytesPerBlok);
  // The first block that lies wholly past the header we keep: with small
  // FoxPro blocks (64 bytes) that is block 8, with 512-byte blocks block 1.
  const uint32_t next_free = static_cast<uint32_t>((kMemoHeaderBytes + block - 1) / block);
  for (int i = 0; i < 4; ++i) {
    const int shift = fox ? 24 - 8 * i : 8 * i;
    header[static_cast<size_t>(i)] = static_cast<char>((next_free >> shift) & 0xFF);
  }
  memo.gsWrite(0, header.data(), kMemoHeaderBytes);
  memo.gsTruncate(kMemoHeaderBytes);
}

void gs_zap_table_file(GSO_dBaseFld& table) {
  require_full_access(table, "Zap");
  GSobjMemo* memo = table.gsMemoObject();
  // The records go first: a failure before the memo file is emptied leaves
  // only unreferenced memos, never records pointing into an emptied file.
  const char eof = static_cast<char>(kEofByte);
  table.gsWrite(static_cast<uint64_t>(table.HeadLen), &eof, 1);
  table.gsTruncate(static_cast<uint64_t>(table.HeadLen) + 1);
  table.NumRecs = 0;
  table.RecNumber = 0;
  table.dStatus = Updated;
  table.gsHdrWrite(true);
  if (memo) gs_zap_memo_file(*memo);
  table.File_TOF = table.File_EOF = true;
}

}  // namespace engine
