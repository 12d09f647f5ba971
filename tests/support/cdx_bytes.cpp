/*
 * Builds index files in memory as byte strings. compound_file drives the rest: for each tag it
 * appends a blank header, the leaf pages and then interior levels until one page is left, and only
 * then fills in the header, because the root's offset is not known sooner. The page builders take
 * ready offsets from their caller, and field_tag and the key functions put the input into the byte
 * order that the leaves rely on. Input that does not fit a page throws std::invalid_argument.
 */
#include "tests/support/cdx_bytes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace testing_support::cdx_bytes {

namespace {

constexpr int kPage = 512;
constexpr int kLeafData = 488;

void put16(std::string& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
void put32_be(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (3 - i)));
}

void check_length(const std::string& key, int key_length) {
  if (static_cast<int>(key.size()) != key_length)
    throw std::invalid_argument("key of " + std::to_string(key.size()) + " bytes, tag has " +
                                std::to_string(key_length));
}

}  // namespace

// Finds how many bits key_length itself takes, since a count can equal the whole key length. For
// 10, the shift by 4 is the first to give zero, so both counts get 4 bits and a 3-byte entry
// leaves 24 - 8 = 16 bits for the record.
LeafLayout layout_for(int key_length, int short_bytes) {
  int bits = 0;
  while ((key_length >> bits) != 0) ++bits;
  return {short_bytes, bits, bits};
}

// Stores each key without the start it shares with the key before it and without its trailing
// filler. With blank filler, "AC" padded to 10 after "AB" has trail 8, dup 1 and one stored byte,
// 'C'. For record 5 in 3 bytes the entry is 5 | 1 << 16 | 8 << 20 = 0x810005.
std::string leaf_page(uint16_t attr, int32_t left, int32_t right, int key_length, char filler,
                      const LeafLayout& layout, const std::vector<Key>& keys) {
  std::string page(kPage, '\0');
  put16(page, 0, attr);
  put16(page, 2, static_cast<uint32_t>(keys.size()));
  put32(page, 4, static_cast<uint32_t>(left));
  put32(page, 8, static_cast<uint32_t>(right));
  const int rec_bits = layout.record_bits();
  if (rec_bits < 1 || layout.short_bytes < 1 || layout.short_bytes > 4)
    throw std::invalid_argument("impossible leaf layout");
  const uint64_t rec_mask = (uint64_t{1} << rec_bits) - 1;
  put32(page, 14, static_cast<uint32_t>(rec_mask));
  page[18] = static_cast<char>((1u << layout.dup_bits) - 1);
  page[19] = static_cast<char>((1u << layout.trail_bits) - 1);
  page[20] = static_cast<char>(rec_bits);
  page[21] = static_cast<char>(layout.dup_bits);
  page[22] = static_cast<char>(layout.trail_bits);
  page[23] = static_cast<char>(layout.short_bytes);
  int tail = kLeafData;  // key bytes grow down from the end of the data area
  std::string previous;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i].bytes;
    check_length(key, key_length);
    if (keys[i].record > rec_mask) throw std::invalid_argument("record number too wide");
    // Filler is counted first and dup stops where it begins, so the two never overlap and stored
    // cannot go negative. A key equal to the one before it stores no bytes.
    int trail = 0;
    while (trail < key_length && key[static_cast<size_t>(key_length - 1 - trail)] == filler)
      ++trail;
    int dup = 0;
    if (i > 0)
      while (dup < key_length - trail && previous[static_cast<size_t>(dup)] == key[static_cast<size_t>(dup)])
        ++dup;
    if (dup >= (1 << layout.dup_bits) || trail >= (1 << layout.trail_bits))
      throw std::invalid_argument("count too wide for the layout");
    const int stored = key_length - dup - trail;
    tail -= stored;
    // Tested before the copy, so key bytes never run into the i + 1 entries packed so far.
    if (tail < static_cast<int>(i + 1) * layout.short_bytes)
      throw std::invalid_argument("leaf overflows");
    std::memcpy(page.data() + 24 + tail, key.data() + dup, static_cast<size_t>(stored));
    const uint64_t value = keys[i].record | (uint64_t(dup) << rec_bits) |
                           (uint64_t(trail) << (rec_bits + layout.dup_bits));
    for (int b = 0; b < layout.short_bytes; ++b)
      page[24 + i * static_cast<size_t>(layout.short_bytes) + static_cast<size_t>(b)] =
          static_cast<char>(value >> (8 * b));
    previous = key;
  }
  put16(page, 12,
        static_cast<uint32_t>(tail - static_cast<int>(keys.size()) * layout.short_bytes));
  return page;
}

