// TSqlAnalizer::CheckIntegrity, the WHERE: qualified text, the user range,
// joins found in the WHERE, basic fields, the host's filter text and the
// conditions offered as key ranges.
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/base/qdmiscel.h"
#include "sql/binding/expr_text.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexprlex.h"
#include "sql/parse/qexpryacc.h"

namespace sql {

namespace {

bool identifier_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// `qualifier` + "." removed in front of names in the code of `text`:
// literals, and names that merely end in the qualifier, are left alone. The
// text is rewritten only where there is something to remove.
void strip_qualifier(std::string& text, const std::string& qualifier) {
  const std::string prefix = qualifier + ".";
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = find_in_code(text, prefix, true); at != std::string::npos;
       at = find_in_code(text, prefix, true, at + prefix.size())) {
    if (at > 0 && (identifier_char(text[at - 1]) || text[at - 1] == '.')) continue;
    out.append(text, from, at - from);
    from = at + prefix.size();
  }
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

bool plain_name(std::string_view text) {
  if (text.empty() || !((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z') || text[0] == '_')) {
    return false;
  }
  for (const char c : text) {
    if (!identifier_char(c) || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  int token = 0;
  return !TExprLexer::IsKeyword(text, token);
}

// A condition's field as a qualified name, "table.field" with two plain
// names and nothing else, is what compiling it would find: the statement's
// table of that name or alias and its field (nullptr when either is
// missing, where the compile throws). Any other text leaves `plain` false,
// and is compiled.
platform::TField* plain_qualified_field(const TSqlAnalizer& a, std::string_view text, bool& plain) {
  // Longer texts the compile reads another way.
  constexpr std::size_t kLongestPlain = 255;
  const std::size_t dot = text.find('.');
  plain = text.size() <= kLongestPlain && dot != std::string_view::npos && plain_name(text.substr(0, dot)) && plain_name(text.substr(dot + 1));
  if (!plain) return nullptr;
  platform::TDataSet* dataset = a.FindDataSetByName(upper_text(text.substr(0, dot)));
  return dataset == nullptr ? nullptr : dataset->FindField(upper_text(text.substr(dot + 1)));
}

// Whether the WHERE's compile tells by its counts alone that every field it
// names is a basic one (FieldExists of the first table, as the id
// references would be checked): a field of the compile's default dataset
// is counted in RefCount, every field in FieldCount. That holds where the
// default dataset is the first table's (not an INSERT's own table) and a
// qualifier that finds the first table cannot hold a dot (FieldExists
// takes an id's table part up to its first dot).
bool fields_counted_as_basic(const TSqlAnalizer& a) {
  if (a.FTableList.Count() == 0) return false;
  const TTableItem& first = *a.FTableList.GetItem(0);
  return first.DataSet == a.FDefDataSet && first.TableName.find('.') == std::string::npos &&
         first.Alias.find('.') == std::string::npos;
}

}  // namespace

std::string TSqlAnalizer::where_filter_text() const {
  std::string filter = FWhereStr;
  if (FStatement == TSQLStatement::ssInsert && FInsertList.Count() > 0) {
    strip_qualifier(filter, BracketName(FInsertList.GetItem(0)->TableName));
    return filter;
  }
  for (int i = 0; i < FTableList.Count(); ++i) {
    const TTableItem* table = FTableList.GetItem(i);
    strip_qualifier(filter, BracketName(table->TableName));
    strip_qualifier(filter, BracketName(table->Alias));
  }
  return filter;
}

void TSqlAnalizer::bind_where() {
  std::string bound = FQandor->StripDummyDates(QualifiedField(FWhereStr, true));
  FWhereMarked = std::move(FWhereStr);
  FWhereStr = std::move(bound);
  for (int i = 0; i < FUserDefinedRange.StartValues.Count(); ++i) {
    FUserDefinedRange.StartValues.SetStrings(i, ReplaceParams(FUserDefinedRange.StartValues[i]));
  }
  for (int i = 0; i < FUserDefinedRange.EndValues.Count(); ++i) {
    FUserDefinedRange.EndValues.SetStrings(i, ReplaceParams(FUserDefinedRange.EndValues[i]));
  }
  FDefDataSet = FStatement == TSQLStatement::ssInsert && FInsertList.Count() > 0
                    ? FInsertList.GetItem(0)->DataSet
                    : FTableList.GetItem(0)->DataSet;

  FWhereContainsOnlyBasicFields = true;
  FWhereCheck.reset();
  const bool has_subqueries = find_in_code(FWhereStr, "(subquery", true) != std::string::npos;
  if (!FWhereStr.empty() && !has_subqueries) {
    std::string text = FWhereStr;
    FQandor->ConvertDummiesForFilter(text);
    FWhereCheck = std::make_unique<TExprParser>(this, FBindings->dataset(FDefDataSet));
    const bool counted = fields_counted_as_basic(*this);
    FWhereCheck->SetKeepIdReferences(!counted);
    FWhereCheck->ParseExpression(text);
    FWhereCheckText = std::move(text);
    if (counted) {
      const TCheckData& counts = FWhereCheck->CheckData;
      FWhereContainsOnlyBasicFields = counts.RefCount == counts.FieldCount;
    } else {
      const platform::TStringList& ids = FWhereCheck->IdReferences();
      for (int i = 0; i < ids.Count(); ++i) {
        if (!FieldExists(ids[i], true)) {
          FWhereContainsOnlyBasicFields = false;
          break;
        }
      }
    }
  }

  // A WHERE with subqueries gives the host no filter (nor does any
  // statement that has them).
  FWhereFilterable = !has_subqueries && FSubQueryList.empty() && !FWhereStr.empty() &&
                     FWhereContainsOnlyBasicFields &&
                     FQandor->WhereOptimizeMethod == TOptimizeMethod::omSetFilter && FQandor->OnSetFilter;

  bind_joins();
  if (FTableList.Count() > 1 && FJoinSteps.empty()) {
    throw EQandorError("More than one table but no JOINing defined");
  }

  // The scan offers the host a condition as a range only under omSetRange,
  // and only when it is the single one (scan.cpp): no other needs its fields
  // found, at the cost of compiling them.
  const bool offered =
      FQandor->WhereOptimizeMethod == TOptimizeMethod::omSetRange && FWhereOptimizeList.Count() == 1;
  for (int i = 0; i < FWhereOptimizeList.Count(); ++i) {
    TWhereOptimizeItem* item = FWhereOptimizeList.GetItem(i);
    item->CanOptimize = false;
    if (!offered) continue;
    item->FieldNames = QualifiedField(item->FieldNames, true);
    if (item->FieldNames.find(':') != std::string::npos) continue;
    bool plain = false;
    if (platform::TField* field = plain_qualified_field(*this, item->FieldNames, plain)) {
      item->CanOptimize = true;
      item->DataSet = &field->DataSet();
      item->FieldNames = field->FieldName();
      continue;
    }
    if (plain) continue;
    TExprParser check(this, FBindings->dataset(FTableList.GetItem(0)->DataSet));
    bool accepted = false;
    try {
      check.CheckExpression(item->FieldNames);
      accepted = true;
    } catch (const std::exception&) {
    }
    if (!accepted) continue;
    item->CanOptimize = true;
    if (check.CheckData.FieldCount > 0) {
      std::string names;
      const int count = std::min(check.CheckData.FieldCount, TCheckData::kMaxFields);
      for (int k = 0; k < count; ++k) {
        const platform::TField* field = TExprBindings::source_of(check.CheckData.Fields[static_cast<std::size_t>(k)]);
        if (field == nullptr) continue;
        if (k == 0) item->DataSet = &field->DataSet();
        if (!names.empty()) names += ";";
        names += field->FieldName();
      }
      item->FieldNames = names;
    }
  }
}

}  // namespace sql
