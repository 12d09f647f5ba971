// The joins of a SELECT with several FROM tables, one step per table after
// the first, in FROM order. For each row of the first table (the driving
// row) the steps are taken level by level: step d positions its table on
// each row whose condition holds, and the last level appends a result row.
//
// A step's condition is its ON text (explicit JOIN) or nothing (a join
// found in the WHERE, whose whole text is checked on every joined row).
// When the condition's top level is an AND of terms (or a single term) and
// terms are equalities between a field of the step's table and a field of
// an earlier table, those equalities are the step's key: the table is read
// once into a hash of its key values, and each driving row looks its key up
// instead of reading the table again. A NULL in a key never joins. Without
// a key the step reads every row of its table for each row before it.
// Where a side's key fields are read from their stored bytes alone, a row
// whose key bytes were seen before takes what they gave then (its key's
// rows, or an earlier row's matches) without reading its key as values
// (StoredKeyForms).
//
// A key's match is equal in every key value, so where the condition (or
// the WHERE of a join found there) is nothing but the key's equalities,
// and equal keys are equal values as the comparison sees them (texts with
// texts, numbers with numbers that a double holds exactly), it is not
// checked again on each joined row.
//
// A step whose condition has top-level AND terms comparing a
// number field of its table with one of an earlier table (<, <=, >, >=,
// <>) keeps its rows' values of those fields, read once, and positions its
// table only on the rows whose values pass them for the earlier row (the
// whole condition is still checked there); while every value is below 2^53
// in size, where a double compares as the integers do. A condition whose
// top level is an OR of such comparisons (= among them) positions the
// table on the rows that pass any of them; where each compares two number
// fields read in their own kinds, the comparisons of the values kept are
// the condition's own, and it is not checked again; so too an AND whose
// terms are such comparisons of number fields read in their own kinds,
// alone or beside the key's exact equalities (on the key's matches that
// pass them).
//
// A table without blob fields is also kept in memory, its records' buffers
// in one block (up to kRecordCacheBytes), and each candidate is shown from
// there instead of sought again through the dataset; a blob is read from
// the record the dataset stands on, so such a table is sought. The result
// rows then read the last table's fields once a row of it, the first time
// it is shown (RowFiller::keep_rows).
//
// Outer joins: LEFT (LEFT JOIN, LEFT INNER JOIN and LEFT OUTER JOIN) gives a
// row of the earlier tables that no row of the step's table matches once,
// with that table's fields NULL (the table is put on the query's disabled
// list meanwhile). RIGHT and FULL joins of two tables add, after the scan,
// every row of the second table that matched no row, with the first
// table's fields NULL; over more tables they are refused.
//
// Main thread only; owned by the statement analyzer.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset.h"
#include "sql/execution/stored_key_forms.h"
#include "sql/parse/qdjoin_item.h"
#include "sql/parse/qexpryacc.h"

namespace sql {

class TFieldExpr;

class JoinStep {
 public:
  JoinStep(TJoinAction action, int table, platform::TDataSet* dataset)
      : action_(action), table_(table), dataset_(dataset) {}
  // Leaves its records' block to the next step of the thread (see
  // prepare).
  ~JoinStep();
  JoinStep(const JoinStep&) = delete;
  JoinStep& operator=(const JoinStep&) = delete;

  TJoinAction action() const { return action_; }
  bool left_outer() const { return action_ == TJoinAction::jkLeftOuterJoin || full(); }
  bool right_outer() const {
    return action_ == TJoinAction::jkRightInnerJoin || action_ == TJoinAction::jkRightOuterJoin || full();
  }
  bool full() const { return action_ == TJoinAction::jkFullOuterJoin; }
  int table() const { return table_; }
  platform::TDataSet* dataset() const { return dataset_; }

  // The condition; nullptr when the WHERE holds it. Owned.
  void set_condition(std::unique_ptr<TExprParser> condition) { condition_ = std::move(condition); }
  bool condition_holds() const {
    return condition_by_key_ || (bounds_decide_ && narrowed_now_) || check_condition();
  }
  // Looks for the key among the top-level AND terms of `terms` (the
  // condition's, or given here, then kept by the step); the key's earlier
  // side must read one of the `earlier` datasets. Returns whether found.
  bool find_key(const std::vector<platform::TDataSet*>& earlier);
  bool find_key(std::unique_ptr<TExprParser> terms, const std::vector<platform::TDataSet*>& earlier);
  // ... among the top-level AND terms of `terms`, a tree the step does not
  // own: it must outlive the step's joins.
  bool find_key_among(const TExpression* terms, const std::vector<platform::TDataSet*>& earlier) {
    return terms != nullptr && find_key_in(terms, earlier);
  }
  bool has_key() const { return later_key_ != nullptr; }
  // `term` (an equality of two fields) holds for every match of the key,
  // as the table read in prepare() shows it.
  bool decides(const TExpression* term) const;

