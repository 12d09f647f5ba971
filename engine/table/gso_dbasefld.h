// GSO_dBaseFld: the table file with typed access to the fields of the
// current record. It finishes opening (plausibility of the deciphered
// descriptors, field offsets and numbers, the table's expression functions
// and field variables, the field list), finds fields by name or number, and
// gets and puts them as raw text, display text, numbers, dates, logicals and
// memos. It also blanks, deletes and undeletes the current record and fills
// a caller's record buffer from field names and values (search keys).
//
// Fields are numbered from 1. By number, a field outside 1..NumFields makes
// an operation return its neutral value ('' / 0 / false) and change
// nothing. Every store sets the field's changed flag (CurRecChg[n]) and
// RecModified.
//
// Numbers become text with one rule (engine/base/gs_number_round.h): 2.675 in an
// N 5 2 field is " 2.68".
//
// Ownership: the table owns its expression link (DBFExpLink) and its field
// list; expression handlers built on the link must not outlive the table.
// Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/expression/gs_expression.h"
#include "engine/table/gso_dbasedbf.h"
#include "platform/variant.h"

namespace engine {

class GSO_dBaseFld;

// One entry of the table's field list.
class TgsDBFFields {
 public:
  TgsDBFFields(GSO_dBaseFld* ATable, const TgsFieldInfo& info,
               std::unique_ptr<TgsUserDefFieldVar> AVar);
  virtual ~TgsDBFFields() = default;

  const std::string& FieldName() const { return FFieldName; }
  int32_t FieldLen() const { return FFieldLen; }
  int32_t FieldDec() const { return FFieldDec; }
  char FieldType() const { return FFieldType; }
  int32_t FieldNo() const { return FFieldNo; }
  int32_t FieldOffset() const { return FFieldOffset; }
  TgsUserDefFieldVar* FieldVar() const { return FFieldVar.get(); }
  // Always Null; writes are ignored.
  virtual void SetValue(const platform::Variant&) {}
  virtual platform::Variant GetValue() const { return {}; }
  // "NAME;T;LEN;DEC", as in a creation list (type C: the whole length).
  std::string FieldDescriptor() const;

  GSO_dBaseFld* DataTable;
  std::string FFieldName;
  int32_t FFieldLen;  // the descriptor's length byte alone
  int32_t FFieldDec;  // the descriptor's decimals byte
  char FFieldType;
  int32_t FFieldNo;
  int32_t FFieldOffset;
  std::unique_ptr<TgsUserDefFieldVar> FFieldVar;
};

class GSO_dBaseFld : public GSO_dBaseDBF {
 public:
  // Opens the table as GSO_dBaseDBF does, then checks that an enciphered
  // table's deciphered descriptors are plausible (names of letters, digits
  // and "_", known type letters), else throws ECorvaneEncryption "Invalid
  // Password for encrypted file %s"; builds the field list and the link.
  GSO_dBaseFld(const std::string& FName, const std::string& APassword, bool ReadWrite, bool Shared);
  ~GSO_dBaseFld() override;

  // Reads as GSO_dBaseDBF does, then clears the changed-field flags.
  void gsGetRec(int32_t RecNum) override;

  // ---- lookup ----
  // Index (0-based) of the first descriptor whose name equals `name`
  // (trailing blanks ignored, case ignored); false when none.
  bool gsFieldLocate(std::string_view name, int& index) const;
  // The field's number, 0 when there is none.
  int gsFieldNo(std::string_view name) const;
  // The descriptor; throws ECorvaneError "There is no field name %s".
  virtual GSR_DBFField* gsAnalyzeField(std::string_view name);
  // As gsAnalyzeField, and the type must fit `type` (G also takes B and M;
  // N also takes B, F, G, I, M and, in 0x30 tables, T and Y). Throws
  // "Field %s is the incorrect type".
  GSR_DBFField* gsCheckField(std::string_view name, char type);
  int gsMemoFieldNumber(std::string_view name);
  // The memo object when field n holds a memo block (M, G, and B outside
  // 0x30 tables), else null.
  GSobjMemo* gsMemoFieldCheck(int n);

  virtual std::string gsFieldName(int i);
  virtual char gsFieldType(int i);
  virtual int gsFieldLength(int i);
  virtual int gsFieldDecimals(int i);
  virtual int gsFieldOffset(int i);

