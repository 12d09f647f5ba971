// How each column of a SELECT's result row gets its value from the current
// rows of the sources, worked out once a scan instead of once a row
// (AddThisRecord, add_record.cpp). Owned by the statement analyzer; main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/field.h"
#include "sql/execution/row_keys.h"
#include "sql/expression/qdexpr.h"

namespace platform {
class TDataSet;
}

namespace sql {

class ExprQuery;
class TResultSet;
class TSqlAnalizer;
class TqdField;

class RowFiller {
 public:
  RowFiller(const TSqlAnalizer& query, TResultSet& rows);

  // The filler was made for these result rows.
  bool fills(const TResultSet& rows) const { return rows_ == &rows; }
  // A new row begins: the sources' current records are others now.
  void begin_row() { ++row_; }
  // A join's sources, each with the count its mover raises whenever the
  // source stands on another record or is padded (JoinStep): from the next
  // row on, a row reads the fields of a source again only once it moved
  // (keep_unmoved). A dataset given twice, or without a count (nullptr),
  // is read on each row. REQUIRES: no source moved since the last row
  // began; the counts outlive the filler and never fall.
  void follow_moves(const platform::TDataSet* const* sources, const std::uint64_t* const* moves,
                    std::size_t count);
  // A join's source shown again and again from records kept in memory
  // (`records`, row r's bytes at r * `record_size`): `*shown` names the row
  // it stands on (of `rows`, each the same record whenever shown), and each
  // row takes the values its plain reads of it read the first time that
  // row was shown (keep_unmoved), texts viewed in `records`. Nothing when
  // no column reads it plainly, or for rows whose texts are not the
  // record's bytes. REQUIRES: follow_moves was called; the source stands on
  // row `*shown` whenever keep_unmoved is called (a value of `rows` or
  // more: on none of them, as while an outer join pads it), or
  // shows_kept(source) holds; `shown` and `records` outlive the filler.
  void keep_rows(const platform::TDataSet* source, const std::uint32_t* shown, std::uint32_t rows,
                 const std::uint8_t* records, std::size_t record_size);
  // The source keep_rows keeps need not stand on the row `*shown` names:
  // every column is a plain read or a literal, so a row reads no field of
  // it but through the values kept, and keep_unmoved shows the row itself
  // where it must read it (the first time, or each time for rows whose
  // texts are decoded). A reading of the row's fields other than the
  // filler's (a WHERE, a join's condition, a grouping) needs the row shown.
  bool shows_kept(const platform::TDataSet* source) const {
    return kept_ != nullptr && kept_->plain_only && kept_->reads->dataset == source;
  }
  bool follows_moves() const { return follows_moves_; }
  // follow_moves found no source to follow: every row reads its sources.
  bool follows_none() const { return follows_none_; }
  // Before each row of a join that follows moves: the sources that did not
  // move since the row before keep the values it read of them.
  void keep_unmoved() {
    for (Follow& follow : follows_) {
      PlainReads& plain = plain_[follow.reads];
      const std::uint64_t now = *follow.moves;
      if (plain.row == row_ && now == follow.seen) plain.row = row_ + 1;
      follow.seen = now;
    }
    if (kept_ != nullptr) take_kept();
  }
  // The value of `field` in the row begin_row begins next, read already
  // (by the WHERE): that row's plain reads of the field's dataset take it
  // instead of reading the field again, and read their other fields at
  // once. Nothing when no column reads it plainly.
  // Inline: a scan hands over the same field on every row it keeps, its
  // place among the reads found the first time.
  void take_read(const platform::TField& field, const platform::TPlainValue& value) {
    if (&field != taken_field_) find_taken(field);
    if (taken_reads_ == nullptr) return;
    PlainReads& reads = *taken_reads_;
    // A number's value: its text is none of the row's.
    platform::TPlainValue& slot = reads.values[taken_slot_];
    slot.has = value.has;
    slot.whole = value.whole;
    slot.number = value.number;
    if (reads.count > 1) read_around_taken(reads);
    reads.row = row_ + 1;
    reads.now = reads.values;
  }
  // Column i of the row `image` holds (TResultSet::RowToFill), the result
  // set's current row.
  void fill(int column, std::string* image);
  // Every column of that row, in their order, as fill gives each: one call
  // a row where a row fills them all.
  void fill_row(std::string* image) {
    if (!plain_only_) return fill_any_row(image);
    if (image != nullptr) fill_plain_row(*image);
  }
  // Every column is a source field read plainly: make_plain_row makes the
  // statement's rows.
  bool plain_only() const { return plain_only_; }
  // The row begun appended to the result rows and made current, its source
  // bookmark `bookmark`, as InsertToFill, the bookmark and fill_row would
  // make it; written straight into the rows' memory where they are kept in
  // memory. REQUIRES: plain_only().
  [[gnu::noinline]] void make_plain_row(std::string_view bookmark);
  // Column i is a field or literal of its own type: its value can be read
  // without a row to put it in, and reading it raises nothing.
  bool reads_plainly(int column) const {
    const Kind kind = columns_[static_cast<std::size_t>(column)].kind;
    return kind == Kind::kDirect || kind == Kind::kPlain;
  }
  // Column i is a literal: its value is the same in every row.
  bool reads_constant(int column) const;
  // The source field column i is, read with its dataset's other plain
  // fields (its value read_value's), or nullptr.
  const platform::TField* plain_field(int column) const {
    const Column& c = columns_[static_cast<std::size_t>(column)];
    return c.kind == Kind::kPlain ? plain_[c.reads].fields[c.slot] : nullptr;
  }
  // Column i is a source field read plainly: where its value lies among
  // plain_row(reads)'s, at `slot`.
  bool plain_place(int column, std::size_t& reads, std::size_t& slot) const {
    const Column& c = columns_[static_cast<std::size_t>(column)];
    if (c.kind != Kind::kPlain) return false;
    reads = c.reads;
    slot = c.slot;
    return true;
  }
  // The row begun's values of the plain reads `reads` (of plain_place), as
  // read_value reads each. Valid until the next row begins.
  const platform::TPlainValue* plain_row(std::size_t reads) { return read_plain(reads).now; }
  // Every column is a field of `dataset` read plainly: those fields (one a
  // value, in their order), else nullptr. The caller may then read a row's
  // values itself into plain_values_of_row() instead of the dataset.
  const std::vector<const platform::TField*>* plain_fields_only(const platform::TDataSet* dataset) const {
    if (plain_.size() != 1 || plain_[0].dataset != dataset) return nullptr;
    for (const Column& column : columns_) {
      if (column.kind != Kind::kPlain) return nullptr;
    }
    return &plain_[0].fields;
  }
  // The values of those fields for the row begun, to be written by the
  // caller.
  platform::TPlainValue* plain_values_of_row() {
    plain_[0].row = row_;
    return plain_[0].now = plain_[0].values;
  }
  // The value column i is given in the row begun, a text's bytes kept in
  // `text` (or the filler's, until the next row). REQUIRES:
  // reads_plainly(column).
  // Inline for a source field read plainly, the usual column: asked for
  // each key and argument of every row a grouping or DISTINCT decides.
  void read_value(int column, SlotValue& value, std::string& text) {
    const Column& c = columns_[static_cast<std::size_t>(column)];
    if (c.kind != Kind::kPlain) return read_other_value(c, value, text);
    const platform::TPlainValue& plain = read_plain(c.reads).now[c.slot];
    value.null = !plain.has;
    value.text = plain.text;
    value.number = plain.number;
    value.integer = plain.whole;
  }
  // As read_value, but a source field read alone into `own`, not with its
  // dataset's other fields (unless the row read them already): for a row
  // that a few columns may decide before it is made. A text's bytes are
  // `own`'s, `text`'s or the row's. REQUIRES: reads_plainly(column).
  void read_value_alone(int column, SlotValue& value, platform::TPlainValue& own,
                        std::string& text);