  // Terms of the WHERE that read this table alone (join_where.h): each row
  // is judged by them once, the first time it is joined, and the verdict
  // kept until the terms are set again. Valid while the terms live.
  void set_row_terms(std::vector<const TExpression*> terms);
  bool judges_rows() const { return !row_terms_.empty(); }
  // Whether the row for_each_candidate stands on passes the terms (of a
  // step that judges_rows()).
  bool row_passes(std::uint32_t row) {
    const std::uint8_t verdict = verdicts_[row];
    return verdict != 0 ? verdict == kPasses : judge_row(row);
  }

  // Reads the step's table: its records when they are kept (up to
  // `record_cache_bytes` of them), its bookmarks when they are not and, with
  // a key, the hash of its key values. The table is left at its end.
  static constexpr std::size_t kRecordCacheBytes = std::size_t{256} << 20;
  void prepare(std::size_t record_cache_bytes = kRecordCacheBytes);

  // Calls visit(row) for every row of the table that the earlier rows may
  // join (the key's matches, or every row), the table positioned on it.
  // `first`, where given, is the key's first match for the earlier rows
  // as they stand (first_key_match).
  template <typename Visit>
  void for_each_candidate(Visit visit, const std::uint32_t* first = nullptr);
  // The key's first match for the earlier rows as they stand into `first`;
  // false where no row matches (a step with a key).
  bool first_key_match(std::uint32_t& first) const {
    first = first_match();
    return first != kEnd;
  }
  // The rows no earlier row matched (for RIGHT and FULL joins).
  void mark_matched(std::uint32_t row) { matched_[row] = true; }
  std::int64_t row_count() const { return rows_; }
  bool matched(std::uint32_t row) const { return matched_[row]; }
  void position(std::uint32_t row) {
    show_now_ = true;
    place(row);
  }

  // Raised whenever the step's table stands on another record or is padded
  // (position() and padded() raise it): a row's reads of the table serve
  // later rows until it changes (RowFiller::follow_moves). The first step
  // also counts the driving table's rows.
  const std::uint64_t* moves() const { return &moves_; }
  // The table's fields read as NULL from now (a LEFT join's row that no row
  // matched), and again once that row is done: either way it shows no kept
  // row until the next position().
  void padded() {
    ++moves_;
    shown_ = kEnd;
  }
  const std::uint64_t* driving_moves() const { return &driving_moves_; }
  void driving_moved() { ++driving_moves_; }
  // Where the records are kept: the row position() showed last (kEnd
  // before the first and while padded), whose record the table stands on
  // from then until its next position(). nullptr when the table is sought
  // instead. Valid while the step lives; prepare() starts it again.
  const std::uint32_t* shown_row() const { return records_.empty() ? nullptr : &shown_; }
  // The kept records end to end, row r's at r * record_size(): the bytes
  // position(r) shows. Valid until the next prepare().
  const std::uint8_t* kept_records() const { return records_.data(); }
  std::size_t record_size() const { return record_size_; }
  // Whether for_each_candidate puts the table on each kept row's record
  // (it does where the condition must read the row). A caller that reads
  // none of the table's fields through it otherwise (RowFiller::keep_rows
  // shows a row itself where it must read it) saves the record's copy;
  // prepare() sets it again. position() always shows.
  void set_showing(bool showing) { showing_ = showing; }

