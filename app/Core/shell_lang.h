// The translator that the shell's own windows use for their messages and
// button captions: the help module's, once the program has started; before
// that (and in tests that set none) a translator without a language file,
// which gives every message its default text.
//
// Main thread only.
#pragma once

namespace foundation {
class TLang;
}

namespace app {

// The translator in use; never null.
foundation::TLang& ShellLang();
// Makes Lang the translator in use (null: back to the one without a file).
// REQUIRES: Lang outlives its use here.
void SetShellLang(foundation::TLang* Lang);

}  // namespace app
