/*
 * Converts the held value by switching on its type: each case returns a result or leaves the
 * switch for cast_error, which throws. Null and arrays have no scalar conversion and end there.
 * AsInt64 goes through AsDouble for dates, doubles and text that is not a plain integer, so the
 * two share their reading of numbers.
 */
#include "platform/variant.h"

#include <cmath>

#include "platform/number_text.h"

namespace platform {

const char* Variant::TypeName(VarType type) {
  switch (type) {
    case VarType::varNull:
      return "Null";
    case VarType::varBoolean:
      return "Boolean";
    case VarType::varInt64:
      return "Int64";
    case VarType::varDouble:
      return "Double";
    case VarType::varString:
      return "String";
    case VarType::varDate:
      return "Date";
    case VarType::varArray:
      return "Array";
  }
  // Reached only by a value outside the enumerators.
  return "Unknown";
}

void Variant::cast_error(VarType to) const {
  throw EVariantTypeCastError(std::string("Could not convert variant of type (") +
                              TypeName(Type()) + ") into type (" + TypeName(to) + ")");
}

double Variant::AsDouble() const {
  switch (Type()) {
    case VarType::varBoolean:
      return std::get<bool>(value_) ? -1.0 : 0.0;  // True is -1
    case VarType::varInt64:
      return static_cast<double>(std::get<int64_t>(value_));
    case VarType::varDouble:
      return std::get<double>(value_);
    case VarType::varDate:
      return std::get<DateTime>(value_).days;
    case VarType::varString: {
      if (auto v = text_to_double(trim_blanks(std::get<std::string>(value_)))) return *v;
      break;
    }
    default:
      break;
  }
  cast_error(VarType::varDouble);
}

int64_t Variant::AsInt64() const {
  switch (Type()) {
    case VarType::varBoolean:
      return std::get<bool>(value_) ? -1 : 0;
    case VarType::varInt64:
      return std::get<int64_t>(value_);
    case VarType::varString:
      // Whole numbers are read directly first, because a double is exact only up to 2^53:
      // 9007199254740993 would come back as 9007199254740992.
      if (auto v = text_to_int(trim_blanks(std::get<std::string>(value_)))) return *v;
      [[fallthrough]];
    case VarType::varDouble:
    case VarType::varDate: {
      // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. Text that is no number throws
      // inside AsDouble, so that message names Double as the target.
      const double d = std::nearbyint(AsDouble());  // half to even
      // The limits are 2^63 and -2^63. The upper one is excluded because the largest int64_t is
      // 2^63 - 1, while -2^63 itself fits. NaN needs its own test, as it fails both comparisons,
      // and casting it would be undefined.
      if (std::isnan(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) break;
      return static_cast<int64_t>(d);
    }
    default:
      break;
  }
  cast_error(VarType::varInt64);
}

bool Variant::AsBoolean() const {
  switch (Type()) {
    case VarType::varBoolean:
      return std::get<bool>(value_);
    case VarType::varInt64:
      return std::get<int64_t>(value_) != 0;
    case VarType::varDouble:
      return std::get<double>(value_) != 0.0;
    case VarType::varString: {
      const std::string& s = std::get<std::string>(value_);
      std::string up;
      // Upper-casing ASCII letters lets "true" and "True" match; the number test below reads this
      // same trimmed copy.
      for (char c : trim_blanks(s)) up += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
      if (up == "TRUE") return true;
      if (up == "FALSE") return false;
      if (auto v = text_to_double(up)) return *v != 0.0;
      break;
    }
    default:
      break;
  }
  cast_error(VarType::varBoolean);
}

double Variant::AsDateTime() const {
  if (Type() == VarType::varDate) return std::get<DateTime>(value_).days;
  // Numbers are taken as a count of days. Booleans and strings are refused here, although AsDouble
  // accepts them.
  if (Type() == VarType::varInt64 || Type() == VarType::varDouble) return AsDouble();
  cast_error(VarType::varDate);
}

std::string Variant::AsString() const {
  switch (Type()) {
    case VarType::varBoolean:
      return std::get<bool>(value_) ? "True" : "False";
    case VarType::varInt64:
      return int_to_text(std::get<int64_t>(value_));
    case VarType::varDouble:
      return double_to_text(std::get<double>(value_));
    case VarType::varString:
      return std::get<std::string>(value_);
    case VarType::varDate:
      // A date becomes the text of its day number, not a calendar date.
      return double_to_text(std::get<DateTime>(value_).days);
    default:
      break;
  }
  cast_error(VarType::varString);
}

const std::vector<Variant>& Variant::Elements() const {
  // Checked first so that a wrong type raises the same exception as the other conversions, not
  // std::bad_variant_access. The reference returned points into this variant and lasts only while
  // it holds the array.
  if (!IsArray()) cast_error(VarType::varArray);
  return std::get<std::vector<Variant>>(value_);
}

}  // namespace platform