 private:
  static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
  // position(), the record shown only where show_now_ (a table sought
  // always is). Inline: taken for every row joined.
  void place(std::uint32_t row) {
    ++moves_;
    if (records_.empty()) return seek(row);
    shown_ = row;
    if (show_now_) dataset_->ShowRecordBuffer(records_.data() + record_size_ * row, record_size_);
  }
  // condition_holds() decides without reading the row, `narrowed` telling
  // whether the bounds narrowed the rows of the earlier row.
  bool decided_unread(bool narrowed) const {
    return condition_by_key_ || (bounds_decide_ && narrowed) || !condition_ || condition_->Expression() == nullptr;
  }
  static constexpr std::uint8_t kPasses = 1;
  static constexpr std::uint8_t kFails = 2;
  // row_passes() of a row not judged yet. Out of line: once a row.
  [[gnu::noinline]] bool judge_row(std::uint32_t row);
  std::vector<const TExpression*> row_terms_;
  // A row's verdict: 0 before it is judged, then kPasses or kFails.
  std::vector<std::uint8_t> verdicts_;
  std::uint32_t first_match() const;
  // first_match() of a key of numbers. Out of line: the other keys' lookups
  // stay small.
  [[gnu::noinline]] std::uint32_t first_numbers_match() const;
  bool check_condition() const;
  // The bounds of a step without a key (see above).
  void find_bounds(const TExpression* root, const std::vector<platform::TDataSet*>& earlier);
  // The earlier sides' values, false when the bounds cannot narrow the
  // rows for this earlier row (a value too large); `none` when a NULL
  // lets no row pass.
  bool bound_values(std::vector<double>& values, bool& none) const;
  // The bounds as one earlier row's candidates read them (bound_values'
  // values): a copy of the pointers the visits of the rows leave alone.
  struct BoundsNow {
    const double* rows;
    const std::uint8_t* nulls;
    const double* values;
    const std::uint8_t* passes;
    std::size_t width;
    bool any;
    // Whether row `row` passes. As the comparison orders, a NaN is equal
    // to everything; a row's NULL (3 in `nulls`) shifts past every order.
    bool pass(std::uint32_t row) const {
      const double* const xs = rows + row * width;
      const std::uint8_t* const ns = nulls + row * width;
      if (width == 1) return ((passes[0] >> (1 + (xs[0] > values[0]) - (xs[0] < values[0]) + ns[0])) & 1) != 0;
      for (std::size_t b = 0; b < width; ++b) {
        const bool p = ((passes[b] >> (1 + (xs[b] > values[b]) - (xs[b] < values[b]) + ns[b])) & 1) != 0;
        if (p == any) return p;
      }
      return !any;
    }
  };
  // Of a step without a key, the rows each bound's sorted values let pass
  // for the earlier row, a bit a row in passing_ (the OR's union or the
  // AND's intersection of the bounds), once enough earlier rows came for
  // the sort to cost less than testing every row of each; false before.
  bool mark_passing();
  // Sets in `bits` the rows bound b passes for the earlier value.
  void mark_bound(std::size_t b, std::vector<std::uint64_t>& bits) const;
  // Each bound's rows with a value, in ascending order of it (ties in any
  // order), with those values; and its rows whose value is NaN, which is
  // equal to every value. Made by mark_passing.
  struct SortedBound {
    std::vector<std::uint32_t> rows;
    std::vector<double> values;
    std::vector<std::uint32_t> nans;
  };
  void sort_bounds();
  std::vector<SortedBound> sorted_bounds_;
  std::vector<std::uint64_t> passing_;
  std::vector<std::uint64_t> passing_term_;
  // The earlier rows for_each_candidate narrowed by the bounds since
  // prepare().
  std::uint32_t narrowed_calls_ = 0;
  static constexpr std::uint32_t kSortAfterCalls = 8;
  BoundsNow bounds_now() const {
    return {bound_rows_.data(), bound_nulls_.data(), earlier_values_.data(), passes_now_.data(), bounds_.size(),
            bounds_any_};
  }
  bool find_key_in(const TExpression* root, const std::vector<platform::TDataSet*>& earlier);

