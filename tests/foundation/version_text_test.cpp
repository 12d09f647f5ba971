/*
 * Pins the short version text: major and minor joined by a dot, or "-" when there is no version,
 * first over fixed values and then over the running build.
 */
#include "foundation/version_text.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

TEST(VersionTextTest, MajorAndMinorOnly) {
  struct Case {
    std::optional<TProductVersion> version;
    const char* text;
  } cases[] = {
      {TProductVersion{2, 5, 0, 17}, "2.5"},
      {TProductVersion{1, 2, 3, 4}, "1.2"},
      {TProductVersion{0, 1, 0, 0}, "0.1"},
      {TProductVersion{10, 0, 65535, 65535}, "10.0"},
      {std::nullopt, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VersionText(c.version), c.text);
  }
}

TEST(VersionTextTest, TheBuildHasAVersion) {
  const std::optional<TProductVersion> version = BuildProductVersion();
  // Stops the test when the optional is empty, because the lines below dereference it.
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(VersionText(version),
            std::to_string(version->Major) + "." + std::to_string(version->Minor));
}

}  // namespace
}  // namespace foundation
