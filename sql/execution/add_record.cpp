// TSqlAnalizer::AddThisRecord: one result row from the current rows of the
// source datasets.
#include <algorithm>
#include <cstring>

#include "platform/dataset.h"
#include "sql/binding/analizer_host.h"
#include "sql/binding/expr_adapters.h"
#include "sql/expression/qexpr_nodes.h"
#include "sql/execution/row_filler.h"
#include "sql/execution/rows_while_reading.h"
#include "sql/execution/store_value.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "sql/results/qdresultset.h"
#include "sql/results/qdrow_image.h"

namespace sql {

// Turns the source datasets' current rows into one row of the result set. The constructor sorts
// the select columns once by how their values can be got, and groups plain field columns by
// dataset so that one call reads all of a dataset's fields. For each row AddThisRecord takes the
// short path when the columns are all plain and no reduction is at work; otherwise the reduction
// gets the row first, or it is filled column by column. The row number row_ ties read values to a
// row: begin_row must come before values are read, once a row.
RowFiller::RowFiller(const TSqlAnalizer& query, TResultSet& rows) : query_(query), rows_(&rows) {
  const TqdFields& fields = rows.Fields();
  std::size_t values = 0;
  // Made once a statement: one allocation each, not one a doubling.
  const auto count = static_cast<std::size_t>(query.FColumnList.Count());
  columns_.reserve(count);
  for (int i = 0; i < query.FColumnList.Count(); ++i) {
    // An aggregate column keeps this blank entry, with null field and value pointers, so that
    // columns_ stays parallel to FColumnList. Code that follows those pointers must test the kind
    // first.
    Column column{Kind::kAggregate, TExprType::ttBoolean, nullptr, nullptr, nullptr};
    if (query.FColumnList.GetItem(i)->AggregateList->Count() > 0) {
      columns_.push_back(column);
      continue;
    }
    column.kind = Kind::kConverted;
    column.field = fields.Items(i);
    column.type = column.field->DataType();
    column.source = column.field->SourceField();
    // A blob column gets no expression: value stays null, and fill_column stores a record number
    // instead of the contents.
    if (column.source != nullptr && column.source->IsBlob()) {
      column.kind = Kind::kBlob;
    } else {
      column.value = query.FColumnResolvers[static_cast<std::size_t>(i)].Expression();
      // Fields and literals keep their type while they live.
      if (column.value->ReadsPlainValue() && column.value->ExprType() == column.field->DataType()) {
        column.kind = Kind::kDirect;
        // A direct column is raised to kPlain only when its value is a bare field the dataset can
        // read in bulk. Literals and the other fields stay kDirect and are asked through their
        // expression node.
        if (platform::TField* source = plain_source(*column.value, *column.field)) {
          platform::TDataSet* dataset = &source->DataSet();
          std::size_t reads = 0;
          while (reads < plain_.size() && plain_[reads].dataset != dataset) ++reads;
          if (reads == plain_.size()) {
            // Columns refer to their dataset's entry by index, since this push_back may move the
            // entries. The list of fields can't outgrow the columns still to come, which is what
            // is reserved.
            plain_.push_back(PlainReads{0, nullptr, dataset, {}, nullptr, 0});
            plain_.back().fields.reserve(count - static_cast<std::size_t>(i));
          }
          column.kind = Kind::kPlain;
          column.reads = reads;
          // A field in several columns (the arguments of AVG(X) and MAX(X))
          // is read once.
          std::vector<const platform::TField*>& fields = plain_[reads].fields;
          // The slot is the field's place among the dataset's distinct fields. Columns X, Y, X of
          // one dataset get slots 0, 1, 0, and two values are read for three columns.
          column.slot = static_cast<std::size_t>(std::find(fields.begin(), fields.end(), source) - fields.begin());
          if (column.slot == fields.size()) {
            fields.push_back(source);
            ++values;
          }
        }
      }
    }
    columns_.push_back(column);
  }
  plain_only_ = std::all_of(columns_.begin(), columns_.end(),
                            [](const Column& column) { return column.kind == Kind::kPlain; });
  // The fields are laid out one after another, a slot a column.
  std::size_t fixed = row_image::kResultHeaderSize;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].type == TExprType::ttString) text_columns_.push_back(i);
    fixed += row_image::slot_size(columns_[i].type);
  }
  // A row may be written straight into raw bytes only if the columns' slots cover the whole fixed
  // part. A result field without a column, or a fixed size that differs from header plus slots,
  // would leave bytes unwritten, so such rows take fill_new_row.
  slots_fill_row_ = plain_only_ && fields.Count() == static_cast<int>(columns_.size()) && fixed == rows.FixedRowSize();
  // Sized once, when the total is known, because each dataset's entry then keeps a pointer into
  // this block. With two datasets of 2 and 3 fields, the first gets values 0 to 1 and the second 2
  // to 4. Resizing values_ later would leave those pointers dangling.
  values_.resize(values);
  values = 0;
  for (PlainReads& reads : plain_) {
    reads.count = reads.fields.size();
    reads.values = values_.data() + values;
    reads.now = reads.values;
    values += reads.count;
  }
}

