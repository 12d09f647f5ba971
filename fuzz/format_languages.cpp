// The formatting languages and text conversions that user text reaches
// through FORMAT, FORMATFLOAT, FORMATDATETIME, casts and LIKE: none may crash,
// hang or read out of bounds, whatever the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/delphi_format.h"
#include "sql/expression/qdexpr.h"
#include "sql/expression/qdfunctions.h"

// The first byte modulo 6 picks the target and the rest is the text, so a one-byte input tests the
// empty text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (data[0] % 6) {
      case 0:
        // The arguments mix integers, floats and strings, so a specifier in the text can meet a
        // value of its own kind or of another.
        platform::Format(text, {std::int64_t{42}, 3.25, std::string("abc"), std::int64_t{-7},
                                -1e300, std::string("\xC3\xA9")});
        break;
      case 1:
        platform::FormatFloat(text, -1234567.891);
        platform::FormatFloat(text, 0.0);
        platform::FormatFloat(text, 1e300);
        break;
      case 2:
        platform::FormatDateTime(text, 36525.75);
        platform::FormatDateTime(text, -693593.5);
        break;
      case 3: {
        // Only the conversions themselves are exercised: their results are dropped, and the three
        // variables are never read.
        double d;
        std::int64_t i;
        platform::TDateTime t;
        platform::TryStrToFloat(text, d);
        platform::TryStrToInt64(text, i);
        platform::TryStrToDateTime(text, t);
        break;
      }
      // Remainders 4 and 5 both land here; 5 also passes an escape character, so a first byte of
      // 11 runs LIKE with a backslash escape.
      default: {
        // text = pattern, then "\0", then the tested value.
        const std::size_t split = text.find('\0');
        const std::string pattern = text.substr(0, split);
        // Without a zero byte the whole text is the pattern and the value is empty. The npos test
        // is needed because npos + 1 wraps to 0 and would make the value the whole text too.
        const std::string value = split == std::string::npos ? "" : text.substr(split + 1);
        std::vector<sql::ExprPtr> args;
        args.push_back(std::make_unique<sql::TStringLiteral>(value));
        args.push_back(std::make_unique<sql::TStringLiteral>(pattern));
        if (data[0] % 6 == 5) args.push_back(std::make_unique<sql::TStringLiteral>("\\"));
        sql::TSQLLikeExpr like(sql::MakeParameterList(std::move(args)), false);
        like.AsBoolean();
        break;
      }
    }
  } catch (const platform::Exception&) {
  }
  return 0;
}