  TJoinAction action_;
  int table_;
  platform::TDataSet* dataset_;
  std::uint64_t moves_ = 1;
  std::uint32_t shown_ = kEnd;
  bool showing_ = true;
  // for_each_candidate's rows of the current earlier row are shown.
  bool show_now_ = true;
  std::uint64_t driving_moves_ = 1;
  std::unique_ptr<TExprParser> condition_;
  std::unique_ptr<TExprParser> key_owner_;
  // The first equality; with more (key_parts_ holds them all, the first
  // included) rows are hashed by all their values at once, as one text.
  const TExpression* later_key_ = nullptr;
  const TExpression* earlier_key_ = nullptr;
  bool text_key_ = false;
  struct KeyPart {
    const TExpression* later;
    const TExpression* earlier;
    bool text;
    // Equal keys are equal values: texts of two texts, or numbers of two
    // numbers (exact while every number keyed is below 2^53).
    bool exact;
  };
  std::vector<KeyPart> key_parts_;
  struct Bound {
    const TExpression* later;
    const TExpression* earlier;
    // The orders of the later value against the earlier that pass (later
    // op earlier): bit 1 + order for order -1 (less), 0 (equal) and 1
    // (greater).
    std::uint8_t passes;
  };
  // `term` as a bound (later op earlier); false when it is none. `exact`:
  // both fields are numbers read in their own kinds.
  bool as_bound(const TExpression* term, const std::vector<platform::TDataSet*>& earlier, bool equality,
                Bound& bound, bool& exact) const;
  std::vector<Bound> bounds_;
  // Row r's value of bound b at r * bounds_.size() + b; NULL (no value) as
  // 3 in bound_nulls_ (BoundsNow::pass), else 0.
  std::vector<double> bound_rows_;
  std::vector<std::uint8_t> bound_nulls_;
  bool bounds_usable_ = false;
  // The bounds are the terms of a top-level OR: a row passes any of them.
  bool bounds_any_ = false;
  // ... and they decide the condition whenever they narrow the rows: the
  // OR's terms, or the AND's terms with the key's parts (see find_key).
  bool bounds_decide_ = false;
  // Every bound of a top-level AND compares two numbers read in their own
  // kinds.
  bool and_bounds_exact_ = false;
  // The rows of the current earlier row were narrowed by the bounds.
  mutable bool narrowed_now_ = false;
  // Each bound's passes for the current earlier row: none where the
  // earlier value is NULL (a term of an OR that passes no row).
  mutable std::vector<std::uint8_t> passes_now_;
  mutable std::vector<double> earlier_values_;
  // Every top-level term of the condition is an exact part of the key.
  bool key_is_condition_ = false;
  // Every number of the later side's keys is held exactly by a double.
  bool numbers_exact_ = true;
  // The condition need not be checked on the key's matches.
  bool condition_by_key_ = false;
  bool composite_key() const { return key_parts_.size() > 1; }
  // How one side of the key (the step's table's, or the earlier tables')
  // is read for the current rows. Where every part of the side is a field
  // of one dataset of a kind read plainly in the part's type, the fields
  // are read in one call a row (platform::TDataSet::ReadPlainValues); a
  // side read otherwise asks each part's node.
  struct KeySide {
    enum class Kind : std::uint8_t { kText, kWhole, kDecimal };
    // nullptr: the nodes are read one by one.
    platform::TDataSet* dataset = nullptr;
    // A field node of the side: its dataset, disabled by an outer join,
    // reads every part as NULL.
    const TFieldExpr* node = nullptr;
    std::vector<const platform::TField*> fields;
    std::vector<Kind> kinds;
    std::vector<platform::TPlainValue> values;
  };
  void plan_side(bool later, KeySide& side) const;
  // Reads the side for the current rows; false when every part is NULL.
  static bool read_side(KeySide& side);
  // Part `part` of a side read by read_side, as text (`scratch` holds a
  // text read through the node; `out` is valid while the side's rows stay)
  // or as a number; false for NULL.
  static bool side_text(const KeySide& side, std::size_t part, const TExpression& node, std::string& scratch,
                        std::string_view& out);
  static bool side_number(const KeySide& side, std::size_t part, const TExpression& node, double& out);
  // The values of one side of every part written one after another, `key`
  // viewing them (in probe_, until the next key); false when one is NULL
  // (or not a number: NaN equals nothing). `largest` grows to the largest
  // magnitude of a number read.
  bool composite_value(bool later, std::string_view& key, double& largest) const;
  // Every part is a number: the key is its numbers (-0 as 0), one a part,
  // hashed and compared as they are, never as a text.
  bool numbers_key_ = false;
  // The numbers of one side into number_probe_, and their hash; false as
  // composite_value. `largest`, where given, grows as there.
  bool composite_numbers(bool later, double* largest, std::size_t& hash) const;
  mutable KeySide later_side_;
  mutable KeySide earlier_side_;
  mutable std::string text_;
  mutable std::string probe_;
  // The rows' bookmarks end to end (row r ends at bookmark_ends_[r]): one
  // block the lookups stay in, not one allocation a row. Taken only where
  // the records are not kept.
  std::vector<std::uint8_t> bookmark_bytes_;
  std::vector<std::size_t> bookmark_ends_;
  platform::TBookmark current_;
  // The records' buffers end to end, record_size_ bytes each; empty when the
  // table is sought instead.
  std::vector<std::uint8_t> records_;
  // The bookmarks of the first `rows` rows, read again from the table's
  // first row: the records were kept up to there. The table is left on
  // the row after them.
  void take_bookmarks(std::size_t rows);
  // position() of a table sought by its rows' bookmarks. Out of line: a
  // kept record is shown without saving the registers seeking needs.
  [[gnu::noinline]] void seek(std::uint32_t row);
  std::size_t record_size_ = 0;
  std::vector<bool> matched_;
  // The rows prepare() read.
  std::uint32_t rows_ = 0;
  // Rows by key: the first row of each key, then each row's next of the
  // same key, in table order. The tables below name a key's chain by its
  // place in chains_ (kEnd in a free slot), which stays as they grow.
  struct Chain {
    std::uint32_t first = kEnd, last = kEnd;
  };
  std::vector<Chain> chains_;
  std::uint32_t new_chain() {
    chains_.emplace_back();
    return static_cast<std::uint32_t>(chains_.size() - 1);
  }
  // Row `row` after the chain's rows.
  void link(std::uint32_t chain, std::uint32_t row) {
    Chain& rows = chains_[chain];
    if (rows.first == kEnd) {
      rows.first = row;
    } else {
      next_[rows.last] = row;
    }
    rows.last = row;
  }
  // The chain of the current row's key (kEnd for a NULL), made when its
  // key is new: by the key's stored bytes where they were seen before
  // (StoredKeyForms), else by its values (row_chain_by_values).
  std::uint32_t row_chain(double& largest);
  std::uint32_t row_chain_by_values(double& largest);
  // first_match() by the earlier side's values.
  std::uint32_t first_match_by_values() const;
  // The forms of the key's stored bytes of the step's table (each with its
  // chain, or kEnd) and of the earlier side's (each with its first match,
  // or kEnd). Planned by prepare() where a side is read in one call.
  StoredKeyForms later_forms_;
  mutable StoredKeyForms earlier_forms_;
  void plan_forms();
  // Number keys in an open-addressed table (one probe is one cache line
  // where a node map chases pointers): -0.0 is stored as 0.0.
  struct NumberSlot {
    double key;
    std::uint32_t chain;
  };
  const Chain* find_number(double key) const;
  // The chain of the key, made empty when there is none.
  std::uint32_t add_number(double key);
  std::vector<NumberSlot> number_heads_;
  std::size_t number_count_ = 0;
  // Text keys (and composite keys, written as texts) likewise, their
  // bytes end to end in text_bytes_.
  struct TextSlot {
    std::size_t hash;
    std::size_t at;
    std::size_t length;
    std::uint32_t chain = kEnd;
  };
  const Chain* find_text(std::string_view key) const;
  std::uint32_t add_text(std::string_view key);
  std::vector<TextSlot> text_heads_;
  std::size_t text_count_ = 0;
  std::string text_bytes_;
  // Keys of numbers only likewise, their numbers end to end in
  // number_keys_ (a slot's `at` and `length` count numbers).
  // `hash` as composite_numbers gives it.
  const Chain* find_numbers(const double* key, std::size_t hash) const;
  std::uint32_t add_numbers(const double* key, std::size_t hash);
  std::vector<TextSlot> numbers_heads_;
  std::size_t numbers_count_ = 0;
  std::vector<double> number_keys_;
  mutable std::vector<double> number_probe_;
  std::vector<std::uint32_t> next_;
};

// Every top-level AND term of `where` is decided by one of the steps' keys.
bool keys_decide(const TExpression* where, const std::vector<std::unique_ptr<JoinStep>>& steps);

template <typename Visit>
void JoinStep::for_each_candidate(Visit visit, const std::uint32_t* first) {
  bool none = false;
  const bool narrowed = bounds_usable_ && bound_values(earlier_values_, none);
  narrowed_now_ = narrowed;
  if (none) return;
  show_now_ = showing_ || !decided_unread(narrowed);
  const BoundsNow bounds = narrowed ? bounds_now() : BoundsNow{};
  if (!has_key()) {
    if (narrowed && mark_passing()) {
      const std::size_t words = passing_.size();
      for (std::size_t w = 0; w < words; ++w) {
        for (std::uint64_t bits = passing_[w]; bits != 0; bits &= bits - 1) {
          const auto row = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
          place(row);
          visit(row);
        }
      }
      return;
    }
    const std::uint32_t rows = rows_;
    for (std::uint32_t row = 0; row < rows; ++row) {
      if (narrowed && !bounds.pass(row)) continue;
      place(row);
      visit(row);
    }
    return;
  }
  // A key's matches alone, the usual join, in a loop of their own.
  const std::uint32_t first_row = first != nullptr ? *first : first_match();
  if (!narrowed) {
    for (std::uint32_t row = first_row; row != kEnd; row = next_[row]) {
      place(row);
      visit(row);
    }
    return;
  }
  for (std::uint32_t row = first_row; row != kEnd; row = next_[row]) {
    if (!bounds.pass(row)) continue;
    place(row);
    visit(row);
  }
}

}  // namespace sql