// Gives the dataset field behind a column when its value can be taken from a bulk read unchanged,
// or null when it must go through the expression. The field type has to belong to the column
// type's family: an ftSmallint field serves an integer column, but not a float one. Boolean
// columns are refused, so they stay kDirect.
platform::TField* RowFiller::plain_source(const TExpression& value, const TqdField& column) {
  const auto* node = node_as<TFieldExpr>(&value);
  if (node == nullptr) return nullptr;
  platform::TField* field = TExprBindings::source_of(node->Field());
  if (field == nullptr || !platform::TDataSet::ReadsPlainly(field->DataType())) return nullptr;
  // The node reads the field in its own type, the column's.
  switch (column.DataType()) {
    case TExprType::ttString:
      return field->DataType() == TFieldType::ftString || field->DataType() == TFieldType::ftWideString
                 ? field
                 : nullptr;
    case TExprType::ttFloat:
      return field->DataType() == TFieldType::ftFloat || field->DataType() == TFieldType::ftCurrency
                 ? field
                 : nullptr;
    case TExprType::ttInteger:
      return field->DataType() == TFieldType::ftSmallint || field->DataType() == TFieldType::ftInteger ||
                     field->DataType() == TFieldType::ftLargeint
                 ? field
                 : nullptr;
    case TExprType::ttBoolean:
      return nullptr;
  }
  return nullptr;
}

// Looks up where a field's value lies among the plain reads and remembers it. taken_reads_ stays
// null when no plain column reads the field; taken_slot_ then keeps its old value and must not be
// used. A dataset has one entry in plain_, so the search ends at the first match.
void RowFiller::find_taken(const platform::TField& field) {
  taken_field_ = &field;
  taken_reads_ = nullptr;
  for (PlainReads& reads : plain_) {
    if (reads.dataset != &field.DataSet()) continue;
    const auto at = std::find(reads.fields.begin(), reads.fields.end(), &field);
    if (at == reads.fields.end()) return;
    taken_reads_ = &reads;
    taken_slot_ = static_cast<std::size_t>(at - reads.fields.begin());
    return;
  }
}

// Reads all the dataset's fields but the one find_taken found, whose slot keeps the value it has.
// With 5 fields and slot 2 taken, the calls read slots 0 to 1 and 3 to 4. The reads passed must be
// those of taken_reads_, or the slot left out is the wrong one. Neither reads.row nor reads.now is
// set here.
void RowFiller::read_around_taken(PlainReads& reads) {
  const std::size_t taken = taken_slot_;
  if (taken > 0) reads.dataset->ReadPlainValues(reads.fields.data(), taken, reads.values);
  if (taken + 1 < reads.count) {
    reads.dataset->ReadPlainValues(reads.fields.data() + taken + 1, reads.count - taken - 1,
                                   reads.values + taken + 1);
  }
}

void RowFiller::follow_moves(const platform::TDataSet* const* sources, const std::uint64_t* const* moves,
                             std::size_t count) {
  // Notes the move counters by which a dataset's values can later be known to be still current.
  // Each counter's present value is stored beside its address for comparison, so the counters must
  // outlive their use here.
  follows_moves_ = true;
  follows_.clear();
  for (std::size_t i = 0; i < plain_.size(); ++i) {
    const platform::TDataSet* dataset = plain_[i].dataset;
    const auto first = std::find(sources, sources + count, dataset);
    const auto end = sources + count;
    // A dataset listed twice is not followed, because two sources then move the same dataset and
    // one counter does not tell of both. For sources A, B, A only B can be followed.
    if (first == end || std::find(first + 1, end, dataset) != end) continue;
    const std::uint64_t* source_moves = moves[first - sources];
    if (source_moves != nullptr) follows_.push_back(Follow{i, source_moves, *source_moves});
  }
  follows_none_ = follows_.empty();
}

