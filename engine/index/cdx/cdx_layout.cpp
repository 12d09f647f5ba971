/*
 * Turns tag headers and node pages into their disk bytes and back, and works out how leaf keys
 * compress. Header values are checked by header_problem before encode_header writes them, and
 * decode_header makes its own range checks on the way in. For leaves, trail_of and dup_of decide
 * which bytes of a key are left out; the size functions, the split search and encode_node all
 * count with them, so a page judged to fit is also one that can be written, provided both sides
 * use the same entry width. No state is kept between calls.
 */
#include "engine/index/cdx/cdx_layout.h"

#include <algorithm>
#include <cstring>

#include "engine/base/gs_errors.h"
#include "engine/base/le_coding.h"

namespace engine::cdx {

using coding::get_u16;
using coding::get_u32;
using coding::get_u32_be;
using coding::put_u16;
using coding::put_u32;
using coding::put_u32_be;

void raise_corrupted(std::string_view name) { gsRaiseError(GSMsg::IndexCorrupted, {name}); }

// ---- tag header -------------------------------------------------------

std::string header_problem(const TagHeader& h) {
  // At the upper limit of 240 an interior entry takes 248 bytes and 500 / 248 still gives 2, the
  // fewest entries an interior page may have room for.
  if (h.key_length < 1 || h.key_length > kMaxKeyLength || max_interior_keys(h.key_length) < 2)
    return "key length must be 1-240 bytes";
  if (h.key_expr.find('\0') != std::string::npos || h.for_expr.find('\0') != std::string::npos)
    return "expression holds a NUL byte";
  // Both terminating NULs count even when there is no FOR expression, so the two texts share 510
  // characters.
  if (h.key_expr.size() + 1 + h.for_expr.size() + 1 > static_cast<size_t>(kExprArea))
    return "key and FOR expressions are too long";
  if (h.conditional() != !h.for_expr.empty()) return "FOR flag does not match the FOR expression";
  return {};
}

void encode_header(const TagHeader& h, unsigned char* out) {
  // The zeroes also serve as the terminators of both expressions, which are copied below without
  // their NULs.
  std::memset(out, 0, kHeaderSize);
  put_u32(out + hdr::kRoot, static_cast<uint32_t>(h.root));
  // The change counter is stored high byte first, unlike the root offset before it; ExternalChange
  // reads it the same way.
  put_u32_be(out + hdr::kChange, h.change_counter);
  put_u16(out + hdr::kKeyLen, static_cast<uint16_t>(h.key_length));
  out[hdr::kOptions] = h.options;
  out[hdr::kSignature] = h.general ? 2 : 1;
  if (h.general) std::memcpy(out + hdr::kCollation, "GENERAL", 7);
  put_u16(out + hdr::kDescending, h.descending ? 1 : 0);
  const auto key_len = static_cast<uint16_t>(h.key_expr.size());
  // Stored lengths include the NUL. An empty key expression, as the directory has, gives 0 here
  // but 1 in the second length field.
  put_u16(out + hdr::kKeyExprLen, h.key_expr.empty() ? 0 : static_cast<uint16_t>(key_len + 1));
  put_u16(out + hdr::kForExprLen,
          static_cast<uint16_t>(h.conditional() ? h.for_expr.size() + 1 : 1));
  put_u16(out + hdr::kKeyExprLen2, static_cast<uint16_t>(key_len + 1));
  unsigned char* expr = out + hdr::kExpressions;
  std::memcpy(expr, h.key_expr.data(), h.key_expr.size());
  if (h.conditional()) std::memcpy(expr + key_len + 1, h.for_expr.data(), h.for_expr.size());
}

namespace {

// A NUL-terminated text inside [p, end); false when no NUL ends it.
bool read_cstring(const unsigned char* p, const unsigned char* end, std::string& out) {
  const auto* nul =
      static_cast<const unsigned char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
  if (!nul) return false;
  out.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(nul - p));
  return true;
}

}  // namespace

// The stored expression lengths are not consulted: the texts are found by their NULs. On false, h
// may already be partly filled, so callers must not use it.
bool decode_header(const unsigned char* in, int64_t file_size, TagHeader& h) {
  h.root = static_cast<int32_t>(get_u32(in + hdr::kRoot));
  if (h.root <= 0 || h.root % kPageSize != 0) return false;
  // A file_size of 0 means the size is unknown and skips this check.
  if (file_size > 0 && static_cast<int64_t>(h.root) + kPageSize > file_size) return false;
  h.change_counter = get_u32_be(in + hdr::kChange);
  h.key_length = get_u16(in + hdr::kKeyLen);
  if (h.key_length < 1 || h.key_length > kMaxKeyLength) return false;
  h.options = in[hdr::kOptions];
  // One byte more than is copied, so the name ends in a NUL even when all eight bytes are used.
  char coll[9] = {};
  std::memcpy(coll, in + hdr::kCollation, 8);
  std::string name(coll);
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  h.general = name == "GENERAL";
  h.descending = get_u16(in + hdr::kDescending) != 0;
  const unsigned char* expr = in + hdr::kExpressions;
  const unsigned char* end = in + kHeaderSize;
  if (!read_cstring(expr, end, h.key_expr)) return false;
  h.for_expr.clear();
  // The FOR text starts behind the key's NUL. If that NUL is the last byte of the header, the
  // range left to search is empty and the header is refused.
  if (h.conditional() && !read_cstring(expr + h.key_expr.size() + 1, end, h.for_expr)) return false;
  return true;
}

