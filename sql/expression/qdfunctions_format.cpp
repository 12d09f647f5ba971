// FORMATDATETIME, FORMATFLOAT and FORMAT.
#include "platform/delphi_format.h"
#include "platform/format_settings.h"
#include "sql/expression/qdfunctions.h"

namespace sql {

// Builds text from a format string in the first argument and the values after it, leaving the
// formatting itself to the platform routines. The two-argument functions read their value as a
// float, while FORMAT first collects its values into a typed list. The MaxString variants differ
// in taking the format argument's MaxString.
std::string TFormatDateTimeExpr::MaxString() const {
  return platform::FormatDateTime(Param(0).MaxString(), Param(1).AsFloat());
}

std::string TFormatDateTimeExpr::AsString() const {
  return platform::FormatDateTime(Param(0).AsString(), Param(1).AsFloat());
}

std::string TFormatFloatExpr::MaxString() const {
  return platform::FormatFloat(Param(0).MaxString(), Param(1).AsFloat());
}

std::string TFormatFloatExpr::AsString() const {
  return platform::FormatFloat(Param(0).AsString(), Param(1).AsFloat());
}

namespace {

constexpr int kMaxFormatValues = 20;

}  // namespace

std::string TFormatExpr::format_with(const std::string& format) const {
  std::vector<platform::FormatArg> values;
  // Index 0 is the format itself, so values start at 1; with 25 values, those from the 21st on are
  // dropped without an error.
  for (int i = 1; i < ParameterCount() && i <= kMaxFormatValues; ++i) {
    const TExpression& value = Param(i);
    switch (value.ExprType()) {
      case TExprType::ttString:
        values.emplace_back(value.AsString());
        break;
      case TExprType::ttFloat:
        values.emplace_back(value.AsFloat());
        break;
      case TExprType::ttInteger:
        values.emplace_back(value.AsInteger());
        break;
      case TExprType::ttBoolean:
        values.emplace_back(value.AsBoolean());
        break;
    }
  }
  return platform::Format(format, values);
}

std::string TFormatExpr::MaxString() const { return format_with(Param(0).MaxString()); }

std::string TFormatExpr::AsString() const {
  // The executor changes the separators during a run; FORMAT shows values as
  // the user's locale writes them.
  platform::ScopedFormatSettings saved;
  // This must follow the construction of the saved settings, or the locale's settings would be the
  // ones put back.
  platform::LoadLocaleFormatSettings();
  return format_with(Param(0).AsString());
}

}  // namespace sql
