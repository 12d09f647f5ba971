// TCorvaneDataSet: the index files and the controlling tag seen from the
// dataset, the tags' descriptions, and building and removing tags.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

#include "engine/dataset/corvane_dataset.h"
#include "engine/dataset/corvane_record_pointer.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "platform/database_error.h"
#include "platform/text_fold.h"

namespace engine {

using platform::DatabaseError;

namespace {

// Only a forward slash counts as a folder mark, so a bare name gets the database folder put in
// front by open_index_files.
bool has_folder(const std::string& name) { return name.find('/') != std::string::npos; }

// Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole name comes back.
std::string file_part(const std::string& name) { return name.substr(name.rfind('/') + 1); }

// Index lists name their files separated by commas or semicolons; double
// quotes keep those characters inside a name and are dropped.
std::vector<std::string> split_index_list(const std::string& text) {
  // For example, the text a.cdx; "b,c.ntx" gives two names, a.cdx and b,c.ntx. A quote that is
  // never closed makes the rest of the text part of one name.
  std::vector<std::string> names;
  std::string current;
  bool quoted = false;
  // Trims spaces at both ends and drops a name that is empty or all spaces, so "a,,b" gives two
  // names and not three.
  auto take = [&] {
    const size_t first = current.find_first_not_of(' ');
    if (first != std::string::npos) {
      const size_t last = current.find_last_not_of(' ');
      names.push_back(current.substr(first, last - first + 1));
    }
    current.clear();
  };
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == ',' || c == ';')) {
      take();
    } else {
      current += c;
    }
  }
  // The last name has no separator after it and would be lost without this call.
  take();
  return names;
}

bool ends_with_no_case(const std::string& name, std::string_view ext) {
  // The name must be longer than the extension: this keeps the subtraction below from wrapping,
  // and a file called just ".cdx" does not match.
  if (name.size() <= ext.size()) return false;
  return gsUpperCase(std::string_view(name).substr(name.size() - ext.size())) == gsUpperCase(ext);
}

// A handler's setting changed for one call and put back afterwards.
class ActivityScope {
 public:
  ActivityScope(TgsDBFActivity& activity, TgsDBFActivity during, platform::TDataSet& dataset)
      : activity_(activity), dataset_(dataset) {
    activity_ = during;
    dataset_.DisableControls();
  }
  ~ActivityScope() {
    // Sets aNormal and not the value found on entry, so a scope inside another would end the outer
    // one's setting early.
    activity_ = TgsDBFActivity::aNormal;
    dataset_.EnableControls();
  }
  // A copy would run the destructor twice and call EnableControls once too often.
  ActivityScope(const ActivityScope&) = delete;
  ActivityScope& operator=(const ActivityScope&) = delete;

 private:
  TgsDBFActivity& activity_;
  platform::TDataSet& dataset_;
};

}  // namespace

// ---- opening the index files ------------------------------------------------

void TCorvaneDataSet::open_index_files(bool reopening) {
  // Closes what is open and routes the files of FIndexFiles in list order. It selects no tag, so
  // callers do that afterwards. With reopening set, a file already open is an error; otherwise it
  // is skipped.
  DBFObject& table = *FDBFHandle;
  FIndexDefsStale = true;
  table.gsIndexClear();
  const std::string folder = DatabaseFolder();
  for (int i = 0; i < FIndexFiles.Count(); ++i) {
    std::string name = FIndexFiles[i];
    if (name.empty()) continue;
    // Only the file part is searched for an extension, so a dot in a folder name, as in
    // "data.v2/names", does not stop one being added.
    if (gs_extension_pos(file_part(name)) == std::string::npos) name += reopening ? ".NDX" : ".ndx";
    // The two strings are joined as they are, so a folder that is not empty has to end in a slash.
    if (!has_folder(name)) name = folder + name;
    const std::string found = gsFindFileNoCase(name);
    std::error_code ec;
    // With the error code passed in, a failed lookup counts as a missing file and throws no
    // filesystem exception. The message shows the name as it was asked for, not the one found.
    if (!std::filesystem::is_regular_file(found, ec)) DatabaseError("Cannot find file " + name);
    if (table.gsIndexFileIsOpen(found) != 0) {
      if (reopening) DatabaseError("Index file " + found + " already open");
      continue;
    }
    table.gsIndexRoute(found);
  }
}

