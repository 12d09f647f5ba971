/*
 * Rounds numbers on their decimal digits rather than in binary arithmetic. A double is split into
 * sign, digits and exponent, the digit string is cut and carried, and the result is either laid
 * out as fixed-point text or parsed back into a double. Both public functions share the first two
 * steps, so text and value round alike.
 */
#include "engine/base/gs_number_round.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/number_text.h"

namespace engine {
namespace {

// value = (negative ? -1 : 1) x 0.<digits> x 10^exponent; digits hold no
// leading zero, and are empty for zero.
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

ShortestDigits shortest_digits(double value) {
  ShortestDigits out;
  // Both zeros return without a sign, so -0.0 never prints a "-".
  if (value == 0) return out;
  char buf[64];
  // Without a precision to_chars gives the shortest text that reads back as the same double, which
  // the rounding rule rests on.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  if (text.front() == '-') {
    out.negative = true;
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (c != '.') out.digits += c;
  int exp10 = 0;
  std::string_view exp_text = text.substr(e + 1);
  // from_chars accepts a leading "-" but not a "+".
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);
  // The point moves in front of the first digit: 123.45 is 1.2345e+02, so the digits 12345 get
  // exponent 3.
  out.exponent = exp10 + 1;
  while (!out.digits.empty() && out.digits.back() == '0') out.digits.pop_back();
  return out;
}

// Keeps the digits before 10^-decimals, rounding half away from zero.
void round_half_away(ShortestDigits& number, int decimals) {
  // How many leading digits survive. 2.675 to 2 places has digits 2675 and exponent 1, so 3 stay;
  // the dropped 5 rounds 267 up to 268.
  const long keep = static_cast<long>(number.exponent) + decimals;
  if (keep >= static_cast<long>(number.digits.size())) return;
  // The first digit lies at least one place below the one that decides, so the result is zero:
  // 0.004 to 1 place gives keep -1.
  if (keep < 0) {
    number.digits.clear();
    return;
  }
  const bool up = number.digits[static_cast<size_t>(keep)] >= '5';
  number.digits.resize(static_cast<size_t>(keep));
  if (up) {
    long i = keep - 1;
    // A 9 that takes the carry would become a trailing zero, which is not stored, so it is
    // removed.
    while (i >= 0 && number.digits[static_cast<size_t>(i)] == '9') {
      number.digits.pop_back();
      --i;
    }
    // The carry ran out at the front: 9.996 to 2 places becomes digit 1 with exponent 2, that is
    // 10. With keep 0, 0.06 to 1 place becomes 0.1 the same way.
    if (i < 0) {
      number.digits.assign(1, '1');
      ++number.exponent;
    } else {
      ++number.digits[static_cast<size_t>(i)];
    }
  }
  while (!number.digits.empty() && number.digits.back() == '0') number.digits.pop_back();
}

}  // namespace

std::string gsFormatFixed(double value, int decimals) {
  ShortestDigits number = shortest_digits(value);
  round_half_away(number, decimals);
  std::string out;
  // Tested after rounding, so -0.004 to 2 places prints "0.00".
  if (number.negative && !number.digits.empty()) out += '-';
  const int exp = number.exponent;
  const std::string& d = number.digits;
  if (d.empty() || exp <= 0) {
    out += '0';
  } else {
    for (int i = 0; i < exp; ++i)
      out += i < static_cast<int>(d.size()) ? d[static_cast<size_t>(i)] : '0';
  }
  if (decimals > 0) {
    out += '.';
    for (int i = 0; i < decimals; ++i) {
      // Negative while zeros still stand between the point and the first digit: 0.05 has exponent
      // -1, so its first place prints 0 and its second 5.
      const int pos = exp + i;  // index into digits
      out += (!d.empty() && pos >= 0 && pos < static_cast<int>(d.size()))
                 ? d[static_cast<size_t>(pos)]
                 : '0';
    }
  }
  return out;
}

double gsRoundDecimals(double value, int decimals) {
  if (!std::isfinite(value) || value == 0) return value;
  ShortestDigits number = shortest_digits(value);
  round_half_away(number, decimals);
  if (number.digits.empty()) return 0;
  std::string text = number.negative ? "-0." : "0.";
  text += number.digits;
  text += 'e';
  text += platform::int_to_text(number.exponent);
  const auto parsed = platform::text_to_double(text);
  // 1234 with -2 decimals is parsed from "0.12e4". If the text cannot be read back, the value is
  // returned unrounded.
  return parsed ? *parsed : value;
}

}  // namespace engine
