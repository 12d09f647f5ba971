/*
 * Copies a table into a new one: its structure first, then the records the caller hands over, with
 * their memo texts moved into a new memo file and the data enciphered under the target's password.
 * TableRecordWriter's constructor has gs_write_table_structure create the files and then opens the
 * result. The caller fetches records with source_record and passes them to append, which gathers
 * them in out_ until flush_buffer writes them in one block. finish comes last, because only it
 * writes the remaining records, the closing end mark and the record count.
 */
#include "engine/handler/table_copy.h"

#include <algorithm>
#include <cstring>

#include "engine/table/dbf_field_coding.h"
#include "engine/table/gs_cipher.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_types.h"
#include "engine/table/memo_format.h"

namespace engine {
namespace {

constexpr size_t kChunkBytes = 256 * 1024;

void write_new_file(const std::string& name, const std::string& bytes) {
  GSO_DiskFile file(name, true, false);
  file.gsReWrite();
  file.gsWrite(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.gsCloseDiskFile();
}

// At least one, so a record longer than a chunk is still read whole; records of 100 bytes give
// 2621.
int32_t records_per_chunk(int32_t record_length) {
  return std::max<int32_t>(1,
                           static_cast<int32_t>(kChunkBytes / static_cast<size_t>(record_length)));
}

}  // namespace

// The memo extension follows the case of the table's: one lowercase letter in it keeps the
// extension as supplied, while "X.DBF" or a name without an extension gets capitals. An empty
// result means the table type has no memo file.
std::string gs_memo_name_for(const std::string& table_name, uint8_t db_type) {
  const std::string_view ext = gs_memo_extension(db_type);
  if (ext.empty()) return {};
  const size_t dot = gs_extension_pos(table_name);
  const std::string table_ext = dot == std::string::npos ? "" : table_name.substr(dot);
  const bool lower = table_ext.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
  std::string memo_ext(ext);
  if (!lower)
    std::transform(memo_ext.begin(), memo_ext.end(), memo_ext.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return gs_change_ext(table_name, memo_ext);
}

TablePair gs_write_table_structure(GSO_dBaseFld& source, const std::string& target_name,
                                   const std::string& password, bool keep_index_flag) {
  // Header and descriptors as stored, the descriptors deciphered.
  std::string bytes(static_cast<size_t>(source.HeadLen), '\0');
  if (source.GSO_DiskFile::gsRead(0, bytes.data(), static_cast<uint32_t>(bytes.size())) <
      source.HeadLen)
    gsRaiseError(GSMsg::ReadError, {source.dfFileName});
  GSR_DBFHeader header = gsDecodeHeader(reinterpret_cast<const unsigned char*>(bytes.data()));
  // The first 32 bytes are never ciphered. The cap keeps the ciphering in place inside the buffer,
  // whatever length the header yields.
  const int32_t area = std::min<int32_t>(gsDescriptorAreaLength(header), source.HeadLen - 32);
  if (area > 0 && source.gsvIsEncrypted)
    gsCryptBuffer(source.gsvPasswordIn, bytes.data() + 32, bytes.data() + 32, area, 0);

  // The new table starts out empty; finish puts in the real count.
  header.RecordCount = 0;
  header.Encrypted = password.empty() ? 0 : 1;
  if (!keep_index_flag) header.DBTableFlag &= static_cast<uint8_t>(~kFlagProductionIndex);
  gsEncodeHeader(header, reinterpret_cast<unsigned char*>(bytes.data()));
  if (area > 0) gsCryptBuffer(password, bytes.data() + 32, bytes.data() + 32, area, 1);
  // The end mark of a table without records; finish writes another behind the last record.
  bytes += static_cast<char>(kEofByte);

  TablePair names{target_name, {}};
  write_new_file(target_name, bytes);
  // Only the memo object's presence matters here. names.memo stays empty without one, which later
  // tells the writer to skip all memo work.
  if (GSobjMemo* memo = source.gsMemoObject()) {
    (void)memo;
    names.memo = gs_memo_name_for(target_name, source.FileVers);
    write_new_file(names.memo, gs_new_memo_file(source.FileVers, gsBaseName(target_name)));
  }
  return names;
}

TableRecordWriter::TableRecordWriter(GSO_dBaseFld& source, const std::string& target_name,
                                     const std::string& password, bool keep_index_flag)
    : source_(source), password_(password) {
  names_ = gs_write_table_structure(source, target_name, password, keep_index_flag);
  target_ = std::make_unique<GSO_dBaseFld>(target_name, password, true, false);
  if (!names_.memo.empty()) {
    for (const TgsFieldInfo& f : source.field_info()) {
      const TgsFieldCoding coding = gsFieldCoding(f.type, source.FileVers);
      if (coding != TgsFieldCoding::MemoText && coding != TgsFieldCoding::MemoBinary) continue;
      const bool binary = gsIsFoxBinary(source.FileVers) && gsBinaryWidth(coding) > 0;
      memo_fields_.push_back({static_cast<int>(f.offset), f.length, binary});
    }
  }
}

// After finish target_ is null and nothing is left to do. Otherwise the file is just closed, and
// records still waiting in out_ are not written.
TableRecordWriter::~TableRecordWriter() {
  if (!target_) return;
  try {
    target_->gsCloseDiskFile();
  } catch (const platform::Exception&) {
    // The failure that brought us here is the one being reported.
  }
}

// Returns the record deciphered, inside chunk_. The pointer holds only until a later call refills
// the chunk, so use or copy the record before asking for another.
const char* TableRecordWriter::source_record(int32_t recno) {
  const int32_t len = source_.RecLen;
  if (recno < 1 || recno > source_.NumRecs)
    gsRaiseError(GSMsg::RecordNotInTable, {int64_t{recno}, source_.dfFileName});
  run_ = recno == last_asked_ + 1 ? run_ + 1 : 0;
  if (recno < chunk_first_ || recno >= chunk_first_ + chunk_count_) {
    // Read ahead only as far as the records asked for have followed each
    // other: a front-to-back pass soon reads whole chunks, a sort (records
    // in key order) reads one record at a time.
    const int32_t ahead = run_ >= 16 ? records_per_chunk(len) : 1 << std::min(run_, 4);
    const int32_t want = std::min(ahead, source_.NumRecs - recno + 1);
    const size_t bytes = static_cast<size_t>(want) * static_cast<size_t>(len);
    if (chunk_.size() < bytes) chunk_.resize(bytes);
    const uint64_t position = gsRecordPosition(source_.HeadProlog, static_cast<uint32_t>(recno));
    const int32_t got =
        source_.GSO_DiskFile::gsRead(position, chunk_.data(), static_cast<uint32_t>(bytes));
    chunk_first_ = recno;
    // After a short read only whole records count; the others are read when asked for.
    chunk_count_ = got / len;
    if (chunk_count_ < 1) gsRaiseError(GSMsg::ReadError, {source_.dfFileName});
    if (source_.gsvIsEncrypted) {
      for (int32_t i = 0; i < chunk_count_; ++i) {
        char* rec = chunk_.data() + static_cast<size_t>(i) * static_cast<size_t>(len);
        gsCryptBuffer(source_.gsvPasswordIn, rec, rec, len, 0);
      }
    }
  }
  last_asked_ = recno;
  return chunk_.data() + static_cast<size_t>(recno - chunk_first_) * static_cast<size_t>(len);
}

// Takes a deciphered record and works on its own copy, so the caller's buffer stays unchanged.
// Memo block numbers must be replaced before the record is enciphered.
void TableRecordWriter::append(const char* record) {
  const size_t len = static_cast<size_t>(source_.RecLen);
  const size_t at = out_.size();
  out_.insert(out_.end(), record, record + len);
  char* rec = out_.data() + at;
  if (!memo_fields_.empty()) {
    GSobjMemo* from = source_.gsMemoObject();
    GSobjMemo* to = target_->gsMemoObject();
    for (const MemoField& f : memo_fields_) {
      char* field = rec + f.offset;
      const auto block =
          gsDecodeMemoBlock(std::string_view(field, static_cast<size_t>(f.length)), f.binary);
      // Block numbers of the source mean nothing in the new memo file. Zero stands for no memo,
      // and a memo whose text is empty becomes zero too.
      uint32_t new_block = 0;
      if (block && *block != 0) {
        const std::string text = from->moReadText(static_cast<int32_t>(*block));
        if (!text.empty()) {
          int32_t blk = 0;
          int32_t cb = static_cast<int32_t>(text.size());
          new_block = static_cast<uint32_t>(to->moMemoWrite(text.data(), blk, cb));
        }
      }
      gsEncodeMemoBlock(new_block, field, f.length, f.binary);
    }
  }
  gsCryptBuffer(password_, rec, rec, source_.RecLen, 1);
  ++count_;
  ++pending_;
  if (out_.size() >= kChunkBytes) flush_buffer();
}

void TableRecordWriter::flush_buffer() {
  if (out_.empty()) return;
  // count_ already includes the waiting records: with 500 appended and 20 of them pending, the
  // block starts at record 481.
  const uint32_t first = static_cast<uint32_t>(count_ - pending_ + 1);
  target_->gsWrite(gsRecordPosition(target_->HeadProlog, first), out_.data(),
                   static_cast<uint32_t>(out_.size()));
  out_.clear();
  pending_ = 0;
}

// Call it once, after the last append: it gives up target_, which append and finish itself need.
TablePair TableRecordWriter::finish() {
  flush_buffer();
  const char eof = static_cast<char>(kEofByte);
  target_->gsWrite(gsRecordPosition(target_->HeadProlog, static_cast<uint32_t>(count_) + 1), &eof,
                   1);
  target_->NumRecs = count_;
  target_->dStatus = Updated;
  target_->gsHdrWrite(true);
  if (!names_.memo.empty()) target_->gsMemoObject();  // so that the flush reaches it
  target_->gsFlush();
  target_->gsCloseDiskFile();
  target_.reset();
  return names_;
}

}  // namespace engine
