#include "sql/base/qdmiscel.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/temp_file.h"
#include "platform/user_folders.h"
#include "platform/utf8_chars.h"
#include "sql/base/qd_text.h"

namespace sql {
namespace {

using platform::Variant;
using platform::VarType;

// <0, 0, >0; `ordered` is false when the two cannot be ordered (Null, arrays).
int variant_compare(const Variant& a, const Variant& b, bool& ordered) {
  ordered = false;
  const VarType ta = a.Type(), tb = b.Type();
  if (ta == VarType::varNull || tb == VarType::varNull || ta == VarType::varArray ||
      tb == VarType::varArray) {
    return 0;
  }
  ordered = true;
  if (ta == VarType::varString && tb == VarType::varString) {
    return a.AsString().compare(b.AsString());
  }
  if (ta == VarType::varInt64 && tb == VarType::varInt64) {
    const std::int64_t x = a.AsInt64(), y = b.AsInt64();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // Booleans count as their numeric value; texts must read as numbers.
  const double x = ta == VarType::varBoolean ? (a.AsBoolean() ? 1.0 : 0.0) : a.AsDouble();
  const double y = tb == VarType::varBoolean ? (b.AsBoolean() ? 1.0 : 0.0) : b.AsDouble();
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace

Variant VarMin(const Variant& A, const Variant& B) {
  bool ordered;
  const int order = variant_compare(A, B, ordered);
  return ordered && order < 0 ? A : B;
}

Variant VarMax(const Variant& A, const Variant& B) {
  bool ordered;
  const int order = variant_compare(A, B, ordered);
  return ordered && order > 0 ? A : B;
}

void ReplaceAllIgnoreCase(std::string& Text, std::string_view Old, std::string_view New) {
  if (Old.empty() || equals_ignore_case(Old, New)) return;
  const std::size_t old_chars = platform::utf8_length(Old);
  // Starting again at the beginning would find Old inside New forever, and
  // some other texts can feed themselves too (ab -> bbaa); those go on after
  // the inserted text instead, which always ends.
  bool restart = find_ignore_case(New, Old) == std::string_view::npos;
  constexpr std::size_t kMaxRestarts = 100000;
  const std::size_t max_size = Text.size() * 2 + 4096;
  std::size_t replacements = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = find_ignore_case(Text, Old, from);
    if (at == std::string::npos) return;
    // The occurrence may differ from Old in bytes when case mapping changes a
    // character's size; measure it in characters.
    const std::size_t length = platform::utf8_offset(std::string_view(Text).substr(at), old_chars);
    Text.replace(at, length, New);
    if (++replacements > kMaxRestarts || Text.size() > max_size) restart = false;
    if (restart) {
      // Nothing before `at` matched, so a new match starts at most one
      // character less than Old before the inserted text: the same as
      // searching again from the beginning.
      std::size_t back = at;
      for (std::size_t i = 1; i < old_chars && back > 0; ++i) {
        do {
          --back;
        } while (back > 0 && (static_cast<unsigned char>(Text[back]) & 0xC0) == 0x80);
      }
      from = back;
    } else {
      from = at + New.size();
    }
  }
}

std::int64_t MaxInt32(std::int64_t a, std::int64_t b) { return a > b ? a : b; }
std::int64_t MinInt32(std::int64_t a, std::int64_t b) { return a < b ? a : b; }
double MaxFloat(double a, double b) { return b > a ? b : a; }
double MinFloat(double a, double b) { return b >= a ? a : b; }

std::string_view StripQuotesView(std::string_view Text) {
  auto is_quote = [](char c) { return c == '\'' || c == '"'; };
  if (Text.size() >= 2 && is_quote(Text.front()) && is_quote(Text.back())) return Text.substr(1, Text.size() - 2);
  return Text;
}

std::string StripQuotes(std::string_view Text) { return std::string(StripQuotesView(Text)); }

std::string QuoteText(std::string_view Text) {
  const char quote = Text.find('\'') == std::string_view::npos ? '\'' : '"';
  return quote + std::string(Text) + quote;
}

std::string AddTrailingBackslash(std::string_view Text) {
  if (!Text.empty() && Text.back() != '\\') return std::string(Text) + "\\";
  return std::string(Text);
}

std::string GetTemporaryFileName(const std::string& prefix) {
  return platform::create_temp_file(platform::temp_dir(), prefix);
}

std::string_view StripBracketsView(std::string_view Name) {
  if (Name.size() > 1 && Name.front() == '[' && Name.back() == ']') return Name.substr(1, Name.size() - 2);
  return Name;
}

std::string StripBrackets(std::string_view Name) { return std::string(StripBracketsView(Name)); }

namespace {

// A word of up to eight bytes, none of them zero, as one number: words of
// different lengths give different numbers.
constexpr std::uint64_t packed_word(std::string_view word) {
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < word.size(); ++i) packed |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
  return packed;
}

}  // namespace

// The bytes a name may hold unbracketed: ASCII letters, digits and "_".
constexpr std::array<bool, 256> kPlainNameBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 256; ++c) {
    plain[static_cast<std::size_t>(c)] =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  return plain;
}();

std::string BracketName(std::string_view Name) {
  // The keywords of the expression language, each as one number, shortest
  // first: a name is compared only with those of its own length.
  static constexpr std::array<std::uint64_t, 26> kKeywords{
      packed_word("OR"),      packed_word("IN"),      packed_word("IF"),     packed_word("AS"),
      packed_word("AND"),     packed_word("XOR"),     packed_word("NOT"),    packed_word("MOD"),
      packed_word("SHL"),     packed_word("SHR"),     packed_word("DIV"),    packed_word("END"),
      packed_word("TRUE"),    packed_word("LIKE"),    packed_word("CASE"),   packed_word("WHEN"),
      packed_word("THEN"),    packed_word("ELSE"),    packed_word("CAST"),   packed_word("FALSE"),
      packed_word("FLOAT"),   packed_word("STRING"),  packed_word("ESCAPE"), packed_word("INTEGER"),
      packed_word("BOOLEAN"), packed_word("BETWEEN")};
  // Where the keywords of each length begin in kKeywords: how many are
  // shorter (a keyword shorter than n has no byte from the n-th on).
  static constexpr std::array<std::uint8_t, 9> kLengthStart = [] {
    std::array<std::uint8_t, 9> start{};
    for (std::size_t length = 1; length < start.size(); ++length) {
      for (const std::uint64_t keyword : kKeywords) {
        if ((keyword >> (8 * (length - 1))) == 0) ++start[length];
      }
    }
    return start;
  }();
  // The letters keywords begin with, one bit each: names named after
  // tables and fields mostly begin with another, and skip the comparisons.
  static constexpr std::uint32_t kFirstLetters = [] {
    std::uint32_t letters = 0;
    for (const std::uint64_t keyword : kKeywords) letters |= std::uint32_t{1} << ((keyword & 0xff) - 'A');
    return letters;
  }();
  if (Name.size() >= 2 && Name.front() == '[' && Name.back() == ']') return std::string(Name);
  bool needs = !Name.empty() && Name.front() >= '0' && Name.front() <= '9';
  for (const char c : Name) needs |= !kPlainNameBytes[static_cast<unsigned char>(c)];
  // A name of plain characters only is ASCII: a keyword it spells has its
  // length, and reads as it in upper case.
  if (!needs && Name.size() >= 2 && Name.size() <= 7 &&
      (kFirstLetters >> ((Name.front() & ~0x20) - 'A') & 1) != 0) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < Name.size(); ++i) {
      const char c = Name[i];
      word |= std::uint64_t{static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c)} << (8 * i);
    }
    for (std::size_t k = kLengthStart[Name.size()]; k < kLengthStart[Name.size() + 1]; ++k) {
      needs |= kKeywords[k] == word;
    }
  }
  if (!needs) return std::string(Name);
  std::string bracketed;
  bracketed.reserve(Name.size() + 2);
  bracketed += '[';
  bracketed += Name;
  bracketed += ']';
  return bracketed;
}