void RowFiller::keep_rows(const platform::TDataSet* source, const std::uint32_t* shown, std::uint32_t rows,
                          const std::uint8_t* records, std::size_t record_size) {
  // More than this is more memory than the rows' reads are worth.
  constexpr std::size_t kMostBytes = std::size_t{64} << 20;
  for (PlainReads& reads : plain_) {
    if (reads.dataset != source) continue;
    const std::size_t count = reads.fields.size();
    // The limit is turned into a number of values before comparing. When there is nothing to keep
    // or too much, the function returns with kept_ and follows_none_ unchanged, and rows go on
    // being read as before.
    if (rows == 0 || count == 0 || std::size_t{rows} * count > kMostBytes / sizeof(platform::TPlainValue)) return;
    auto kept = std::make_unique<KeptRows>();
    kept->reads = &reads;
    kept->shown = shown;
    kept->rows = rows;
    // Tells whether every column can be made from kept values and constants alone. A direct column
    // passes if it is no field node; aggregate, blob and converted columns do not.
    kept->plain_only = std::all_of(columns_.begin(), columns_.end(), [&](const Column& column) {
      return column.kind == Kind::kPlain || (column.kind == Kind::kDirect && node_as<TFieldExpr>(column.value) == nullptr);
    });
    kept->records = records;
    kept->record_size = record_size;
    // The state of a row says whether its part of the values array may be used. All rows start
    // unread, and read_to_keep fills a row's part when the row is first shown.
    kept->state.assign(rows, KeptRows::kUnread);
    kept->values.reset(new platform::TPlainValue[std::size_t{rows} * count]);
    kept_ = std::move(kept);
    // Every row now takes the kept values first (keep_unmoved).
    follows_none_ = false;
    return;
  }
}

void RowFiller::read_row(PlainReads& reads) {
  reads.row = row_;
  // now may still point at another row's values, so it is set back to the entry's own block before
  // that block is filled.
  reads.now = reads.values;
  // A dataset an outer join disabled reads as NULL, as its field nodes do.
  AnalizerHost& host = *query_.FQandor;
  if (!host.DisabledDataSets().empty() && host.IsDataSetDisabled(reads.dataset)) return read_nulls(reads);
  reads.dataset->ReadPlainValues(reads.fields.data(), reads.count, reads.values);
}

void RowFiller::read_nulls(PlainReads& reads) {
  // Only has is cleared. The text and numbers of an earlier row remain, so has must be tested
  // before any of them is used.
  for (std::size_t i = 0; i < reads.count; ++i) reads.values[i].has = false;
}

void RowFiller::show_to_read(std::uint32_t row) {
  KeptRows& kept = *kept_;
  PlainReads& reads = *kept.reads;
  // The source may not stand on the row (shows_kept): the reads below, or
  // read_row's for a row read each time, read the record shown.
  reads.dataset->ShowRecordBuffer(kept.records + kept.record_size * row, kept.record_size);
  // A row marked kRead has no usable kept values. reads.row is left alone, so the dataset is read
  // again, now from the record just shown.
  if (kept.state[row] == KeptRows::kRead) return;
  // The values serve the row that begins next.
  reads.row = row_ + 1;
  read_to_keep(row);
}

// Reads the shown record and stores its values so that they last beyond the dataset's buffer. The
// values also stay in reads.values, so the present row is served even when they can't be kept.
void RowFiller::read_to_keep(std::uint32_t row) {
  KeptRows& kept = *kept_;
  PlainReads& reads = *kept.reads;
  const std::size_t count = reads.fields.size();
  reads.now = reads.values;
  reads.dataset->ReadPlainValues(reads.fields.data(), count, reads.values);
  const platform::TRecordBuffer& buffer = reads.dataset->CurrentRecordBuffer();
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  const char* const record = reinterpret_cast<const char*>(kept.records) + kept.record_size * row;
  platform::TPlainValue* values = &kept.values[std::size_t{row} * count];
  for (std::size_t i = 0; i < count; ++i) {
    const platform::TPlainValue& read = reads.values[i];
    platform::TPlainValue& value = values[i];
    value.has = read.has;
    value.whole = read.whole;
    value.number = read.number;
    // An empty text is stored as an empty view, with no address to translate. has was copied
    // above, so an empty string stays distinct from NULL.
    value.text = {};
    if (read.text.empty()) continue;
    // A text the dataset wrote for itself (decoded) is no place in the
    // record: such a row is read each time it is shown.
    const auto at = reinterpret_cast<std::uintptr_t>(read.text.data());
    // With a buffer of 64 bytes at address 1000, a text of 5 bytes at 1010 has offset 10, ends at
    // 15 and is kept as record + 10. At 1062 it would end at 67, past the buffer, so the row is
    // marked kRead. Values already stored for that row are then not to be used.
    if (at < begin || at - begin + read.text.size() > buffer.size()) {
      kept.state[row] = KeptRows::kRead;
      return;
    }
    // The same bytes in the kept record, which stays while the filler does.
    value.text = std::string_view(record + (at - begin), read.text.size());
  }
  kept.state[row] = KeptRows::kKept;
}

