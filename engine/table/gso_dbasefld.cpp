// GSO_dBaseFld: opening, the field list, lookup and record operations.
#include "engine/table/gso_dbasefld.h"

#include <cstring>
#include <filesystem>

#include "engine/table/dbf_field_coding.h"
#include "engine/table/dbf_format.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_number_round.h"
#include "engine/expression/gs_table_functions.h"
#include "platform/number_text.h"

namespace engine {
namespace {

bool plausible_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Type letters that the dBASE and FoxPro families write.
constexpr std::string_view kKnownTypes = "CDLNFMBGIYTPVWXQO@+0";

}  // namespace

// Length and decimals come from the raw descriptor bytes rather than from info.length, because
// FieldDescriptor combines the two for type C.
TgsDBFFields::TgsDBFFields(GSO_dBaseFld* ATable, const TgsFieldInfo& info,
                           std::unique_ptr<TgsUserDefFieldVar> AVar)
    : DataTable(ATable),
      FFieldName(info.name),
      FFieldLen(info.desc.dbFieldLgth),
      FFieldDec(info.desc.dbFieldDec),
      FFieldType(info.type),
      FFieldNo(info.number),
      FFieldOffset(static_cast<int32_t>(info.offset)),
      FFieldVar(std::move(AVar)) {}

// A C field keeps the high part of its length in the decimals byte: 300 characters are stored as
// 44 and 1, and 44 + 256 * 1 gives "NAME;C;300;0".
std::string TgsDBFFields::FieldDescriptor() const {
  const bool text = FFieldType == 'C';
  std::string out = FFieldName;
  out += ';';
  out += FFieldType;
  out += ';';
  out += platform::int_to_text(text ? FFieldLen + 256 * FFieldDec : FFieldLen);
  out += ';';
  out += platform::int_to_text(text ? 0 : FFieldDec);
  return out;
}

// The order matters: implausible descriptors must throw before anything is built on them, and
// DBFExpLink must exist before build_field_list registers variables in it. fields_marked_ starts
// true, so the closing gsClearFldChanged really clears the flags.
GSO_dBaseFld::GSO_dBaseFld(const std::string& FName, const std::string& APassword, bool ReadWrite,
                           bool Shared)
    : GSO_dBaseDBF(FName, APassword, ReadWrite, Shared) {
  if (gsvIsEncrypted) check_plausible_descriptors();
  adopt_unflagged_memo_file();
  DBFExpLink = std::make_unique<TgsExpUserLink>();
  gsRegisterTableFunctions(*this);
  build_field_list();
  OEMChars = true;
  WithIndex = IndexFlag != 0;
  gsClearFldChanged();
}

GSO_dBaseFld::~GSO_dBaseFld() = default;

void GSO_dBaseFld::check_plausible_descriptors() {
  // A wrong password deciphers the descriptors into noise whose lengths may
  // still add up by chance; names and type letters never look right then.
  for (const TgsFieldInfo& f : field_info()) {
    bool ok = !f.name.empty() && kKnownTypes.find(f.type) != std::string_view::npos;
    for (char c : f.name) ok = ok && plausible_name_char(c);
    // One bad character in one name is enough to reject the password: "CUST_NO" passes, "CUST-NO"
    // does not.
    if (!ok) gsRaiseEncryption(GSMsg::InvalidPassword, {dfFileName});
  }
}

void GSO_dBaseFld::adopt_unflagged_memo_file() {
  // Some writers leave the memo flag of a 0x30 table unset although its
  // memo fields have their file beside it: use the file all the same.
  if (FileVers != kVersionFoxBinary || MemoFlag) return;
  bool memo_fields = false;
  for (const TgsFieldInfo& f : field_info())
    memo_fields = memo_fields || gsFieldCoding(f.type, FileVers) == TgsFieldCoding::MemoBinary;
  if (!memo_fields) return;
  // An error while looking for the file counts as no file, so the table still opens, without its
  // memo.
  std::error_code ignored;
  if (!std::filesystem::exists(gsFindFileNoCase(gs_change_ext(dfFileName, ".fpt")), ignored))
    return;
  // Without this flag gsMemoObject would return null for this table version.
  MemoFlag = kFlagMemo;
  WithMemo = true;
}

// Each field gets two variables: one owned by its list entry under the plain name, one registered
// in DBFExpLink under both names, such as "CITY;CUST.CITY" for alias CUST. dAlias must therefore
// be set before this runs.
void GSO_dBaseFld::build_field_list() {
  for (const TgsFieldInfo& f : field_info()) {
    auto plain = std::make_unique<TgslDBFFieldVars>(this, f.number, f.name, f.length);
    FDBFFieldList.emplace_back(f.name, std::make_unique<TgsDBFFields>(this, f, std::move(plain)));
    DBFExpLink->RegisterFieldVar(
        new TgslDBFFieldVars(this, f.number, f.name + ";" + dAlias + "." + f.name, f.length));
    // Field numbers start at 1 and Fields at 0, so field 1 fills Fields[0].
    GSR_DBFField& desc = Fields[static_cast<size_t>(f.number - 1)];
    desc.dbFieldNum = static_cast<uint16_t>(f.number);
    desc.dbFieldOffset = f.offset;
  }
}

// The flags describe edits to the previous record, so they are cleared only after the read
// succeeds; if it throws, they remain.
void GSO_dBaseFld::gsGetRec(int32_t RecNum) {
  GSO_dBaseDBF::gsGetRec(RecNum);
  gsClearFldChanged();
}

// ---- lookup ----

const TgsFieldInfo* GSO_dBaseFld::field(int n) {
  // A number out of range leaves FieldPtr where it was; a valid one moves it, so even a plain
  // query by number changes the current field.
  if (n < 1 || n > NumFields) return nullptr;
  FieldPtr = &Fields[static_cast<size_t>(n - 1)];
  return &field_info()[static_cast<size_t>(n - 1)];
}

// The first match wins among duplicate names, and index is left unchanged when nothing matches.
bool GSO_dBaseFld::gsFieldLocate(std::string_view name, int& index) const {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (gsCompareTextZ(Fields[i].dbFieldName, name) == 0) {
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

int GSO_dBaseFld::gsFieldNo(std::string_view name) const {
  int index = 0;
  // Adding 1 keeps 0 free to mean "no such field".
  return gsFieldLocate(name, index) ? index + 1 : 0;
}

// Leading blanks are dropped here and trailing ones by gsFieldLocate. An expression such as "A+B"
// matches no field name and gives 0. The coding, not the letter alone, decides, since B is a
// number only in some table versions.
char GSO_dBaseFld::binary_number_field(std::string_view expr) const {
  while (!expr.empty() && expr.front() == ' ') expr.remove_prefix(1);
  const int n = gsFieldNo(expr);
  if (n <= 0) return 0;
  const char type = field_info()[static_cast<size_t>(n - 1)].type;
  switch (gsFieldCoding(type, FileVers)) {
    case TgsFieldCoding::Integer:
    case TgsFieldCoding::Double:
    case TgsFieldCoding::Currency:
    case TgsFieldCoding::DateTime:
      return type;
    default:
      return 0;
  }
}

// Leaves FieldPtr on the field found; an unknown name throws before FieldPtr moves.
GSR_DBFField* GSO_dBaseFld::gsAnalyzeField(std::string_view name) {
  int index = 0;
  if (!gsFieldLocate(name, index)) {
    const std::string what = dfFileName + "->" + std::string(name);
    gsRaiseError(GSMsg::NoFieldName, {what});
  }
  FieldPtr = &Fields[static_cast<size_t>(index)];
  return FieldPtr;
}

// An unknown name is reported before a wrong type, and FieldPtr has already moved when the type
// error is thrown.
GSR_DBFField* GSO_dBaseFld::gsCheckField(std::string_view name, char type) {
  GSR_DBFField* f = gsAnalyzeField(name);
  const char t = f->dbFieldType;
  bool ok = t == type;
  if (type == 'G') ok = ok || t == 'B' || t == 'M';
  if (type == 'N') {
    ok = ok || std::string_view("BFGIM").find(t) != std::string_view::npos;
    ok = ok || (gsIsFoxBinary(FileVers) && (t == 'T' || t == 'Y'));
  }
  if (!ok) gsRaiseError(GSMsg::IncorrectFieldType, {name});
  return f;
}

// Type B passes here in every table version; gsMemoFieldCheck later decides by coding whether the
// field really holds a memo block.
int GSO_dBaseFld::gsMemoFieldNumber(std::string_view name) {
  gsCheckField(name, 'G');
  return gsFieldNo(name);
}

GSobjMemo* GSO_dBaseFld::gsMemoFieldCheck(int n) {
  const TgsFieldInfo* f = field(n);
  if (!f) return nullptr;
  const TgsFieldCoding coding = gsFieldCoding(f->type, FileVers);
  if (coding != TgsFieldCoding::MemoText && coding != TgsFieldCoding::MemoBinary) return nullptr;
  return gsMemoObject();
}

// This getter and the four below go through field(), so they also move FieldPtr when the number is
// valid.
std::string GSO_dBaseFld::gsFieldName(int i) {
  const TgsFieldInfo* f = field(i);
  return f ? f->name : std::string();
}
char GSO_dBaseFld::gsFieldType(int i) {
  const TgsFieldInfo* f = field(i);
  return f ? f->type : '\0';
}
int GSO_dBaseFld::gsFieldLength(int i) {
  const TgsFieldInfo* f = field(i);
  return f ? f->length : 0;
}
int GSO_dBaseFld::gsFieldDecimals(int i) {
  const TgsFieldInfo* f = field(i);
  return f ? f->decimals : 0;
}
// 0 cannot be mistaken for a real offset, since byte 0 of the record holds the deletion mark.
int GSO_dBaseFld::gsFieldOffset(int i) {
  const TgsFieldInfo* f = field(i);
  return f ? static_cast<int>(f->offset) : 0;
}

// Reads field_info() directly so that building a message does not move FieldPtr. A number out of
// range gives just "CUST->".
std::string GSO_dBaseFld::qualified_name(int n) const {
  std::string out = gsBaseName(dfFileName);
  out += "->";
  if (n >= 1 && n <= NumFields) out += field_info()[static_cast<size_t>(n - 1)].name;
  return out;
}

// ---- records ----

void GSO_dBaseFld::mark_changed(int n) {
  // Slot 0 stands for the deletion mark and slot n for field n, so CurRecChg needs one slot more
  // than there are fields.
  CurRecChg[static_cast<size_t>(n)] = 1;
  fields_marked_ = true;
  RecModified = true;
}


void GSO_dBaseFld::gsBlank() {
  const auto length = static_cast<size_t>(RecLen);
  // The template is built only once; later calls just copy it. It starts as all spaces, which also
  // makes the deletion mark read as live.
  if (blank_record_.size() != length) {
    blank_record_.assign(length, ' ');
    for (const TgsFieldInfo& f : field_info()) {
      char* bytes = blank_record_.data() + f.offset;
      const TgsFieldCoding coding = gsFieldCoding(f.type, FileVers);
      if (coding == TgsFieldCoding::Number) {
        // Zero with the field's decimals when it fits; a field too narrow
        // for that stays blank, which reads as zero too.
        std::string zero = "0";
        // An N 5 2 field gets " 0.00"; one of width 3 with 2 decimals cannot hold "0.00" and stays
        // blank.
        if (f.decimals > 0) zero.append(".").append(static_cast<size_t>(f.decimals), '0');
        gsPutRightAligned(zero, bytes, f.length);
      } else if (gsIsFoxBinary(FileVers) && coding != TgsFieldCoding::Text &&
                 coding != TgsFieldCoding::Date && coding != TgsFieldCoding::Logical) {
        // Spaces in a binary field would read as a large number or a false memo block, so these
        // fields are zeroed.
        std::memset(bytes, 0, static_cast<size_t>(f.length));
      }
    }
  }
  std::memcpy(CurRecord, blank_record_.data(), length);
  std::fill(CurRecChg.begin(), CurRecChg.end(), 1);
  fields_marked_ = true;
  RecModified = true;
  gsDBFEvent(dbRecordChange, 0);
}

void GSO_dBaseFld::gsDeleteRec() {
  // Returning here also leaves other pending edits unwritten, as gsPutRec is not reached.
  if (CurRecord[0] == kDeletedRecord) return;
  CurRecord[0] = kDeletedRecord;
  mark_changed(0);
  gsPutRec(RecNumber);
}

void GSO_dBaseFld::gsUndelete() {
  if (CurRecord[0] == kLiveRecord) return;
  CurRecord[0] = kLiveRecord;
  mark_changed(0);
  gsPutRec(RecNumber);
}

void GSO_dBaseFld::gsStuffABuffer(char* Buffer, std::string_view KeyFields,
                                  const platform::Variant& KeyValues) {
  // The destructor points CurRecord back at CurRecHold on every way out, so the table never keeps
  // a pointer to the caller's buffer.
  struct RestoreRecord {
    GSO_dBaseFld& table;
    ~RestoreRecord() { table.CurRecord = table.CurRecHold.data(); }
  } restore{*this};
  // The switch must come before gsBlank, which would otherwise wipe the table's own record; the
  // puts below then write to Buffer as well.
  CurRecord = Buffer;
  gsBlank();
  auto text_of = [](const platform::Variant& v) {
    return v.IsNull() ? std::string() : v.AsString();
  };
  int position = 1;
  size_t i = 0;
  // For "NAME;CITY", 9 characters long, position runs 1, 6, 10 and the loop ends.
  while (position <= static_cast<int>(KeyFields.size())) {
    const std::string name = gsNextListItem(KeyFields, position);
    if (KeyValues.IsArray()) {
      const auto& values = KeyValues.Elements();
      // Names beyond the last array value keep their blank contents, while a Null value is put as
      // empty text.
      if (i < values.size()) gsStringPut(name, text_of(values[i]));
    } else {
      gsStringPut(name, text_of(KeyValues));
      break;
    }
    ++i;
  }
}

// Every call moves position forward or past the end, so a caller's loop terminates. An empty item
// still counts: "A;;B" gives "A", "" and "B", which keeps names and values in step.
std::string GSO_dBaseFld::gsNextListItem(std::string_view text, int& position) {
  const size_t start = position > 0 ? static_cast<size_t>(position - 1) : 0;
  if (start >= text.size()) {
    position = static_cast<int>(text.size()) + 1;
    return {};
  }
  size_t end = text.find(';', start);
  if (end == std::string_view::npos) {
    end = text.size();
    position = static_cast<int>(text.size()) + 1;
  } else {
    // end is 0-based and position 1-based, so stepping over the ";" takes 2: in "A;B" end is 1 and
    // the next position is 3.
    position = static_cast<int>(end) + 2;
  }
  // Trimming drops control characters as well as spaces; comparing as unsigned keeps letters above
  // 127, which could otherwise be negative and be cut off.
  std::string_view item = text.substr(start, end - start);
  while (!item.empty() && static_cast<unsigned char>(item.front()) <= ' ') item.remove_prefix(1);
  while (!item.empty() && static_cast<unsigned char>(item.back()) <= ' ') item.remove_suffix(1);
  return std::string(item);
}

}  // namespace engine
