// Compound index pages and keys: header, leaf compression, interior pages,
// leaf splits from real sizes, numeric and general-collation keys.
#include "engine/index/cdx/cdx_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/index/cdx/cdx_keys.h"
#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"

using namespace engine;
using namespace engine::cdx;

namespace {

// Taking each character as unsigned char keeps bytes from 0x80 up out of negative territory, where
// they would index before the digit table. The byte 0xC6 gives "C6".
std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) out += {d[c >> 4], d[c & 15]};
  return out;
}

}  // namespace

TEST(CdxLayout, HeaderRoundTripAndRefusals) {
  TagHeader h;
  h.root = 2048;
  h.change_counter = 0x01020304;
  h.key_length = 20;
  h.options = kOptTag | kOptUnique | kOptFor;
  h.general = true;
  h.descending = true;
  h.key_expr = "UPPER(NAME)";
  h.for_expr = "AGE>30";
  ASSERT_EQ(header_problem(h), "");
  unsigned char buf[kHeaderSize];
  encode_header(h, buf);
  EXPECT_EQ(buf[8], 1);  // change counter big-endian
  EXPECT_EQ(buf[11], 4);
  EXPECT_EQ(buf[15], 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 494), 7), "GENERAL");
  // The stored lengths are one more than the character counts: 11 characters of "UPPER(NAME)" give
  // 12, the 6 of "AGE>30" give 7.
  EXPECT_EQ(buf[504], 12);
  EXPECT_EQ(buf[506], 7);
  TagHeader back;
  ASSERT_TRUE(decode_header(buf, 4096, back));
  EXPECT_EQ(back.root, 2048);
  EXPECT_EQ(back.change_counter, 0x01020304u);
  EXPECT_EQ(back.key_length, 20);
  EXPECT_TRUE(back.unique() && back.conditional() && back.general && back.descending);
  EXPECT_EQ(back.key_expr, "UPPER(NAME)");
  EXPECT_EQ(back.for_expr, "AGE>30");

  // Impossible stored values.
  EXPECT_FALSE(decode_header(buf, 2048, back));  // root page beyond the file
  // The root offset sits in the first four bytes, so overwriting it tests one value at a time: 0
  // is refused, and so is 1000, which is no multiple of the 512-byte page.
  coding::put_u32(buf, 0);
  EXPECT_FALSE(decode_header(buf, 4096, back));
  coding::put_u32(buf, 1000);
  EXPECT_FALSE(decode_header(buf, 4096, back));
  // The root goes back to a page boundary inside the file, so that the key length of 241 is the
  // only thing left to refuse.
  coding::put_u32(buf, 1024);
  coding::put_u16(buf + 12, 241);
  EXPECT_FALSE(decode_header(buf, 4096, back));

  // Refused before writing.
  TagHeader bad = h;
  for (int len : {0, 241}) {
    bad.key_length = len;
    EXPECT_NE(header_problem(bad), "") << len;
  }
  // Starting again from the good header makes the overlong expression, not the key length of 241
  // left by the loop, the reason for the refusal.
  bad = h;
  bad.key_expr = std::string(505, 'X');
  EXPECT_NE(header_problem(bad), "");
}

TEST(CdxLayout, LeafParametersGrowWithTheRecordCount) {
  // Key length 10 needs 4 bits for each of the two counts, duplicate and trail. With 8 bits of
  // record number that makes 16 bits, or 2 bytes. A thousand records no longer fit in 8 bits, so
  // the entry grows to 3 bytes and the record number takes the remaining 24 - 8 = 16.
  LeafParams p = leaf_params(10, 100, false);
  EXPECT_EQ(p.short_bytes, 2);
  EXPECT_EQ(p.rec_bits, 8);
  EXPECT_EQ(p.dup_bits, 4);
  p = leaf_params(10, 1000, false);
  EXPECT_EQ(p.short_bytes, 3);
  EXPECT_EQ(p.rec_bits, 16);
  EXPECT_EQ(p.rec_mask, 0xFFFFu);
  p = leaf_params(10, 1000, true);
  EXPECT_EQ(p.short_bytes, 3);
  EXPECT_EQ(p.rec_bits, 16);
  p = leaf_params(240, 2000000000, false);
  EXPECT_EQ(p.rec_bits, 32);
  EXPECT_GE(p.rec_mask, 2000000000u);
}