// Gets one column's value without reading the rest of its dataset. The resulting text is a view
// that may point into `text` or into what own refers to, so the caller must keep both while it
// uses the value. Aggregate and blob columns must not be asked for, as they have no value
// expression.
void RowFiller::read_value_alone(int column, SlotValue& value, platform::TPlainValue& own,
                                 std::string& text) {
  const Column& c = columns_[static_cast<std::size_t>(column)];
  if (c.kind != Kind::kPlain) return read_other_value(c, value, text);
  PlainReads& reads = plain_[c.reads];
  const platform::TPlainValue* plain = &reads.now[c.slot];
  // If the dataset has been read for this row, its values are used again. Otherwise a single field
  // is read into own and reads.row stays as it was, so a later full read is not mistaken for done.
  if (reads.row != row_) {
    // A dataset an outer join disabled reads as NULL, as in read_row.
    AnalizerHost& host = *query_.FQandor;
    if (!host.DisabledDataSets().empty() && host.IsDataSetDisabled(reads.dataset)) {
      value.null = true;
      return;
    }
    reads.dataset->ReadPlainValues(&reads.fields[c.slot], 1, &own);
    plain = &own;
  }
  value.null = !plain->has;
  value.text = plain->text;
  value.number = plain->number;
  value.integer = plain->whole;
}

// Stores one column in the row being made. Blob and converted columns write through their result
// field, so they work without an image, while plain and direct ones do nothing when it is null. A
// NULL value writes nothing and relies on the slot being blank beforehand.
[[gnu::always_inline]] inline void RowFiller::fill_column(const Column& column, std::string* image) {
  switch (column.kind) {
    case Kind::kAggregate:
      return;
    case Kind::kBlob:
      // The blob itself is read later through the row's source bookmark.
      if (!column.source->IsNull() && !query_.FQandor->IsDataSetDisabled(&column.source->DataSet())) {
        column.field->SetAsInteger(const_cast<platform::TDataSet&>(column.source->DataSet()).RecNo());
      }
      return;
    case Kind::kConverted:
      store_value(*column.field, *column.value);
      return;
    case Kind::kPlain: {
      if (image == nullptr) return;
      const platform::TPlainValue& value = read_plain(column.reads).now[column.slot];
      if (!value.has) return;
      switch (column.field->DataType()) {
        case TExprType::ttString: column.field->PutText(*image, value.text); break;
        case TExprType::ttFloat: column.field->PutFloat(*image, value.number); break;
        case TExprType::ttInteger: column.field->PutInteger(*image, value.whole); break;
        case TExprType::ttBoolean: break;
      }
      return;
    }
    case Kind::kDirect:
      break;
  }
  if (image == nullptr) return;
  // One step for the null test and the value: a field reads its value once.
  switch (column.field->DataType()) {
    case TExprType::ttString:
      if (column.value->ReadString(text_)) column.field->PutText(*image, text_);
      break;
    case TExprType::ttFloat: {
      double number = 0;
      if (column.value->ReadFloat(number)) column.field->PutFloat(*image, number);
      break;
    }
    case TExprType::ttInteger: {
      std::int64_t number = 0;
      if (column.value->ReadInteger(number)) column.field->PutInteger(*image, number);
      break;
    }
    case TExprType::ttBoolean:
      if (!column.value->IsNull()) column.field->PutBoolean(*image, column.value->AsBoolean());
      break;
  }
}

void RowFiller::fill(int i, std::string* image) { fill_column(columns_[static_cast<std::size_t>(i)], image); }

void RowFiller::fill_any_row(std::string* image) {
  for (const Column& column : columns_) fill_column(column, image);
}


