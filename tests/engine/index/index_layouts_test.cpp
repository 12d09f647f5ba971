// Byte layouts of the MDX, NDX and NTX index files: headers and pages come
// back as written, damaged fields read from disk are refused with the
// engine's message, and names and expressions too long for their slots are
// refused before anything is written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"
#include "engine/index/mdx/mdx_layout.h"
#include "engine/index/ndx/ndx_layout.h"
#include "engine/index/ntx/ntx_layout.h"

using namespace engine;

namespace {

// The decoders take the file name just for their messages, so the NDX and NTX tests pass this one
// too and share kCorrupt.
constexpr const char* kFile = "ORDERS.MDX";
const std::string kCorrupt = "Index file ORDERS.MDX is corrupted";

// A leaf entry points at a record and has child 0; an interior entry points at a child page and
// has record 0. NTX interior entries carry both, so that test spells them out.
IndexPageEntry leaf(int32_t record, std::string key) { return {0, record, std::move(key)}; }
IndexPageEntry node(int32_t child, std::string key) { return {child, 0, std::move(key)}; }

// Passes when fn throws ECorvaneError with exactly the kCorrupt text. A return without an
// exception is a failure, and an exception of another type leaves the helper and fails the test.
template <typename Fn>
void expect_corrupt(Fn fn) {
  try {
    fn();
    ADD_FAILURE() << "no exception";
  } catch (const ECorvaneError& e) {
    EXPECT_EQ(std::string(e.what()), kCorrupt);
  }
}

// Returns the message of the ECorvaneError, or "" when fn returns normally. Comparing the result
// with "" therefore asks just whether the call was refused, whatever the wording.
template <typename Fn>
std::string error_of(Fn fn) {
  try {
    fn();
  } catch (const ECorvaneError& e) {
    return e.what();
  }
  return "";
}

// A tag that sets both flags and a FOR condition, with a character key of 10 bytes. The damage
// cases rely on that length: turning the type into 'N' is an error because 10 is not 12.
mdx::MdxTagHeader sample_mdx_tag() {
  mdx::MdxTagHeader t;
  t.root = 6;
  t.key_type = 'C';
  t.descending = true;
  t.unique = true;
  t.geometry = mdx::geometry_for(10);
  t.key_expression = "UPPER(NAME)";
  t.has_for = true;
  t.for_expression = "AMOUNT > 0";
  t.first_avail = 6;
  t.final_avail = 12;
  return t;
}

}  // namespace

// Tag entries are 32 bytes each from offset 544, and byte 17 of a slot links to the next entry,
// with 0 ending the chain. The slot at 512 starts it, so the three tags read 1, 2, 3, 0.
TEST(MdxLayout, FileHeaderRoundTripAndTagTable) {
  mdx::MdxFileHeader h;
  h.table_name = "ORDERS";
  h.change_date = {26, 12, 12};
  h.create_date = {25, 1, 2};
  h.next_free = 14;
  h.tags = {{4, "AMOUNT", 'N'}, {8, "NAME", 'C'}, {10, "WHEN", 'D'}};
  std::vector<uint8_t> bytes(mdx::kHeadSize);
  mdx::encode_file_header(h, bytes.data());
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(coding::get_u16(&bytes[22]), 1024);
  EXPECT_EQ(bytes[25], 48);
  EXPECT_EQ(bytes[512 + 17], 1);       // the slot before the first entry
  EXPECT_EQ(bytes[544 + 17], 2);       // first entry: the next is entry 2
  EXPECT_EQ(bytes[544 + 64 + 17], 0);  // last entry
  EXPECT_EQ(bytes[544 + 32 + 20], 'C');

  // The second argument is the file's length in bytes, here 14 blocks of 512. The next free block
  // may equal that length, as a file with no spare blocks has it, and the tag headers at 4, 8 and
  // 10 lie within it.
  const auto back = mdx::decode_file_header(bytes.data(), 14 * 512, kFile);
  EXPECT_EQ(back.table_name, "ORDERS");
  EXPECT_EQ(back.next_free, 14);
  ASSERT_EQ(back.tags.size(), 3u);
  EXPECT_EQ(back.tags[1].name, "NAME");
  EXPECT_EQ(back.tags[2].header_block, 10);
  EXPECT_EQ(back.tags[2].key_type, 'D');
}

