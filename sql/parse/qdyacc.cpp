/*
 * Runs the SQL parse and supplies the helpers that rule actions call to write columns, tables,
 * joins, conditions and definitions into the current analyzer. Aggregates and select-list
 * subqueries wait in the current level until the column that holds them is complete, then move
 * into it. BeginSubquery and EndSubquery switch both the analyzer and that level, so they must
 * come in pairs. WHERE comparisons are first stored as tagged groups and reach the analyzer
 * through record_where_facts once the clause is whole. Aliases, cast types, join parts and field
 * types wait in members until the action that completes the item uses them.
 */
#include "sql/parse/qdyacc.h"

#include <algorithm>
#include <charconv>

#include "platform/convert_error.h"
#include "platform/delphi_format.h"
#include "sql/base/qdmiscel.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qdlex.h"

namespace sql {

namespace {

constexpr YYTokenKinds kSqlTokens{tok::COMMENT, tok::NEWLINE, tok::ERRCHAR};

// Folds A to Z alone, so other bytes must match exactly and the locale plays no part. Texts of
// different length are unequal: "Id" equals "ID" but not "Id1".
bool same_ignoring_ascii_case(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

TqdParser::TqdParser(TSqlAnalizer* Analizer, TqdLexer* lexer)
    : TCustomParser(lexer), FAnalizer(Analizer), lexer_(lexer) {}

TqdParser::~TqdParser() = default;

// One vector per thread, so parsers on different threads share nothing here and need no lock.
std::vector<TqdParser::FactGroup>& TqdParser::spare_facts() {
  thread_local std::vector<FactGroup> spare;
  return spare;
}

int TqdParser::yyparse() {
  // Null makes CurrentAnalizer fall back to FAnalizer. A UNION part or a subquery cut short by an
  // error can leave the pointer on another analyzer, so each parse starts from the owner again.
  FCurrAnalizer = nullptr;
  first_level_ = Level{};
  nested_levels_.clear();
  facts_.clear();
  lexer_->DropFiller();
  lexer_->LeaveValuesInMatch();
  // The WHERE's facts are read by the parse alone: their room goes back to
  // the thread for the next statement's parse when it ends.
  struct GiveBack {
    std::vector<FactGroup>& facts;
    // A destructor does this so that the room is also returned when the lexer or an action throws.
    ~GiveBack() {
      facts.clear();
      std::vector<FactGroup>& spare = spare_facts();
      // clear() kept the capacity, and the swap hands it over. A vector with room for more than 64
      // groups stays with this parser, so one huge WHERE does not pin its memory to the thread.
      if (spare.capacity() == 0 && facts.capacity() <= kKeptFacts) spare.swap(facts);
    }
  } give_back{facts_};
  // Built on the first call and shared by every later parse, since it depends on the grammar's
  // tables and not on the statement.
  static YYKnownActions known(qdyacc_tables().rule_count);
  return parse(qdyacc_tables(), kSqlTokens, &known);
}

int TqdParser::to_int(std::string_view text) const {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12" gives 12, while "", "12a" and "5000000000" all throw.
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw platform::EConvertError("'" + std::string(text) + "' is not a valid integer value");
  }
  return value;
}

std::string TqdParser::field_marker(std::string_view name) {
  // Made at its length at once: most names fit the string's own room.
  std::string marker(name.size() + 4, '"');
  marker[0] = '\\';
  marker[1] = 'f';
  name.copy(marker.data() + 3, name.size());
  return marker;
}

// Drops the first and last characters without looking at them, so the caller must know the token
// is delimited. Anything shorter than two characters gives an empty text.
std::string TqdParser::UnquoteToken(const std::string& s) {
  return s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
}

// Unlike UnquoteToken, this looks at both ends first: 'abc' becomes abc, while 125 comes back
// unchanged.
std::string TqdParser::StripRangeQuotes(const std::string& s) {
  const auto quote = [](char c) { return c == '\'' || c == '"'; };
  if (s.size() >= 2 && quote(s.front()) && quote(s.back())) return s.substr(1, s.size() - 2);
  return s;
}

namespace {

// StripRangeQuotes in place.
void strip_range_quotes(std::string& s) {
  const auto quote = [](char c) { return c == '\'' || c == '"'; };
  if (s.size() >= 2 && quote(s.front()) && quote(s.back())) {
    // Taking the end off first leaves one character less for the erase to shift.
    s.pop_back();
    s.erase(0, 1);
  }
}

}  // namespace

std::string TqdParser::StripFieldMarkers(const std::string& text) {
  constexpr std::string_view kOpen = "\\f\"";
  // Most texts are one marker, a column of a field alone: its name.
  const std::string_view whole(text);
  // The first quote after the opening must also be the last character. Two markers joined by an
  // operator fail this test, because the first one closes earlier, and go through the loop below.
  if (whole.size() >= kOpen.size() + 1 && whole.starts_with(kOpen) &&
      whole.find('"', kOpen.size()) == whole.size() - 1) {
    return std::string(whole.substr(kOpen.size(), whole.size() - kOpen.size() - 1));
  }
  // General case: text between markers is copied as it is and each marker is replaced by its name,
  // so \f"Price" * 2 becomes Price * 2.
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text.find(kOpen, pos);
    if (open == std::string::npos) break;
    const std::size_t close = text.find('"', open + kOpen.size());
    if (close == std::string::npos) {
      // No closing quote: the marker stays as written.
      out.append(text, pos, open + kOpen.size() - pos);
      pos = open + kOpen.size();
      continue;
    }
    out.append(text, pos, open - pos);
    out.append(text, open + kOpen.size(), close - open - kOpen.size());
    pos = close + 1;
  }
  // The rest after the last marker; pos is at most the text's size here, so an empty rest is fine.
  out.append(text, pos, std::string::npos);
  return out;
}

TSqlAnalizer* TqdParser::RootAnalizer() const {
  TSqlAnalizer* a = CurrentAnalizer();
  while (a->FParentAnalizer != nullptr) a = a->FParentAnalizer;
  return a;
}

bool TqdParser::take_pending(TColumnItem* column) {
  Level& pending = level();
  // Moving leaves the level's pointer null, so the next column's first aggregate makes a new list
  // and numbering starts at 0 again. Without pending aggregates the column keeps the list it has.
  if (pending.FAggregateList) column->AggregateList = std::move(pending.FAggregateList);
  if (pending.FColSubqueryList.empty()) return false;
  column->SubqueryList = std::move(pending.FColSubqueryList);
  // A moved-from vector has no promised content, so it is emptied explicitly before the next
  // column uses it.
  pending.FColSubqueryList.clear();
  return true;
}

void TqdParser::AddColumn(std::string AColText, bool IsTransformColumn) {
  TSqlAnalizer* a = CurrentAnalizer();
  TColumnItem* column =
      IsTransformColumn ? a->extras_to_write().FTransformColumnList.Add() : a->FColumnList.Add();
  column->ColumnExpr = std::move(AColText);
  // take_pending stands first in the condition because it must run even when an alias was given;
  // otherwise this column's aggregates and subqueries would pass to the next one.
  if (take_pending(column) && FAsAlias.empty()) FAsAlias = "Subquery";
  column->CastType = static_cast<std::uint16_t>(FCastType);
  // A cast without a length leaves FCastLen at 0, which is stored as 1.
  column->CastLen = static_cast<std::uint16_t>(std::max(1, FCastLen));
  if (!FAsAlias.empty()) {
    column->AsAlias = FAsAlias;
    column->IsAsExplicit = true;
  } else {
    column->IsAsExplicit = false;
    // A column with an aggregate is named after its first one; the column's
    // own text names only the others.
    if (column->AggregateList->Count() == 0) {
      column->AsAlias = StripFieldMarkers(column->ColumnExpr);
    } else {
      // For SUM(Price) the stored operand is the marker of Price, and the alias becomes "SUM OF
      // Price".
      const TAggregateItem* first = column->AggregateList->GetItem(0);
      const auto named = [&](const char* kind) { return kind + StripFieldMarkers(first->AggregateStr); };
      switch (first->Aggregate) {
        case TAggregateKind::akSUM: column->AsAlias = named("SUM OF "); break;
        case TAggregateKind::akAVG: column->AsAlias = named("AVG OF "); break;
        case TAggregateKind::akSTDEV: column->AsAlias = named("STDEV OF "); break;
        case TAggregateKind::akMIN: column->AsAlias = named("MIN OF "); break;
        case TAggregateKind::akMAX: column->AsAlias = named("MAX OF "); break;
        case TAggregateKind::akCOUNT: column->AsAlias = "COUNT(*)"; break;
      }
    }
  }
  // The alias and cast belong to this column alone; left in place, they would be applied to the
  // next one.
  FAsAlias.clear();
  FCastType = 0;
  FCastLen = 0;
}

std::string TqdParser::AddAggregate(TAggregateKind pAggregate, const std::string& pAggregateStr,
                                    bool distinct) {
  Level& pending = level();
  if (!pending.FAggregateList) pending.FAggregateList = std::make_unique<TAggregateList>();
  TAggregateItem* item = pending.FAggregateList->Add();
  item->AggregateStr = pAggregateStr;
  item->Aggregate = pAggregate;
  item->IsDistinctAg = distinct;
  // The number is the aggregate's index in its column's list: the first gets 0, the second 1. The
  // text refers to the aggregate by it, so the list's order must not change.
  return NumberedPlaceholder("Aggregate", pending.FAggregateList->Count() - 1);
}

std::string TqdParser::AddColumnSubquery() {
  // The subquery just closed is the last one the current analyzer received.
  TSqlAnalizer* a = CurrentAnalizer();
  Level& pending = level();
  // Ownership passes from the analyzer to the pending column, and the pop removes the null pointer
  // left behind. The subquery must already be closed, so that the current analyzer is its parent
  // and the list is not empty.
  pending.FColSubqueryList.push_back(std::move(a->FSubQueryList.back()));
  a->FSubQueryList.pop_back();
  return NumberedPlaceholder("Subquery", static_cast<int>(pending.FColSubqueryList.size()) - 1);
}

namespace {

// ColName read as a whole decimal integer.
bool column_number(std::string_view text, int& n) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// A number is a column position counted from 1 and stored from 0: ORDER BY 2 gives ColIndex 1 and
// no alias. Any other text is kept as a name, with ColIndex -1.
void fill_order_item(TOrderByItem* item, std::string_view ColName) {
  int n = 0;
  if (column_number(ColName, n)) {
    item->ColIndex = n - 1;
    item->Alias.clear();
  } else {
    item->ColIndex = -1;
    item->Alias.assign(ColName);
  }
}

}  // namespace

void TqdParser::AddGroupBy(std::string_view ColName) {
  fill_order_item(CurrentAnalizer()->FGroupByList.Add(), ColName);
}

void TqdParser::AddOrderBy(std::string_view ColName, bool Descending) {
  TOrderByItem* item = CurrentAnalizer()->FOrderByList.Add();
  fill_order_item(item, ColName);
  item->Desc = Descending;
}

void TqdParser::AddTable(std::string_view TableName, std::string_view Alias, bool IsFullPath) {
  TTableItem* item = CurrentAnalizer()->FTableList.Add();
  if (IsFullPath)
    item->TableName =
        TableName.size() >= 2 ? TableName.substr(1, TableName.size() - 2) : std::string_view();
  else
    item->TableName = TableName;
  item->IsFullPath = IsFullPath;
  if (!Alias.empty()) {
    item->Alias = Alias;
  } else if (IsFullPath) {
    // The file name without folder and extension.
    std::string name = item->TableName;
    // Either slash ends a folder. The folder goes before the dot is looked for, so a dot in a
    // folder name cuts nothing: data.old/sales.dbf gives sales.
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    item->Alias = name;
  } else {
    item->Alias = item->TableName;
  }
}

void TqdParser::SetJoinRefs(const std::string& left, const std::string& right) {
  if (FTempJoinOnItem.FLeftRefTest.empty()) {
    FTempJoinOnItem.FLeftRefTest = left;
    FTempJoinOnItem.FRightRefTest = right;
  }
}

void TqdParser::AddJoin() {
  CurrentAnalizer()->FJoinList.Add(FTempJoinOnItem);
  // The reset empties the left reference, which is what lets SetJoinRefs accept the first
  // comparison of the next join.
  FTempJoinOnItem = TJOINOnItem{};
}

// The two lists run in parallel: entry i on the left pairs with entry i on the right, so both must
// grow together.
void TqdParser::AddJoinCandidate(const std::string& LeftExpr, const std::string& RightExpr) {
  CurrentAnalizer()->FLJoinCandidateList.Add(LeftExpr);
  CurrentAnalizer()->FRJoinCandidateList.Add(RightExpr);
}

// The HAVING condition is stored as an extra column at the end of the select list, marked
// temporary, and takes the aggregates pending at this level. The calling action then records its
// index.
void TqdParser::AddHavingColumn(const std::string& ColText) {
  TColumnItem* column = CurrentAnalizer()->FColumnList.Add();
  column->ColumnExpr = ColText;
  take_pending(column);
  column->IsTemporaryCol = true;
}

void TqdParser::AddUpdateColumn(const std::string& ColumnName, const std::string& ColumnExpr) {
  TUpdateItem* item = CurrentAnalizer()->FUpdateColumnList.Add();
  item->ColName = ColumnName;
  item->ColExpr = ColumnExpr;
}

void TqdParser::AddWhereOptimize(std::string&& AFieldName, std::string&& ARangeStart,
                                 std::string&& ARangeEnd, TRelationalOperator ARelOperator) {
  using R = TRelationalOperator;
  TWhereOptimizeList& list = CurrentAnalizer()->FWhereOptimizeList;
  const auto lower = [](R op) { return op == R::ropGT || op == R::ropGE; };
  const auto upper = [](R op) { return op == R::ropLT || op == R::ropLE; };
  // A lower and an upper bound on one field can share an item. With A >= 1 and B = 2 listed, an
  // incoming A <= 9 turns the first into A BETWEEN 1 and 9 and adds nothing. The count test keeps
  // the index below from going negative.
  if ((lower(ARelOperator) || upper(ARelOperator)) && list.Count() >= 2) {
    TWhereOptimizeItem* before_last = list.GetItem(list.Count() - 2);
    const R op = before_last->RelOperator;
    if (((lower(op) && upper(ARelOperator)) || (upper(op) && lower(ARelOperator))) &&
        same_ignoring_ascii_case(before_last->FieldNames, AFieldName)) {
      strip_range_quotes(ARangeEnd);
      before_last->RangeEnd = std::move(ARangeEnd);
      before_last->RelOperator = R::ropBETWEEN;
      return;
    }
  }
  TWhereOptimizeItem* item = list.Add();
  item->FieldNames = std::move(AFieldName);
  // Range values are kept bare, so the constant 'abc' is stored as abc.
  strip_range_quotes(ARangeStart);
  strip_range_quotes(ARangeEnd);
  item->RangeStart = std::move(ARangeStart);
  item->RangeEnd = std::move(ARangeEnd);
  item->RelOperator = ARelOperator;
  item->CanOptimize = false;
}

// Spells IN out as equalities: x IN (1, 2) becomes ( (x = 1) OR (x = 2) ), with NOT in front for
// NOT IN. The outer parentheses keep it whole next to AND.
std::string TqdParser::BuildInList(const std::string& e) {
  std::string text;
  for (int i = 0; i < FInPredicateList.Count(); ++i) {
    if (i > 0) text += " OR ";
    text += "(" + e + " = " + FInPredicateList[i] + ")";
  }
  // The values were collected by earlier actions; left here, they would join the next IN list.
  FInPredicateList.Clear();
  return (FIsNotInList ? "NOT ( " : "( ") + text + " )";
}

void TqdParser::BeginSubquery() {
  TSqlAnalizer* parent = CurrentAnalizer();
  parent->FSubQueryList.push_back(std::make_unique<TSqlAnalizer>(parent, parent->FQandor));
  // The parent owns the new analyzer through a unique_ptr, so this plain pointer stays valid when
  // the parent's list grows.
  FCurrAnalizer = parent->FSubQueryList.back().get();
  // A fresh level keeps the subquery's aggregates apart from those of the outer column still being
  // read. Adding it may move the other levels, so a reference from level() must not be held across
  // this call.
  nested_levels_.emplace_back();
}

void TqdParser::EndSubquery() {
  // Works after a UNION inside the subquery too, because each further part is made with the same
  // parent. The finished analyzer stays in the parent's list.
  FCurrAnalizer = CurrentAnalizer()->FParentAnalizer;
  if (!nested_levels_.empty()) nested_levels_.pop_back();
}

// The returned reference holds until the next group is added, which may move the vector.
TqdParser::FactGroup& TqdParser::add_fact_group() {
  // Room for the groups of a usual WHERE at once, not grown one by one:
  // the last parse's on the thread, or made.
  if (facts_.capacity() == 0) {
    facts_.swap(spare_facts());
    if (facts_.capacity() == 0) facts_.reserve(8);
  }
  return facts_.emplace_back();
}

int TqdParser::facts_tag(bool join, std::string_view left, std::string_view start,
                         std::string_view end, TRelationalOperator op) {
  FactGroup& group = add_fact_group();
  group.leaf = true;
  group.fact.join = join;
  group.fact.left = left;
  group.fact.start = start;
  group.fact.end = end;
  group.fact.op = op;
  // Tags 1 and 2 already mean a plain field and a constant, and 0 means nothing, so the group at
  // index 0 gets tag 3.
  return 3 + static_cast<int>(facts_.size()) - 1;
}

// A tag below 3 counts as no facts. Joining tags 3 and 4 when two groups exist adds a third at
// index 2 and returns 5.
int TqdParser::joined_facts_tag(int lhs_tag, int rhs_tag) {
  if (lhs_tag < 3) return rhs_tag < 3 ? 0 : rhs_tag;
  if (rhs_tag < 3) return lhs_tag;
  FactGroup& group = add_fact_group();
  group.leaf = false;
  group.lhs = lhs_tag;
  group.rhs = rhs_tag;
  return 3 + static_cast<int>(facts_.size()) - 1;
}

// Walks down the left side and stacks the right tags. If 5 joins 3 and 4, and 7 joins 5 and 6,
// starting from 7 records 3, 4, then 6. Facts under an OR are not reached, since that rule passes
// no tag up.
void TqdParser::record_where_facts(int tag) {
  if (tag < 3) return;
  // The facts below `tag` in order, left before right, without recursion;
  // a WHERE of one comparison (or one AND-ed among others) needs no list.
  std::vector<int> pending;
  for (;;) {
    FactGroup& group = facts_[static_cast<std::size_t>(tag - 3)];
    if (!group.leaf) {
      pending.push_back(group.rhs);
      tag = group.lhs;
      continue;
    }
    // Each fact is recorded once: its texts are moved out.
    Fact& f = group.fact;
    if (f.join) {
      AddJoinCandidate(f.left, f.start);
    } else {
      AddWhereOptimize(std::move(f.left), std::move(f.start), std::move(f.end), f.op);
    }
    if (pending.empty()) return;
    tag = pending.back();
    pending.pop_back();
  }
}

// Makes the item at the counter's index on first use. The counter moves once the INSERT is
// finished, so all actions of one statement get the same item.
TInsertItem* TqdParser::CurrentInsert() {
  TInsertList& list = CurrentAnalizer()->FInsertList;
  while (list.Count() <= FNumInserts) list.Add();
  return list.GetItem(FNumInserts);
}

TCreateTableItem* TqdParser::CurrentCreateTable() {
  TCreateTableList& list = CurrentAnalizer()->extras_to_write().FCreateTableList;
  while (list.Count() <= FNumTables) list.Add();
  return list.GetItem(FNumTables);
}

// Uses the same counter as CurrentCreateTable, but on the list of altered tables.
TCreateTableItem* TqdParser::CurrentAlterTable() {
  TCreateTableList& list = CurrentAnalizer()->extras_to_write().FAlterTableList;
  while (list.Count() <= FNumTables) list.Add();
  return list.GetItem(FNumTables);
}

// The type is read before the action that adds the field, so it waits here. All five values are
// set each time, leaving nothing from the previous field.
void TqdParser::SetPendingFieldType(int type, int scale, int precision, int size, int blob) {
  FFieldType = type;
  FScale = scale;
  FPrecision = precision;
  FSize = size;
  FBlobType = blob;
}

void TqdParser::AddCreateField(const std::string& name) {
  TCreateTableItem* table = CurrentCreateTable();
  for (int i = 0; i < table->Fields.Count(); ++i) {
    // Names differing in ASCII case alone are duplicates: Id followed by ID fails the parse.
    if (same_ignoring_ascii_case(table->Fields.GetItem(i)->FieldName, name)) {
      yyerror("Duplicate field name");
      yyabort();
      return;
    }
  }
  // Other types leave the blob type at 0, so the range is checked for this type alone.
  if (FFieldType == 359 && (FBlobType < 1 || FBlobType > 5)) {
    yyerror("BLOB FIELD: wrong type (1-5)");
    yyabort();
    return;
  }
  table->Fields.AddField(name, FFieldType, FScale, FPrecision, FSize, FBlobType, false);
}

void TqdParser::AddAlterField(const std::string& name, bool drop) {
  TCreateTableItem* table = CurrentAlterTable();
  for (int i = 0; i < table->Fields.Count(); ++i) {
    const TCreateField* f = table->Fields.GetItem(i);
    // A clash needs the same action as well as the same name, so a field may be dropped and added
    // again in one statement, but not added twice.
    if (same_ignoring_ascii_case(f->FieldName, name) && f->MustDrop == drop) {
      yyerror("Duplicate field name");
      yyabort();
      return;
    }
  }
  // Dropping a field sets no type, so the pending values are not checked for it.
  if (!drop && FFieldType == 359 && (FBlobType < 1 || FBlobType > 5)) {
    yyerror("BLOB FIELD: wrong type (1-5)");
    yyabort();
    return;
  }
  table->Fields.AddField(name, FFieldType, FScale, FPrecision, FSize, FBlobType, drop);
}

// The key's fields must already be in the table's list, so the definitions have to be read first.
// The name is stored as spelled in the key clause, and an unknown one fails the parse.
void TqdParser::AddPrimaryKeyField(const std::string& name) {
  TCreateTableItem* table = CurrentCreateTable();
  for (int i = 0; i < table->Fields.Count(); ++i) {
    if (same_ignoring_ascii_case(table->Fields.GetItem(i)->FieldName, name)) {
      table->PrimaryKey.Add(name);
      return;
    }
  }
  yyerror("PRIMARY KEY: field not found");
  yyabort();
}

}  // namespace sql
