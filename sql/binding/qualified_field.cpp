// TSqlAnalizer::QualifiedField and the lookups of tables and fields by name.
#include <array>

#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/base/qdmiscel.h"
#include "sql/binding/expr_text.h"
#include "sql/binding/marker_memo.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

namespace {

constexpr std::string_view kMarkerOpen = "\\f\"";

bool same_name(std::string_view a, std::string_view b) {
  return equals_ignore_case(StripBracketsView(a), StripBracketsView(b));
}

// Put in place of a marker, `text` leaves the code around it as it was: no
// character of it can open a literal, nor end a comment's opening "/" that
// stands before the marker.
bool inert_in_code(std::string_view text) {
  if (!text.empty() && text[0] == '*') return false;
  for (const char c : text) {
    if (c == '\'' || c == '"' || c == '[' || c == '#' || c == '\\' || c == '/') return false;
  }
  return true;
}

// What a field marker of `a`'s texts stands for (see QualifiedField): the
// name of a table or an alias and the field, else a column's text by its
// alias, else the field of the first table that has it. `memo`, where
// given, keeps what the tables gave.
std::string marker_replacement(const TSqlAnalizer& a, std::string_view marker, bool use_alias, MarkerMemo* memo) {
  const std::string_view inner = marker.substr(kMarkerOpen.size(), marker.size() - kMarkerOpen.size() - 1);
  std::string replacement;
  const std::size_t dot = inner.find('.');
  if (dot != std::string::npos) {
    if (memo != nullptr) {
      if (const auto kept = memo->find(inner, use_alias)) return std::string(*kept);
    }
    int index = -1;
    const std::string table = a.GetRealTableName(std::string(inner.substr(0, dot)), index);
    replacement = BracketName(table);
    replacement += '.';
    replacement += inner.substr(dot + 1);
    if (memo != nullptr) memo->keep(inner, use_alias, replacement);
    return replacement;
  }
  const TColumnItem* by_alias = nullptr;
  for (int i = 0; i < a.FColumnList.Count(); ++i) {
    const TColumnItem* column = a.FColumnList.GetItem(i);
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
    replacement.reserve(by_alias->ColumnExpr.size() + 2);
    replacement += '(';
    replacement += by_alias->ColumnExpr;
    replacement += ')';
    return replacement;
  }
  if (memo != nullptr) {
    if (const auto kept = memo->find(inner, use_alias)) return std::string(*kept);
  }
  const TTableItem* owner = nullptr;
  for (int i = 0; i < a.FTableList.Count() && owner == nullptr; ++i) {
    const TTableItem* table = a.FTableList.GetItem(i);
    if (table->DataSet != nullptr && table->DataSet->FindField(StripBracketsView(inner)) != nullptr) {
      owner = table;
    }
  }
  if (owner == nullptr) throw EQandorError("Field " + std::string(inner) + " was not found");
  replacement = BracketName(use_alias ? owner->Alias : owner->TableName);
  replacement += '.';
  replacement += inner;
  if (memo != nullptr) memo->keep(inner, use_alias, replacement);
  return replacement;
}

// The markers replaced one at a time, each with every marker equal to it
// but for case, the text searched again after each.
std::string qualified_by_rewrites(const TSqlAnalizer& a, const std::string& text, bool use_alias, MarkerMemo* memo) {
  std::string result = text;
  for (;;) {
    const std::size_t open = find_in_code(result, kMarkerOpen, false);
    if (open == std::string::npos) break;
    const std::size_t close = result.find('"', open + kMarkerOpen.size());
    if (close == std::string::npos) break;
    const std::string_view marker = std::string_view(result).substr(open, close + 1 - open);
    std::string replacement = marker_replacement(a, marker, use_alias, memo);
    if (open == 0 && marker.size() == result.size())
      result = std::move(replacement);
    else
      result = replace_in_code(result, marker, replacement, true);
  }
  return result;
}

}  // namespace

std::string TSqlAnalizer::QualifiedField(const std::string& FieldName, bool UseAlias) {
  const std::string_view text(FieldName);
  std::size_t open = std::string::npos;
  std::size_t close = std::string::npos;
  // A text that is the marker alone (a column, an ORDER BY or a
  // condition's field) is known at its two ends.
  if (text.size() > kMarkerOpen.size() && text.starts_with(kMarkerOpen) && text.back() == '"') {
    open = 0;
    close = text.find('"', kMarkerOpen.size());
  } else {
    open = find_in_code(text, kMarkerOpen, false);
    close = open == std::string::npos ? open : text.find('"', open + kMarkerOpen.size());
  }
  std::string result;
  if (close == std::string::npos) {
    result = FieldName;
  } else if (open == 0 && close + 1 == text.size()) {
    // The marker alone: nothing else to look through.
    result = marker_replacement(*this, text, UseAlias, FMarkerMemo);
    if (result.find('\\') != std::string::npos && result.find(kMarkerOpen) != std::string::npos) {
      result = qualified_by_rewrites(*this, result, UseAlias, FMarkerMemo);
    }
  } else if (text.find("\\F") != std::string_view::npos) {
    result = qualified_by_rewrites(*this, FieldName, UseAlias, FMarkerMemo);
  } else {
    // One pass, left to right. Each marker stands for what the first one
    // equal to it but for case stands for (the rewrites replace those all
    // at once). A replacement with no literal in it leaves the code around
    // it as it was, so the markers after it are found in the text as
    // written; any other, or more markers than are kept in mind here, take
    // the rewrites' way from the start.
    struct Done {
      std::string_view marker;
      std::size_t at;  // its replacement's place in `result`
      std::size_t size;
    };
    constexpr std::size_t kKept = 8;
    std::array<Done, kKept> done;
    std::size_t done_count = 0;
    // A short text's result mostly fits the string's own room (a table's
    // name and a dot in place of a marker's three bytes and quote).
    constexpr std::size_t kShortText = 15;
    if (text.size() > kShortText) result.reserve(text.size() + 16);
    std::size_t copied = 0;
    while (close != std::string::npos) {
      const std::string_view marker = text.substr(open, close + 1 - open);
      result.append(text, copied, open - copied);
      const Done* same = nullptr;
      for (std::size_t i = 0; i < done_count && same == nullptr; ++i) {
        if (same_ignoring_ascii_case(done[i].marker, marker)) same = &done[i];
      }
      if (same != nullptr) {
        // Through a copy: `result` may move as it grows.
        const std::string earlier = result.substr(same->at, same->size);
        result += earlier;
      } else {
        const std::string replacement = marker_replacement(*this, marker, UseAlias, FMarkerMemo);
        if (!inert_in_code(replacement) || done_count == kKept) {
          result = qualified_by_rewrites(*this, FieldName, UseAlias, FMarkerMemo);
          copied = text.size();
          break;
        }
        done[done_count++] = {marker, result.size(), replacement.size()};
        result += replacement;
      }
      copied = close + 1;
      open = find_in_code(text, kMarkerOpen, false, copied);
      close = open == std::string::npos ? open : text.find('"', open + kMarkerOpen.size());
    }
    if (copied < text.size()) result.append(text, copied, std::string::npos);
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
