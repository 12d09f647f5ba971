// The version text of the about dialog: the product version cut to
// major.minor ("2.5" for 2.5.0.17), or "-" when the build has no version.
#pragma once

#include <optional>
#include <string>

namespace foundation {

struct TProductVersion {
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;
};

// The product version this program was built with; nullopt when the build
// was configured without one.
std::optional<TProductVersion> BuildProductVersion();

// "-" without a version; otherwise "major.minor.release.build" with its third
// and fourth words deleted and the "." characters stripped from both ends.
std::string VersionText(const std::optional<TProductVersion>& Version);

}  // namespace foundation
