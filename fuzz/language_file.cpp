// What a language file reaches: message lookup, "Common" texts and form
// sections from any file text; translations filled with values; text decoded
// by charset. None may crash, hang or read out of bounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/lang.h"
#include "foundation/message_template.h"

namespace {

// Creates the folder on the first call and returns the same one for the rest of the process, so
// each input reuses it.
const std::string& language_folder() {
  static const std::string folder = [] {
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char path[] = "/tmp/tabulon-fuzz-lang-XXXXXX";
    const char* made = mkdtemp(path);
    if (made == nullptr) std::abort();
    return std::string(made) + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  static const char* const kCharsets[] = {"utf-8",       "utf-16",      "utf-7",  "iso-2022-jp",
                                          "iso-2022-jp2", "iso2022_kr", "johab",  "cp949",
                                          "koi8-ru",     "windows-1258", "cp1125", "cp853"};
  // There is no try block here, so an exception from any of these calls leaves the function and
  // ends the run as a failure.
  switch (data[0] % 3) {
    case 0: {
      const std::vector<std::string> args{"first", "", "third value"};
      foundation::FillMessageTemplate(text, args);
      break;
    }
    case 1:
      // The second byte wraps around the list of 12 names: 14 gives index 2, "utf-7". The next
      // call takes the same byte unreduced, as a charset number from 0 to 255.
      foundation::CharsetToWide(text, kCharsets[data[1] % std::size(kCharsets)]);
      foundation::AnsiToWideByCharset(text, data[1]);
      break;
    default: {
      // The temporary stream is destroyed at the end of this statement, which flushes and closes
      // the file before TLang looks in the folder. Truncation removes what a longer earlier input
      // left behind.
      std::ofstream(language_folder() + "Fuzz.XML", std::ios::binary | std::ios::trunc) << text;
      foundation::TLang lang(language_folder());
      lang.SetLanguage("Fuzz");
      for (const char* id : {"Hello", "", "Item", "&x"}) {
        lang.GetMessage(id, "Default/n");
        lang.GetMessageW(id, "");
        const std::vector<std::string> args{"1"};
        lang.GetMessageFmt(id, "%s", args);
      }
      lang.CommonText("Name:");
      lang.FindForm("Form");
      break;
    }
  }
  return 0;
}
