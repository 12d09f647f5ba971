/*
 * Stores the values for an SQL text's named parameters and rewrites the text with "?" in their
 * place. ParseSQL adds one parameter for each new name but writes a "?" for every occurrence, in
 * text order. The value setters pass through set(), which keeps value, type and Bound in step. The
 * list owns its parameters on the heap, so a reference to one survives the adding of others, but
 * not Clear or Assign on the list.
 */
#include "platform/params.h"

#include "platform/database_error.h"
#include "platform/field.h"
#include "platform/text_fold.h"

namespace platform {

std::string TParam::AsString() const { return value_.IsNull() ? std::string() : value_.AsString(); }
std::int64_t TParam::AsInteger() const { return value_.IsNull() ? 0 : value_.AsInt64(); }
double TParam::AsFloat() const { return value_.IsNull() ? 0.0 : value_.AsDouble(); }
bool TParam::AsBoolean() const { return !value_.IsNull() && value_.AsBoolean(); }
TDateTime TParam::AsDateTime() const { return value_.IsNull() ? 0.0 : value_.AsDateTime(); }

void TParam::set(Variant value, TFieldType type) {
  value_ = std::move(value);
  data_type_ = type;
  bound_ = true;
}

// A known type is kept and the value is not converted to it. After ParseSQL the type is unknown,
// so a first integer makes it ftLargeint; a string given here later is stored as a string under
// that same type.
void TParam::SetValue(const Variant& value) {
  TFieldType type = data_type_;
  if (type == TFieldType::ftUnknown) {
    switch (value.Type()) {
      case VarType::varBoolean:
        type = TFieldType::ftBoolean;
        break;
      case VarType::varInt64:
        type = TFieldType::ftLargeint;
        break;
      case VarType::varDouble:
        type = TFieldType::ftFloat;
        break;
      case VarType::varString:
        type = TFieldType::ftString;
        break;
      case VarType::varDate:
        type = TFieldType::ftDateTime;
        break;
      // Null and other kinds leave the type unknown, so a later value can still decide it.
      default:
        break;
    }
  }
  set(value, type);
}

void TParam::SetAsString(std::string value) {
  set(Variant(std::move(value)), TFieldType::ftString);
}
void TParam::SetAsInteger(std::int64_t value) { set(Variant(value), TFieldType::ftLargeint); }
void TParam::SetAsFloat(double value) { set(Variant(value), TFieldType::ftFloat); }
void TParam::SetAsBoolean(bool value) { set(Variant(value), TFieldType::ftBoolean); }
void TParam::SetAsDateTime(TDateTime value) {
  set(Variant::FromDateTime(value), TFieldType::ftDateTime);
}
// The value becomes null but counts as given, and the type stays.
void TParam::Clear() { set(Variant(), data_type_); }

void TParam::AssignField(const TField& field) { set(field.AsVariant(), field.DataType()); }

void TParam::Assign(const TParam& source) {
  name_ = source.name_;
  data_type_ = source.data_type_;
  param_type_ = source.param_type_;
  value_ = source.value_;
  bound_ = source.bound_;
}

// Names are not checked for duplicates; lookups find the first one added.
TParam& TParams::CreateParam(TFieldType data_type, std::string name, TParamType param_type) {
  items_.push_back(std::make_unique<TParam>(std::move(name), data_type, param_type));
  return *items_.back();
}

TParam* TParams::FindParam(std::string_view name) const {
  for (const auto& item : items_) {
    if (equals_fold(item->Name(), name)) return item.get();
  }
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* param = FindParam(name);
  if (param == nullptr) DatabaseError("Parameter '" + std::string(name) + "' not found");
  return *param;
}

// The copies are complete before the old list is dropped, so an exception leaves this list
// unchanged.
void TParams::Assign(const TParams& source) {
  std::vector<std::unique_ptr<TParam>> copy;
  for (const auto& item : source.items_) copy.push_back(std::make_unique<TParam>(*item));
  items_ = std::move(copy);
}

void TParams::AssignValues(const TParams& source) {
  for (const auto& item : source.items_) {
    if (TParam* param = FindParam(item->Name())) {
      // Assign also takes over the source's name, whose letter case may differ, so the name is
      // copied first and put back afterwards.
      const std::string name = param->Name();
      param->Assign(*item);
      param->SetName(name);
    }
  }
}

namespace {

// Letters, digits, "_" and every byte of a non-ASCII character: the same
// names the query engine substitutes.
bool is_name_char(char c) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

// "a = :x or b = :X" becomes "a = ? or b = ?" with the single parameter "x". Parameters already in
// the list stay, even when the text no longer names them.
std::string TParams::ParseSQL(std::string_view sql, bool do_create) {
  // No colon, no parameter: most statements.
  if (sql.find(':') == std::string_view::npos) return std::string(sql);
  std::string out;
  out.reserve(sql.size());
  char quote = 0;  // the quote of the literal being read, if any
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (quote != 0) {
      // A doubled quote closes the literal and reopens it at the next byte, so a colon later in
      // 'it''s :x' is still quoted.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ':' && i + 1 < sql.size() && is_name_char(sql[i + 1])) {
      // A colon with no name character after it, as in ":=", is copied as ordinary text.
      size_t end = i + 1;
      while (end < sql.size() && is_name_char(sql[end])) ++end;
      const std::string name(sql.substr(i + 1, end - i - 1));
      if (do_create && FindParam(name) == nullptr) {
        CreateParam(TFieldType::ftUnknown, name, TParamType::ptInput);
      }
      out += '?';
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace platform