std::string interior_page(uint16_t attr, int32_t left, int32_t right, int key_length, char filler,
                          const std::vector<Branch>& branches) {
  // The 12-byte page header leaves 500 bytes. With 10-byte keys an entry takes 18, so 27 fit (486)
  // and 28 do not (504).
  if (branches.size() * static_cast<size_t>(key_length + 8) > 500)
    throw std::invalid_argument("interior page overflows");
  std::string page(kPage, '\0');
  put16(page, 0, attr);
  put16(page, 2, static_cast<uint32_t>(branches.size()));
  put32(page, 4, static_cast<uint32_t>(left));
  put32(page, 8, static_cast<uint32_t>(right));
  std::fill(page.begin() + 12, page.end(), filler);
  for (size_t i = 0; i < branches.size(); ++i) {
    check_length(branches[i].key, key_length);
    const size_t at = 12 + i * static_cast<size_t>(key_length + 8);
    std::memcpy(page.data() + at, branches[i].key.data(), static_cast<size_t>(key_length));
    put32_be(page, at + static_cast<size_t>(key_length), branches[i].record);
    put32_be(page, at + static_cast<size_t>(key_length) + 4, branches[i].child);
  }
  return page;
}

// The zero bytes that end both expressions come from the blank string. With "NAME" and "AMT > 5",
// the first starts at 512 and the second at 517, and 504, 506 and 510 hold 5, 8 and 5. Both must
// fit, with their zero bytes, in the second 512 bytes.
std::string tag_header(int32_t root, int key_length, uint8_t options, const std::string& key_expr,
                       const std::string& for_expr, bool descending) {
  std::string h(1024, '\0');
  put32(h, 0, static_cast<uint32_t>(root));
  put16(h, 12, static_cast<uint32_t>(key_length));
  h[14] = static_cast<char>(options | (for_expr.empty() ? 0 : 0x08));
  h[15] = 1;
  put16(h, 502, descending ? 1 : 0);
  put16(h, 504, key_expr.empty() ? 0 : static_cast<uint32_t>(key_expr.size() + 1));
  put16(h, 506, static_cast<uint32_t>(for_expr.size() + 1));
  put16(h, 510, static_cast<uint32_t>(key_expr.size() + 1));
  std::memcpy(h.data() + 512, key_expr.data(), key_expr.size());
  std::memcpy(h.data() + 512 + key_expr.size() + 1, for_expr.data(), for_expr.size());
  return h;
}

TagSpec field_tag(const std::string& field, int key_length, char filler, int short_bytes,
                  std::vector<Key> keys, size_t per_leaf) {
  // std::string compares bytes as unsigned, so 0x80 sorts above 0x7F, as int_key and double_key
  // need.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Key& a, const Key& b) { return a.bytes < b.bytes; });
  TagSpec tag;
  tag.name = tag.key_expr = field;
  tag.key_length = key_length;
  tag.filler = filler;
  tag.layout = layout_for(key_length, short_bytes);
  // per_leaf must be above zero or i never advances. Five keys with per_leaf 2 give leaves of 2, 2
  // and 1.
  for (size_t i = 0; i < keys.size(); i += per_leaf)
    tag.leaves.emplace_back(keys.begin() + static_cast<std::ptrdiff_t>(i),
                            keys.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), i + per_leaf)));
  return tag;
}

