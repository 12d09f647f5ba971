#include "sql/parse/qlexlib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/code_page.h"
#include "sql/base/qd_errors.h"

namespace sql {

namespace {

// The end of the run of ASCII bytes other than CR from `i` on: eight bytes
// a step while no byte of the eight ends it.
std::size_t ascii_run_end(std::string_view text, std::size_t i) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  while (i + 8 <= text.size()) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    const std::uint64_t cr = w ^ (kOnes * '\r');  // a zero byte where w has a CR
    if (((w | ((cr - kOnes) & ~cr)) & kHigh) != 0) break;
    i += 8;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80 && text[i] != '\r') ++i;
  return i;
}

}  // namespace

std::vector<char32_t>& TCustomLexer::spare_block() {
  thread_local std::vector<char32_t> spare;
  return spare;
}

TCustomLexer::~TCustomLexer() {
  // A block for a long text is not kept for the statements to come.
  constexpr std::size_t kKeptBlock = 4096;
  if (block_.capacity() == 0 || block_.capacity() > kKeptBlock) return;
  std::vector<char32_t>& spare = spare_block();
  if (spare.capacity() == 0) spare.swap(block_);
}

void TCustomLexer::SetInput(std::string_view text) {
  if (block_.capacity() == 0) block_.swap(spare_block());
  // Never more characters than bytes, and a line feed at the end: written
  // by index into room made at once, the bytes' room after it.
  const std::size_t room = text.size() + 1;
  block_.resize(room + (room + sizeof(char32_t) - 1) / sizeof(char32_t));
  char32_t* const chars = block_.data();
  // Bytes may be written over any object's storage.
  char* const bytes = reinterpret_cast<char*>(chars + room);
  // Where the lines start is worked out when first asked (line_of): only
  // errors and the script splitter ask.
  line_starts_.clear();
  pos_ = 0;
  match_start_ = 0;
  yylastchar = kEndOfInput;
  at_line_start_ = true;
  pending_ = false;
  yylval.yystring.clear();
  if (!text.empty() && ascii_run_end(text, 0) == text.size()) {
    // ASCII bytes without a CR, read as they are (most texts).
    const std::size_t n = text.size() + (text.back() != '\n' ? 1 : 0);
    std::memcpy(bytes, text.data(), text.size());
    bytes[n - 1] = '\n';
    narrow_ = {bytes, n};
    text_ = {};
    wide_pending_ = true;
    return;
  }
  wide_pending_ = false;
  std::size_t i = 0, n = 0;
  bool ascii = true;
  while (i < text.size()) {
    // A run of ASCII but CR widened in one go.
    std::size_t end = ascii_run_end(text, i);
    std::transform(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(end),
                   chars + n, [](char byte) { return static_cast<char32_t>(static_cast<unsigned char>(byte)); });
    n += end - i;
    i = end;
    if (i == text.size()) break;
    char32_t c = platform::next_utf8(text, i);
    if (c == '\r' && (i == text.size() || text[i] == '\n')) {
      // CR LF ends a line as LF does; so does a CR that ends the text.
      if (i < text.size()) ++i;
      c = '\n';
    }
    if (c >= 0x80) ascii = false;
    chars[n++] = c;
  }
  if (n > 0 && chars[n - 1] != '\n') chars[n++] = '\n';
  text_ = {chars, n};
  narrow_ = {};
  if (ascii && n > 0) {
    for (std::size_t k = 0; k < n; ++k) bytes[k] = static_cast<char>(chars[k]);
    narrow_ = {bytes, n};
  }
}

void TCustomLexer::widen() {
  char32_t* const chars = block_.data();
  std::transform(narrow_.begin(), narrow_.end(), chars,
                 [](char byte) { return static_cast<char32_t>(static_cast<unsigned char>(byte)); });
  text_ = {chars, narrow_.size()};
  wide_pending_ = false;
}

int TCustomLexer::line_of(std::size_t pos) const {
  if (line_starts_.empty()) {
    line_starts_.push_back(0);
    if (!narrow_.empty()) {
      for (std::size_t k = 0; k < narrow_.size(); ++k) {
        if (narrow_[k] == '\n') line_starts_.push_back(k + 1);
      }
    } else {
      for (std::size_t k = 0; k < text_.size(); ++k) {
        if (text_[k] == '\n') line_starts_.push_back(k + 1);
      }
    }
  }
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), pos);
  return static_cast<int>(it - line_starts_.begin()) - 1;
}

