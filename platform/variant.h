// Variant: a value of one of the types the engines pass around untyped:
// null, Boolean, 64-bit integer, double, text (UTF-8 or stored bytes),
// date-time (days since 1899-12-30 as a double) and arrays of variants (keys
// over several fields). Conversions between the scalar types: numbers round
// half to even into integers, text converts when it is a plain number (point
// as separator), and anything else raises EVariantTypeCastError. Null
// converts to nothing and raises too.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/exception.h"

namespace platform {

enum class VarType { varNull, varBoolean, varInt64, varDouble, varString, varDate, varArray };

class EVariantTypeCastError : public Exception {
 public:
  using Exception::Exception;
};

class Variant {
 public:
  Variant() = default;
  Variant(bool v) : value_(v) {}
  Variant(int v) : value_(static_cast<int64_t>(v)) {}
  Variant(int64_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  static Variant FromDateTime(double days) {
    Variant v;
    v.value_ = DateTime{days};
    return v;
  }
  static Variant FromArray(std::vector<Variant> elements) {
    Variant v;
    v.value_ = std::move(elements);
    return v;
  }

  VarType Type() const { return static_cast<VarType>(value_.index()); }
  bool IsNull() const { return Type() == VarType::varNull; }
  bool IsArray() const { return Type() == VarType::varArray; }

  // Each throws EVariantTypeCastError "Could not convert variant of type
  // (%s) into type (%s)" when the value does not convert.
  bool AsBoolean() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  double AsDateTime() const;
  // Text of the value; numbers in their shortest round-trip form.
  std::string AsString() const;
  // REQUIRES: IsArray(); otherwise throws as above.
  const std::vector<Variant>& Elements() const;

  // Same type and value (arrays element by element).
  bool operator==(const Variant& other) const = default;

  static const char* TypeName(VarType type);

 private:
  struct DateTime {
    double days;
    bool operator==(const DateTime&) const = default;
  };
  [[noreturn]] void cast_error(VarType to) const;

  std::variant<std::monostate, bool, int64_t, double, std::string, DateTime, std::vector<Variant>>
      value_;
};

}  // namespace platform