void TCorvaneDataSet::select_tag_keeping_record() {
  DBFObject& table = *FDBFHandle;
  const bool on_record = Active() && HasRecord();
  // The handler stands on the active record before the order changes, so
  // the new order is entered at that record.
  if (on_record) table.gsGetRec(buffer_record_number(ActiveBuffer()));
  // The end flags are read after gsGetRec, since that read may change them. The second argument is
  // true only if there was a record and the read left the handler at neither end.
  table.gsSetTagTo(FIndexName, on_record && !table.File_EOF && !table.File_TOF);
}

void TCorvaneDataSet::resync_after_order_change() {
  if (!Active()) return;
  DBFObject& table = *FDBFHandle;
  // A platform::Exception from either branch stops here, so SetIndexFiles and SetIndexName carry
  // on with the new order in force.
  try {
    // With no record to hold on to, or with the handler at an end or asking for a resync, the view
    // starts again at the first record. Otherwise the current record is kept and the buffers
    // around it are refilled.
    if (!HasRecord() || table.ResyncIndex || table.File_EOF || table.File_TOF) {
      First();
    } else {
      FBeforeBOF = FAfterEOF = false;
      Resync(true);
    }
  } catch (const platform::Exception&) {
    // The order is in force; the buffers show it from the next move on.
    CursorPosChanged();
  }
}

void TCorvaneDataSet::SetIndexFiles(const platform::TStringList& Value) {
  FIndexFiles = Value;
  FIndexDefsStale = true;
  // With no handler, or during a rename, only the list is stored and no file is touched.
  if (!FDBFHandle || FRenaming) return;
  CheckBrowseMode();
  if (FIndexFiles.Count() == 0) {
    FDBFHandle->gsIndexClear();
    // With no files left, an old tag name could not be found, so it is cleared before the tag is
    // selected below.
    FIndexName.clear();
  } else {
    open_index_files(true);
  }
  try {
    select_tag_keeping_record();
  } catch (const ECorvaneError&) {
    // The tag went with the files it was in: natural order.
    FIndexName.clear();
    select_tag_keeping_record();
  }
  resync_after_order_change();
}

void TCorvaneDataSet::SetIndexName(const std::string& Value) {
  if (!FDBFHandle) {
    FIndexName = Value;
    return;
  }
  CheckBrowseMode();
  // select_tag_keeping_record reads FIndexName, so the new name has to be stored before it is
  // tried, and the old one is kept for the way back.
  const std::string old = FIndexName;
  FIndexName = Value;
  try {
    select_tag_keeping_record();
  } catch (...) {
    FIndexName = old;  // the handler kept the old order too
    throw;
  }
  resync_after_order_change();
  // Reached only once the tag has been accepted: a failed selection rethrows above, leaving the
  // range alone and sending no scroll event.
  apply_master_range();
  DoAfterScroll();
}

void TCorvaneDataSet::give_back_index_name(const std::string& Value) {
  // The short way needs a buffer that is already right: natural order wanted, no master link,
  // browse state, and a current record that is at neither end. In any other case SetIndexName does
  // the full work.
  const bool keeps_buffer = FDBFHandle && Value.empty() && !FMasterLink && State() == platform::TDataSetState::dsBrowse &&
                            HasRecord() && !Bof() && !Eof() &&
                            GetBookmarkFlag(ActiveBuffer()) == platform::TBookmarkFlag::bfCurrent;
  if (!keeps_buffer) return SetIndexName(Value);
  FIndexName = Value;
  // No read: the handler needs no key to enter the natural order.
  FDBFHandle->gsSetTagTo(FIndexName, true);
  FBeforeBOF = FAfterEOF = false;
  CursorPosChanged();
  // Nothing is read again here, so the event is what tells attached controls that the order around
  // the record has changed.
  DataEvent(platform::TDataEvent::deDataSetChange);
  DoAfterScroll();
}

