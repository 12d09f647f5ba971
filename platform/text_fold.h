// Letter case folding of UTF-8 text by the Unicode tables, for comparisons
// that ignore case (field names, located values). Invalid bytes are kept.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string fold_text(std::string_view text);
bool equals_fold(std::string_view a, std::string_view b);

}  // namespace platform
