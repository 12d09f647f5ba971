/*
 * Turns a parsed case table into a FoxPro DBF file with a CDX beside it and registers both in the
 * caller's table list. The rows go in through a dataset of its own, and the tags are made once all
 * rows are posted. as_stored gives a peer the same rows with NULL numbers changed to what the file
 * holds, so that both sides answer from equal data.
 */
#include "tests/support/sql/dbf_case_tables.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbfbuild.h"

namespace sql_test {

namespace {

// "ID:I" -> "ID;N;11;0", "NAME:S20" -> "NAME;C;20;0", "P:F" -> "P;N;20;6".
std::string field_entry(const std::string& column) {
  const std::size_t colon = column.find(':');
  const std::string name = column.substr(0, colon);
  const std::string kind = column.substr(colon + 1);
  switch (kind[0]) {
    case 'I': return name + ";N;11;0";
    case 'F': return name + ";N;20;6";
    case 'S': return name + ";C;" + kind.substr(1) + ";0";
    default: throw std::runtime_error("no DBF field for column " + column);
  }
}

}  // namespace

void write_dbf_table(const std::filesystem::path& folder, const CaseTable& table, sql::TDataList& list) {
  std::vector<std::string> entries;
  for (const std::string& column : table.columns) entries.push_back(field_entry(column));
  const std::string file = (folder / (table.name + ".dbf")).string();
  engine::CreateDBFFromList(file, "", engine::gsDBFTypes::FoxPro2, entries);
  const std::string cdx = (folder / (table.name + ".cdx")).string();
  {
    // Scoped so that this dataset is gone before the table is registered in the list below.
    engine::TCorvaneDataSet ds;
    ds.SetDatabaseName(folder.string());
    ds.SetTableName(table.name + ".dbf");
    // Texts are written untranslated; the list's dataset gets the same setting below, so reading
    // agrees with writing.
    ds.SetTranslateASCII(false);
    ds.Open();
    for (const auto& row : table.rows) {
      ds.Append();
      for (std::size_t c = 0; c < row.size(); ++c) {
        // A field that is skipped stays blank, which is how the file holds NULL; the text "NULL"
        // itself therefore cannot be stored.
        if (row[c] != "NULL") ds.Fields()[static_cast<int>(c)].SetAsString(row[c]);
      }
      ds.Post();
    }
    for (int f = 0; f < ds.FieldCount(); ++f) {
      const std::string name = ds.Fields()[f].FieldName();
      // The field's name serves as both tag name and key expression.
      ds.IndexOn(cdx, name, name, "", engine::TgsIndexUnique::Duplicates, engine::TgsSortStatus::Ascending);
    }
  }
  platform::TStringList indexes;
  indexes.Add(cdx);
  list.Add(file, table.name, indexes).DataSet().SetTranslateASCII(false);
}

CaseTable as_stored(CaseTable table) {
  for (auto& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::string& column = table.columns.at(c);
      // The character after the colon is the column's kind: under "ID:I" a NULL becomes 0, under
      // "NAME:S20" it stays.
      if (row[c] == "NULL" && column[column.find(':') + 1] != 'S') row[c] = "0";
    }
  }
  return table;
}

std::vector<std::string> dbf_query_files() {
  std::vector<std::string> files = case_files(std::string(TABULON_SOURCE_DIR) + "/tests/oracle/sql");
  std::erase_if(files, [](const std::string& f) {
    const auto name = std::filesystem::path(f).filename();
    return name == "dml.test" || name == "ordering.test";
  });
  return files;
}

}  // namespace sql_test
