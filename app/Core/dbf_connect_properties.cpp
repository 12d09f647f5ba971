/*
 * Presents a folder of DBF files as a database. Connect reads the folder once and fills FDataList
 * with an entry for each table and its index files; name lookups, listings and queries then work
 * on that list and not on the folder. Column and index metadata come from the entry's own dataset,
 * opened at first need, while OpenTable gives the caller a separate dataset on the same table.
 * Queries borrow the list and call back into this object, so they have to be freed before
 * Disconnect or destruction.
 */
#include "app/Core/dbf_connect_properties.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/Core/dbf_sql_text.h"
#include "app/Core/skinned_dialog.h"
#include "app/Core/table_window_dataset.h"
#include "engine/base/gs_filenames.h"
#include "engine/dataset/corvane_dataset.h"
#include "platform/database_error.h"
#include "platform/string_list.h"
#include "platform/text_fold.h"
#include "platform/utf8_chars.h"
#include "sql/tables/corvane_qandor.h"
#include "sql/tables/data_list.h"

namespace app {

namespace fs = std::filesystem;

const char* const kDBFKeywords =
    "top;select;distinct;true;false;and;or;not;from;where;order;by;asc;desc;as;inner;outer;full;"
    "join;on;group;any;all;sum;avg;count;min;max;stdev;between;in;like;left;right;having;leading;"
    "trailing;both;trim;extract;year;month;day;hour;minute;second;substring;for;delete;update;"
    "insert;into;values;set;cast;char;integer;boolean;date;datetime;time;float;numeric;escape;"
    "create;table;smallint;money;autoinc;primary;key;blob;index;unique;drop;transform;pivot;union;"
    "with;is;null;mod;div;shl;shr;alter;column;add;append;case;when;then;else;end;pack;zap;"
    "reindex;fields;using;range;to";

namespace {

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters lie outside
// the range and stay as they are.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// Names sorted as a person reads a folder: letters of either case together,
// then byte order between names that differ only in case.
bool name_less(const std::string& a, const std::string& b) {
  // "Bravo", "alpha" and "ALPHA" sort as "ALPHA", "alpha", "Bravo". The second comparison keeps
  // different names from counting as equal, so the result does not depend on the order in which
  // the folder lists them.
  const std::string folded_a = lower_ascii(a), folded_b = lower_ascii(b);
  return folded_a != folded_b ? folded_a < folded_b : a < b;
}

// Only the last extension counts: "A.DBF" is a table, "a.dbf.bak" is not.
bool has_dbf_extension(const std::string& name) {
  return platform::equals_fold(fs::path(name).extension().string(), ".dbf");
}

// The files of a folder, read once: a folder of thousands of tables is
// not read again for every companion file looked up.
class FolderFiles {
 public:
  explicit FolderFiles(const std::string& folder) : folder_(folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      // A separate code for each file: one whose type cannot be read is skipped, while an error in
      // ec ends the scan.
      std::error_code file_ec;
      if (!it->is_regular_file(file_ec)) continue;
      std::string name = it->path().filename().string();
      // A new key starts with an empty text, which no file name can be, so empty means none seen
      // yet. "Cust.mdx" and "CUST.MDX" share the key "cust.mdx", and "CUST.MDX" is kept as the
      // smaller.
      std::string& smallest = by_folded_name_[lower_ascii(name)];
      if (smallest.empty() || name < smallest) smallest = name;
      // Moved last, because the lines above still read the name.
      names_.insert(std::move(name));
    }
    // Raised also when the scan breaks off midway, so that a partly read folder does not pass for
    // one with fewer tables.
    if (ec) platform::DatabaseError("Cannot read folder " + folder + ": " + ec.message());
  }

  // The table files, sorted by name, as full paths.
  std::vector<std::string> tables() const {
    std::vector<std::string> names;
    for (const std::string& name : names_)
      if (has_dbf_extension(name)) names.push_back(name);
    std::sort(names.begin(), names.end(), name_less);
    // The folder is put in front after sorting, so only the file names are compared.
    for (std::string& name : names) name = path_of(name);
    return names;
  }

