/*
 * Converts text to Boolean, float or 64-bit integer values, with the throwing converters sending
 * unparsable text through one helper that puts it into the message of an EQandorError.
 */
#include "sql/results/qdvalue_text.h"

#include "platform/delphi_format.h"
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"

namespace sql {
namespace {

bool begins_word(std::string_view text, std::string_view word) {
  return text.size() <= word.size() && equals_ignore_case(text, word.substr(0, text.size()));
}

[[noreturn]] void invalid(const char* pattern, const std::string& text) {
  throw EQandorError(platform::Format(pattern, {text}));
}

}  // namespace

std::optional<bool> boolean_from_text(std::string_view text) {
  // FALSE is tried first because the empty text begins both words and must give false; "t" fails
  // here and matches TRUE, while "TRUES" matches neither and gives nothing.
  if (begins_word(text, "FALSE")) return false;
  if (begins_word(text, "TRUE")) return true;
  return std::nullopt;
}

double float_from_text(const std::string& text) {
  double value = 0.0;
  if (text.empty() || !platform::TryStrToFloat(text, value)) {
    invalid("Invalid floating point value %s", text);
  }
  return value;
}

std::int64_t integer_from_text(const std::string& text) {
  std::int64_t value = 0;
  if (!platform::TryStrToInt64(text, value)) invalid("Invalid integer value %s", text);
  return value;
}

bool boolean_from_text_or_throw(const std::string& text) {
  const std::optional<bool> value = boolean_from_text(text);
  if (!value) invalid("Invalid boolean value %s", text);
  return *value;
}

}  // namespace sql
