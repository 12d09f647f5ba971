#include "engine/expression/gs_table_functions.h"

#include "engine/base/gs_errors.h"
#include "engine/expression/gs_functions.h"
#include "engine/table/dbf_field_coding.h"
#include "engine/table/gso_dbasefld.h"

namespace engine {

using platform::Variant;

TgslDBFFieldVars::TgslDBFFieldVars(GSO_dBaseFld* ATable, int32_t AField, std::string_view AName,
                                   int32_t ALength)
    : TgsUserDefFieldVar(AName, ALength, false), DataField(AField), DataTable(ATable) {}

void TgslDBFFieldVars::FieldVarResult(Variant& v, TgsExpResultType& r) {
  // Doubles and date-times stored in binary are numbers too: as raw bytes
  // they would order and compare as nothing a user means.
  const char type = DataTable->gsFieldType(DataField);
  const TgsFieldCoding coding = gsFieldCoding(type, DataTable->FileVers);
  if (coding == TgsFieldCoding::Double || coding == TgsFieldCoding::DateTime) {
    v = DataTable->gsNumberGetN(DataField);
    r = rtFloat;
    return;
  }
  switch (type) {
    case 'C':
      v = std::string(DataTable->field_view(DataField));
      r = rtText;
      break;
    case 'D':
      v = static_cast<double>(DataTable->gsDateGetN(DataField));
      r = rtDate;
      break;
    case 'F':
    case 'I':
    case 'N':
    case 'Y':
      v = DataTable->gsNumberGetN(DataField);
      r = rtFloat;
      break;
    case 'L':
      v = DataTable->gsLogicGetN(DataField);
      r = rtBoolean;
      break;
    case 'M':
      v = DataTable->memo_text(DataField);
      r = rtText;
      break;
    default:
      v = DataTable->gsFieldGetN(DataField);
      r = rtMemo;
      break;
  }
}

bool TgslDBFFieldVars::FieldVarText(std::string_view& text) {
  if (DataTable->gsFieldType(DataField) != 'C') return false;
  text = DataTable->field_view(DataField);
  return true;
}

bool TgslDBFFieldVars::FieldVarLogical(bool& value) {
  if (DataTable->gsFieldType(DataField) != 'L') return false;
  value = DataTable->gsLogicGetN(DataField);
  return true;
}

bool TgslDBFFieldVars::FieldVarPlace(const char* const*& record, int32_t& offset,
                                     int32_t& length) {
  // A table's fields keep their places while it is open, as the variable
  // does; the record buffer it reads may change, hence the pointer to it.
  if (DataTable->gsFieldType(DataField) != 'C') return false;
  const TgsFieldInfo& f = DataTable->field_info()[static_cast<size_t>(DataField - 1)];
  record = const_cast<const char* const*>(&DataTable->CurRecord);
  offset = static_cast<int32_t>(f.offset);
  length = f.length;
  return true;
}

bool TgslDBFFieldVars::FieldVarNumberPlace(const char* const*& record, int32_t& offset,
                                           int32_t& length) {
  const char type = DataTable->gsFieldType(DataField);
  if (type != 'N' && type != 'F') return false;
  const TgsFieldInfo& f = DataTable->field_info()[static_cast<size_t>(DataField - 1)];
  record = const_cast<const char* const*>(&DataTable->CurRecord);
  offset = static_cast<int32_t>(f.offset);
  length = f.length;
  return true;
}

bool TgslDBFFieldVars::FieldVarNumber(double& value, TgsExpResultType& type) {
  switch (DataTable->gsFieldType(DataField)) {
    case 'D':
      value = static_cast<double>(DataTable->gsDateGetN(DataField));
      type = rtDate;
      return true;
    case 'F':
    case 'I':
    case 'N':
    case 'Y':
      value = DataTable->gsNumberGetN(DataField);
      type = rtFloat;
      return true;
    default:
      return false;
  }
}

namespace {

// A function bound to one table.
class TableFunction : public TgsUserDefFunction {
 public:
  explicit TableFunction(GSO_dBaseFld* table) : DataTable(table) {}
  GSO_dBaseFld* DataTable;
};

}  // namespace

class TgslDBFRecNo : public TableFunction {
 public:
  using TableFunction::TableFunction;
  std::string FunctionName() const override { return "RECNO"; }
  void FunctionResult(TgsExpFunction&, Variant& v, TgsExpResultType& r) override {
    v = static_cast<double>(DataTable->RecNumber);
    r = rtFloat;
  }
};

class TgslDBFDeleted : public TableFunction {
 public:
  using TableFunction::TableFunction;
  std::string FunctionName() const override { return "DELETED"; }
  void FunctionResult(TgsExpFunction&, Variant& v, TgsExpResultType& r) override {
    v = DataTable->gsDelFlag();
    r = rtBoolean;
  }
};

class TgslDBFBOF : public TableFunction {
 public:
  using TableFunction::TableFunction;
  std::string FunctionName() const override { return "BOF"; }
  void FunctionResult(TgsExpFunction&, Variant& v, TgsExpResultType& r) override {
    v = DataTable->File_TOF;
    r = rtBoolean;
  }
};

class TgslDBFEOF : public TableFunction {
 public:
  using TableFunction::TableFunction;
  std::string FunctionName() const override { return "EOF"; }
  void FunctionResult(TgsExpFunction&, Variant& v, TgsExpResultType& r) override {
    v = DataTable->File_EOF;
    r = rtBoolean;
  }
};

class TgslDBFType : public TableFunction {
 public:
  using TableFunction::TableFunction;
  std::string FunctionName() const override { return "TYPE"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const GSR_DBFField* field = DataTable->gsAnalyzeField(expfn::text_arg(f, 0));
    v = std::string(1, field->dbFieldType);
    r = rtText;
  }
};

class TgslDBFFieldNo : public TableFunction {
 public:
  using TableFunction::TableFunction;
  std::string FunctionName() const override { return "FIELDNO"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    v = static_cast<double>(DataTable->gsFieldNo(expfn::text_arg(f, 0)));
    r = rtFloat;
  }
};

// Shadowed by the global LEN; kept for links searched on their own.
class TgslDBFLen : public TableFunction {
 public:
  using TableFunction::TableFunction;
  std::string FunctionName() const override { return "LEN"; }
  void FunctionResult(TgsExpFunction& f, Variant& v, TgsExpResultType& r) override {
    const GSR_DBFField* field = DataTable->gsAnalyzeField(expfn::text_arg(f, 0));
    v = static_cast<double>(field->dbFieldLgth);
    r = rtFloat;
  }
};

void gsRegisterTableFunctions(GSO_dBaseFld& table) {
  TgsExpUserLink& link = *table.DBFExpLink;
  link.RegisterFunction(std::make_unique<TgslDBFRecNo>(&table));
  link.RegisterFunction(std::make_unique<TgslDBFDeleted>(&table));
  link.RegisterFunction(std::make_unique<TgslDBFBOF>(&table));
  link.RegisterFunction(std::make_unique<TgslDBFEOF>(&table));
  link.RegisterFunction(std::make_unique<TgslDBFType>(&table));
  link.RegisterFunction(std::make_unique<TgslDBFLen>(&table));
  link.RegisterFunction(std::make_unique<TgslDBFFieldNo>(&table));
}

}  // namespace engine
