#include "platform/text_fold.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFold, EqualityWithoutRegardToCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } const cases[] = {
      {"Orders", "ORDERS", true},
      {"orders", "order", false},
      {"order", "orders", false},
      {"", "", true},
      {"a", "", false},
      {"abc", "abd", false},
      {"a_1[", "A_1[", true},
      {"@", "`", false},  // next to the letters: no case
      {"\xC3\x86" "BLE", "\xC3\xA6" "ble", true},          // AE and ae
      {"abc\xC3\x86", "ABC\xC3\xA6", true},
      {"abc\xC3\x86", "ABD\xC3\xA6", false},
      {"abc\xC3\x86x", "ABC\xC3\xA6", false},
      {"ab\xFF", "AB\xFF", true},  // an invalid byte stays as it is
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::equals_fold(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(platform::equals_fold(c.a, c.b), platform::fold_text(c.a) == platform::fold_text(c.b)) << c.a;
  }
}

}  // namespace