TEST(MdxLayout, DamagedFileHeadersAreRefused) {
  mdx::MdxFileHeader h;
  h.tags = {{4, "NAME", 'C'}};
  std::vector<uint8_t> good(mdx::kHeadSize);
  mdx::encode_file_header(h, good.data());
  // Each entry spoils one field of a valid header. Names fill their slots without leaving a NUL:
  // 11 bytes for a tag name of up to 10 characters and 16 for the table name.
  const std::vector<std::function<void(uint8_t*)>> damage = {
      [](uint8_t* b) { coding::put_u16(b + 22, 1000); },      // page size not chunks x 512
      [](uint8_t* b) { coding::put_u16(b + 20, 64); },        // too many chunks
      [](uint8_t* b) { coding::put_u16(b + 26, 16); },        // entry size
      [](uint8_t* b) { coding::put_u16(b + 28, 48); },        // a 48th tag
      [](uint8_t* b) { coding::put_i32(b + 32, 2); },         // next free inside header
      [](uint8_t* b) { coding::put_i32(b + 544, 2); },        // tag header inside header
      [](uint8_t* b) { coding::put_i32(b + 544, 4000); },     // tag header beyond file
      [](uint8_t* b) { std::memset(b + 544 + 4, 'X', 11); },  // name without NUL
      [](uint8_t* b) { std::memset(b + 4, 'X', 16); },        // table name without NUL
  };
  for (size_t i = 0; i < damage.size(); ++i) {
    SCOPED_TRACE(i);
    // A fresh copy for each case, so that a refusal comes from this damage and not from an earlier
    // one.
    std::vector<uint8_t> bytes = good;
    damage[i](bytes.data());
    // The file is given as 8 blocks, which leaves the tag header at block 4 inside it and puts
    // block 4000 far outside.
    expect_corrupt([&] { mdx::decode_file_header(bytes.data(), 8 * 512, kFile); });
  }
}

TEST(MdxLayout, TagHeaderRoundTripAndDamage) {
  std::vector<uint8_t> bytes(1024);
  mdx::encode_tag_header(sample_mdx_tag(), bytes.data());
  EXPECT_EQ(bytes[8], 0x10 | 0x08 | 0x40);
  EXPECT_EQ(bytes[23], 0x40);
  EXPECT_EQ(coding::get_u16(&bytes[18]), 16);  // 10 + 4, a multiple of 4
  // The 1024-byte page gives 8 bytes to its two leading counters, and the remaining 1016 hold 63
  // entries of 16. Keeping one back leaves room for the extra child an interior page has beyond
  // its keys.
  EXPECT_EQ(coding::get_u16(&bytes[14]), 62);  // 1016 div 16 - 1
  EXPECT_EQ(bytes[246], 1);
  const auto t = mdx::decode_tag_header(bytes.data(), 1024, kFile);
  EXPECT_EQ(t.root, 6);
  EXPECT_TRUE(t.descending);
  EXPECT_TRUE(t.unique);
  EXPECT_EQ(t.key_expression, "UPPER(NAME)");
  EXPECT_EQ(t.for_expression, "AMOUNT > 0");
  EXPECT_EQ(t.final_avail, 12);

  // The sizes are checked against each other as well as alone: an entry of 8 cannot hold a 10-byte
  // key with its 4-byte pointer, and 200 entries of 16 need 3200 bytes of a page with 1016. The
  // two fills cover whole expression slots, 221 and 262 bytes, so no NUL ends the text.
  const std::vector<std::function<void(uint8_t*)>> damage = {
      [](uint8_t* b) { b[9] = 'X'; },                      // key type
      [](uint8_t* b) { b[9] = 'N'; },                      // numeric keys are 12 bytes
      [](uint8_t* b) { coding::put_u16(b + 12, 0); },      // key length 0
      [](uint8_t* b) { coding::put_u16(b + 18, 8); },      // entry shorter than key + pointer
      [](uint8_t* b) { coding::put_u16(b + 14, 200); },    // more keys than a page holds
      [](uint8_t* b) { coding::put_u16(b + 14, 1); },      // fewer than two
      [](uint8_t* b) { coding::put_i32(b + 0, 3); },       // root inside the file header
      [](uint8_t* b) { std::memset(b + 24, 'A', 221); },   // expression without NUL
      [](uint8_t* b) { std::memset(b + 762, 'A', 262); },  // FOR expression without NUL
  };
  for (size_t i = 0; i < damage.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> broken = bytes;
    damage[i](broken.data());
    expect_corrupt([&] { mdx::decode_tag_header(broken.data(), 1024, kFile); });
  }
}