  // The companion of table file `table` with extension `ext`: the name
  // spelled so, else the one equal but for the case of ASCII letters (the
  // smallest in byte order when several are), as the engine finds it;
  // empty when there is none.
  std::string companion(const std::string& table, std::string_view ext) const {
    // For "Orders.DBF" and ".mdx" the exact name looked up is "Orders.mdx"; if that is absent,
    // "ORDERS.MDX" is found through the folded names.
    const std::string name = engine::gs_change_ext(fs::path(table).filename().string(), ext);
    if (names_.count(name) != 0) return path_of(name);
    const auto found = by_folded_name_.find(lower_ascii(name));
    return found == by_folded_name_.end() ? std::string() : path_of(found->second);
  }

 private:
  std::string path_of(const std::string& name) const { return (fs::path(folder_) / name).string(); }

  std::string folder_;
  std::set<std::string> names_;
  std::unordered_map<std::string, std::string> by_folded_name_;
};

// The entry's dataset, opened when it is closed.
engine::TCorvaneDataSet& opened(sql::TDataItem& item) {
  // The dataset belongs to the list entry and is left open, so later metadata calls find it ready.
  if (!item.DataSet().Active()) item.Open();
  return item.DataSet();
}

}  // namespace

// Type codes are matched in upper case only. Length and Decimals matter just for the types that
// show them: 'N' with 10 and 2 gives "numeric(10,2)", while 'I' gives "integer" whatever they are.
std::string DBFDatatype(char Type, int Length, int Decimals) {
  const std::string length = std::to_string(Length);
  const std::string decimals = std::to_string(Decimals);
  switch (Type) {
    case 'B': return "blob";
    case 'C': return "char(" + length + ")";
    case 'D': return "date";
    case 'F': return "float(" + length + "," + decimals + ")";
    case 'G': return "graphic";
    case 'I': return "integer";
    case 'L': return "boolean";
    case 'M': return "memo";
    case 'N': return "numeric(" + length + "," + decimals + ")";
    case 'T': return "datetime";
    case 'Y': return "currency";
    default: return "{unknown}";
  }
}

// Only the OK button counts as consent; any other result of the dialog returns false.
bool ConfirmTableOverwrite(const std::string& /*FileName*/) {
  return DialogConfirm("Table exists.  Do you want to overwrite?", {mbOK, mbCancel}, mtWarning) ==
         mrOk;
}

TDBFConnectProperties::TDBFConnectProperties() : FDataList(std::make_unique<sql::TDataList>()) {
  // The SQL dialect's quoted names: a table named like a keyword or with
  // blanks in its name is written [name].
  BeginTableQuote = "[";
  EndTableQuote = "]";
}

TDBFConnectProperties::~TDBFConnectProperties() { FDataList->Clear(); }

// The folder comes from FServer, and the argument is ignored. While connected the call does
// nothing, so a changed folder takes effect only after Disconnect.
void TDBFConnectProperties::Connect(const std::string& /*Database*/) {
  if (FConnected) return;
  if (FServer.empty()) platform::DatabaseError("No folder is given for the database");
  std::error_code ec;
  // With an error code passed, a path that is missing or cannot be examined gives false here
  // instead of a filesystem exception.
  if (!fs::is_directory(FServer, ec)) platform::DatabaseError("Cannot find folder " + FServer);
  FDataList->Clear();
  // Tables created over the connection go to its folder, also while it
  // holds none.
  FDataList->Folder = FServer;
  // Without the cleanup a failure midway would leave entries that FindTable and GetTableNames
  // still answer from, though the connection counts as closed.
  try {
    const FolderFiles files(FServer);
    for (const std::string& file : files.tables()) {
      platform::TStringList index_files;
      // A table may have both kinds of index file; both are then handed over, .mdx first.
      for (const char* ext : {".mdx", ".cdx"}) {
        const std::string index = files.companion(file, ext);
        if (!index.empty()) index_files.Add(index);
      }
      FDataList->Add(file, "", index_files);
    }
  } catch (...) {
    FDataList->Clear();
    throw;
  }
  // Set last, so a failed attempt leaves the object disconnected and Connect can be called again.
  FConnected = true;
}

