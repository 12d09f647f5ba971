// TSqlAnalizer::QualifiedField and the lookups of tables and fields by name.
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/base/qdmiscel.h"
#include "sql/binding/expr_text.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

namespace {

constexpr std::string_view kMarkerOpen = "\\f\"";

bool is_blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool same_name(std::string_view a, std::string_view b) {
  return equals_ignore_case(StripBracketsView(a), StripBracketsView(b));
}

}  // namespace

std::string TSqlAnalizer::QualifiedField(const std::string& FieldName, bool UseAlias) {
  if (is_blank(FieldName)) return FieldName;
  std::string result = FieldName;
  for (;;) {
    const std::size_t open = find_in_code(result, kMarkerOpen, false);
    if (open == std::string::npos) break;
    const std::size_t close = result.find('"', open + kMarkerOpen.size());
    if (close == std::string::npos) break;
    // Views into `result`, which stays as it is until the marker's
    // replacement is written.
    const std::string_view marker = std::string_view(result).substr(open, close + 1 - open);
    const std::string_view inner = marker.substr(kMarkerOpen.size(), marker.size() - kMarkerOpen.size() - 1);
    std::string replacement;
    const std::size_t dot = inner.find('.');
    if (dot != std::string::npos) {
      int index = -1;
      const std::string table = GetRealTableName(std::string(inner.substr(0, dot)), index);
      replacement = BracketName(table);
      replacement += '.';
      replacement += inner.substr(dot + 1);
    } else {
      const TColumnItem* by_alias = nullptr;
      for (int i = 0; i < FColumnList.Count(); ++i) {
        const TColumnItem* column = FColumnList.GetItem(i);
        if (column->IsAsExplicit && equals_ignore_case(column->AsAlias, inner) &&
            !equals_ignore_case(column->ColumnExpr, marker)) {
          by_alias = column;
          break;
        }
      }
      // A column is taken by its alias once its own text is bound (no marker
      // left in it): an alias that names a field of its own expression, as
      // in a + 1 AS a, would otherwise be replaced without end.
      if (by_alias != nullptr && by_alias->ColumnExpr.find("{Aggregate") == std::string::npos &&
          find_in_code(by_alias->ColumnExpr, kMarkerOpen, false) == std::string::npos) {
        replacement = "(" + by_alias->ColumnExpr + ")";
      } else {
        const TTableItem* owner = nullptr;
        for (int i = 0; i < FTableList.Count() && owner == nullptr; ++i) {
          const TTableItem* table = FTableList.GetItem(i);
          if (table->DataSet != nullptr && table->DataSet->FindField(StripBracketsView(inner)) != nullptr) {
            owner = table;
          }
        }
        if (owner == nullptr) throw EQandorError("Field " + std::string(inner) + " was not found");
        replacement = BracketName(UseAlias ? owner->Alias : owner->TableName);
        replacement += '.';
        replacement += inner;
      }
    }
    // A text that is the marker alone (a column, an ORDER BY or a
    // condition's field) has nothing else to look through.
    if (open == 0 && marker.size() == result.size())
      result = std::move(replacement);
    else
      result = replace_in_code(result, marker, replacement, true);
  }
  // Without a colon there is no parameter: the text as it is.
  if (result.find(':') == std::string::npos) return result;
  return ReplaceParams(result);
}

platform::TDataSet* TSqlAnalizer::FindDataSetByName(const std::string& Name) const {
  for (int i = 0; i < FTableList.Count(); ++i) {
    const TTableItem* table = FTableList.GetItem(i);
    if (same_name(table->TableName, Name) || same_name(table->Alias, Name)) return table->DataSet;
  }
  return nullptr;
}

platform::TField* TSqlAnalizer::FindFieldByName(const std::string& FieldName) const {
  for (int i = 0; i < FTableList.Count(); ++i) {
    const TTableItem* table = FTableList.GetItem(i);
    if (table->DataSet == nullptr) continue;
    if (platform::TField* field = table->DataSet->FindField(StripBracketsView(FieldName))) return field;
  }
  return nullptr;
}

std::string TSqlAnalizer::GetRealTableName(const std::string& tn, int& Index) const {
  for (int i = 0; i < FTableList.Count(); ++i) {
    const TTableItem* table = FTableList.GetItem(i);
    if (equals_ignore_case(table->TableName, tn)) {
      Index = i;
      return tn;
    }
    if (equals_ignore_case(table->Alias, tn)) {
      Index = i;
      return table->TableName;
    }
  }
  Index = -1;
  return tn;
}

std::string TSqlAnalizer::GetTableAlias(const std::string& text) const {
  for (int i = 0; i < FTableList.Count(); ++i) {
    const TTableItem* table = FTableList.GetItem(i);
    if (equals_ignore_case(table->TableName, text)) return table->Alias;
    if (equals_ignore_case(table->Alias, text)) return text;
  }
  return text;
}

bool TSqlAnalizer::FieldExists(const std::string& text, bool FirstTableOnly) const {
  const std::size_t dot = text.find('.');
  const std::string_view whole(text);
  const std::string_view table = dot == std::string::npos ? std::string_view() : whole.substr(0, dot);
  const std::string_view field = dot == std::string::npos ? whole : whole.substr(dot + 1);
  const platform::TDataSet* dataset = nullptr;
  if (table.empty()) {
    dataset = FDefDataSet;
  } else if (FirstTableOnly) {
    if (FTableList.Count() > 0 && (same_name(FTableList.GetItem(0)->TableName, table) ||
                                   same_name(FTableList.GetItem(0)->Alias, table))) {
      dataset = FDefDataSet;
    }
  } else {
    dataset = FindDataSetByName(std::string(table));
  }
  return dataset != nullptr && dataset->FindField(StripBracketsView(field)) != nullptr;
}

std::string TSqlAnalizer::UnquoteFieldRef(const std::string& text) {
  const std::size_t open = text.find(kMarkerOpen);
  if (open == std::string::npos) return text;
  const std::size_t close = text.find('"', open + kMarkerOpen.size());
  if (close == std::string::npos) return text;
  return text.substr(open + kMarkerOpen.size(), close - open - kMarkerOpen.size());
}

bool TSqlAnalizer::HasAggregates() const {
  for (int i = 0; i < FColumnList.Count(); ++i) {
    if (FColumnList.GetItem(i)->AggregateList->Count() > 0) return true;
  }
  return false;
}

bool TSqlAnalizer::HasDistinctAggregates() const {
  for (int i = 0; i < FColumnList.Count(); ++i) {
    const TAggregateList& list = *FColumnList.GetItem(i)->AggregateList;
    for (int k = 0; k < list.Count(); ++k) {
      if (list.GetItem(k)->IsDistinctAg) return true;
    }
  }
  return false;
}

}  // namespace sql
