/*
 * Tells from a record's raw bytes whether a field holds a given ASCII text, or is blank, without
 * decoding it. decides() screens the text, plan() turns the text and field width into eight-byte
 * masks and wanted values, and the tests apply those to each record. plan() must therefore run
 * before any test.
 */
#include "sql/expression/stored_text_equality.h"

#include <bit>
#include <cstring>

#include "platform/unaligned_word.h"

namespace sql {

namespace {

using platform::word_at;

bool blank_or_zero(char c) { return c == ' ' || c == '\0'; }

}  // namespace

bool StoredTextEquality::decides(std::string_view text) {
  if (text.empty() || blank_or_zero(text.back())) return false;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void StoredTextEquality::plan(std::size_t offset, std::size_t width, std::string_view text) {
  offset_ = offset;
  width_ = width;
  longer_ = text.size() > width;
  // Only a view is kept: the caller's characters must outlive the tests of a field narrower than
  // eight bytes.
  text_ = text;
  words_.clear();
  blank_words_.clear();
  if (width < 8) return;
  // The bytes' order in a word read from memory: the byte at `at` is
  // the word's byte (at - start) counted from its low end on a
  // little-endian host, from its high end on a big-endian one.
  const auto word_of = [&](std::size_t start, bool with_text) {
    Word word{static_cast<std::uint32_t>(start), 0, 0};
    for (std::size_t k = 0; k < 8; ++k) {
      const std::size_t at = start + k;
      const bool in_text = with_text && at < text.size();
      // Or-ing 0x20 turns a zero into a blank and keeps a blank; no other byte becomes 0x20, so
      // one comparison accepts exactly those two.
      const std::uint64_t blanks = in_text ? 0 : 0x20;
      const std::uint64_t want = in_text ? static_cast<unsigned char>(text[at]) : 0x20;
      const int shift = std::endian::native == std::endian::little ? 8 * static_cast<int>(k)
                                                                   : 8 * (7 - static_cast<int>(k));
      word.blanks |= blanks << shift;
      word.want |= want << shift;
    }
    return word;
  };
  for (std::size_t start = 0;; start += 8) {
    // The last word is pulled back to end with the field: width 10 gives starts 0 and 2, so no
    // read passes the field.
    if (start + 8 > width) start = width - 8;
    if (!longer_) words_.push_back(word_of(start, true));
    blank_words_.push_back(word_of(start, false));
    if (start + 8 == width) break;
  }
}

template <bool kText>
bool StoredTextEquality::matches(const char* record) const {
  const char* const bytes = record + offset_;
  if (width_ >= 8) {
    for (const Word& word : kText ? words_ : blank_words_) {
      if (((word_at(bytes + word.offset) | word.blanks) ^ word.want) != 0) return false;
    }
    return true;
  }
  for (std::size_t at = 0; at < width_; ++at) {
    const bool in_text = kText && at < text_.size();
    if (in_text ? bytes[at] != text_[at] : !blank_or_zero(bytes[at])) return false;
  }
  return true;
}

// The header's inline equal() calls this from other source files, which need the instantiation to
// link.
template bool StoredTextEquality::matches<true>(const char* record) const;

bool StoredTextEquality::blank(const char* record) const { return matches<false>(record); }

}  // namespace sql