// Pointers obtained from FindTable are invalid after this, as the entries they point to are
// removed.
void TDBFConnectProperties::Disconnect() {
  FDataList->Clear();
  FConnected = false;
}

// Returns an entry that the list still owns, or nullptr when no alias matches. Callers choose what
// a missing table means: OpenTable raises an error, the metadata methods return an empty result.
sql::TDataItem* TDBFConnectProperties::FindTable(const std::string& Name) const {
  std::string name = Name;
  // The size is tested first because front and back are undefined on an empty text. "[order]" is
  // looked up as "order".
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  // An exact match is sought through the whole list before case is ignored, so where "Orders" and
  // "ORDERS" both exist each can still be reached by its own spelling.
  for (int i = 0; i < FDataList->Count(); ++i)
    if (FDataList->Items(i).Alias == name) return &FDataList->Items(i);
  for (int i = 0; i < FDataList->Count(); ++i)
    if (platform::equals_fold(FDataList->Items(i).Alias, name)) return &FDataList->Items(i);
  return nullptr;
}

std::unique_ptr<sql::TCorvaneQandor> TDBFConnectProperties::CreateQuery(const std::string& SQL) {
  auto query = std::make_unique<sql::TCorvaneQandor>();
  // The query gets a plain pointer to the list and does not own it.
  query->SetDataList(FDataList.get());
  // Captures the object and not the handler, so a handler assigned after the query was made is
  // still used. With none assigned the answer is no.
  query->OnConfirmOverwrite = [this](const std::string& file) {
    return OnConfirmOverwrite && OnConfirmOverwrite(file);
  };
  query->Loaded();
  query->SetSQL(SQL);
  return query;
}

std::unique_ptr<platform::TDataSet> TDBFConnectProperties::OpenSQL(const std::string& SQL) {
  if (!ReturnsRows(SQL)) {
    // Handed to ExecSQL, and not run as a query here, so that blob types in the text are rewritten
    // too.
    ExecSQL(SQL);
    return nullptr;
  }
  std::unique_ptr<sql::TCorvaneQandor> query = CreateQuery(SQL);
  query->Open();
  return query;
}

void TDBFConnectProperties::ExecSQL(const std::string& SQL) {
  CreateQuery(RewriteBlobTypes(SQL))->ExecSQL();
}

std::unique_ptr<platform::TDataSet> TDBFConnectProperties::OpenTable(const std::string& TableName,
                                                                     int Start, int Limit) {
  const sql::TDataItem* item = FindTable(TableName);
  if (item == nullptr) platform::DatabaseError("Table '" + TableName + "' not found");
  // A new dataset and not the entry's own: the caller can move through it and free it without
  // disturbing the one that metadata is read from.
  std::unique_ptr<engine::TCorvaneDataSet> dataset;
  // Only a request for the whole table, such as 0 and -1, gets the plain dataset. Both 0 with 100
  // and 50 with -1 need the window.
  if (Start <= 0 && Limit < 0)
    dataset = std::make_unique<engine::TCorvaneDataSet>();
  else
    dataset = std::make_unique<TTableWindowDataSet>(Start, Limit);
  dataset->SetDatabaseName(item->DataSet().DatabaseName());
  dataset->SetTableName(item->DataSet().TableName());
  dataset->Open();
  return dataset;
}

std::unique_ptr<platform::TDataSet> TDBFConnectProperties::GetTable(const std::string& Table) {
  return OpenTable(Table, 0, -1);
}

// Reads the aliases in the list and not the folder, so it adds nothing while disconnected, and
// files put there by other programs after Connect do not show.
void TDBFConnectProperties::GetTableNames(platform::TStringList& Items) {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(FDataList->Count()));
  for (int i = 0; i < FDataList->Count(); ++i) names.push_back(FDataList->Items(i).Alias);
  // Tables created since connecting stand at the end of the list.
  std::stable_sort(names.begin(), names.end(), name_less);
  for (const std::string& name : names) Items.Add(name);
}

