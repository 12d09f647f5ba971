// TCustomQandor: construction, the statement and its parameters, the master
// link, opening (the run, the field definitions) and closing.
#include "sql/query/qandor.h"
#include "sql/query/script_split.h"

#include <algorithm>
#include <limits>

#include "platform/delphi_format.h"
#include "platform/exception.h"
#include "platform/number_text.h"
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/base/qdmiscel.h"
#include "sql/binding/expr_adapters.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qdlex.h"
#include "sql/parse/qdyacc.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"

namespace sql {

using platform::TFieldType;

TCustomQandor::TCustomQandor() = default;

TCustomQandor::~TCustomQandor() {
  FreeTemporalDataSets();
  FDataLink.SetDataSource(nullptr);
}

std::string TCustomQandor::About() const { return "Tabulon query engine 1.0"; }

namespace {

// What a list of the text's lines gives back as its text: each line break
// ("\r\n", "\r" or "\n") written "\n", and a last line without one ended.
std::string as_lines_give_it(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  std::size_t from = 0;
  // Most statements hold no "\r": looked for a block at a time, not a
  // character at a time.
  for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', from)) {
    out.append(text, from, at - from);
    out += '\n';
    from = at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
  }
  out.append(text, from, std::string_view::npos);
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') out += '\n';
  return out;
}

}  // namespace

const platform::TStringList& TCustomQandor::SQL() const {
  if (!FSQLLinesMade) {
    FSQL.SetText(FSQLText);
    FSQLLinesMade = true;
  }
  return FSQL;
}

void TCustomQandor::SetSQL(const std::string& Text) {
  std::string text = as_lines_give_it(Text);
  if (text == FSQLText) return;
  Disconnect();
  FSQLText = std::move(text);
  FSQL.Clear();
  FSQLLinesMade = false;
  if (!FParamCheck) return;
  // No colon, no parameter (most statements): none stays.
  if (FSQLText.find(':') == std::string::npos) {
    Params().Clear();
    return;
  }
  platform::TParams fresh;
  fresh.ParseSQL(FSQLText, true);
  fresh.AssignValues(Params());
  Params().Assign(fresh);
}

void TCustomQandor::SetSQLScript(const std::string& Text) { FSQLScript.SetText(Text); }

void TCustomQandor::SetDataSource(platform::TDataSource* Value) {
  if (Value != nullptr && IsLinkedTo(Value)) throw EQandorError("Circular data link");
  FDataLink.SetDataSource(Value);
}

void TCustomQandor::SetDefinedResultSet(std::unique_ptr<TResultSet> Rows) {
  Disconnect();
  FResultSet = std::move(Rows);
  FResultSetIsDefined = FResultSet != nullptr;
}

void TCustomQandor::Disconnect() {
  Close();
  UnPrepare();
}

platform::TDataSet* TCustomQandor::SourceDataSet() const {
  return FResultSet ? FResultSet->SourceDataSet() : nullptr;
}

bool TCustomQandor::ResultSetIsSequenced() const { return FResultSet && FResultSet->IsSequenced(); }

std::unique_ptr<platform::TDataSet> TCustomQandor::CreateDerivedDataSet(std::unique_ptr<TResultSet> rows,
                                                                        const std::string& Alias) {
  auto derived = std::make_unique<TCustomQandor>();
  derived->SetName(Alias);
  derived->SetDefinedResultSet(std::move(rows));
  derived->Open();
  return derived;
}

// ------------------------------------------------------------------ running

void TCustomQandor::parse(TSqlAnalizer& analizer) {
  RefFields().Clear();
  if (analizer.Parse() == 0) return;
  const TqdLexer& lexer = *analizer.lexer();
  const std::string message = analizer.parser()->yyerrormsg;
  const std::string token = lexer.yytext();
  const int line = lexer.yylineno();
  const int length = lexer.yyTextLen();
  // The column where the offending token starts.
  const int column = lexer.yycolno() - length - 1;
  if (OnSyntaxError) {
    OnSyntaxError(*this, message, token, line, column, length);
    throw platform::EAbort();
  }
  throw EQandorError(platform::Format(" %s at line : %d, Column: %d, token: %s",
                                      {message, std::int64_t{line}, std::int64_t{column}, token}));
}

void TCustomQandor::set_params_from_master() {
  platform::TDataSet* master = FDataLink.DataSet();
  if (master == nullptr || !master->Active()) return;
  platform::TParams& params = Params();
  for (int i = 0; i < params.Count(); ++i) {
    platform::TParam& param = params[i];
    if (param.Bound()) continue;
    platform::TField* field = master->FindField(param.Name());
    if (field == nullptr) continue;
    param.AssignField(*field);
    // Still unbound: the next run takes the master's value again.
    param.SetBound(false);
  }
}

void TCustomQandor::run_query() {
  if (TrimText(FSQLText).empty()) throw EQandorError("SQL statement cannot be empty");
  FResultSet.reset();
  const TRunFormatSettings settings;
  set_params_from_master();
  TSqlAnalizer analizer(nullptr, this);
  parse(analizer);
  analizer.doSelect(&settings);
  FResultSet = analizer.TakeResultSet();
}

// ------------------------------------------------------------------ opening