TEST(MdxLayout, PagesRoundTripAndDamage) {
  // A 5-byte key and its 4-byte pointer make 9, rounded up to an entry of 12. The first entry
  // starts at offset 8 with its pointer, followed by the key.
  const auto g = mdx::geometry_for(5);
  std::vector<uint8_t> bytes(1024);
  mdx::MdxPage leaf_page{7, true, {leaf(3, "ALPHA"), leaf(1, "BETA")}};
  mdx::encode_page(leaf_page, g, ' ', bytes.data());
  EXPECT_EQ(coding::get_u32(&bytes[0]), 2u);
  EXPECT_EQ(coding::get_u32(&bytes[4]), 7u);
  // decode_page is not told the kind of page: it has to find leaf or interior from the bytes.
  // Short keys come back filled to the key length, "BETA" as "BETA ".
  auto back = mdx::decode_page(bytes.data(), g, kFile);
  EXPECT_TRUE(back.leaf);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[1].record, 1);
  EXPECT_EQ(back.entries[1].key, "BETA ");

  // The last child stands for the keys beyond the last one, so its own key is empty and the stored
  // count leaves it out.
  mdx::MdxPage interior{0, false, {node(6, "BETA"), node(8, "")}};
  mdx::encode_page(interior, g, ' ', bytes.data());
  EXPECT_EQ(coding::get_u32(&bytes[0]), 1u);  // one key, two children
  back = mdx::decode_page(bytes.data(), g, kFile);
  EXPECT_FALSE(back.leaf);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[1].child, 8);

  std::vector<uint8_t> broken = bytes;
  coding::put_u32(broken.data(), 200);  // more keys than fit
  expect_corrupt([&] { mdx::decode_page(broken.data(), g, kFile); });
  broken = bytes;
  coding::put_i32(broken.data() + 8, 2);  // child inside the file header
  expect_corrupt([&] { mdx::decode_page(broken.data(), g, kFile); });
  // Back to a leaf page, since the same four bytes at offset 8 are a child block in an interior
  // page and a record number in a leaf.
  mdx::encode_page(leaf_page, g, ' ', broken.data());
  coding::put_i32(broken.data() + 8, -4);  // record number
  expect_corrupt([&] { mdx::decode_page(broken.data(), g, kFile); });
}

TEST(MdxLayout, OverlongNamesExpressionsAndA48thTagAreRefused) {
  // The longest texts that fit: 220 and 261 characters leave one byte for the NUL in slots of 221
  // and 262. One character more is refused below.
  EXPECT_NO_THROW(mdx::check_tag_fits("TENLETTERS", std::string(220, 'A'), std::string(261, 'B')));
  EXPECT_EQ(error_of([] { mdx::check_tag_fits("ELEVENCHARS", "A", ""); }),
            "Tag name ELEVENCHARS is longer than 10 characters");
  EXPECT_NE(error_of([] { mdx::check_tag_fits("A", std::string(221, 'A'), ""); }), "");
  EXPECT_NE(error_of([] { mdx::check_tag_fits("A", "A", std::string(262, 'B')); }), "");
  // The argument is the number of tags already there: with 46 a 47th may still be added, with 47
  // the file is full.
  EXPECT_NO_THROW(mdx::check_tag_room(46, kFile));
  EXPECT_EQ(error_of([] { mdx::check_tag_room(47, kFile); }),
            "Index file ORDERS.MDX cannot hold more than 47 tags");
}

