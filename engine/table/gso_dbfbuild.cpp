/*
 * Turns a list of field definitions into a new empty table and, if a field needs one, its memo
 * file. InsertField converts each definition into a descriptor and adds up the record length, but
 * only notes bad values; Complete judges the whole list and then writes the table first and the
 * memo second. The builder classes differ in the memo version they set, which decides the memo's
 * extension and content. gsCreateDBF pulls fields from a callback and turns failures into false,
 * while CreateDBFFromList parses texts, lets errors through and can encipher the result.
 */
#include "engine/table/gso_dbfbuild.h"

#include <filesystem>
#include <set>

#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_types.h"
#include "engine/table/memo_format.h"
#include "engine/handler/table_maintenance.h"
#include "engine/handler/table_swap.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/number_text.h"

namespace engine {
namespace {

constexpr int kMaxFields = 255;
// The header keeps the record length in 16 bits; validate checks this limit before WriteDBF
// narrows the value.
constexpr int32_t kMaxRecordLen = 65535;
constexpr size_t kMaxNameLength = 10;

// A bare file name gives ".", so the temporary file is made in the folder of its target and the
// final move is a plain rename.
std::string folder_of(const std::string& path) {
  const auto parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// A file written under a temporary name, removed again unless kept.
class PendingFile {
 public:
  PendingFile(const std::string& folder, std::string_view ext, const std::string& bytes)
      : path_(gsCreateTempFile(folder, ext)) {
    GSO_DiskFile file(path_, true, false);
    try {
      file.gsReset();
      file.gsWrite(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
      file.gsFlush();
      file.gsCloseDiskFile();
    } catch (...) {
      // The destructor does not run for an object whose constructor throws, so the temporary file
      // has to be closed and removed here.
      file.gsCloseDiskFile();
      discard();
      throw;
    }
  }
  ~PendingFile() { discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Moves the file to `target`; false when `target` exists (replace false)
  // or the move fails.
  bool move_to(const std::string& target, bool replace) {
    const bool ok = replace ? platform::File::rename_replace(path_, target)
                            : platform::File::rename_no_replace(path_, target);
    // An empty path tells the destructor that the file now belongs to its target name; otherwise
    // it would try to remove the temporary name.
    if (ok) path_.clear();
    return ok;
  }

 private:
  void discard() noexcept {
    if (path_.empty()) return;
    platform::File::remove(path_);
    path_.clear();
  }
  std::string path_;
};

}  // namespace

GSO_DBFBuild::GSO_DBFBuild(const std::string& FName) {
  std::string name(platform::trim_blanks(FName));
  FileName = gsDefaultExt(name, kDefaultTableExtension);
  dbTitle = gsBaseName(FileName);
}

GSO_DBFBuild::~GSO_DBFBuild() = default;

void GSO_DBFBuild::InsertField(const std::string& s, char t, int32_t l, int32_t d) {
  if (s.empty()) return;
  GSR_DBFField field;
  field.dbFieldName = gsUpperCase(s).substr(0, kMaxNameLength);
  field.dbFieldType = gsUpperCase(std::string(1, t))[0];
  switch (field.dbFieldType) {
    case 'B':
    case 'G':
    case 'M':
      l = 10;
      d = 0;
      hasMemo = true;
      break;
    case 'C':
      // A bad value is only noted here, and Complete raises the error. A length over 255 is split
      // over two bytes: 300 becomes 1 in the decimals and 44 in the length, as 1 * 256 + 44 = 300.
      if (l < 1 || l > 65535) bad_field_ = true;
      d = l / 256;
      l = l % 256;
      break;
    case 'D':
      l = 8;
      d = 0;
      break;
    case 'L':
      l = 1;
      d = 0;
      break;
    case 'N':
    case 'F':
      // Room for a point and a digit before it whenever there are decimals.
      if (l < 1 || l > 20 || d < 0 || (d > 0 && d > l - 2)) bad_field_ = true;
      break;
    default:
      if (l < 1 || l > 255 || d < 0 || d > 255) bad_field_ = true;
      break;
  }
  // These casts keep only the low eight bits, so values that do not fit were flagged above and
  // validate refuses the list before such a descriptor reaches a file.
  field.dbFieldLgth = static_cast<uint8_t>(l);
  field.dbFieldDec = static_cast<uint8_t>(d);
  field.dbFieldOffset = 0;
  field.dbFieldNum = 0;
  // The sum starts at 1 for the deletion mark that opens each dBASE record.
  dbRecLen += gsFieldLength(field);
  Insert(new GSR_DBFField(field));
}

void GSO_DBFBuild::validate() const {
  bool ok = !bad_field_ && Count() > 0 && Count() <= kMaxFields && dbRecLen <= kMaxRecordLen;
  std::set<std::string> names;
  for (int i = 0; ok && i < Count(); ++i) {
    const std::string& name = Items(i)->dbFieldName;
    // Names are compared after they were cut to ten characters: CUSTOMERNAME1 and CUSTOMERNAME2
    // both became CUSTOMERNA and count as repeated.
    ok = !name.empty() && names.insert(name).second;
  }
  if (!ok) gsRaiseError(GSMsg::FieldListInvalid);
}

std::string GSO_DBFBuild::WriteDBF() {
  const platform::LocalTime now = platform::local_now();
  HeadRec = GSR_DBFHeader{};
  HeadRec.DBType = hasMemo ? dbTypeMemo : dbTypeNoMo;
  HeadRec.Year = gsYearByte(now.year);
  HeadRec.Month = static_cast<uint8_t>(now.month);
  HeadRec.Day = static_cast<uint8_t>(now.day);
  HeadRec.RecordCount = 0;
  // The first record follows 32 header bytes, 32 bytes for each field and one terminator; three
  // fields give 96 + 33 = 129.
  HeadRec.Location = static_cast<uint16_t>(32 * Count() + 33);
  HeadRec.RecordLen = static_cast<uint16_t>(dbRecLen);
  std::vector<GSR_DBFField> fields;
  for (int i = 0; i < Count(); ++i) fields.push_back(*Items(i));
  std::string bytes = gsEncodeTablePrefix(HeadRec, fields, {});
  // With no records yet, the end mark comes directly after the descriptors.
  bytes += static_cast<char>(kEofByte);
  return bytes;
}

std::string GSO_DBFBuild::WriteDBT() { return gs_new_memo_file(dbTypeMemo, dbTitle); }

void GSO_DBFBuild::Complete() {
  if (!GoodToGo || written_) return;
  // Checked before any file is made, so a refused list never touches the disk.
  validate();
  const std::string folder = folder_of(FileName);
  PendingFile table(folder, ".DBF", WriteDBF());
  // An existing table makes the move fail; the temporary file is then removed as the error
  // unwinds.
  if (!table.move_to(FileName, false)) gsRaiseError(GSMsg::CreateError, {FileName});
  if (hasMemo) {
    // The memo file's extension takes the case of the table's, so that
    // tools that look for it by exact name on a case-sensitive file system
    // find it.
    const size_t dot = gs_extension_pos(FileName);
    const std::string table_ext = dot == std::string::npos ? "" : FileName.substr(dot);
    // One lower-case letter is enough, so ".Dbf" gets a lower-case memo extension too.
    const bool lower = table_ext.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos;
    const std::string_view ext =
        dbTypeMemo == kVersionFox2Memo ? (lower ? ".fpt" : ".FPT") : (lower ? ".dbt" : ".DBT");
    const std::string memo_name = gs_change_ext(FileName, ext);
    try {
      PendingFile memo(folder, ext, WriteDBT());
      // No table of this name existed a moment ago, so a memo file found under the name is
      // replaced.
      if (!memo.move_to(memo_name, true)) gsRaiseError(GSMsg::CreateError, {memo_name});
    } catch (...) {
      // The table is already in place by now and would be left without its memo file.
      platform::File::remove(FileName);
      throw;
    }
  }
  // Set last, so after a failure Complete can be called again.
  written_ = true;
}

// Only the memo version changes; a table without memo fields gets the same version byte as the
// base class writes.
GSO_DB4Build::GSO_DB4Build(const std::string& FName) : GSO_DBFBuild(FName) {
  dbTypeMemo = kVersionDBase4Memo;
}

std::string GSO_DB4Build::WriteDBT() { return gs_new_memo_file(dbTypeMemo, dbTitle); }

GSO_DBFoxBuild::GSO_DBFoxBuild(const std::string& FName) : GSO_DBFBuild(FName) {
  dbTypeMemo = kVersionFox2Memo;
}

std::string GSO_DBFoxBuild::WriteDBT() { return gs_new_memo_file(dbTypeMemo, dbTitle); }

// ---- entry points ----

namespace {

std::unique_ptr<GSO_DBFBuild> make_builder(char file_type, const std::string& name) {
  switch (file_type) {
    case '3':
    case 'C':
      return std::make_unique<GSO_DBFBuild>(name);
    case '4':
    case '5':
      return std::make_unique<GSO_DB4Build>(name);
    case 'F':
      return std::make_unique<GSO_DBFoxBuild>(name);
    default:
      return nullptr;
  }
}

struct ListEntry {
  std::string name;
  char type;
  int32_t length;
  int32_t decimals;
};

[[noreturn]] void invalid_list() { gsRaiseError(GSMsg::FieldListInvalid); }

// In "NAME;C;20;0" the semicolons are at 4, 6 and 9, so the type is the character at 5, the length
// is "20" and the decimals "0". The type has to be exactly one character, and both numbers must be
// present even for types whose length is fixed.
ListEntry parse_entry(std::string_view entry) {
  while (!entry.empty() && (entry.back() == ' ' || entry.back() == ';')) entry.remove_suffix(1);
  const size_t first = entry.find(';');
  if (first == std::string_view::npos) invalid_list();
  ListEntry out;
  out.name = std::string(platform::trim_blanks(entry.substr(0, first)));
  if (first + 2 >= entry.size() || entry[first + 2] != ';') invalid_list();
  out.type = entry[first + 1];
  const size_t second = first + 2;
  const size_t third = entry.find(';', second + 1);
  if (third == std::string_view::npos) invalid_list();
  const auto length = platform::text_to_int(entry.substr(second + 1, third - second - 1));
  // Three characters at most are read, so the decimals cannot exceed 999, and InsertField checks
  // them against the type.
  const auto decimals = platform::text_to_int(entry.substr(third + 1, 3));
  if (!length || !decimals || out.name.empty()) invalid_list();
  if (*length < 0 || *length > 65535 || *decimals < 0) invalid_list();
  out.length = static_cast<int32_t>(*length);
  out.decimals = static_cast<int32_t>(*decimals);
  return out;
}

}  // namespace

bool gsCreateDBF(const std::string& FName, char FileType, const dbInsertFieldProc& FieldProc) {
  if (FName.empty() || !FieldProc) return true;
  try {
    auto builder = make_builder(FileType, FName);
    if (!builder) return true;
    for (int32_t n = 1;; ++n) {
      std::string name;
      char type = 'C';
      int32_t length = 0, decimals = 0;
      if (!FieldProc(n, name, type, length, decimals)) {
        // Complete then returns without writing, and the caller still gets true because an abort
        // is not an error.
        builder->GoodToGo = false;
        break;
      }
      if (name.empty()) break;
      builder->InsertField(name, type, length, decimals);
    }
    builder->Complete();
    return true;
  } catch (const platform::Exception&) {
    return false;
  }
}

namespace {

// A table asked for with a password is never left plain: when enciphering
// fails, the new (empty) table and its memo file are removed again.
void encipher_new_table(const std::string& file_name, const std::string& password) {
  std::string memo_name;
  try {
    GSO_dBaseFld table(file_name, "", true, false);
    // The name is noted before the password change, so the handler below still has it if that step
    // throws.
    if (GSobjMemo* memo = table.gsMemoObject()) memo_name = memo->dfFileName;
    gs_change_table_password(table, password);
    table.gsCloseDiskFile();
  } catch (...) {
    // The table object is already destroyed when this handler runs. Backup copies made under the
    // swap names are removed along with the files, and memo_name is empty for a table without a
    // memo.
    for (const std::string& name : {file_name, memo_name}) {
      if (name.empty()) continue;
      platform::File::remove(name);
      platform::File::remove(gs_swap_backup_name(name));
    }
    throw;
  }
}

}  // namespace

bool CreateDBFFromList(const std::string& FileName, const std::string& Password, gsDBFTypes DBFType,
                       const std::vector<std::string>& FieldList) {
  if (FieldList.empty()) invalid_list();
  std::vector<ListEntry> entries;
  std::set<std::string> names;
  for (const std::string& text : FieldList) {
    ListEntry entry = parse_entry(text);
    // Compares the full names without regard to case; names that become equal only when cut to ten
    // characters are caught later by validate.
    if (!names.insert(gsUpperCase(entry.name)).second) invalid_list();
    entries.push_back(std::move(entry));
  }
  const char file_type = DBFType == gsDBFTypes::DBaseIV   ? '4'
                         : DBFType == gsDBFTypes::FoxPro2 ? 'F'
                                                          : '3';
  // file_type is one of '3', '4' and 'F' here, so make_builder cannot return null.
  auto builder = make_builder(file_type, FileName);
  for (const ListEntry& e : entries) builder->InsertField(e.name, e.type, e.length, e.decimals);
  builder->Complete();
  if (builder->written() && !Password.empty()) encipher_new_table(builder->FileName, Password);
  return builder->written();
}

}  // namespace engine
