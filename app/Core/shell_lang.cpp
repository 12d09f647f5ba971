#include "app/Core/shell_lang.h"

#include "foundation/lang.h"

namespace app {

namespace {

foundation::TLang*& current() {
  static foundation::TLang* lang = nullptr;
  return lang;
}

}  // namespace

foundation::TLang& ShellLang() {
  if (current() != nullptr) return *current();
  // No language is ever set on it, so it loads nothing.
  static foundation::TLang defaults("");
  return defaults;
}

void SetShellLang(foundation::TLang* Lang) { current() = Lang; }

}  // namespace app
