// Small helpers the query engine shares: Variant minimum and maximum, name
// and text quoting, case-insensitive replacement, temporary file names and
// saving and restoring the process-wide format settings. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/db_types.h"
#include "platform/format_settings.h"
#include "platform/variant.h"
#include "sql/expression/qdexpr.h"

namespace sql {

// A when A < B (resp. A > B) by the Variant comparison, else B. Numbers (and
// booleans and dates) compare by value, texts by code point, a text with a
// number as a number (a text that is no number raises the Variant conversion
// error); a comparison with Null is false.
platform::Variant VarMin(const platform::Variant& A, const platform::Variant& B);
platform::Variant VarMax(const platform::Variant& A, const platform::Variant& B);

// The type in which the engine reads and writes a field of `type`: integers
// for the whole-number kinds, booleans, floats for the float, currency, date
// and time kinds, text for every other kind (blobs included).
TExprType FieldTypeToExprType(platform::TFieldType type);

// Frees the object and clears the reference.
template <typename T>
void FreeObjectRef(std::unique_ptr<T>& object) {
  object.reset();
}

// Replaces every occurrence of Old in Text by New, comparing characters by
// their upper case; nothing when Old equals New ignoring case. After each
// replacement the search starts again from the beginning, except when New
// contains Old, or the text keeps growing or changing without end (more than
// 100 000 replacements, or twice its size plus 4 KiB): then it goes on after
// the inserted text, so it always ends.
void ReplaceAllIgnoreCase(std::string& Text, std::string_view Old, std::string_view New);

std::int64_t MaxInt32(std::int64_t a, std::int64_t b);
std::int64_t MinInt32(std::int64_t a, std::int64_t b);
double MaxFloat(double a, double b);  // b when b > a, else a
double MinFloat(double a, double b);  // a when b >= a, else b

// The text between the quotes when Text has at least two characters and both
// its first and its last are a single or a double quote (not necessarily the
// same one); else Text.
std::string StripQuotes(std::string_view Text);
// The same, as a view into Text.
std::string_view StripQuotesView(std::string_view Text);
// Text in single quotes, or in double quotes when it holds a single quote;
// inner quotes are not doubled.
std::string QuoteText(std::string_view Text);
// Text + "\" unless Text is empty or already ends with "\".
std::string AddTrailingBackslash(std::string_view Text);

// A new, empty file in the temporary folder whose name begins with prefix;
// returns its full path. Throws platform::Exception when it cannot be made.
std::string GetTemporaryFileName(const std::string& prefix);

// "{Kind N}": where the parse left an aggregate or a subquery of a column
// ("{Aggregate 0}", "{Subquery 1}").
std::string NumberedPlaceholder(std::string_view Kind, int Index);

// The text between "[" and "]" when Name has more than one character and is
// enclosed in them; else Name.
std::string StripBrackets(std::string_view Name);
// The same, as a view into Name.
std::string_view StripBracketsView(std::string_view Name);
// Name in brackets when it is a keyword of the expression language (ignoring
// case), begins with a digit or holds a character other than an ASCII letter,
// digit or "_"; unchanged when it already is bracketed or needs none.
std::string BracketName(std::string_view Name);
// BracketName of each side of the first ".", joined by ".".
std::string BracketQualifiedName(std::string_view Name);

// The process-wide format settings and locale identity, as saved.
struct TSaveFormatSettings {
  platform::TFormatSettings FS;
  platform::TSysLocale SL;
};

void SaveFormatSettings(TSaveFormatSettings& Saved);
void RestoreFormatSettings(const TSaveFormatSettings& Saved);

// The format settings a run of the query works under: the caller's, with ","
// thousands and "." decimals. The caller's settings are saved once, on
// construction, and put back on destruction (on every exit); Reset gives the
// run its own settings back, undoing what a handler changed during the run.
// While platform::FormatSettingsChanges() shows no change, runs share one
// saved copy and nothing is compared or copied back.
class TRunFormatSettings {
 public:
  TRunFormatSettings();
  ~TRunFormatSettings();
  TRunFormatSettings(const TRunFormatSettings&) = delete;
  TRunFormatSettings& operator=(const TRunFormatSettings&) = delete;
  void Reset() const;

 private:
  // The caller's settings; shared with later runs while nothing changes them.
  std::shared_ptr<TSaveFormatSettings> saved_;
  // platform::FormatSettingsChanges() once the run's settings were in place.
  mutable std::uint64_t run_changes_ = 0;
};

}  // namespace sql