TEST(CdxLayout, LeafAndInteriorPagesRoundTrip) {
  std::mt19937 rng(3);
  for (const char filler : {' ', '\0'}) {
    for (int32_t klen : {1, 8, 10, 33, 240}) {
      Node n;
      n.attr = kAttrLeaf;
      n.left = 512;
      n.right = -1;
      std::vector<std::string> keys;
      for (int i = 0; i < 60; ++i) {
        std::string k(static_cast<size_t>(klen), filler);
        const size_t len = rng() % (static_cast<size_t>(klen) + 1);
        // Only three letters, so that neighbouring keys often share a prefix or are equal; a
        // length of 0 leaves a key of nothing but filler. Both ends of the compression get
        // exercised.
        for (size_t j = 0; j < len; ++j) k[j] = static_cast<char>('A' + rng() % 3);
        keys.push_back(k);
      }
      std::sort(keys.begin(), keys.end());
      unsigned char page[kPageSize];
      // Each key is tried on a copy, so n keeps the last set that fitted when the encoder reports
      // a full page.
      for (const std::string& k : keys) {
        Node grown = n;
        // Record numbers from 70000 need 17 bits, more than two bytes hold, yet stay below the
        // 100000 given to the encoder as the record count.
        grown.entries.push_back({k, 70000u + static_cast<uint32_t>(grown.entries.size()), 0});
        if (!encode_node(grown, klen, filler, 100000, false, page)) break;
        n = grown;
      }
      ASSERT_GE(n.entries.size(), 2u) << klen;
      // The last attempt in the loop may have been one that did not fit, so the page is encoded
      // again from n before it is examined.
      ASSERT_TRUE(encode_node(n, klen, filler, 100000, false, page));
      const int32_t used =
          leaf_bytes(n.entries, 0, n.entries.size(), klen, filler, page[node::kShortBytes]);
      EXPECT_EQ(coding::get_u16(page + node::kFreeSpace), kLeafData - used);
      const Node back = decode_node(page, klen, filler, "t.cdx");
      EXPECT_EQ(back.attr, kAttrLeaf);
      EXPECT_EQ(back.left, 512);
      EXPECT_EQ(back.right, -1);
      ASSERT_EQ(back.entries.size(), n.entries.size());
      for (size_t i = 0; i < n.entries.size(); ++i) {
        EXPECT_EQ(back.entries[i].key, n.entries[i].key) << klen << " " << i;
        EXPECT_EQ(back.entries[i].recno, n.entries[i].recno);
      }
    }
  }
  Node in;
  in.attr = kAttrRoot;
  for (uint32_t i = 0; i < 5; ++i)
    in.entries.push_back({std::string(10, 'a' + i), i + 1, 1024 * (i + 2)});
  unsigned char page[kPageSize];
  ASSERT_TRUE(encode_node(in, 10, ' ', 0, false, page));
  // An interior entry starts after the 12-byte page head with its 10 key bytes; the record number
  // follows in four bytes, and the last of them holds the 1.
  EXPECT_EQ(page[12 + 10 + 3], 1);  // record number big-endian
  const Node back = decode_node(page, 10, ' ', "t.cdx");
  ASSERT_EQ(back.entries.size(), 5u);
  EXPECT_EQ(back.entries[4].child, 6144u);
  EXPECT_EQ(back.entries[4].recno, 5u);
  // One entry more than an interior page can hold must make the encoder return false.
  in.entries.resize(static_cast<size_t>(max_interior_keys(10)) + 1, in.entries[0]);
  EXPECT_FALSE(encode_node(in, 10, ' ', 0, false, page));
}

TEST(CdxLayout, CorruptNodesAreRefused) {
  unsigned char page[kPageSize] = {};
  page[0] = 2;    // leaf
  page[2] = 200;  // 200 entries
  page[23] = 3;   // of 3 bytes: 600 > 488
  page[20] = 16;
  EXPECT_THROW(decode_node(page, 10, ' ', "t.cdx"), ECorvaneError);
  // Two entries of 3 bytes fit easily, and 16 + 4 + 4 bits fill those 3 bytes exactly, so the next
  // refusal can only come from the entry's own counts.
  page[2] = 2;
  page[21] = page[22] = 4;
  // Entry 0 claims a trail of 0 and 10 stored bytes, entry 1 the same: fine;
  // a dup count on the first entry is not.
  page[24 + 2] = 0x0F;  // dup 15 > key length
  EXPECT_THROW(decode_node(page, 10, ' ', "t.cdx"), ECorvaneError);
  page[24 + 2] = 0;
  page[23] = 2;  // entries of 2 bytes cannot hold 16 + 4 + 4 bits
  try {
    decode_node(page, 10, ' ', "t.cdx");
    FAIL();
  } catch (const ECorvaneError& e) {
    EXPECT_STREQ(e.what(), "Index file t.cdx is corrupted");
  }
}