namespace {

// The field type and size (characters, for texts) of a result column.
TFieldType field_type_of(const TqdField& column, int& size) {
  size = 0;
  const int width = std::max(column.ColWidth(), 1);
  if (const platform::TField* source = column.SourceField()) {
    switch (source->DataType()) {
      case TFieldType::ftString:
      case TFieldType::ftWideString:
        size = std::max(width, source->Size());
        return TFieldType::ftWideString;
      case TFieldType::ftUnknown:
        break;
      default:
        if (column.DataType() == TExprType::ttInteger && !platform::IsBlobFieldType(source->DataType()) &&
            source->DataType() != TFieldType::ftSmallint && source->DataType() != TFieldType::ftInteger &&
            source->DataType() != TFieldType::ftLargeint) {
          break;  // a value the source's type cannot hold
        }
        return source->DataType();
    }
  }
  switch (column.CastType()) {
    case kCastChar:
      size = std::max(width, column.CastLen());
      return TFieldType::ftWideString;
    case kCastDate: return TFieldType::ftDate;
    case kCastTime: return TFieldType::ftTime;
    case kCastDateTime: return TFieldType::ftDateTime;
    case kCastMoney: return TFieldType::ftCurrency;
    default: break;
  }
  switch (column.DataType()) {
    case TExprType::ttString:
      size = width;
      return TFieldType::ftWideString;
    case TExprType::ttFloat: return TFieldType::ftFloat;
    // Result integers are 64-bit.
    case TExprType::ttInteger: return TFieldType::ftLargeint;
    case TExprType::ttBoolean: return TFieldType::ftBoolean;
  }
  return TFieldType::ftUnknown;
}

// "T.NAME" gives "NAME": the part after the first ".", unbracketed.
std::string_view after_qualifier(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos ? name : StripBracketsView(name.substr(dot + 1));
}

}  // namespace

void TCustomQandor::InternalInitFieldDefs() {
  FieldDefs().Clear();
  if (!FResultSet) return;
  const TqdFields& columns = FResultSet->Fields();
  FieldDefs().Reserve(columns.Count());
  for (int i = 0; i < columns.Count(); ++i) {
    const TqdField& column = *columns.Items(i);
    // The name is read in place; only the one given to the field is made.
    std::string_view base = StripBracketsView(column.FieldName());
    if (base.empty()) base = "NULL";
    std::string renamed;
    if (OnQueryFieldName) {
      renamed = base;
      OnQueryFieldName(*this, i, renamed);
      base = renamed;
    }
    std::string name(after_qualifier(base));
    for (int counter = 1; FieldDefs().IndexOf(name) >= 0; ++counter) {
      const std::string numbered = std::string(base) + "_" + std::to_string(counter);
      name = after_qualifier(numbered);
    }
    int size = 0;
    const TFieldType type = field_type_of(column, size);
    FieldDefs().Add(std::move(name), type, size, false);
  }
}

void TCustomQandor::define_fields() {
  InitFieldDefs();
  // A refresh keeps the fields it has: callers hold them.
  if (DefaultFields() && FieldCount() == 0) CreateFields();
  const TqdFields& columns = FResultSet->Fields();
  for (int i = 0; i < columns.Count() && i < FieldDefs().Count(); ++i) {
    const TqdField& column = *columns.Items(i);
    const platform::TField* source = column.SourceField();
    if (source == nullptr) continue;  // a computed column: nothing to take over
    platform::TField* field = FindField(FieldDefs()[i].Name);
    if (field == nullptr) continue;
    if (column.UseDisplayLabel()) field->SetDisplayLabel(source->DisplayLabel());
    if (!source->DisplayFormat().empty()) field->SetDisplayFormat(source->DisplayFormat());
  }
  BindFields(true);
}

void TCustomQandor::InternalOpen() {
  FreeTemporalDataSets();
  RowsAffected = 0;
  if (!FResultSetIsDefined) run_query();
  if (!FResultSet) return;
  if (FResultSet->RecordCount() > std::numeric_limits<std::int32_t>::max()) {
    FResultSet.reset();
    throw EQandorError("The result has too many rows to show");
  }
  define_fields();
  FRecordCount = static_cast<std::int32_t>(FResultSet->RecordCount());
  FRecNo = -1;
  SetBookmarkSize(sizeof(std::int32_t));
  FIsOpen = true;
  if (Filtered()) compile_filter();
}

void TCustomQandor::InternalClose() {
  FIsOpen = false;
  release_filter();
  BindFields(false);
  FResultSet.reset();
  FResultSetIsDefined = false;
  FRecordCount = 0;
  FRecNo = -1;
  FEditBackup.clear();
  QueryClosed();
  FreeTemporalDataSets();
}

void TCustomQandor::InternalRefresh() {
  // The statement runs again; the record of the same number stays current
  // (the last one when fewer rows come back). A run that fails closes the
  // query: it has no rows left to show.
  const std::int32_t at = FRecNo;
  InternalClose();
  try {
    InternalOpen();
  } catch (...) {
    Close();
    throw;
  }
  FRecNo = FRecordCount > 0 ? std::clamp(at, std::int32_t{0}, FRecordCount - 1) : -1;
}

// ---------------------------------------------------------------- data link

platform::TDataSet* TQandorDataLink::GetDetailDataSet() { return &FQandor; }

void TQandorDataLink::reopen() {
  if (!FQandor.Active()) return;
  platform::TDataSet* master = DataSet();
  if (master == nullptr || !master->Active()) return;
  if (master->State() == platform::TDataSetState::dsInsert ||
      master->State() == platform::TDataSetState::dsSetKey) {
    return;
  }
  const TCustomQandor::ControlsOff off(FQandor);
  FQandor.Close();
  FQandor.Open();
}

void TQandorDataLink::ActiveChanged() { reopen(); }

void TQandorDataLink::RecordChanged(platform::TField* Field) {
  if (Field == nullptr) reopen();
}

void TQandorDataLink::CheckBrowseMode() {
  if (FQandor.Active()) FQandor.CheckBrowseMode();
}

}  // namespace sql