// ---- leaf compression ---------------------------------------------------

LeafParams leaf_params(int32_t key_length, uint32_t max_recno, bool bulk) {
  // Counts the bits needed to write key_length itself, since a key of nothing but filler has a
  // trail of the full length. For length 10 that is 4 bits and a mask of 15; two bytes then leave
  // 16 - 8 = 8 record bits, enough for 255. With 300 records a third byte is added, giving 16
  // bits.
  int d = 0;
  while ((key_length >> d) != 0) ++d;
  LeafParams p{};
  p.dup_bits = p.trl_bits = static_cast<uint8_t>(d);
  p.dup_mask = p.trl_mask = static_cast<uint8_t>((1u << d) - 1);
  p.short_bytes = bulk ? 3 : 2;
  int bits = 8 * p.short_bytes - 2 * d;
  if (bits < 0) {  // cannot happen for key lengths up to 240; keep the maths honest
    ++p.short_bytes;
    bits += 8;
  }
  uint64_t mask = (uint64_t{1} << bits) - 1;
  while (mask < max_recno && bits < 32) {
    ++p.short_bytes;
    bits += 8;
    mask = mask * 256 + 255;
  }
  // Short keys can pass 32 on the last step: length 1 goes 14, 22, 30, 38. Record numbers have 32
  // bits, so the surplus stays unused.
  p.rec_bits = static_cast<uint8_t>(std::min(bits, 32));
  p.rec_mask = static_cast<uint32_t>(std::min<uint64_t>(mask, 0xFFFFFFFFu));
  return p;
}

namespace {

int32_t trail_of(const std::string& key, char filler) {
  int32_t t = 0;
  for (size_t i = key.size(); i > 0 && key[i - 1] == filler; --i) ++t;
  return t;
}

// Stopping at the trail keeps a filler byte from being counted both as shared and as trailing,
// which would make the stored length negative. Both keys must have the same length.
int32_t dup_of(const std::string& prev, const std::string& key, int32_t trail) {
  const int32_t limit = static_cast<int32_t>(key.size()) - trail;
  int32_t d = 0;
  while (d < limit && prev[static_cast<size_t>(d)] == key[static_cast<size_t>(d)]) ++d;
  return d;
}

}  // namespace

// With blank filler, length 10 and 3-byte entries, "SMITHSON" after "SMITH" has 2 trailing and 5
// shared bytes and takes 3 + 10 - 5 - 2 = 6; as a page's first it takes 11.
int32_t leaf_entry_bytes(const Entry* prev, const Entry& entry, int32_t key_length, char filler,
                         int32_t short_bytes) {
  const int32_t trail = trail_of(entry.key, filler);
  const int32_t dup = prev ? dup_of(prev->key, entry.key, trail) : 0;
  return short_bytes + key_length - dup - trail;
}

int32_t leaf_bytes(const std::vector<Entry>& entries, size_t from, size_t to, int32_t key_length,
                   char filler, int32_t short_bytes) {
  int32_t total = 0;
  for (size_t i = from; i < to; ++i)
    total += leaf_entry_bytes(i == from ? nullptr : &entries[i - 1], entries[i], key_length, filler,
                              short_bytes);
  return total;
}