void TCorvaneDataSet::Index(const std::string& IName, const std::string& Tag) {
  if (Active()) CheckBrowseMode();
  platform::TStringList files;
  for (const std::string& name : split_index_list(IName)) files.Add(name);
  FIndexFiles = files;
  FIndexDefsStale = true;
  if (!FDBFHandle) {
    FIndexName = Tag;
    return;
  }
  // The files come first because the tag is looked up in them. Unlike SetIndexFiles, this does not
  // try the old tag against the new files.
  open_index_files(true);
  SetIndexName(Tag);
}

void TCorvaneDataSet::SetTagTo(const std::string& TName) {
  CheckActive();
  SetIndexName(TName);
}

// ---- tag descriptions ---------------------------------------------------------

const std::vector<TgsIndexDef>& TCorvaneDataSet::IndexDefs() {
  // The list is cached and returned by reference, so entries held by a caller are gone once a
  // later call rebuilds it. Without a handler the last list is returned even if stale.
  if (!FIndexDefsStale || !FDBFHandle) return FIndexDefs;
  FUpdatingIndexDesc = true;
  FIndexDefs.clear();
  for (int n = 1;; ++n) {
    const GSobjIndexTag* tag = FDBFHandle->gsIndexPointer(n);
    if (tag == nullptr) break;
    TgsIndexDef def;
    def.Name = tag->TagName;
    // An opening bracket anywhere marks an expression, which is kept whole, as UPPER(LAST). A
    // plain key such as "LAST + FIRST" loses its spaces and becomes "LAST;FIRST".
    def.IsExpression = tag->KeyExpr.find('(') != std::string::npos;
    if (def.IsExpression) {
      def.Fields = tag->KeyExpr;
    } else {
      for (char c : tag->KeyExpr) {
        if (c == ' ') continue;
        def.Fields += (c == '+' || c == '-') ? ';' : c;
      }
    }
    def.Fields = decode_text(def.Fields);  // field names as the dataset shows them
    def.Unique = tag->KeyIsUnique();
    def.Descending = !tag->KeyIsAscending();
    FIndexDefs.push_back(std::move(def));
  }
  // Cleared only after the whole list is built, so if an exception cuts the loop short the next
  // call starts again.
  FIndexDefsStale = false;
  FUpdatingIndexDesc = false;
  return FIndexDefs;
}

int TCorvaneDataSet::IndexCount() {
  CheckActive();
  int count = 0;
  // Slots count from 1 and may be empty, so each is tested before its tags are added.
  for (int slot = 1; slot <= FDBFHandle->index_slots_used(); ++slot)
    if (const GSobjIndexFile* file = FDBFHandle->index_file(slot)) count += file->TagCount();
  return count;
}

std::string TCorvaneDataSet::IndexTagName(int N) {
  CheckActive();
  // N counts from 1 in the same order as IndexDefs. A number with no tag gives an empty string
  // here, and a neutral value in the methods below.
  const GSobjIndexTag* tag = FDBFHandle->gsIndexPointer(N);
  return tag ? tag->TagName : std::string();
}

std::string TCorvaneDataSet::IndexExpression(int N) {
  CheckActive();
  const GSobjIndexTag* tag = FDBFHandle->gsIndexPointer(N);
  return tag ? tag->KeyExpr : std::string();
}

std::string TCorvaneDataSet::IndexFilter(int N) {
  CheckActive();
  const GSobjIndexTag* tag = FDBFHandle->gsIndexPointer(N);
  return tag ? tag->ForExpr : std::string();
}

std::string TCorvaneDataSet::IndexFileName(int N) {
  CheckActive();
  const GSobjIndexTag* tag = FDBFHandle->gsIndexPointer(N);
  return tag && tag->Owner ? tag->Owner->GetFileName() : std::string();
}

bool TCorvaneDataSet::IndexUnique(int N) {
  CheckActive();
  const GSobjIndexTag* tag = FDBFHandle->gsIndexPointer(N);
  return tag && tag->KeyIsUnique();
}

