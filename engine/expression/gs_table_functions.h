// The expression functions and field variables every open table registers
// in its own link: RECNO, DELETED, BOF, EOF, TYPE, LEN, FIELDNO, and one
// variable per field under NAME and ALIAS.NAME. They read the table's state
// at evaluation time and never move the record pointer. They hold the table
// by pointer: the table owns the link, so they never outlive it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/expression/gs_expression.h"

namespace engine {

class GSO_dBaseFld;

// A field of the table as an expression variable (type 17).
class TgslDBFFieldVars : public TgsUserDefFieldVar {
 public:
  // AName may list several names (";"); ALength is the field's length.
  TgslDBFFieldVars(GSO_dBaseFld* ATable, int32_t AField, std::string_view AName, int32_t ALength);
  int32_t FieldVarType() const override { return 17; }
  // C text untrimmed; D day number (0 empty) as rtDate; F I N Y numbers,
  // and B and T stored in binary (the double; the date-time's milliseconds
  // from the start of year 1); L logical; M the memo text; anything else
  // the raw bytes as rtMemo.
  void FieldVarResult(platform::Variant& BufVar, TgsExpResultType& ExpResult) override;
  // C fields as text in the record; D, F, I, N and Y fields as numbers.
  bool FieldVarText(std::string_view& text) override;
  bool FieldVarNumber(double& value, TgsExpResultType& type) override;
  // L fields.
  bool FieldVarLogical(bool& value) override;
  // C fields: their bytes in the table's current record.
  bool FieldVarPlace(const char* const*& record, int32_t& offset, int32_t& length) override;
  // N and F fields (numbers kept as text in every table version).
  bool FieldVarNumberPlace(const char* const*& record, int32_t& offset,
                           int32_t& length) override;

  int32_t DataField;
  GSO_dBaseFld* DataTable;
};

// Registers the seven table functions in the table's DBFExpLink.
void gsRegisterTableFunctions(GSO_dBaseFld& table);

}  // namespace engine
