/*
 * Turns a parsed TSqlAnalizer into indented text and builds such an analyzer from an SQL string.
 * dump_model appends its sections in a fixed order, leaves out what is unset, and passes columns,
 * orderings and table definitions to the helpers above it. For subqueries and a union partner it
 * calls itself with a wider indent, and dump_columns calls back into it for subqueries held by a
 * column. The text is made to be compared, so a change in order, spacing or wording changes what
 * the cases must expect.
 */
#include "tests/sql/parse/sql_model_dump.h"

#include "sql/base/qd_errors.h"

namespace sql::testing {

namespace {

const char* statement_name(TSQLStatement s) {
  // The enumerator's numeric value is the index, so the names must stand in the order
  // TSQLStatement declares them, and the value must lie within 0 to 12.
  static const char* kNames[] = {"ssSelect",      "ssUpdate",      "ssDelete",     "ssInsert",
                                 "ssUnion",       "ssCreateTable", "ssAlterTable", "ssCreateIndex",
                                 "ssDropTable",   "ssDropIndex",   "ssPackTable",  "ssZapTable",
                                 "ssReindexTable"};
  return kNames[static_cast<int>(s)];
}

const char* aggregate_name(TAggregateKind k) {
  static const char* kNames[] = {"SUM", "AVG", "STDEV", "MIN", "MAX", "COUNT"};
  return kNames[static_cast<int>(k)];
}

const char* operator_name(TRelationalOperator op) {
  static const char* kNames[] = {"BETWEEN", "GT", "GE", "LT", "LE", "NEQ"};
  return kNames[static_cast<int>(op)];
}

const char* join_name(TJoinAction j) {
  static const char* kNames[] = {"LeftInner", "RightInner", "LeftOuter", "RightOuter", "FullOuter"};
  return kNames[static_cast<int>(j)];
}

std::string list(const platform::TStringList& l) {
  std::string out;
  // The separator goes before each item except the first: a and b give "a, b", and an empty list
  // gives an empty string.
  for (int i = 0; i < l.Count(); ++i) out += (i ? ", " : "") + l[i];
  return out;
}

void dump_columns(std::string& out, const std::string& indent, const char* label,
                  const TColumnList& columns) {
  for (int i = 0; i < columns.Count(); ++i) {
    const TColumnItem* c = columns.GetItem(i);
    out += indent + label + " " + c->ColumnExpr + " AS " + c->AsAlias;
    if (c->IsAsExplicit) out += " (explicit)";
    if (c->IsTemporaryCol) out += " (hidden)";
    if (c->CastType != 0) {
      out += " cast " + std::to_string(c->CastType) + "/" + std::to_string(c->CastLen);
    }
    out += "\n";
    for (int k = 0; k < c->AggregateList->Count(); ++k) {
      const TAggregateItem* ag = c->AggregateList->GetItem(k);
      out += indent + "  aggregate " + aggregate_name(ag->Aggregate) +
             (ag->IsDistinctAg ? " DISTINCT " : " ") + ag->AggregateStr + "\n";
    }
    for (const auto& sub : c->SubqueryList) {
      // Four spaces rather than two, because the "subquery" heading already sits two deeper than
      // the column line.
      out += indent + "  subquery\n" + dump_model(*sub, indent + "    ");
    }
  }
}

void dump_order(std::string& out, const std::string& indent, const char* label,
                const TOrderByList& items) {
  for (int i = 0; i < items.Count(); ++i) {
    const TOrderByItem* o = items.GetItem(i);
    out += indent + label + " ";
    // Column 0 is a valid index, so only a negative one falls back to the alias: index 2 with Desc
    // gives "#2 DESC".
    out += o->ColIndex >= 0 ? "#" + std::to_string(o->ColIndex) : o->Alias;
    if (o->Desc) out += " DESC";
    out += "\n";
  }
}

void dump_tables(std::string& out, const std::string& indent, const char* label,
                 const TCreateTableList& tables) {
  for (int i = 0; i < tables.Count(); ++i) {
    const TCreateTableItem* t = tables.GetItem(i);
    out += indent + label + " " + t->TableName + "\n";
    for (int k = 0; k < t->Fields.Count(); ++k) {
      const TCreateField* f = t->Fields.GetItem(k);
      out += indent + "  field " + f->FieldName + " " + std::to_string(f->FieldType);
      // Attributes equal to 0 are left out, so a field that sets none of them prints just its name
      // and numeric type.
      if (f->Size) out += " size " + std::to_string(f->Size);
      if (f->Scale) out += " scale " + std::to_string(f->Scale);
      if (f->Precision) out += " precision " + std::to_string(f->Precision);
      if (f->BlobType) out += " blob " + std::to_string(f->BlobType);
      if (f->MustDrop) out += " DROP";
      out += "\n";
    }
    if (t->PrimaryKey.Count() > 0) out += indent + "  primary key " + list(t->PrimaryKey) + "\n";
  }
}

}  // namespace

// Each line starts with the indent and ends with a newline, which lets a nested dump be appended
// to its parent's text as it is.
std::string dump_model(const TSqlAnalizer& a, const std::string& indent) {
  std::string out = indent + statement_name(a.FStatement) + "\n";
  if (a.FIsDistinct) out += indent + "distinct\n";
  if (a.FDoSelectAll) out += indent + "select all\n";
  if (a.FTopNInSelect) out += indent + "top rows " + std::to_string(a.FTopNInSelect) + "\n";
  if (a.FTopNInGroupBy) out += indent + "top groups " + std::to_string(a.FTopNInGroupBy) + "\n";
  if (a.FTableAllFields.Count()) out += indent + "all fields of " + list(a.FTableAllFields) + "\n";
  dump_columns(out, indent, "column", a.FColumnList);
  dump_columns(out, indent, "transform", a.extras().FTransformColumnList);
  for (int i = 0; i < a.FTableList.Count(); ++i) {
    const TTableItem* t = a.FTableList.GetItem(i);
    out += indent + "table " + t->TableName + " AS " + t->Alias;
    if (t->IsFullPath) out += " (path)";
    if (t->NumSubquery >= 0) out += " (subquery " + std::to_string(t->NumSubquery) + ")";
    out += "\n";
  }
  for (int i = 0; i < a.FJoinList.Count(); ++i) {
    const TJOINOnItem* j = a.FJoinList.GetItem(i);
    out += indent + "join " + join_name(j->FJOINAction) + " " + j->FJOINExpression + " refs " +
           j->FLeftRefTest + " " + j->FRightRefTest + "\n";
  }
  if (!a.FWhereStr.empty()) out += indent + "where " + a.FWhereStr + "\n";
  // The two candidate lists are parallel: entry i on the left pairs with entry i on the right, so
  // the right one must be at least as long.
  for (int i = 0; i < a.FLJoinCandidateList.Count(); ++i) {
    out += indent + "join candidate " + a.FLJoinCandidateList[i] + " = " +
           a.FRJoinCandidateList[i] + "\n";
  }
  for (int i = 0; i < a.FWhereOptimizeList.Count(); ++i) {
    const TWhereOptimizeItem* w = a.FWhereOptimizeList.GetItem(i);
    out += indent + "range " + w->FieldNames + " " + operator_name(w->RelOperator) + " " +
           w->RangeStart + " .. " + w->RangeEnd + "\n";
  }
  const TUserDefinedRange& r = a.FUserDefinedRange;
  // The field list alone decides whether a user range is shown; start values, end values and index
  // name are printed only along with it.
  if (r.ForFields.Count()) {
    out += indent + "user range " + list(r.ForFields) + " from " + list(r.StartValues) + " to " +
           list(r.EndValues) + " using " + r.UsingIndex + "\n";
  }
  dump_order(out, indent, "group", a.FGroupByList);
  if (a.FHavingCol >= 0) out += indent + "having column " + std::to_string(a.FHavingCol) + "\n";
  dump_order(out, indent, "order", a.FOrderByList);
  if (!a.extras().FIntoTable.empty()) out += indent + "into " + a.extras().FIntoTable + "\n";
  if (!a.extras().FPivotStr.empty()) out += indent + "pivot " + a.extras().FPivotStr + "\n";
  if (a.extras().FPivotInList.Count()) out += indent + "pivot in " + list(a.extras().FPivotInList) + "\n";
  if (a.FSubqueryInPivotPredicate) out += indent + "pivot in subquery\n";
  for (int i = 0; i < a.FUpdateColumnList.Count(); ++i) {
    const TUpdateItem* u = a.FUpdateColumnList.GetItem(i);
    out += indent + "set " + u->ColName + " = " + u->ColExpr + "\n";
  }
  if (a.FUpdateColumnList.SyntaxUsed) out += indent + "set from subquery\n";
  for (int i = 0; i < a.FInsertList.Count(); ++i) {
    const TInsertItem* ins = a.FInsertList.GetItem(i);
    out += indent + "insert " + ins->TableName + (ins->IsFullPath ? " (path)" : "") + " (" +
           list(ins->FieldNames) + ") values (" + list(ins->ExprList) + ")\n";
  }
  dump_tables(out, indent, "create", a.extras().FCreateTableList);
  dump_tables(out, indent, "alter", a.extras().FAlterTableList);
  // One of the two names is enough to print the line, so an index with only its table set still
  // shows up, with an empty name.
  if (!a.extras().FIndexName.empty() || !a.extras().FIndexTable.empty()) {
    out += indent + "index " + a.extras().FIndexName + " on " + a.extras().FIndexTable;
    if (a.extras().FIndexUnique) out += " UNIQUE";
    if (a.extras().FIndexDescending) out += " DESC";
    if (a.extras().FIndexColumnList.Count()) out += " (" + list(a.extras().FIndexColumnList) + ")";
    out += "\n";
  }
  for (std::size_t i = 0; i < a.FSubQueryList.size(); ++i) {
    out += indent + "subquery " + std::to_string(i);
    // The kind list may be shorter than the subquery list, so the index is checked first and a
    // subquery past its end gets no suffix. Kinds {1, 0} for three subqueries give ALL, ANY and
    // nothing.
    if (i < a.FSubQueryKindList.size()) {
      out += a.FSubQueryKindList[i] == 1 ? " ALL" : " ANY";
    }
    out += "\n" + dump_model(*a.FSubQueryList[i], indent + "  ");
  }
  if (a.FUnionAnalizer) out += indent + "union\n" + dump_model(*a.FUnionAnalizer, indent + "  ");
  return out;
}

Parsed parse_sql(const std::string& sql) {
  Parsed p;
  p.host = std::make_unique<FakeHost>(sql);
  // The analyzer gets a raw pointer to the host, so the host must exist first and outlive it.
  // Parsed declares host before analizer, which destroys the analyzer first, and returning Parsed
  // by value moves at most the owning pointers, so the host's address stays the same.
  p.analizer = std::make_unique<TSqlAnalizer>(nullptr, p.host.get());
  p.result = p.analizer->Parse();
  return p;
}

}  // namespace sql::testing
