#include "platform/text_fold.h"

#include <unicode/uchar.h>

#include "platform/code_page.h"
#include "platform/utf8_chars.h"

namespace platform {

std::string fold_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const size_t n = utf8_char_size(text, pos);
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      out += (lead >= 'A' && lead <= 'Z') ? static_cast<char>(lead + 32) : static_cast<char>(lead);
    } else if (n == 1) {
      out += text[pos];  // an invalid byte stays as it is
    } else {
      append_utf8(out, static_cast<char32_t>(u_foldCase(
                           static_cast<UChar32>(utf8_code_point(text, pos)), U_FOLD_CASE_DEFAULT)));
    }
    pos += n;
  }
  return out;
}

bool equals_fold(std::string_view a, std::string_view b) { return fold_text(a) == fold_text(b); }

}  // namespace platform
