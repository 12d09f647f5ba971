// Whether a text field's stored bytes read as a given text, told from the
// bytes where they lie in the record. A table dataset reads a character
// field (platform::TDataSet::StoredPlace) as its bytes without the blanks
// and zeros that end them, blanks alone being NULL, ASCII bytes as they are
// and every other byte decoded into a character of two or more bytes, none
// of them ASCII. So the field reads as an ASCII text that ends in neither a
// blank nor a zero exactly where its bytes are that text followed by blanks
// and zeros alone, in any code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace sql {

class StoredTextEquality {
 public:
  // Whether `text` is one the bytes decide: ASCII, not empty, and ending in
  // neither a blank nor a zero (a field never reads as such a text).
  static bool decides(std::string_view text);

  // The test of the field `width` bytes wide at `offset` in a record for
  // `text`. REQUIRES: decides(text).
  void plan(std::size_t offset, std::size_t width, std::string_view text);
  // The field of `record` reads as the text. Inline for the words of a
  // field of a word or more: a WHERE asks it for every record.
  bool equal(const char* record) const {
    if (width_ < 8) return !longer_ && matches<true>(record);
    const char* const bytes = record + offset_;
    for (const Word& word : words_) {
      std::uint64_t stored;
      std::memcpy(&stored, bytes + word.offset, sizeof stored);
      if (((stored | word.blanks) ^ word.want) != 0) return false;
    }
    return !words_.empty();
  }
  // The field of `record` is blanks and zeros alone: it reads as NULL.
  bool blank(const char* record) const;

 private:
  // A word of the field's bytes at `offset` matches where (word | blanks)
  // is `want`: the text's bytes as they are, each byte past the text a
  // blank or a zero (0x20 set in `blanks`).
  struct Word {
    std::uint32_t offset;
    std::uint64_t blanks;
    std::uint64_t want;
  };
  template <bool kText>
  bool matches(const char* record) const;

  std::size_t offset_ = 0;
  std::size_t width_ = 0;
  // The text is longer than the field: never equal.
  bool longer_ = false;
  // Words of eight (the last one ending the field, overlapping the one
  // before); empty in a field narrower than a word, whose bytes are
  // tested one by one against `text_`.
  std::vector<Word> words_;
  std::vector<Word> blank_words_;
  std::string_view text_;
};

}  // namespace sql
