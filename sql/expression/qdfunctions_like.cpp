// LIKE: the pattern is compiled once into runs of literal text and
// single-character wildcards separated by "%"; matching takes the first run
// at the start, the last at the end and every run between at its leftmost
// place, which is exact for patterns of this kind.
#include "platform/utf8_chars.h"
#include "sql/expression/qdfunctions.h"

namespace sql {
namespace {

// Whether the run matches `text` at byte `pos`; the byte just after the match
// goes to `end`.
bool run_matches_at(const TLikeItem& run, std::string_view text, std::size_t pos,
                    std::size_t& end) {
  const std::string& pattern = run.LikeText;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pos >= text.size()) return false;
    if (run.Wildcards[i]) {
      pos += platform::utf8_char_size(text, pos);
    } else if (text[pos] == pattern[i]) {
      ++pos;
    } else {
      return false;
    }
  }
  end = pos;
  return true;
}

bool has_wildcard(const TLikeItem& run) {
  for (bool w : run.Wildcards) {
    if (w) return true;
  }
  return false;
}

// The leftmost place at or after `from` where the run matches; npos when none.
std::size_t find_run(const TLikeItem& run, std::string_view text, std::size_t from,
                     std::size_t& end) {
  if (!has_wildcard(run)) {
    const std::size_t at = text.find(run.LikeText, from);
    if (at != std::string_view::npos) end = at + run.LikeText.size();
    return at;
  }
  for (std::size_t pos = from; pos < text.size(); pos += platform::utf8_char_size(text, pos)) {
    if (run_matches_at(run, text, pos, end)) return pos;
  }
  return std::string_view::npos;
}

// Characters that the run matches (each wildcard one, literal bytes by their
// characters).
std::size_t run_chars(const TLikeItem& run) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < run.LikeText.size();) {
    if (run.Wildcards[i]) {
      ++count;
      ++i;
    } else {
      i += platform::utf8_char_size(run.LikeText, i);
      ++count;
    }
  }
  return count;
}

// The byte offset `chars` characters before the end of text; npos when the
// text is shorter.
std::size_t offset_from_end(std::string_view text, std::size_t chars) {
  const std::size_t length = platform::utf8_length(text);
  if (chars > length) return std::string_view::npos;
  return platform::utf8_offset(text, length - chars);
}

bool matches(const TLikeList& list, std::string_view text) {
  const int count = list.Count();
  std::size_t pos = 0, end = 0;
  for (int i = 0; i < count; ++i) {
    const TLikeItem& run = list.Item(i);
    switch (run.LikePos) {
      case TLikePos::lpNone:  // no "%" at all: the whole text
        return run_matches_at(run, text, 0, end) && end == text.size();
      case TLikePos::lpLeft:
        if (!run_matches_at(run, text, 0, end)) return false;
        pos = end;
        break;
      case TLikePos::lpMiddle:
        if (find_run(run, text, pos, end) == std::string_view::npos) return false;
        pos = end;
        break;
      case TLikePos::lpRight: {
        const std::size_t start = offset_from_end(text, run_chars(run));
        if (start == std::string_view::npos || start < pos) return false;
        if (!run_matches_at(run, text, start, end) || end != text.size()) return false;
        pos = end;
        break;
      }
    }
  }
  return true;
}

}  // namespace

TSQLLikeExpr::TSQLLikeExpr(ParamListPtr ParameterList, bool IsNotLike)
    : TFunction(std::move(ParameterList)), FIsNotLike(IsNotLike) {
  const std::string pattern = Param(1).AsString();
  std::string escape;
  if (ParameterCount() >= 3) {
    const std::string text = Param(2).AsString();
    if (!text.empty()) escape = std::string(platform::utf8_substr(text, 0, 1));
  }
  // Split at unescaped "%" into runs; "_" becomes a wildcard byte.
  std::vector<TLikeItem> runs(1);
  bool percent_first = false, percent_last = false;
  for (std::size_t i = 0; i < pattern.size();) {
    const std::size_t size = platform::utf8_char_size(pattern, i);
    const std::string_view c(pattern.data() + i, size);
    TLikeItem& run = runs.back();
    if (!escape.empty() && c == escape && i + size < pattern.size()) {
      // The escape makes the next character literal, whatever it is.
      const std::size_t next = platform::utf8_char_size(pattern, i + size);
      run.LikeText.append(pattern, i + size, next);
      run.Wildcards.insert(run.Wildcards.end(), next, false);
      i += size + next;
      continue;
    }
    if (c == "%") {
      if (i == 0) percent_first = true;
      if (i + 1 == pattern.size()) percent_last = true;
      if (!run.LikeText.empty() || runs.size() == 1) runs.emplace_back();
    } else if (c == "_") {
      run.LikeText.push_back('_');
      run.Wildcards.push_back(true);
    } else {
      run.LikeText.append(c);
      run.Wildcards.insert(run.Wildcards.end(), size, false);
    }
    i += size;
  }
  if (runs.size() == 1) {
    runs[0].LikePos = TLikePos::lpNone;
    runs[0].LikeCode = has_wildcard(runs[0]) ? TLikeCode::lcOnlyUnderscores : TLikeCode::lcSingle;
    AddToList(runs[0]);
    return;
  }
  // runs[0] is the text before the first "%"; the others follow a "%".
  for (std::size_t r = 0; r < runs.size(); ++r) {
    TLikeItem& run = runs[r];
    if (run.LikeText.empty()) continue;
    run.LikeCode = TLikeCode::lcMultiple;
    if (r == 0 && !percent_first) {
      run.LikePos = TLikePos::lpLeft;
    } else if (r + 1 == runs.size() && !percent_last) {
      run.LikePos = TLikePos::lpRight;
    } else {
      run.LikePos = TLikePos::lpMiddle;
    }
    AddToList(run);
  }
}

bool TSQLLikeExpr::AsBoolean() const {
  // A field's null test costs a read of its value: one read gives both.
  if (!Param(0).ReadString(FText)) return false;
  return matches(LikeList, FText) != FIsNotLike;
}

}  // namespace sql