 private:
  enum class Kind {
    kAggregate,  // the grouping gives its value
    kBlob,       // the source record's number: the blob is read later
    kPlain,      // a source field read with its dataset's other plain ones
    kDirect,     // a field or literal of the column's own type
    kConverted,  // any other value, through the column's setters
  };
  struct Column {
    Kind kind;
    TExprType type;  // the field's
    TqdField* field;
    const TExpression* value;
    const platform::TField* source;
    // kPlain: the dataset's reads and the field's place among them.
    std::size_t reads = 0;
    std::size_t slot = 0;
  };
  // The plain field columns of one source dataset: its fields of the kinds
  // it reads plainly (platform::TDataSet::ReadPlainValues), read in one
  // call a row, when the row first needs one of them. 64 bytes, indexed
  // by a shift: every plain column of every row looks here.
  struct PlainReads {
    std::uint64_t row;  // the row `now` was read for
    // The row's values: `values`, where the reads write them, or a kept
    // row's (take_kept). Whatever writes `values` points here again.
    platform::TPlainValue* now;
    platform::TDataSet* dataset;
    std::vector<const platform::TField*> fields;
    platform::TPlainValue* values;  // one a field, in values_
    std::size_t count;  // of fields
  };
  struct KeptRows {
    enum : std::uint8_t { kUnread, kKept, kRead };  // kRead: read each time
    PlainReads* reads;  // one of plain_
    const std::uint32_t* shown;
    std::uint32_t rows;
    bool plain_only;  // see shows_kept
    const std::uint8_t* records;
    std::size_t record_size;
    std::vector<std::uint8_t> state;  // by row
    // Row r's values at r * fields, texts viewed in `records`; a row's are
    // written when it is kept.
    std::unique_ptr<platform::TPlainValue[]> values;
  };
  // The column's source field when its value is that field alone, read
  // plainly in the column's own type; nullptr otherwise.
  static platform::TField* plain_source(const TExpression& value, const TqdField& column);
  // Inline: asked for each plain column of every row, read once a row.
  const PlainReads& read_plain(std::size_t reads) {
    PlainReads& plain = plain_[reads];
    if (plain.row != row_) read_row(plain);
    return plain;
  }
  void read_row(PlainReads& plain);
  // read_row's values of a padded source. Out of line: read_row is inlined
  // where every row reads its columns.
  [[gnu::noinline]] static void read_nulls(PlainReads& reads);
  // Before a row of a join: the kept source's values of the row it shows,
  // kept now if they were not, for the row that begins next. Nothing where
  // it shows no row (padded), or the row is read each time. Inline for a
  // row kept already, as most are: the rows of plain scans never come here.
  void take_kept() {
    const KeptRows& kept = *kept_;
    const std::uint32_t row = *kept.shown;
    if (row >= kept.rows) return;
    if (kept.state[row] != KeptRows::kKept) return show_to_read(row);
    // The values serve the row that begins next.
    PlainReads& reads = *kept.reads;
    reads.row = row_ + 1;
    reads.now = &kept.values[std::size_t{row} * reads.count];
  }
  // A row not kept yet, or read each time: shown, then read.
  [[gnu::noinline]] void show_to_read(std::uint32_t row);
  void read_to_keep(std::uint32_t row);
  void read_other_value(const Column& column, SlotValue& value, std::string& text);
  // take_read's place of `field` (taken_reads_ nullptr: no column reads it
  // plainly).
  void find_taken(const platform::TField& field);
  // The row's fields around the one taken, read now as the row's first
  // column would read them all.
  void read_around_taken(PlainReads& reads);
  // fill's work, inlined into fill and fill_row.
  void fill_column(const Column& column, std::string* image);
  // fill_row where every column is kPlain (plain_only_), and where any
  // other kind may be. Out of line: the first keeps none of the other
  // kinds' registers.
  [[gnu::noinline]] void fill_plain_row(std::string& image);
  // make_plain_row's row made through InsertToFill: the rows are in a
  // file, or the row is one the writing leaves to put_text's other ways.
  void fill_new_row(std::string_view bookmark);
  [[gnu::noinline]] void fill_any_row(std::string* image);

  const TSqlAnalizer& query_;
  TResultSet* rows_;
  std::vector<Column> columns_;
  std::vector<PlainReads> plain_;
  // The values of every source's reads, one allocation for them all.
  std::vector<platform::TPlainValue> values_;
  // A followed source's reads, its moves, and their count when the row
  // before began.
  struct Follow {
    std::size_t reads;
    const std::uint64_t* moves;
    std::uint64_t seen;
  };
  std::vector<Follow> follows_;
  // The source keep_rows keeps, or nullptr.
  std::unique_ptr<KeptRows> kept_;
  bool follows_moves_ = false;
  bool follows_none_ = false;
  bool plain_only_ = false;  // every column is kPlain
  // The columns' slots fill the result row's fixed part, each its own.
  bool slots_fill_row_ = false;
  // Of columns_, those of texts, in their order.
  std::vector<std::size_t> text_columns_;
  std::uint64_t row_ = 1;
  // A text read, its memory kept between values.
  std::string text_;
  // The field take_read was last given, and its place.
  const platform::TField* taken_field_ = nullptr;
  PlainReads* taken_reads_ = nullptr;
  std::size_t taken_slot_ = 0;
};

}  // namespace sql