std::string NumberedPlaceholder(std::string_view Kind, int Index) {
  char number[16];
  const std::size_t digits =
      static_cast<std::size_t>(std::to_chars(number, number + sizeof number, Index).ptr - number);
  // Made at its length at once, its pieces copied in: a short one stays in
  // the string's own room.
  std::string text(Kind.size() + digits + 3, '{');
  Kind.copy(text.data() + 1, Kind.size());
  text[Kind.size() + 1] = ' ';
  std::memcpy(text.data() + Kind.size() + 2, number, digits);
  text.back() = '}';
  return text;
}

std::string BracketQualifiedName(std::string_view Name) {
  const std::size_t dot = Name.find('.');
  if (dot == std::string_view::npos) return BracketName(Name);
  return BracketName(Name.substr(0, dot)) + "." + BracketName(Name.substr(dot + 1));
}

void SaveFormatSettings(TSaveFormatSettings& Saved) {
  Saved.FS = platform::FormatSettings();
  Saved.SL = platform::SysLocale();
}

void RestoreFormatSettings(const TSaveFormatSettings& Saved) {
  platform::FormatSettings() = Saved.FS;
  platform::SysLocale() = Saved.SL;
}

namespace {

void use_run_separators() {
  platform::FormatSettings().ThousandSeparator = ',';
  platform::FormatSettings().DecimalSeparator = '.';
}

// The settings are the saved ones with the run's separators: nothing else
// was changed during the run (the usual case), so nothing needs copying
// back. Comparing costs a fraction of copying the 46 texts.
bool only_run_separators(const TSaveFormatSettings& saved) {
  platform::TFormatSettings& settings = platform::FormatSettings();
  if (settings.ThousandSeparator != ',' || settings.DecimalSeparator != '.') return false;
  settings.ThousandSeparator = saved.FS.ThousandSeparator;
  settings.DecimalSeparator = saved.FS.DecimalSeparator;
  const bool same = settings == saved.FS && platform::SysLocale() == saved.SL;
  use_run_separators();
  return same;
}

// The caller's settings as the last run found them, and the count of changes
// that they stand for: the settings are still these while the count stays.
struct LastSaved {
  std::shared_ptr<TSaveFormatSettings> settings;
  std::uint64_t changes = 0;
};

LastSaved& last_saved() {
  static LastSaved last;
  return last;
}

}  // namespace

