/*
 * Checks the cipher used on table bytes, an exclusive-or with a mask made from the key and the
 * byte's position. Running it twice with the same key from the same starting byte restores the
 * data, in place or into another buffer. The last argument changes the return value, but either
 * value undoes the other.
 */
#include "engine/table/gs_cipher.h"

#include <gtest/gtest.h>

using engine::gsCryptBuffer;

TEST(GsCipher, MaskIsPositionOrKeyByte) {
  // Enciphering zeros leaves the mask itself in the output. At position 3 the key byte is 'b',
  // 0x62, so the mask is 0x63.
  std::string zeros(600, '\0'), out(600, '\0');
  EXPECT_EQ(gsCryptBuffer("ab", zeros.data(), out.data(), 600, 1), 1);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto key = static_cast<unsigned char>("ab"[i % 2]);
    ASSERT_EQ(static_cast<unsigned char>(out[i]), static_cast<unsigned char>((i % 256) | key)) << i;
  }
  EXPECT_EQ(out[256], out[0]) << "two-byte key: position 256 as position 0";
  std::string three(300, '\0');
  gsCryptBuffer("xyz", three.data(), three.data(), 300, 0);
  EXPECT_EQ(static_cast<unsigned char>(three[256]), static_cast<unsigned char>('y'))
      << "position term 0, second key byte";
}

TEST(GsCipher, SelfInverseInPlaceAndEmptyKeyCopies) {
  const std::string record = " Alice     042T";
  std::string buf = record;
  EXPECT_EQ(gsCryptBuffer("secret", buf.data(), buf.data(), static_cast<int32_t>(buf.size()), 0),
            -1);
  EXPECT_NE(buf, record);
  gsCryptBuffer("secret", buf.data(), buf.data(), static_cast<int32_t>(buf.size()), 1);
  EXPECT_EQ(buf, record);
  std::string copy(record.size(), '\0');
  EXPECT_EQ(gsCryptBuffer("", record.data(), copy.data(), static_cast<int32_t>(record.size()), 1),
            0);
  EXPECT_EQ(copy, record);
  // A field deciphered on its own comes out wrong: its bytes depend on their
  // place in the record.
  std::string whole = record;
  gsCryptBuffer("secret", whole.data(), whole.data(), static_cast<int32_t>(whole.size()), 1);
  std::string field = whole.substr(1, 10);
  // The field's first byte was masked with 1 | 'e', 0x65, but is unmasked here as position 0 with
  // 's', 0x73.
  gsCryptBuffer("secret", field.data(), field.data(), 10, 0);
  EXPECT_NE(field, record.substr(1, 10));
}
