// Filling a translated message with values.
//
// A translation comes from a language file, which is data: handing it to a
// formatter as its format would let a stray or mistyped directive ("%d" for
// a text, "%s" with nothing to take, "%*") raise, or read values that were
// never passed. So a translation is only ever a template: its placeholders
// are replaced by texts the caller has already formatted, and nothing in it
// is interpreted beyond that.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace foundation {

// Replaces each placeholder of Template with an argument, as it stands.
// A placeholder is "%" [index ":"] ["-"] [digits] ["." digits] and one of the
// letters d u x e f g n m s p (either case); the index picks the argument
// (counting from 0), otherwise the next one is taken. Width and precision
// are ignored: the argument is already formatted. "%%" is one "%". A
// placeholder whose argument is missing, and any other "%", stay as written.
std::string FillMessageTemplate(std::string_view Template, std::span<const std::string> Args);

}  // namespace foundation