// Requires that every column is kPlain, since the kind is not tested and a slot is looked up for
// each. NULL columns are skipped, so the image must come in blank.
void RowFiller::fill_plain_row(std::string& image) {
  // fill_column's kPlain steps.
  for (const Column& column : columns_) {
    const platform::TPlainValue& value = read_plain(column.reads).now[column.slot];
    if (!value.has) continue;
    switch (column.type) {
      case TExprType::ttString: column.field->PutText(image, value.text); break;
      case TExprType::ttFloat: column.field->PutFloat(image, value.number); break;
      case TExprType::ttInteger: column.field->PutInteger(image, value.whole); break;
      case TExprType::ttBoolean: break;
    }
  }
}

void RowFiller::make_plain_row(std::string_view bookmark) {
  // Copied before the values are read, as InsertToFill's row takes it.
  char header[row_image::kResultHeaderSize];
  // A bookmark too long for the fixed header can't be written this way, so the row goes through
  // set_result_bookmark instead.
  if (bookmark.size() > sizeof header - 1) return fill_new_row(bookmark);
  row_image::write_result_header(header, bookmark);
  // The texts are measured first so that the row can be inserted at its full size, with no growth
  // while it is written. NULL texts add nothing.
  std::size_t tail = 0;
  for (const std::size_t i : text_columns_) {
    const Column& column = columns_[i];
    const platform::TPlainValue& value = read_plain(column.reads).now[column.slot];
    if (value.has) tail += value.text.size();
  }
  // From 1 GiB on put_text places texts its other way.
  char* const row = slots_fill_row_ && tail < (std::size_t{1} << 30) ? rows_->InsertWritten(tail) : nullptr;
  if (row == nullptr) return fill_new_row(bookmark);
  std::memcpy(row, header, sizeof header);
  // Texts go one after another behind the fixed part. With a fixed size of 40 and texts of 3 and 5
  // bytes, tail is 8, the texts start at 40 and 43, and end finishes at 48. This pass must take
  // the same texts as the one that measured tail.
  auto end = rows_->FixedRowSize();
  for (const Column& column : columns_) {
    const platform::TPlainValue& value = read_plain(column.reads).now[column.slot];
    const std::uint32_t slot = column.field->BufferOffset();
    // Unlike fill_plain_row, NULL is written out here, so that each column's slot is set whatever
    // the inserted bytes held.
    if (!value.has) {
      row_image::write_null(row, slot);
      continue;
    }
    switch (column.type) {
      case TExprType::ttString: {
        const auto length = static_cast<std::uint32_t>(value.text.size());
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes. The slot is still written with length 0, which keeps the empty text apart from
        // NULL.
        if (length != 0) std::memcpy(row + end, value.text.data(), length);
        row_image::write_text(row, slot, end, length);
        end += length;
        // The bytes were placed without PutText, so the field is told of the text separately.
        column.field->NoteText(value.text);
        break;
      }
      case TExprType::ttFloat: row_image::write_float(row, slot, value.number); break;
      case TExprType::ttInteger: row_image::write_integer(row, slot, value.whole); break;
      // Never read plainly: the slot stays as a blank row has it.
      case TExprType::ttBoolean: row_image::write_null(row, slot); break;
    }
  }
}

void RowFiller::fill_new_row(std::string_view bookmark) {
  std::string& image = rows_->InsertToFill();
  row_image::set_result_bookmark(image, bookmark);
  fill_plain_row(image);
}

// A direct column is a field or a literal, so one whose node is no field has the same value in
// every row.
bool RowFiller::reads_constant(int i) const {
  const Column& column = columns_[static_cast<std::size_t>(i)];
  return column.kind == Kind::kDirect && node_as<TFieldExpr>(column.value) == nullptr;
}

void RowFiller::read_other_value(const Column& column, SlotValue& value, std::string& text) {
  switch (column.field->DataType()) {
    case TExprType::ttString:
      // ReadString's result becomes the null flag, and the text is a view of the caller's string.
      // Changing that string for another column would change this value too.
      value.null = !column.value->ReadString(text);
      value.text = text;
      return;
    case TExprType::ttFloat: value.null = !column.value->ReadFloat(value.number); return;
    case TExprType::ttInteger: value.null = !column.value->ReadInteger(value.integer); return;
    case TExprType::ttBoolean:
      value.null = column.value->IsNull();
      value.boolean = !value.null && column.value->AsBoolean();
      return;
  }
}

