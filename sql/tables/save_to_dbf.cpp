// TCorvaneQandor::SaveToDBF: the query's result written into a new table.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "sql/results/qdfields.h"
#include "sql/results/qdresultset.h"
#include "sql/tables/corvane_qandor.h"

namespace sql {

namespace {

// The field name of a result column: no blanks, at most 10 characters, and
// not yet taken (else its first 8 characters, "_" and a counter).
std::string unique_field_name(const std::string& column, std::set<std::string>& taken) {
  std::string name;
  for (char c : column) {
    if (c != ' ') name += c;
  }
  // Blanks go first and the cut comes second, so blanks don't use up any of the ten characters:
  // "Unit Price Net" becomes "UnitPriceNet" and then "UnitPriceN".
  name = name.substr(0, 10);
  const auto upper = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
  };
  std::string candidate = name;
  // Taken names are compared in upper case, so "Total" and "TOTAL" clash and the second one
  // becomes "TOTAL_1". A second "UnitPriceNet" becomes "UnitPric_1".
  for (int n = 1; taken.count(upper(candidate)) > 0; ++n) candidate = name.substr(0, 8) + "_" + std::to_string(n);
  taken.insert(upper(candidate));
  return candidate;
}

// Builds one field description as name, type, length and decimals joined by semicolons, for
// instance "QTY;N;11;0".
std::string field_entry(const std::string& name, char type, int length, int decimals) {
  return name + ";" + type + ";" + std::to_string(length) + ";" + std::to_string(decimals);
}

std::string entry_for(const std::string& name, const platform::TField& field, int text_width) {
  using platform::TFieldType;
  switch (field.DataType()) {
    case TFieldType::ftString:
    // A text field is at least 1 and at most 254 wide: a width of 0 gives 1, and 300 gives 254.
    case TFieldType::ftWideString: return field_entry(name, 'C', std::clamp(text_width, 1, 254), 0);
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: return field_entry(name, 'N', 11, 0);
    case TFieldType::ftBoolean: return field_entry(name, 'L', 1, 0);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: return field_entry(name, 'N', 20, 4);
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return field_entry(name, 'D', 10, 0);
    case TFieldType::ftMemo: return field_entry(name, 'M', 8, 0);
    default: return field_entry(name, 'B', 8, 0);
  }
}

}  // namespace

void TCorvaneQandor::SaveToDBF(const std::string& FileName) {
  CheckActive();
  // Comes before the controls are disabled and the position is saved, so an exception from here
  // leaves nothing to restore.
  confirm_overwrite(FileName);
  // The destructor turns the controls on again on both ways out, the normal return and the rethrow
  // at the end.
  struct ControlsOff {
    platform::TDataSet& ds;
    ~ControlsOff() { ds.EnableControls(); }
  } controls{*this};
  DisableControls();
  platform::TBookmark kept = GetBookmark();
  // Holds an error from the copy until the cursor is back on its row; it is rethrown only after
  // that.
  std::exception_ptr failure;
  try {
    std::vector<std::string> entries;
    std::set<std::string> taken;
    for (int i = 0; i < Fields().Count(); ++i) {
      const platform::TField& field = Fields()[i];
      // Result set columns are matched to fields by index; without a result set, or past its last
      // column, the field's own size is used.
      const int width = ResultSet() != nullptr && i < ResultSet()->Fields().Count()
                            ? ResultSet()->Fields()[i]->ColWidth()
                            : field.Size();
      // Entries follow the field order, and the copy loop relies on that.
      entries.push_back(entry_for(unique_field_name(field.FieldName(), taken), field, width));
    }
    engine::CreateDBFFromList(FileName, "", engine::gsDBFTypes::FoxPro2, entries);
    // For "out/t.dbf" the folder becomes "out/"; for a bare "t.dbf" it stays empty.
    std::string folder = std::filesystem::path(FileName).parent_path().string();
    if (!folder.empty()) folder += '/';
    engine::TCorvaneDataSet table;
    table.SetDatabaseName(folder);
    table.SetTableName(std::filesystem::path(FileName).filename().string());
    table.Open();
    for (First(); !Eof(); Next()) {
      table.Insert();
      // Fields are paired by position, since the names in the new table may have been shortened or
      // numbered.
      for (int i = 0; i < Fields().Count(); ++i) table.Fields()[i].Assign(Fields()[i]);
      table.Post();
    }
    table.Close();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    if (!kept.empty() && BookmarkValid(kept)) GotoBookmark(kept);
  } catch (const std::exception&) {
    // The row went away: the position stays where the copy left it.
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace sql