// Each tag needs at least one leaf and each leaf at least one key, since front() and back() are
// called on them. Of two tags with the same name, the directory keeps the later one.
std::string compound_file(const std::vector<TagSpec>& tags) {
  std::string file(2 * kPage, '\0');  // the directory's header
  file += std::string(kPage, '\0');   // its root leaf, written last
  std::map<std::string, uint32_t> directory;
  for (const TagSpec& tag : tags) {
    const auto header_at = static_cast<int32_t>(file.size());
    file += std::string(2 * kPage, '\0');
    // Pages of one level: their offsets, highest keys and records.
    struct Placed {
      int32_t page;
      std::string high;
      uint32_t record;
    };
    std::vector<Placed> level;
    const auto first_leaf = static_cast<int32_t>(file.size());
    const bool single = tag.leaves.size() == 1;
    for (size_t i = 0; i < tag.leaves.size(); ++i) {
      const int32_t at = first_leaf + static_cast<int32_t>(i) * kPage;
      const int32_t left = i == 0 ? -1 : at - kPage;
      const int32_t right = i + 1 == tag.leaves.size() ? -1 : at + kPage;
      const uint16_t attr = static_cast<uint16_t>((single ? 3 : 2) | tag.extra_attr);
      file += leaf_page(attr, left, right, tag.key_length, tag.filler, tag.layout, tag.leaves[i]);
      const Key& last = tag.leaves[i].back();
      level.push_back({at, last.bytes, last.record});
    }
    // Each round puts up to fanout pages under one parent, so fanout must be at least 2 or the
    // level never shrinks. Three leaves with fanout 2 give two pages, then one root.
    while (level.size() > 1) {
      std::vector<Placed> upper;
      const size_t pages = (level.size() + static_cast<size_t>(tag.fanout) - 1) /
                           static_cast<size_t>(tag.fanout);
      const auto first = static_cast<int32_t>(file.size());
      for (size_t p = 0; p < pages; ++p) {
        std::vector<Branch> branches;
        for (size_t c = p * static_cast<size_t>(tag.fanout);
             c < std::min(level.size(), (p + 1) * static_cast<size_t>(tag.fanout)); ++c)
          branches.push_back({level[c].high, level[c].record, static_cast<uint32_t>(level[c].page)});
        const int32_t at = first + static_cast<int32_t>(p) * kPage;
        const uint16_t attr = static_cast<uint16_t>((pages == 1 ? 1 : 0) | tag.extra_attr);
        file += interior_page(attr, p == 0 ? -1 : at - kPage, p + 1 == pages ? -1 : at + kPage,
                              tag.key_length, tag.filler, branches);
        upper.push_back({at, branches.back().key, branches.back().record});
      }
      level = std::move(upper);
    }
    const std::string header =
        tag_header(level.front().page, tag.key_length, tag.options, tag.key_expr, tag.for_expr);
    // The header is as long as the blank space held for it, so no page offset moves.
    file.replace(static_cast<size_t>(header_at), header.size(), header);
    directory[tag.name] = static_cast<uint32_t>(header_at);
  }
  // The map gives the names in byte order. A tag's header offset takes the place of the record
  // number, and with 16 record bits an offset above 65535 makes leaf_page throw.
  std::vector<Key> names;
  for (const auto& [name, at] : directory) names.push_back({text_key(name, 10), at});
  const std::string header = tag_header(2 * kPage, 10, 0xE0, "");
  file.replace(0, header.size(), header);
  const std::string root = leaf_page(3, -1, -1, 10, ' ', layout_for(10, 3), names);
  file.replace(2 * kPage, root.size(), root);
  return file;
}

std::string int_key(int32_t value) {
  // -1 becomes 7F FF FF FF and 0 becomes 80 00 00 00, so negative values sort first.
  const uint32_t v = static_cast<uint32_t>(value) ^ 0x80000000u;
  std::string out(4, '\0');
  put32_be(out, 0, v);
  return out;
}

std::string double_key(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Negative numbers have all bits inverted, because larger magnitudes must sort lower; the others
  // just get the sign bit set. The first two bytes are 3F FF for -2.0, 40 0F for -1.0 and BF F0
  // for 1.0, in rising order.
  bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits | (uint64_t{1} << 63);
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[static_cast<size_t>(i)] = static_cast<char>(bits >> (8 * (7 - i)));
  return out;
}

std::string text_key(const std::string& text, int key_length) {
  std::string out = text.substr(0, static_cast<size_t>(key_length));
  out.resize(static_cast<size_t>(key_length), ' ');
  return out;
}

}  // namespace testing_support::cdx_bytes