TRunFormatSettings::TRunFormatSettings() {
  LastSaved& last = last_saved();
  if (last.settings == nullptr || last.changes != platform::FormatSettingsChanges()) {
    last.settings = std::make_shared<TSaveFormatSettings>(
        TSaveFormatSettings{platform::ReadFormatSettings(), platform::SysLocale()});
    last.changes = platform::FormatSettingsChanges();
  }
  saved_ = last.settings;
  use_run_separators();
  run_changes_ = platform::FormatSettingsChanges();
}

TRunFormatSettings::~TRunFormatSettings() {
  LastSaved& last = last_saved();
  if (platform::FormatSettingsChanges() == run_changes_ || only_run_separators(*saved_)) {
    platform::TFormatSettings& settings = platform::FormatSettings();
    settings.ThousandSeparator = saved_->FS.ThousandSeparator;
    settings.DecimalSeparator = saved_->FS.DecimalSeparator;
    // The settings are the saved ones again: the next run takes them as
    // they are.
    if (last.settings == saved_) last.changes = platform::FormatSettingsChanges();
    return;
  }
  if (last.settings == saved_) last.settings.reset();
  if (saved_.use_count() == 1) {
    // Moves cannot throw, so the destructor cannot fail.
    platform::FormatSettings() = std::move(saved_->FS);
  } else {
    // Shared with a run still open (one nested in a handler): the texts of
    // the same length are copied into the memory they have.
    try {
      platform::FormatSettings() = saved_->FS;
    } catch (...) {
    }
  }
  platform::SysLocale() = saved_->SL;
}

void TRunFormatSettings::Reset() const {
  if (platform::FormatSettingsChanges() == run_changes_) return;
  if (!only_run_separators(*saved_)) {
    // Texts of the same length are copied into the memory they have.
    RestoreFormatSettings(*saved_);
    use_run_separators();
  }
  run_changes_ = platform::FormatSettingsChanges();
}

TExprType FieldTypeToExprType(platform::TFieldType type) {
  using platform::TFieldType;
  switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
      return TExprType::ttInteger;
    case TFieldType::ftBoolean:
      return TExprType::ttBoolean;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return TExprType::ttFloat;
    default:
      return TExprType::ttString;
  }
}

}  // namespace sql