bool TCorvaneDataSet::IndexAscending(int N) {
  CheckActive();
  const GSobjIndexTag* tag = FDBFHandle->gsIndexPointer(N);
  // A missing tag counts as ascending, whereas IndexUnique answers false for it.
  return !tag || tag->KeyIsAscending();
}

int TCorvaneDataSet::IndexKeyLength(int N) {
  CheckActive();
  const GSobjIndexTag* tag = FDBFHandle->gsIndexPointer(N);
  return tag ? tag->KeyLength : 0;
}

std::string TCorvaneDataSet::IndexKeyValue(int N) {
  CheckActive();
  DBFObject& table = *FDBFHandle;
  TgsVariant key;
  // The key is worked out from the dataset's active buffer if it has a record, else from the
  // handler's own record.
  char* record = HasRecord() ? reinterpret_cast<char*>(ActiveBuffer().data()) : table.CurRecord;
  CurrentRecordAt at(table, record);
  if (!table.gsIndexKeyValue(N, key)) return {};
  // A logical key has no text of its own here and is shown as T or F.
  return decode_text(key.TypeVar == gsvtBoolean ? (key.GetBoolean() ? "T" : "F") : key.GetString());
}

std::string TCorvaneDataSet::IndexCurrent() {
  return FDBFHandle && FDBFHandle->IndexMaster ? FDBFHandle->IndexMaster->TagName : std::string();
}

int TCorvaneDataSet::IndexCurrentOrder() {
  // 0 stands for natural order, as tag numbers start at 1.
  if (!FDBFHandle || !FDBFHandle->IndexMaster) return 0;
  const std::string& name = FDBFHandle->IndexMaster->TagName;
  for (int n = 1;; ++n) {
    const GSobjIndexTag* tag = FDBFHandle->gsIndexPointer(n);
    if (tag == nullptr) return 0;
    // Tags are matched by name, so if two open files hold the same tag name the lower number is
    // returned.
    if (tag->TagName == name) return n;
  }
}

bool TCorvaneDataSet::GetIsIndexField(const platform::TField& Field) {
  if (!FDBFHandle || !FDBFHandle->IndexMaster) return false;
  // By the table's field number: dataset names are decoded and made unique.
  if (Field.FieldNo() < 1) return false;
  const int32_t wanted = map_of(Field).dbf_no;
  TgsExpHandler key(FDBFHandle->DBFExpLink.get(), FDBFHandle->IndexMaster->KeyExpr);
  // The names found in the key are turned into table field numbers and compared with the wanted
  // one, so one match is enough in a key of several fields.
  for (const std::string& name : platform::SplitFieldNames(key.EnumerateType(17)))
    if (FDBFHandle->gsFieldNo(name) == wanted) return true;
  return false;
}

bool TCorvaneDataSet::NameReadsStoredField(std::string_view name, const platform::TField& Field) const {
  // map_of is used only for this dataset's own fields with a field number, so others are turned
  // away first.
  if (!FDBFHandle || &Field.DataSet() != this || Field.FieldNo() < 1) return false;
  const FieldMap& map = map_of(Field);
  const auto& fields = FDBFHandle->field_info();
  // dbf_no counts from 1 and the vector from 0: number 3 reads entry 2. The range test must come
  // before that access.
  if (!map.read_by_name || map.dbf_no < 1 || static_cast<size_t>(map.dbf_no) > fields.size()) return false;
  // A name the stored one in other letter case is read as it is.
  return platform::equals_fold(name, fields[static_cast<size_t>(map.dbf_no - 1)].name);
}

// ---- changing the tags -----------------------------------------------------------