  // ---- values by number ----
  virtual std::string gsFieldGetN(int n);
  virtual bool gsFieldPutN(int n, std::string_view text);
  // Throws "Invalid date in field %s" for a D field that holds no date.
  virtual std::string gsStringGetN(int n);
  // Throws "Invalid %s value for field %s" ("Number", "Logical") for text
  // that does not convert, and what the typed writers throw.
  virtual bool gsStringPutN(int n, std::string_view text);
  // Throws "Invalid numeric value in field %s" for text that is no number.
  virtual double gsNumberGetN(int n);
  // Throws "Field %s is the incorrect type" for a field that holds no
  // number, "numeric value too big in field %s" for a value its width or
  // binary range cannot hold (infinity included), "Invalid %s value for
  // field %s" ("Number") for NaN.
  virtual bool gsNumberPutN(int n, double value);
  virtual int32_t gsDateGetN(int n);
  // False for a non-date field; day -1 throws "Invalid %s value for field %s".
  virtual bool gsDatePutN(int n, int32_t day);
  virtual bool gsLogicGetN(int n);
  // Throws "Invalid %s value for field %s" ("Logical") for a non-L field.
  virtual bool gsLogicPutN(int n, bool value);
  int32_t gsMemoSizeN(int n);
  // Reads the memo into buffer (count in: room; out: bytes delivered).
  bool gsMemoLoadN(int n, char* buffer, int32_t& count);
  // Writes count bytes as the field's memo; returns the block it now starts
  // at (0 for a non-memo field) and stores it in the field (blank for 0).
  int32_t gsMemoSaveN(int n, const char* buffer, int32_t& count);

  // ---- values by name (typed ones check the type first) ----
  virtual std::string gsFieldGet(std::string_view name);
  virtual bool gsFieldPut(std::string_view name, std::string_view text);
  virtual std::string gsStringGet(std::string_view name);
  virtual bool gsStringPut(std::string_view name, std::string_view text);
  virtual double gsNumberGet(std::string_view name);
  virtual bool gsNumberPut(std::string_view name, double value);
  virtual int32_t gsDateGet(std::string_view name);
  virtual bool gsDatePut(std::string_view name, int32_t day);
  virtual bool gsLogicGet(std::string_view name);
  virtual bool gsLogicPut(std::string_view name, bool value);
  int32_t gsMemoSize(std::string_view name);
  bool gsMemoLoad(std::string_view name, char* buffer, int32_t& count);
  int32_t gsMemoSave(std::string_view name, const char* buffer, int32_t& count);

  // ---- records ----
  // Blanks CurRecord (numbers read as 0 with their decimals, binary fields
  // zero); never fails.
  virtual void gsBlank();
  // Marks the current record deleted / live and writes it at once (with any
  // other pending change); nothing when it already is.
  virtual void gsDeleteRec();
  virtual void gsUndelete();
  // Whether a field is marked changed since the last clearing.
  bool any_field_marked() const { return fields_marked_; }
  // Nothing to clear while no field is marked since the last clearing: a
  // scan clears after each record it reads.
  void gsClearFldChanged() {
    if (!fields_marked_) return;
    std::fill(CurRecChg.begin(), CurRecChg.end(), 0);
    fields_marked_ = false;
  }
  // Blanks Buffer (RecLen + 1 bytes) and puts KeyValues (an array: one per
  // name; else the single value into the first name) into the ";"-separated
  // KeyFields with gsStringPut. CurRecord is the table's own buffer again
  // afterwards, also when a put throws.
  void gsStuffABuffer(char* Buffer, std::string_view KeyFields, const platform::Variant& KeyValues);
  // The item of a ";"-separated list starting at the 1-based `position`,
  // trimmed; position moves past the ";" (or to the text's length + 1).
  static std::string gsNextListItem(std::string_view text, int& position);

  // Our own helpers.
  // The memo text of field n ('' for none or a non-memo field).
  std::string memo_text(int n);
  // The bytes of field n in the current record, untrimmed ('' out of
  // range); valid until the record buffer changes.
  std::string_view field_view(int n) {
    const TgsFieldInfo* f = field(n);
    return f ? std::string_view(field_bytes(*f), static_cast<size_t>(f->length))
             : std::string_view();
  }
  // The display name used in field messages: "ALIAS->FIELD".
  std::string qualified_name(int n) const;
  // The type letter of the field when `expr` is the bare name of a number
  // stored in binary (I, B, Y or T in a binary table); 0 otherwise.
  char binary_number_field(std::string_view expr) const;
  const std::vector<std::pair<std::string, std::unique_ptr<TgsDBFFields>>>& field_list() const {
    return FDBFFieldList;
  }

  GSR_DBFField* FieldPtr = nullptr;
  bool OEMChars = false;
  std::unique_ptr<TgsExpUserLink> DBFExpLink;
  std::vector<std::pair<std::string, std::unique_ptr<TgsDBFFields>>> FDBFFieldList;

 private:
  // The field's info and bytes in CurRecord; null when n is out of range.
  const TgsFieldInfo* field(int n);
  char* field_bytes(const TgsFieldInfo& f) { return CurRecord + f.offset; }
  void mark_changed(int n);
  // Whether CurRecChg may hold a mark (set with every mark, cleared with
  // them by gsClearFldChanged).
  bool fields_marked_ = true;
  // A blank record of the table's fields (RecLen bytes), made on the first
  // gsBlank: the fields never change while the table is open.
  std::vector<char> blank_record_;
  void check_plausible_descriptors();
  void adopt_unflagged_memo_file();
  void build_field_list();
  bool binary_coding(const TgsFieldInfo& f) const;
  void put_binary_number(const TgsFieldInfo& f, double value);
  [[noreturn]] void incorrect_type(const TgsFieldInfo& f) const;
};

}  // namespace engine