int TCustomLexer::yylineno() const { return pos_ == 0 ? 0 : line_of(pos_ - 1) + 1; }

int TCustomLexer::yycolno() const {
  if (pos_ == 0) return 0;
  const std::size_t last = pos_ - 1;
  const int line = line_of(last);
  return static_cast<int>(last - line_starts_[static_cast<std::size_t>(line)]) + 2;
}

std::string TCustomLexer::yytext() const {
  std::string out;
  assign_yytext(out);
  return out;
}

void TCustomLexer::assign_wide_yytext(std::string& out) const {
  const std::size_t length = pos_ - match_start_;
  // Most tokens are ASCII: one byte a character, written in place.
  out.resize(length);
  std::size_t k = 0;
  while (k < length && text_[match_start_ + k] < 0x80) {
    out[k] = static_cast<char>(text_[match_start_ + k]);
    ++k;
  }
  if (k == length) return;
  out.resize(k);
  for (k += match_start_; k < pos_; ++k) {
    const char32_t c = text_[k];
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else
      platform::append_utf8(out, c);
  }
}

char32_t TCustomLexer::get_char() {
  ensure_wide();
  return pos_ < text_.size() ? text_[pos_++] : kEndOfInput;
}

void TCustomLexer::unget_char() {
  if (pos_ > 0) --pos_;
}

void TCustomLexer::put_char(char32_t c) {
  if (c != 0 && c != kEndOfInput) platform::append_utf8(yyoutput, c);
}

void TCustomLexer::yyless(int n) { pos_ = match_start_ + static_cast<std::size_t>(n); }

void TCustomLexer::fatal(const char* text) {
  const std::string message = std::string("LexLib: ") + text;
  yyerrorfile += message;
  yyerrorfile += '\n';
  throw EQandorError(message);
}

void TCustomLexer::reset_scanner() {
  at_line_start_ = true;
  yylastchar = kEndOfInput;
  pending_ = false;
  match_start_ = pos_;
}

int TCustomLexer::scan(const YYLexTables& tables) {
  ensure_wide();
  for (;;) {
    if (!pending_) skip_dropped_chars();
    // Begin a match: state 1 at the start of a line, state 0 elsewhere.
    if (yylastchar != kEndOfInput) at_line_start_ = yylastchar == '\n';
    if (!pending_) match_start_ = pos_;
    const int kept = static_cast<int>(pos_ - match_start_);
    pending_ = false;
    yydone = false;

    // The automaton's walk in locals: the members are written once it ends.
    const char32_t* const text = text_.data();
    const std::size_t size = text_.size();
    std::size_t at = pos_;
    int state = at_line_start_ ? 1 : 0;
    int entries = 0;
    int best_len = -1;
    int best_rule = 0;
    for (;;) {
      const YYLexState& st = tables.states[state];
      if (st.match_hi != st.match_lo) {
        entries += st.match_hi - st.match_lo;
        if (entries > kMatchStackSize) {
          pos_ = at;
          fatal("match stack overflow");
        }
        const int rule = tables.rules[st.match_lo];
        if (rule > kMaxRules) {
          pos_ = at;
          fatal("too many rules");
        }
        best_len = static_cast<int>(at - match_start_);
        best_rule = rule;
      }
      if (st.trans_lo == st.trans_hi) break;
      if (at == size) break;
      const char32_t taken = text[at++];
      const unsigned cls = taken < 256 ? static_cast<unsigned>(taken) : kLexHighClass;
      const int next = tables.step[state * tables.column_count + tables.class_of[cls]];
      if (next < 0) break;
      state = next;
    }
    pos_ = at;

    if (best_len < 0) {
      // No rule matches: skip one character, or end the input.
      yyless(kept);
      match_start_ = pos_;
      yylastchar = kEndOfInput;
      const char32_t c = get_char();
      if (c != kEndOfInput) {
        put_char(c);
        match_start_ = pos_;
        continue;
      }
      at_line_start_ = true;
      reset_scanner();
      return 0;
    }
    yyless(best_len);
    yylastchar = best_len > 0 ? text_[match_start_ + best_len - 1] : kEndOfInput;
    if (kept == 0 && best_rule < 64 && (dropped_rules_ >> best_rule & 1) != 0) continue;
    yyaction(best_rule);
    if (yydone) return yyretval;
  }
}

}  // namespace sql