void TCorvaneDataSet::run_busy(TgsDBFActivity activity, const std::function<void()>& work) {
  // The failure is held back so that the scope can end and First can run before the caller sees
  // it.
  std::exception_ptr failure;
  {
    // The inner block ends this scope before First runs, so that move happens with the activity
    // back to normal.
    ActivityScope busy(FActivity, activity, *this);
    SetMovesPlainly(false);  // its moves meet the busy table's refusal
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  SetMovesPlainly(true);
  try {
    First();
  } catch (...) {
    if (!failure) throw;  // else the work's failure is the one to report
  }
  if (failure) std::rethrow_exception(failure);
}

void TCorvaneDataSet::IndexOn(const std::string& IName, const std::string& tag,
                              const std::string& keyexp, const std::string& forexp,
                              TgsIndexUnique uniq, TgsSortStatus ascnd) {
  CheckActive();
  CheckBrowseMode();
  // Set before the work starts, so the descriptions are rebuilt even if the indexing fails
  // halfway.
  FIndexDefsStale = true;
  run_busy(TgsDBFActivity::aIndexing,
           [&] { FDBFHandle->gsIndexTo(IName, tag, keyexp, forexp, uniq, ascnd); });
}

bool TCorvaneDataSet::MemoryIndexAdd(const std::string& tag, const std::string& keyexpr,
                                     const std::string& forexpr, TgsIndexUnique uniq,
                                     TgsSortStatus ascnd) {
  CheckActive();
  CheckBrowseMode();
  FIndexDefsStale = true;
  bool built = false;
  run_busy(TgsDBFActivity::aIndexing, [&] {
    built = FDBFHandle->gsMemoryIndexAdd(tag, keyexpr, forexpr, uniq, ascnd);
    // Takes over the tag the handler has made current, so a later SetIndexFiles, which selects
    // FIndexName again, asks for this tag and not the earlier one.
    if (built && FDBFHandle->IndexMaster) FIndexName = FDBFHandle->IndexMaster->TagName;
  });
  return built;
}

void TCorvaneDataSet::IndexTagRemove(const std::string& IName, const std::string& Tag) {
  CheckActive();
  FIndexDefsStale = true;
  FDBFHandle->gsIndexTagRemove(IName, Tag);
}

void TCorvaneDataSet::IndexFileInclude(const std::string& IName) {
  CheckActive();
  FIndexDefsStale = true;
  // The name is passed on as given, without the extension and folder that open_index_files adds,
  // and FIndexFiles does not change.
  FDBFHandle->gsIndexRoute(IName);
}

void TCorvaneDataSet::IndexFileRemove(const std::string& IName) {
  CheckActive();
  FIndexDefsStale = true;
  FDBFHandle->gsIndexFileRemove(IName);
}

void TCorvaneDataSet::IndexIsProduction(bool tf) {
  CheckActive();
  DBFObject& table = *FDBFHandle;
  if (tf) {
    table.HeadProlog.DBTableFlag |= 0x01;
  } else {
    // Clears the lowest bit and keeps the others, for example 0x03 becomes 0x02. The cast is there
    // because ~ works on an int.
    table.HeadProlog.DBTableFlag &= static_cast<uint8_t>(~0x01);
  }
  table.gsHdrWrite(true);
}

void TCorvaneDataSet::Reindex() {
  CheckActive();
  CheckBrowseMode();
  FDBFHandle->gsReIndex();
}

void TCorvaneDataSet::GetIndexNames(platform::TStringList& List) {
  const std::string folder = DatabaseFolder();
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, an unreadable folder throws nothing: the loop ends and the names gathered
  // so far are used.
  for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
       !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  // Names are grouped by extension in this order and sorted within each group: a.ntx comes after
  // b.cdx. They are added to what List already holds.
  for (std::string_view ext : {".cdx", ".mdx", ".ndx", ".ntx"})
    for (const std::string& name : names)
      if (ends_with_no_case(name, ext)) List.Add(name);
}

void TCorvaneDataSet::GetIndexTagList(platform::TStringList& List) {
  List.Clear();
  const bool was_closed = !Active();
  if (was_closed) {
    // A closed dataset is opened just for this call. If that fails, the caller gets an empty list
    // and no exception.
    try {
      Open();
    } catch (const platform::Exception&) {
      return;
    }
  }
  for (int n = 1; FDBFHandle; ++n) {
    const GSobjIndexTag* tag = FDBFHandle->gsIndexPointer(n);
    if (tag == nullptr) break;
    List.Add(tag->TagName);
  }
  // Closes only what this call opened, so a dataset that was already active stays open.
  if (was_closed) Close();
}

}  // namespace engine
