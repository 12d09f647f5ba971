// TParams: the named parameters of an SQL text (":name"), each holding a
// variant value and a field type, found by name with letter case ignored.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/db_types.h"
#include "platform/variant.h"

namespace platform {

class TField;

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam(std::string name, TFieldType data_type, TParamType param_type)
      : name_(std::move(name)), data_type_(data_type), param_type_(param_type) {}

  const std::string& Name() const { return name_; }
  void SetName(std::string value) { name_ = std::move(value); }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType value) { data_type_ = value; }
  TParamType ParamType() const { return param_type_; }
  void SetParamType(TParamType value) { param_type_ = value; }
  // A value was given (any setter, Clear included).
  bool Bound() const { return bound_; }
  void SetBound(bool value) { bound_ = value; }

  const Variant& Value() const { return value_; }
  bool IsNull() const { return value_.IsNull(); }
  // Reads convert the value (EVariantTypeCastError when it does not convert);
  // a null value reads as "", 0, false and 0.0.
  std::string AsString() const;
  std::int64_t AsInteger() const;
  double AsFloat() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  // Writes set the value, the matching type (unless Value keeps the type
  // given before) and Bound.
  void SetValue(const Variant& value);
  void SetAsString(std::string value);
  void SetAsInteger(std::int64_t value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);
  void SetAsDateTime(TDateTime value);
  void Clear();
  // Value and type of the field's current value.
  void AssignField(const TField& field);
  // Name, types, value and Bound of `source`.
  void Assign(const TParam& source);

 private:
  void set(Variant value, TFieldType type);

  std::string name_;
  TFieldType data_type_;
  TParamType param_type_;
  Variant value_;
  bool bound_ = false;
};

class TParams {
 public:
  TParams() = default;
  TParams(const TParams& other) { Assign(other); }
  TParams& operator=(const TParams& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  int Count() const { return static_cast<int>(items_.size()); }
  // REQUIRES: 0 <= index < Count().
  TParam& operator[](int index) const { return *items_[static_cast<size_t>(index)]; }
  TParam& CreateParam(TFieldType data_type, std::string name, TParamType param_type);
  // nullptr when there is none of that name.
  TParam* FindParam(std::string_view name) const;
  // Throws EDatabaseError "Parameter '%s' not found".
  TParam& ParamByName(std::string_view name) const;
  void Clear() { items_.clear(); }
  // Replaces the list by copies of `source`'s parameters.
  void Assign(const TParams& source);
  // For each parameter of `source`, the same-named parameter here (if any)
  // takes its value, type and Bound.
  void AssignValues(const TParams& source);

  // Scans an SQL text for parameters: a ":" followed by a name (letters,
  // digits, "_" and non-ASCII characters) outside quoted texts ('...' and
  // "..."). With do_create every name not yet in the list is added (type
  // ftUnknown, input). Returns the text with each parameter replaced by "?".
  std::string ParseSQL(std::string_view sql, bool do_create);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace platform
