// Format: the general formatting routine with "%" directives.
#include <charconv>
#include <string>

#include "platform/delphi_format.h"
#include "platform/format_settings.h"
#include "platform/utf8_chars.h"

namespace platform {
namespace {

// The largest width or precision honoured; larger ones are cut to it rather
// than allocating without bound.
constexpr int kMaxWidth = 100000;

// Being noreturn lets callers use it as a guard, and lets convert end its default case without a
// return value.
[[noreturn]] void invalid_format(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Kept apart from invalid_format so that running out of arguments gives its own message.
[[noreturn]] void missing_argument(std::string_view format) {
  throw EConvertError("No argument for format '" + std::string(format) + "'");
}

// Expands one format string in a single left-to-right pass. run copies literal text and hands each
// "%" to directive, which reads index, width and precision, fetches the argument, has convert turn
// it into text, and pads the result. The position i is passed by reference, so each step resumes
// where the last stopped, and next_ carries the argument position from one directive to the next.
// It stores only views, so format and arguments must outlive it.
class Formatter {
 public:
  Formatter(std::string_view format, std::span<const FormatArg> args)
      : format_(format), args_(args) {}

  std::string run() {
    std::string out;
    std::size_t i = 0;
    while (i < format_.size()) {
      const std::size_t percent = format_.find('%', i);
      if (percent == std::string_view::npos) {
        out.append(format_.substr(i));
        break;
      }
      out.append(format_.substr(i, percent - i));
      i = percent + 1;
      // A doubled percent sign is one literal "%" and uses up no argument. A lone one at the end
      // goes on to directive, which rejects it.
      if (i < format_.size() && format_[i] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      out += directive(i);
    }
    return out;
  }

 private:
  // Both "*" and the directives themselves draw from this one cursor, so the order of calls
  // decides which argument each gets.
  const FormatArg& next_arg() {
    if (next_ >= args_.size()) missing_argument(format_);
    return args_[next_++];
  }

  // A number or "*" (the next integer argument); -1 when neither is present.
  int number_at(std::size_t& i) {
    if (i < format_.size() && format_[i] == '*') {
      ++i;
      const FormatArg& arg = next_arg();
      if (!std::holds_alternative<std::int64_t>(arg)) invalid_format(format_);
      // Widths and precisions are bounded like the written ones.
      const std::int64_t value = std::get<std::int64_t>(arg);
      // A negative "*" becomes 0 rather than -1, because -1 would mean that no number was given.
      return static_cast<int>(value < 0 ? 0 : value > kMaxWidth ? kMaxWidth : value);
    }
    if (i >= format_.size() || format_[i] < '0' || format_[i] > '9') return -1;
    int value = 0;
    while (i < format_.size() && format_[i] >= '0' && format_[i] <= '9') {
      // Growth stops once the value reaches kMaxWidth, which keeps the int from overflowing, but
      // the remaining digits are still consumed.
      if (value < kMaxWidth) value = value * 10 + (format_[i] - '0');
      ++i;
    }
    return value;
  }

  std::string directive(std::size_t& i) {
    // A leading number may be an argument index or a width; only a following ":" tells which.
    int number = number_at(i);
    if (i < format_.size() && format_[i] == ':') {
      ++i;
      if (number < 0) invalid_format(format_);
      // The index moves the shared cursor for good: in "%1:s %s" the second directive takes
      // argument 2. Resetting number lets a width be read afresh after the colon.
      next_ = static_cast<std::size_t>(number);
      number = -1;
    }
    bool left = false;
    // A "-" can only come before the width, so it is not looked for when the leading number
    // already was the width.
    if (number < 0 && i < format_.size() && format_[i] == '-') {
      left = true;
      ++i;
    }
    const int width = number >= 0 ? number : number_at(i);
    int precision = -1;
    if (i < format_.size() && format_[i] == '.') {
      ++i;
      precision = number_at(i);
      if (precision < 0) invalid_format(format_);
    }
    if (i >= format_.size()) invalid_format(format_);
    // Setting this bit lowercases ASCII letters, so "%D" works like "%d".
    const char type = static_cast<char>(format_[i] | 0x20);
    ++i;
    // The argument is fetched after any "*" values, so "%*.*f" takes width, precision and number
    // in that order.
    std::string text = convert(type, precision, next_arg());
    // Width is measured with utf8_length, not in bytes, so multi-byte text lines up. Longer text
    // is never cut here.
    const std::size_t length = utf8_length(text);
    if (width > 0 && length < static_cast<std::size_t>(width)) {
      const std::string pad(static_cast<std::size_t>(width) - length, ' ');
      text = left ? text + pad : pad + text;
    }
    return text;
  }

  // The argument must hold exactly the type the letter calls for; an integer given to "%f" raises
  // an error instead of being converted.
  std::string convert(char type, int precision, const FormatArg& arg) {
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (!std::holds_alternative<std::int64_t>(arg)) invalid_format(format_);
        const std::int64_t value = std::get<std::int64_t>(arg);
        char buffer[32];
        std::to_chars_result result;
        bool negative = false;
        if (type == 'd') {
          negative = value < 0;
          // Negating in unsigned arithmetic keeps the lowest 64-bit value valid, whose magnitude
          // does not fit in int64_t.
          const std::uint64_t magnitude =
              negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
          result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
        } else {
          // For u and x a negative value is read as its 64-bit two's complement pattern, so -1 in
          // hex is sixteen F digits.
          result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(value),
                                 type == 'x' ? 16 : 10);
        }
        std::string digits(buffer, result.ptr);
        if (type == 'x') {
          for (char& c : digits) c = static_cast<char>(c >= 'a' ? c - 32 : c);
        }
        // For integers precision is a minimum digit count that leaves out the sign: -5 with "%.3d"
        // gives "-005".
        if (precision > 0 && digits.size() < static_cast<std::size_t>(precision)) {
          digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
        }
        return negative ? "-" + digits : digits;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (!std::holds_alternative<double>(arg)) invalid_format(format_);
        const double value = std::get<double>(arg);
        // For e and g precision counts significant digits and defaults to 15; for f, n and m it
        // counts decimals.
        switch (type) {
          case 'e':
            return FloatToStrF(value, TFloatFormat::ffExponent, precision < 0 ? 15 : precision, 3);
          case 'f':
            return FloatToStrF(value, TFloatFormat::ffFixed, 15, precision < 0 ? 2 : precision);
          case 'g':
            return FloatToStrF(value, TFloatFormat::ffGeneral, precision < 0 ? 15 : precision, 0);
          case 'n':
            return FloatToStrF(value, TFloatFormat::ffNumber, 15, precision < 0 ? 2 : precision);
          default:
            return FloatToStrF(value, TFloatFormat::ffCurrency, 15,
                               precision < 0 ? ReadFormatSettings().CurrencyDecimals : precision);
        }
      }
      case 's': {
        if (!std::holds_alternative<std::string>(arg)) invalid_format(format_);
        const std::string& text = std::get<std::string>(arg);
        // For strings precision is a maximum length, so 0 gives empty text while -1 leaves the
        // text whole.
        if (precision >= 0) {
          return std::string(utf8_substr(text, 0, static_cast<std::size_t>(precision)));
        }
        return text;
      }
      case 'p': {
        if (!std::holds_alternative<const void*>(arg)) invalid_format(format_);
        char buffer[32];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer,
                          static_cast<std::uint64_t>(
                              reinterpret_cast<std::uintptr_t>(std::get<const void*>(arg))),
                          16);
        std::string digits(buffer, result.ptr);
        for (char& c : digits) c = static_cast<char>(c >= 'a' ? c - 32 : c);
        // Pointers always fill two hex digits per byte, which is 16 digits where pointers have 64
        // bits.
        const std::size_t width = sizeof(void*) * 2;
        if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
        return digits;
      }
      default:
        invalid_format(format_);
    }
  }

  std::string_view format_;
  std::span<const FormatArg> args_;
  std::size_t next_ = 0;
};

}  // namespace

// Each call gets its own Formatter, so argument numbering starts at 0 again.
std::string Format(std::string_view format, std::span<const FormatArg> args) {
  return Formatter(format, args).run();
}

// The span refers to the list's own array, which lives until the call returns; the result is an
// independent string.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  return Format(format, std::span<const FormatArg>(args.begin(), args.size()));
}

}  // namespace platform
