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
      // Past eight bytes: alike, a case or a letter apart in either eight,
      // one longer, a character that is not ASCII after an alike eight.
      {"CUSTOMER_NAME", "CUSTOMER_NAME", true},
      {"CUSTOMER_NAME", "customer_name", true},
      {"CUSTOMER_NAME", "CUSTOMER_NAMF", false},
      {"CUSTOMEB_NAME", "CUSTOMER_NAME", false},
      {"CUSTOMER_NAME", "CUSTOMER_NAMES", false},
      {"CUSTOMERS", "CUSTOMER", false},
      {"CUSTOMER\xC3\x86" "BLE", "customer\xC3\xA6" "ble", true},
      {"CUSTOMER\xC3\x86" "BLE", "CUSTOMER\xC3\xA6" "BLF", false},
      {"CUSTOMER_\xC3\x86", "CUSTOMER_A", false},
      {"ABCDEFG\xC3\x86", "ABCDEFG\xC3\xA6", true},  // a character across the eighth byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::equals_fold(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(platform::equals_fold(c.a, c.b), platform::fold_text(c.a) == platform::fold_text(c.b)) << c.a;
  }
}

}  // namespace
