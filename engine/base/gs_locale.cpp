/*
 * Compares, converts and matches 8-bit text, and passes file and system calls on to the platform
 * layer. Comparison turns each byte into three weights and settles the whole text on one weight
 * before looking at the next, so the public comparisons differ only in how many levels they ask
 * for and where the text ends. Soundex and the wildcard match work on plain bytes without those
 * weights. The file wrappers hold no state; they turn platform results into the engine's return
 * codes.
 */
#include "engine/base/gs_locale.h"

#include <cerrno>
#include <limits>

#include "platform/clock.h"
#include "platform/code_page.h"
#include "platform/user_folders.h"

namespace engine {
namespace {

using platform::CodePage;

// The letter an ANSI byte is a variant of (accents and case removed), or 0
// for a byte that is no letter.
char base_letter(unsigned char b) {
  if (b >= 'a' && b <= 'z') return static_cast<char>(b);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  // 0xC0..0xFF; '-' marks the two signs among them.
  static constexpr std::string_view kLatin1 =
      "aaaaaaaceeeeiiiidnooooo-ouuuuytsaaaaaaaceeeeiiiidnooooo-ouuuuyty";
  // The string has one character for each byte from 0xC0 on: 0xC9 gives index 9, an 'e'.
  if (b >= 0xC0) return kLatin1[b - 0xC0] == '-' ? 0 : kLatin1[b - 0xC0];
  switch (b) {
    case 0x83:
      return 'f';
    case 0x8A:
    case 0x9A:
      return 's';
    case 0x8C:
    case 0x9C:
      return 'o';
    case 0x8E:
    case 0x9E:
      return 'z';
    case 0x9F:
      return 'y';
    default:
      return 0;
  }
}

// Collation weights of a byte, compared level by level over the whole text:
// the letter (or the byte itself for digits and signs, which sort before
// letters), then the accent, then the case.
struct Weights {
  int letter, accent, upper;
};

Weights weights(char c) {
  const auto b = static_cast<unsigned char>(c);
  const char base = base_letter(b);
  // A byte that is no letter weighs its own value, below 0x100, and has neither accent nor case.
  if (base == 0) return {b, 0, 0};
  const unsigned char small = platform::lower_byte(CodePage::Ansi1252, b);
  // The offset 0x100 puts letters after every digit and sign. The accent weight is the lower-case
  // byte itself when it differs from the base letter, so both cases of an accented letter tie
  // until the case level.
  return {0x100 + base, small == static_cast<unsigned char>(base) ? 0 : small, small != b ? 1 : 0};
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Three-way comparison over the levels up to `levels` (1: letters, 2: and
// accents, 3: and case).
int compare_levels(std::string_view a, std::string_view b, int levels) {
  const size_t n = std::min(a.size(), b.size());
  // An earlier level outranks a later one anywhere in the text: "Ab" sorts before "aC" because b
  // comes before c, although the first letters differ in case.
  for (int level = 1; level <= levels; ++level) {
    for (size_t i = 0; i < n; ++i) {
      const Weights x = weights(a[i]), y = weights(b[i]);
      const int d = level == 1   ? x.letter - y.letter
                    : level == 2 ? x.accent - y.accent
                                 : x.upper - y.upper;
      if (d != 0) return sign(d);
    }
    // Length decides before accents and case do. Past this point both texts have the same length,
    // so the later levels compare all of both.
    if (level == 1 && a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  }
  return 0;
}

std::string_view up_to_zero(std::string_view s) {
  const size_t z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

int soundex_digit(char c) {
  switch (c) {
    case 'B':
    case 'F':
    case 'P':
    case 'V':
      return 1;
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z':
      return 2;
    case 'D':
    case 'T':
      return 3;
    case 'L':
      return 4;
    case 'M':
    case 'N':
      return 5;
    case 'R':
      return 6;
    // Vowels, H, W, Y and anything else get 0, which gsSoundex never writes but does remember as a
    // separator.
    default:
      return 0;
  }
}

bool is_ascii_letter(char c) { return c >= 'A' && c <= 'Z'; }

// Results beyond 32 bits cannot come back from a single call of at most
// 4 GiB - 1 bytes, but keep the cast honest.
int32_t as_count(int64_t n) {
  // A plain cast would turn a count such as 3000000000 negative, and callers would take it for a
  // failure; it is capped at 2147483647 instead.
  return n > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                 : static_cast<int32_t>(n);
}

}  // namespace

int gsCompareText(std::string_view a, std::string_view b) { return compare_levels(a, b, 2); }

int gsCompareTextZ(std::string_view a, std::string_view b) {
  return compare_levels(up_to_zero(a), up_to_zero(b), 2);
}

int gsCompareStr(std::string_view a, std::string_view b) { return compare_levels(a, b, 3); }

int32_t gsAnsiPos(std::string_view sub, std::string_view s) {
  // find would report an empty string at index 0, which would come out as position 1.
  if (sub.empty()) return 0;
  const size_t at = s.find(sub);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

std::string gsUpperCase(std::string_view s) { return platform::to_upper(CodePage::Ansi1252, s); }
std::string gsLowerCase(std::string_view s) { return platform::to_lower(CodePage::Ansi1252, s); }

void gsAnsiToOem(const char* src, char* dst, int32_t count) {
  // A negative count converted to size_t would become a huge length, so nothing is translated for
  // zero or less.
  if (count > 0) platform::ansi_to_oem(src, dst, static_cast<size_t>(count));
}

void gsOemToAnsi(const char* src, char* dst, int32_t count) {
  if (count > 0) platform::oem_to_ansi(src, dst, static_cast<size_t>(count));
}

std::string gsSoundex(std::string_view s) {
  std::string text;
  for (char c : s) text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  // Control characters count as blanks too. Only a to z were made upper case above, so accented
  // letters are skipped as non-letters later.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  text = text.substr(first, last - first);
  if (text.empty()) return {};

  // The first character is kept as it is, even when it is no letter.
  std::string code(1, text[0]);
  size_t from = 0;
  int previous = -1;
  if (is_ascii_letter(text[0])) {
    from = 1;
    // The first letter's own digit counts as written, so a second letter with the same digit right
    // after it adds nothing.
    previous = soundex_digit(text[0]);
  }
  for (size_t i = from; i < text.size(); ++i) {
    if (!is_ascii_letter(text[i])) continue;  // skipped, does not separate
    const int digit = soundex_digit(text[i]);
    if (digit != 0 && digit != previous) code += static_cast<char>('0' + digit);
    // Set even when the digit is 0, so equal digits with a vowel between them are both written.
    // "Rocket" gives R, 2 for c, nothing for k, 3 for t, and so "R230".
    previous = digit;
  }
  // Pads short codes and lets the cut below shorten long ones.
  code += "0000";
  return code.substr(0, 4);
}

int32_t gsMatchWild(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return 0;
  // Greedy scan with one backtrack point: linear in practice, never
  // exponential.
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // A '*' in the pattern is kept out of the literal comparison, so it stays a wildcard even when
    // the text holds a '*' at that place.
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == text[t]))) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first matches nothing. Only the latest star is remembered: the part before it has
      // already matched as early as possible, so retrying an older one could not help.
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes in one more character and the rest of the pattern starts
      // over. With "a*c" on "abcbc" the first c leaves text over, so the scan resumes and ends on
      // the last c.
      p = star + 1;
      t = ++resume;
    } else {
      return 0;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up; what remains of the pattern may only be stars, which match nothing.
  return p == pattern.size() ? 1 : 0;
}

int32_t gsSysRead(platform::File& file, void* buffer, uint32_t count, uint64_t position) {
  const int64_t n = file.read_at(buffer, count, position);
  // EINVAL is reported as the unusable position; last_error is asked only after a failed call.
  if (n < 0) return file.last_error() == EINVAL ? -2 : -1;
  return as_count(n);
}

int32_t gsSysWrite(platform::File& file, const void* buffer, uint32_t count, uint64_t position) {
  const int64_t n = file.write_at(buffer, count, position);
  if (n < 0) return file.last_error() == EINVAL ? -2 : -1;
  return as_count(n);
}

bool gsSysLock(platform::File& file, uint64_t length, uint64_t position) {
  // The platform takes the position first, the reverse of this function's order; both are
  // uint64_t, so the compiler would not notice a swap.
  return file.lock(position, length);
}

bool gsSysUnlock(platform::File& file, uint64_t length, uint64_t position) {
  return file.unlock(position, length);
}

int32_t gsSysTruncate(platform::File& file, uint64_t position) {
  return file.truncate(position) ? 0 : -1;
}

int64_t gsSysFileSize(platform::File& file) { return file.size(); }

bool gsSysFlush(platform::File& file) { return file.flush(); }

void gsSysSleep(uint32_t milliseconds) { platform::sleep_ms(milliseconds); }

std::string gsSysWinDir() { return platform::windows_dir(); }

}  // namespace engine