// An unknown table gives an empty list and never nullptr, so callers can loop over the result
// without a test.
std::unique_ptr<TDBColumnList> TDBFConnectProperties::GetColumns(const std::string& Table) {
  auto columns = std::make_unique<TDBColumnList>();
  sql::TDataItem* item = FindTable(Table);
  if (item == nullptr) return columns;
  engine::TCorvaneDataSet& dataset = opened(*item);
  engine::DBFObject& table = *dataset.DBFHandle();
  // The engine numbers fields from 1, so the last one is NumFields itself.
  for (int i = 1; i <= table.NumFields; ++i) {
    TDBColumn& column = *columns->Add();
    // Named as the dataset names its fields.
    column.Field = dataset.decode_text(table.gsFieldName(i));
    column.Datatype =
        DBFDatatype(table.gsFieldType(i), table.gsFieldLength(i), table.gsFieldDecimals(i));
    // The same for each column, as nothing read from the table here tells of keys or nulls.
    column.IsKey = false;
    column.IsNull = true;
  }
  return columns;
}

std::unique_ptr<TDBIndexList> TDBFConnectProperties::GetIndexes(const std::string& Table) {
  auto indexes = std::make_unique<TDBIndexList>();
  sql::TDataItem* item = FindTable(Table);
  if (item == nullptr) return indexes;
  engine::TCorvaneDataSet& dataset = opened(*item);
  for (int n = 1, count = dataset.IndexCount(); n <= count; ++n) {
    TDBIndex& index = *indexes->Add();
    index.Name = dataset.IndexTagName(n);
    index.IsUnique = dataset.IndexUnique(n);
    // Each index gets a single column record that holds its whole expression: an index on
    // LAST+FIRST shows one column "LAST+FIRST", not two.
    TDBIndexColumn& column = *index.Columns.Add();
    column.Field = dataset.IndexExpression(n);
    column.Order = dataset.IndexAscending(n) ? "asc" : "desc";
  }
  return indexes;
}

// An empty list stands for "no triggers", so callers need no special case for this kind of
// database; GetForeignKeys does the same.
std::unique_ptr<TDBTriggerList> TDBFConnectProperties::GetTriggers(const std::string&) {
  return std::make_unique<TDBTriggerList>();
}

std::unique_ptr<TDBForeignKeyList> TDBFConnectProperties::GetForeignKeys(const std::string&) {
  return std::make_unique<TDBForeignKeyList>();
}

std::string TDBFConnectProperties::GetMetaSQL(TDBMetadata Meta, const std::string& Name) {
  if (Meta != TDBMetadata::dbmTable) return {};
  // Looked up here although GetColumns does it again: the alias is needed below, and a missing
  // table must give an empty text, not a definition without columns.
  const sql::TDataItem* item = FindTable(Name);
  if (item == nullptr) return {};
  const std::unique_ptr<TDBColumnList> columns = GetColumns(Name);
  // The widest name counted in characters, not bytes, so that names with letters outside ASCII
  // still line up.
  size_t width = 0;
  for (int i = 0; i < columns->Count(); ++i)
    width = std::max(width, platform::utf8_length(columns->Items(i)->Field));
  // Uses the alias and not Name, so brackets or a different case in the caller's spelling do not
  // reach the file name.
  std::string text = "create table \"" + item->Alias + ".dbf\"(\n";
  for (int i = 0; i < columns->Count(); ++i) {
    const TDBColumn& column = *columns->Items(i);
    // Pads each name to the common width plus four blanks. With "ID" and "NAME" the width is 4, so
    // "ID" is followed by 6 blanks and "NAME" by 4, and both types start in the same column. The
    // last line gets no comma.
    text += "    " + column.Field + std::string(width - platform::utf8_length(column.Field) + 4, ' ') +
            column.Datatype + (i + 1 < columns->Count() ? ",\n" : "\n");
  }
  return text + ")";
}

}  // namespace app
