/*
 * Turns the version constants of the build into an optional version and shortens it to the text
 * that is displayed. A build without a version travels as nullopt and ends as "-".
 */
#include "foundation/version_text.h"

#include "foundation/build_version.h"
#include "foundation/word_utils.h"

namespace foundation {

std::optional<TProductVersion> BuildProductVersion() {
  if (!TABULON_HAS_VERSION) return std::nullopt;
  return TProductVersion{TABULON_VERSION_MAJOR, TABULON_VERSION_MINOR, TABULON_VERSION_RELEASE,
                         TABULON_VERSION_BUILD};
}

std::string VersionText(const std::optional<TProductVersion>& Version) {
  if (!Version) return "-";
  std::string text = std::to_string(Version->Major) + "." + std::to_string(Version->Minor) + "." +
                     std::to_string(Version->Release) + "." + std::to_string(Version->Build);
  const CharSet dot(".");
  // The fourth word goes first, since deleting the third would renumber it. The dots left at the
  // end are stripped below.
  DeleteWordN(text, 4, dot);
  DeleteWordN(text, 3, dot);
  return StripChars(text, dot);
}

}  // namespace foundation