TEST(CdxLayout, SplitPointFromCompressedSizesLeavesBothHalvesFitting) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    const int32_t klen = 1 + static_cast<int32_t>(rng() % 120);
    std::vector<Entry> entries;
    int32_t size = 0;
    while (size <= kLeafData) {
      std::string k(static_cast<size_t>(klen), ' ');
      const size_t len = rng() % (static_cast<size_t>(klen) + 1);
      for (size_t j = 0; j < len; ++j) k[j] = static_cast<char>('a' + rng() % 26);
      entries.push_back({k, static_cast<uint32_t>(entries.size() + 1), 0});
      // An entry's compressed size depends on the key before it, so the list is sorted again
      // before each measurement. The loop ends with the first set too big for one leaf.
      std::sort(entries.begin(), entries.end(),
                [](const Entry& a, const Entry& b) { return a.key < b.key; });
      size = leaf_bytes(entries, 0, entries.size(), klen, ' ', 3);
    }
    const size_t k = leaf_split_point(entries, klen, ' ', 3);
    // A split at 0 would leave the left page empty. A split at the end is caught by the next
    // check, since the whole list is known not to fit.
    ASSERT_GT(k, 0u);
    EXPECT_LE(leaf_bytes(entries, 0, k, klen, ' ', 3), kLeafData);
    // The right half is measured afresh rather than by subtraction: its first key has no
    // predecessor on the page to share a prefix with.
    EXPECT_LE(leaf_bytes(entries, k, entries.size(), klen, ' ', 3), kLeafData);
  }
}

TEST(CdxKeys, NumericKeysKeepOrderIncludingNegatives) {
  // A positive double has its sign bit flipped (3FF0... becomes BFF0...), a negative one all its
  // bits (BFF0... becomes 400F...), so plain byte comparison gives numeric order.
  EXPECT_EQ(hex(numeric_key(1.0)), "BFF0000000000000");
  EXPECT_EQ(hex(numeric_key(-1.0)), "400FFFFFFFFFFFFF");
  EXPECT_EQ(numeric_key(-0.0), numeric_key(0.0));
  std::vector<double> values = {-20, -2, -3, -1, -1e300, 0, 0.5, 1, 2, 20, 1e300, -0.25};
  std::vector<std::string> keys;
  for (double v : values) keys.push_back(numeric_key(v));
  std::sort(values.begin(), values.end());
  std::sort(keys.begin(), keys.end());
  // Values were sorted as numbers and keys as bytes; decoding each key to the value at the same
  // position proves that both orders agree and that no precision is lost.
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(numeric_value(keys[i]), values[i]);
  // Dropping trailing 0x00 only (the leaf's trail) keeps -2 after -20.
  Node n;
  n.attr = kAttrLeaf;
  for (double v : {-20.0, -2.0, -1.0, 1.0}) n.entries.push_back({numeric_key(v), 1, 0});
  unsigned char page[kPageSize];
  ASSERT_TRUE(encode_node(n, 8, '\0', 10, true, page));
  const Node back = decode_node(page, 8, '\0', "t.cdx");
  for (size_t i = 0; i < n.entries.size(); ++i) EXPECT_EQ(back.entries[i].key, n.entries[i].key);
}

TEST(CdxKeys, GeneralCollation) {
  EXPECT_EQ(general_key("Ab"), general_key("AB"));
  // The literal is split because b is a hex digit and would otherwise be read as part of the \xC4
  // escape.
  const std::string plain = general_key("Ab"), accented = general_key(
                                                   "\xC4"
                                                   "b");
  EXPECT_EQ(hex(plain), "6061");
  // Accents come after all the letter weights, so they decide only between words whose letters are
  // equal.
  EXPECT_EQ(accented.substr(0, 2), plain);
  EXPECT_EQ(hex(accented), "606104");           // accent 0xF4 at the end, stored as its low bits
  EXPECT_EQ(hex(general_key("\xC6")), "6066");  // expands to two weights
  EXPECT_EQ(hex(general_key("\xDF")), "0C");    // sharp s keeps its weight
  EXPECT_EQ(hex(general_key("Stra\xDF"
                            "e")),
            "767775600C66");
  // A key shorter than the tag's length is padded with the filler, a longer one is cut.
  EXPECT_EQ(fit_key(general_key("ab"), 6, ' '), std::string("\x60\x61    ", 6));
  EXPECT_EQ(fit_key("abcdef", 3, ' '), "abc");
}