namespace {

// The bookmark of the dataset's current record, viewed in place or got
// into `kept`.
[[gnu::always_inline]] inline std::string_view row_bookmark(platform::TDataSet& dataset, platform::TBookmark& kept) {
  std::string_view bookmark;
  if (dataset.ViewBookmark(bookmark)) return bookmark;
  dataset.GetBookmark(kept);
  return {reinterpret_cast<const char*>(kept.data()), kept.size()};
}

// AddThisRecord's ways but the plain rows' usual one. Out of line, so that
// the usual way keeps none of their registers.
[[gnu::noinline]] void add_other_row(TSqlAnalizer& query, TResultSet& rows,
                                     platform::TDataSet& dataset) {
  // The filler holds pointers to the result set and its fields, so one made for other rows is
  // replaced. The first row of a statement comes through here and makes it.
  if (!query.FRowFiller || !query.FRowFiller->fills(rows))
    query.FRowFiller = std::make_unique<RowFiller>(query, rows);
  RowFiller& filler = *query.FRowFiller;
  filler.begin_row();
  RowsWhileReading* reducing = query.FRowsWhileReading.get();
  if (reducing == nullptr && filler.plain_only()) {
    return filler.make_plain_row(row_bookmark(dataset, query.FRowBookmark));
  }
  // True means the reduction has dealt with the row completely. Otherwise the row must be made
  // below, in the same begun row.
  if (reducing && reducing->take_unmade(rows, filler)) return;
  add_made_row(query, rows, dataset, filler, reducing);
}

}  // namespace

// The row a reduction's take_unmade left to be made (or a row without a
// reduction that is not of plain columns alone), made in `rows`.
[[gnu::noinline]] void add_made_row(TSqlAnalizer& query, TResultSet& rows,
                                    platform::TDataSet& dataset, RowFiller& filler,
                                    RowsWhileReading* reducing) {
  std::string* image = nullptr;
  // A row the reduction gave up is blanked and filled again instead of inserting another. Blanking
  // matters because NULL columns write nothing and would otherwise show the old row's values.
  if (reducing && reducing->reuse_last_row()) {
    rows.BlankLastRow();
    image = rows.RowToFill();
  } else {
    image = &rows.InsertToFill();
  }
  if (reducing) {
    reducing->begin_row();
    // The columns the reduction decides by are filled before decide is called, as it judges the
    // row from them. If columns 1 and 2 of four come first and the answer is kAll, the loop at the
    // end fills only 0 and 3.
    for (const int i : reducing->first_columns()) filler.fill(i, image);
    const RowsWhileReading::Fill need = reducing->decide(rows);
    // A row not wanted whole gets just the needed columns and no bookmark. The reduction is then
    // told whether the row was dropped or stays.
    if (need != RowsWhileReading::Fill::kAll) {
      for (const int i : reducing->needed()) filler.fill(i, image);
      if (need == RowsWhileReading::Fill::kDrop) {
        reducing->dropped();
      } else {
        reducing->added(rows);
      }
      return;
    }
  }
  if (image != nullptr) {
    row_image::set_result_bookmark(*image, row_bookmark(dataset, query.FRowBookmark));
  }
  if (reducing == nullptr) return filler.fill_row(image);
  for (int i = 0; i < query.FColumnList.Count(); ++i) {
    if (!reducing->is_first(i)) filler.fill(i, image);
  }
  reducing->added(rows);
}

void TSqlAnalizer::AddThisRecord(platform::TDataSet* Dataset) {
  // Most rows a scan or a join makes: rows of plain field columns alone;
  // then the rows of a reduction (a group seen before, a duplicate), each
  // taken by the reduction in one call.
  RowFiller* const filler = FRowFiller.get();
  if (filler != nullptr && filler->fills(*FResultSet)) {
    RowsWhileReading* const reducing = FRowsWhileReading.get();
    std::string_view bookmark;
    // The bookmark is tried before begin_row because, when no view is given, add_other_row takes
    // over and begins the row itself. Beginning it here first would count one row twice.
    if (reducing == nullptr && filler->plain_only() && Dataset->ViewBookmark(bookmark)) {
      filler->begin_row();
      return filler->make_plain_row(bookmark);
    }
    if (reducing != nullptr) return reducing->take_row(*this, *FResultSet, *Dataset, *filler);
  }
  add_other_row(*this, *FResultSet, *Dataset);
}

}  // namespace sql