size_t leaf_split_point(const std::vector<Entry>& entries, int32_t key_length, char filler,
                        int32_t short_bytes) {
  const size_t n = entries.size();
  if (n < 2) return 0;
  // cost[i]: bytes of entry i after entry i - 1; alone[i]: as a page's first.
  std::vector<int32_t> cost(n), alone(n);
  for (size_t i = 0; i < n; ++i) {
    const int32_t trail = trail_of(entries[i].key, filler);
    alone[i] = short_bytes + key_length - trail;
    cost[i] = i == 0 ? alone[i]
                     : short_bytes + key_length - trail -
                           dup_of(entries[i - 1].key, entries[i].key, trail);
  }
  // Running totals give the size of the left part of any cut directly, so every cut is tried in
  // one pass.
  std::vector<int32_t> prefix(n + 1, 0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + cost[i];
  size_t best = 0;
  int32_t best_gap = 0;
  for (size_t k = 1; k < n; ++k) {
    const int32_t left = prefix[k];
    // Entry k becomes the first of its page and loses its shared bytes, so its cost is exchanged.
    // With a total of 600, 300 on the left, and entry k costing 6 after its neighbour but 11
    // alone, the right side is 305.
    const int32_t right = prefix[n] - prefix[k] - cost[k] + alone[k];
    if (left > kLeafData || right > kLeafData) continue;
    const int32_t gap = std::abs(left - right);
    // Cuts start at 1, so 0 can stand for none found yet; of equal gaps the earliest cut stays.
    if (best == 0 || gap < best_gap) best = k, best_gap = gap;
  }
  return best;
}

// ---- node pages -----------------------------------------------------------

Node decode_node(const unsigned char* page, int32_t key_length, char filler,
                 std::string_view name) {
  std::vector<Entry> entries;
  Node n = decode_node_with(
      page, key_length, filler, name, [&](const char* key, uint32_t recno, uint32_t child) {
        entries.push_back({std::string(key, static_cast<size_t>(key_length)), recno, child});
      });
  n.entries = std::move(entries);
  return n;
}

Node decode_node_with(const unsigned char* page, int32_t key_length, char filler,
                      std::string_view name, const EntrySink& emit) {
  return decode_node_into(page, key_length, filler, name, emit);
}

bool encode_node(const Node& n, int32_t key_length, char filler, uint32_t max_recno, bool bulk,
                 unsigned char* page) {
  // The page is built here and copied out at the end, which leaves the caller's buffer as it was
  // when the entries do not fit.
  unsigned char out[kPageSize] = {};
  put_u16(out + node::kAttr, n.attr);
  put_u16(out + node::kCount, static_cast<uint16_t>(n.entries.size()));
  put_u32(out + node::kLeft, static_cast<uint32_t>(n.left));
  put_u32(out + node::kRight, static_cast<uint32_t>(n.right));
  if (!n.leaf()) {
    if (n.entries.size() > static_cast<size_t>(max_interior_keys(key_length))) return false;
    std::memset(out + node::kEntries, filler, kInteriorData);
    for (size_t i = 0; i < n.entries.size(); ++i) {
      unsigned char* e = out + node::kEntries + i * static_cast<size_t>(key_length + 8);
      std::memcpy(e, n.entries[i].key.data(), static_cast<size_t>(key_length));
      // Interior entries hold their numbers high byte first, while the page's own links are low
      // byte first.
      put_u32_be(e + key_length, n.entries[i].recno);
      put_u32_be(e + key_length + 4, n.entries[i].child);
    }
    std::memcpy(page, out, kPageSize);
    return true;
  }
  // Without this a record number above the caller's figure would lose its high bits to the mask.
  for (const Entry& e : n.entries) max_recno = std::max(max_recno, e.recno);
  const LeafParams p = leaf_params(key_length, max_recno, bulk);
  // Each entry's trailing and shared bytes, worked out once for the size
  // check and the writing.
  const size_t count = n.entries.size();
  std::vector<int32_t> trails(count), dups(count);
  int32_t used = 0;
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = n.entries[i];
    trails[i] = trail_of(e.key, filler);
    dups[i] = i == 0 ? 0 : dup_of(n.entries[i - 1].key, e.key, trails[i]);
    used += p.short_bytes + key_length - dups[i] - trails[i];
  }
  if (used > kLeafData) return false;
  put_u16(out + node::kFreeSpace, static_cast<uint16_t>(kLeafData - used));
  put_u32(out + node::kRecMask, p.rec_mask);
  out[node::kDupMask] = p.dup_mask;
  out[node::kTrlMask] = p.trl_mask;
  out[node::kRecBits] = p.rec_bits;
  out[node::kDupBits] = p.dup_bits;
  out[node::kTrlBits] = p.trl_bits;
  out[node::kShortBytes] = p.short_bytes;
  unsigned char* data = out + node::kLeafEntries;
  const int sb = p.short_bytes;
  // Key bytes are laid down from the end of the data area towards the front while the entries grow
  // from the front; the size check above keeps them from meeting.
  int32_t pos = kLeafData;
  for (size_t i = 0; i < n.entries.size(); ++i) {
    const Entry& e = n.entries[i];
    const int32_t trail = trails[i];
    const int32_t dup = dups[i];
    const int32_t stored = key_length - dup - trail;
    pos -= stored;
    std::memcpy(data + pos, e.key.data() + dup, static_cast<size_t>(stored));
    // For length 10 with 16 record bits, record 7 with 5 shared and 2 trailing bytes packs to
    // 0x250007, stored as 07 00 25.
    const uint64_t value = (e.recno & p.rec_mask) |
                           (static_cast<uint64_t>(dup) << p.rec_bits) |
                           (static_cast<uint64_t>(trail) << (p.rec_bits + p.dup_bits));
    for (int b = 0; b < sb; ++b)
      data[static_cast<int32_t>(i) * sb + b] = static_cast<unsigned char>(value >> (8 * b));
  }
  std::memcpy(page, out, kPageSize);
  return true;
}

}  // namespace engine::cdx