// An entry holds a child, a record number and the key, so 10 + 8 = 18 is rounded up to 20, and 508
// bytes after the count take 25 of them. For 'N' the entry follows the length passed in, 12 + 8 =
// 20, although the stored key is a double of 8 bytes.
TEST(NdxLayout, GeometryHeaderAndPages) {
  struct Case {
    char type;
    int32_t length, key_length, entry_length, max_keys;
  } cases[] = {{'C', 10, 10, 20, 25}, {'N', 12, 8, 20, 25}, {'D', 8, 8, 16, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto g = ndx::geometry_for(c.type, c.length);
    EXPECT_EQ(g.key_length, c.key_length);
    EXPECT_EQ(g.entry_length, c.entry_length);
    EXPECT_EQ(g.max_keys, c.max_keys);
  }

  ndx::NdxHeader h;
  h.root = 3;
  h.next_free = 9;
  h.numeric = true;
  h.unique = true;
  h.geometry = ndx::geometry_for('N', 12);
  h.key_expression = "AMOUNT";
  std::vector<uint8_t> bytes(512);
  ndx::encode_header(h, bytes.data());
  EXPECT_EQ(coding::get_u16(&bytes[12]), 8);
  EXPECT_EQ(coding::get_u16(&bytes[16]), 1);
  const auto back = ndx::decode_header(bytes.data(), kFile);
  EXPECT_EQ(back.root, 3);
  EXPECT_EQ(back.next_free, 9);
  EXPECT_TRUE(back.unique);
  EXPECT_EQ(back.key_expression, "AMOUNT");

  // The valid header has 8-byte keys in entries of 20, so an entry of 12 is too short for 8 + 8,
  // and 60 entries would need 1200 bytes of a 512-byte page. The expression slot runs from offset
  // 24 to the end of the page, 488 bytes.
  const std::vector<std::function<void(uint8_t*)>> damage = {
      [](uint8_t* b) { coding::put_u16(b + 12, 0); },     // key length
      [](uint8_t* b) { coding::put_u16(b + 12, 12); },    // doubles are 8 bytes
      [](uint8_t* b) { coding::put_u16(b + 18, 12); },    // entry shorter than key + pointers
      [](uint8_t* b) { coding::put_u16(b + 14, 60); },    // more keys than a page holds
      [](uint8_t* b) { coding::put_i32(b + 0, 0); },      // root is the header
      [](uint8_t* b) { std::memset(b + 24, 'A', 488); },  // expression without NUL
  };
  for (size_t i = 0; i < damage.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> broken = bytes;
    damage[i](broken.data());
    expect_corrupt([&] { ndx::decode_header(broken.data(), kFile); });
  }

  // The pages go into the buffer that held the header, so encode_page must leave none of its old
  // contents where decode_page would take them for entries.
  const auto g = ndx::geometry_for('C', 4);
  ndx::NdxPage interior{false, {node(2, "AB"), node(5, "")}};
  ndx::encode_page(interior, g, ' ', bytes.data());
  EXPECT_EQ(coding::get_u32(&bytes[0]), 1u);
  auto page = ndx::decode_page(bytes.data(), g, kFile);
  EXPECT_FALSE(page.leaf);
  ASSERT_EQ(page.entries.size(), 2u);
  EXPECT_EQ(page.entries[0].key, "AB  ");
  EXPECT_EQ(page.entries[1].child, 5);

  ndx::NdxPage leaf_page{true, {leaf(4, "AB"), leaf(2, "CD")}};
  ndx::encode_page(leaf_page, g, ' ', bytes.data());
  page = ndx::decode_page(bytes.data(), g, kFile);
  EXPECT_TRUE(page.leaf);
  EXPECT_EQ(page.entries[1].record, 2);
  std::vector<uint8_t> broken = bytes;
  coding::put_u32(broken.data(), 100);
  expect_corrupt([&] { ndx::decode_page(broken.data(), g, kFile); });
  broken = bytes;
  // Entries start after the 4-byte count and are 12 bytes long here, with the child first: 4 + 12
  // + 4 is the record number of the second. A leaf entry with record 0 names no record and is
  // refused.
  coding::put_i32(broken.data() + 4 + 12 + 4, 0);  // second entry without record number
  expect_corrupt([&] { ndx::decode_page(broken.data(), g, kFile); });

  // 487 characters and a NUL fill the 488-byte slot exactly.
  EXPECT_NO_THROW(ndx::check_expression(std::string(487, 'A')));
  EXPECT_NE(error_of([] { ndx::check_expression(std::string(488, 'A')); }), "");
}

TEST(NtxLayout, GeometryHeaderAndPages) {
  // A page starts with a 2-byte count and 51 offsets of 2 bytes, one more than MaxKeys for the
  // last child, so entries begin at 2 + 102 = 104. Entries of 10 + 8 = 18 then end at 104 + 51 x
  // 18 = 1022, just inside the 1024 bytes.
  const auto g = ntx::geometry_for(10);
  EXPECT_EQ(g.max_keys, 50);
  EXPECT_EQ(g.entry_length, 18);
  EXPECT_EQ(ntx::entry_offset(g, 0), 104);

  ntx::NtxHeader h;
  h.update_counter = 7;
  // Roots and children are byte offsets in NTX files, not block numbers as in the other two
  // formats: 2048 is the third page of 1024 bytes.
  h.root = 2048;
  h.geometry = ntx::geometry_for(6);
  h.decimals = 2;
  h.key_expression = "AMOUNT";
  h.descending = true;
  h.has_for = true;
  h.for_expression = "AMOUNT > 0";
  std::vector<uint8_t> bytes(1024);
  ntx::encode_header(h, bytes.data());
  EXPECT_EQ(coding::get_u16(&bytes[0]), 7);
  EXPECT_EQ(ntx::decode_update_counter(bytes.data()), 7);
  const auto back = ntx::decode_header(bytes.data(), kFile);
  EXPECT_EQ(back.root, 2048);
  EXPECT_EQ(back.decimals, 2);
  EXPECT_TRUE(back.descending);
  EXPECT_TRUE(back.has_for);
  EXPECT_EQ(back.for_expression, "AMOUNT > 0");

  // With 6-byte keys an entry must be 14, which makes 20 wrong. 80 keys need 2 + 162 bytes of
  // count and offsets and 81 x 14 = 1134 of entries, more than a page. A root must be a multiple
  // of 1024 and not 0.
  const std::vector<std::function<void(uint8_t*)>> damage = {
      [](uint8_t* b) { coding::put_u16(b + 0, 9); },      // signature
      [](uint8_t* b) { coding::put_u16(b + 12, 20); },    // entry length
      [](uint8_t* b) { coding::put_u16(b + 18, 1); },     // MaxKeys
      [](uint8_t* b) { coding::put_u16(b + 18, 80); },    // pages overflow
      [](uint8_t* b) { coding::put_u16(b + 16, 9); },     // decimals beyond the key
      [](uint8_t* b) { coding::put_i32(b + 4, 1000); },   // root not a page offset
      [](uint8_t* b) { coding::put_i32(b + 4, 0); },      // root is the header
      [](uint8_t* b) { std::memset(b + 22, 'A', 256); },  // expression without NUL
  };
  for (size_t i = 0; i < damage.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> broken = bytes;
    damage[i](broken.data());
    expect_corrupt([&] { ntx::decode_header(broken.data(), kFile); });
  }

  // An NTX interior entry is a key of its own with a record, besides the child before it; the
  // closing entry has a child alone and is not counted. The key is filled with blanks to the 10
  // bytes of g, not the 6 of the header above.
  ntx::NtxPage interior{false, {{1024, 5, "AB"}, {3072, 0, ""}}};
  ntx::encode_page(interior, g, bytes.data());
  EXPECT_EQ(coding::get_u16(&bytes[0]), 1);
  EXPECT_EQ(coding::get_u16(&bytes[2]), 104);
  auto page = ntx::decode_page(bytes.data(), g, kFile);
  EXPECT_FALSE(page.leaf);
  ASSERT_EQ(page.entries.size(), 2u);
  EXPECT_EQ(page.entries[0].record, 5);
  EXPECT_EQ(page.entries[0].key, "AB        ");
  EXPECT_EQ(page.entries[1].child, 3072);

  // Other writers shuffle the offsets: entries are found through them.
  ntx::NtxPage leaf_page{true, {leaf(4, "AB"), leaf(2, "CD")}};
  ntx::encode_page(leaf_page, g, bytes.data());
  // 122 is 104 + 18, the second entry. Swapping the two offsets moves no entry, yet record 2 must
  // now come first, so a reader that stepped through the page by entry length would fail here.
  coding::put_u16(&bytes[2], 122);
  coding::put_u16(&bytes[4], 104);
  page = ntx::decode_page(bytes.data(), g, kFile);
  EXPECT_EQ(page.entries[0].record, 2);
  EXPECT_EQ(page.entries[1].record, 4);

  std::vector<uint8_t> broken = bytes;
  coding::put_u16(broken.data(), 51);  // more keys than MaxKeys
  expect_corrupt([&] { ntx::decode_page(broken.data(), g, kFile); });
  broken = bytes;
  // An entry needs 18 bytes, and from 1020 just 4 are left in the page.
  coding::put_u16(broken.data() + 2, 1020);  // entry beyond the page
  expect_corrupt([&] { ntx::decode_page(broken.data(), g, kFile); });
  broken = bytes;
  coding::put_u16(broken.data() + 2, 10);  // entry inside the offset table
  expect_corrupt([&] { ntx::decode_page(broken.data(), g, kFile); });
  // Encoding the interior page again also puts the offsets back in order, so the first entry is at
  // 104 once more and its first four bytes are the child overwritten next.
  ntx::encode_page(interior, g, broken.data());
  coding::put_i32(broken.data() + 104, 1000);  // child not a page offset
  expect_corrupt([&] { ntx::decode_page(broken.data(), g, kFile); });

  // The key expression has room for 255 characters and the FOR expression for 741, each with a NUL
  // after it; both limits are tried at the last length that fits and one beyond.
  EXPECT_NO_THROW(ntx::check_expressions(std::string(255, 'A'), std::string(741, 'B')));
  EXPECT_NE(error_of([] { ntx::check_expressions(std::string(256, 'A'), ""); }), "");
  EXPECT_NE(error_of([] { ntx::check_expressions("A", std::string(742, 'B')); }), "");
}
