// TCorvaneDataSet: the public table operations that pass through to the
// table handler: locks, flushing, the header's date and user, text search,
// record cache and temporary folder, renaming, table creation, and field
// access by name or number on the buffer of the dataset's state.
#include <cmath>
#include <cstdint>

#include "engine/dataset/corvane_alias.h"
#include "engine/dataset/corvane_dataset.h"
#include "engine/dataset/corvane_record_pointer.h"
#include "engine/base/gs_filenames.h"
#include "engine/base/gs_locale.h"
#include "engine/table/gso_dbfbuild.h"
#include "platform/database_error.h"

namespace engine {

using platform::DatabaseError;
using platform::TDataSetState;

namespace {

// Hands the dataset's public calls to its table handler, FDBFHandle, and keeps the dataset's own
// state in step. Settings such as the cache switch and the temporary folder are stored in the
// dataset first and passed on when a handler exists. RLock and RenameTable change state for the
// length of the call and put it back on the normal and the throwing path alike. Field gets and
// puts run through two macros that aim the handler's current record at the state's buffer for one
// call; puts also require an edit, insert or key state and announce the change afterwards.
constexpr size_t kMaxTempDirLength = 260;

// Controls disabled for one call, enabled again also when it throws.
class ControlsOff {
 public:
  explicit ControlsOff(platform::TDataSet& dataset) : dataset_(dataset) {
    dataset_.DisableControls();
  }
  ~ControlsOff() { dataset_.EnableControls(); }
  // A copy would call EnableControls a second time for a single DisableControls, so copying is
  // ruled out.
  ControlsOff(const ControlsOff&) = delete;
  ControlsOff& operator=(const ControlsOff&) = delete;

 private:
  platform::TDataSet& dataset_;
};

}  // namespace

// ---- locks, flushing, header ------------------------------------------------------

bool TCorvaneDataSet::ExternalChange() {
  CheckActive();
  return FDBFHandle->gsExternalChange() != 0;
}

// Scopes nest by counting, and just the outermost one reaches the handler: after two begins and
// two ends the handler has seen one begin, at the first, and one end, at the last.
void TCorvaneDataSet::BeginReadScope() {
  // The count goes up even when there is no handler, so that the matching EndReadScope still
  // balances; table_scoped_ records whether the handler was really told.
  if (read_scopes_++ > 0 || !FDBFHandle) return;
  FDBFHandle->begin_read_scope();
  table_scoped_ = true;
}

void TCorvaneDataSet::EndReadScope() noexcept {
  // The zero test comes first so that a surplus end cannot take the count below zero. The handler
  // is left alone while outer scopes remain, or when the outermost begin found no handler.
  if (read_scopes_ == 0 || --read_scopes_ > 0 || !table_scoped_) return;
  table_scoped_ = false;
  if (FDBFHandle) FDBFHandle->end_read_scope();
}

bool TCorvaneDataSet::FLock() {
  CheckActive();
  return FDBFHandle->gsFLock();
}

// Locks the record shown in the active buffer. The handler locks the record its RecNumber names,
// which may be another one, so the number is swapped for the call and put back whatever the
// outcome. Without a record the answer is false and no lock is tried.
bool TCorvaneDataSet::RLock() {
  CheckActive();
  DBFObject& table = *FDBFHandle;
  if (!HasRecord()) return false;
  const int32_t held = table.RecNumber;
  table.RecNumber = buffer_record_number(ActiveBuffer());
  bool locked = false;
  try {
    locked = table.gsRLock();
  } catch (...) {
    // The handler's position must be back before the exception leaves, or later handler calls
    // would work from the wrong record.
    table.RecNumber = held;
    throw;
  }
  table.RecNumber = held;
  return locked;
}

void TCorvaneDataSet::Unlock() {
  CheckActive();
  FDBFHandle->gsLockOff();
}

void TCorvaneDataSet::FlushDBF() {
  CheckActive();
  // A pending edit is settled first, so that what it posts is part of the flush.
  CheckBrowseMode();
  DBFObject& table = *FDBFHandle;
  // Records are numbered from 1 to NumRecs; a handler standing outside that range has nothing to
  // reread and goes straight on to the flush.
  if (table.RecNumber >= 1 && table.RecNumber <= table.NumRecs) table.gsGetRec(table.RecNumber);
  table.dStatus = Updated;
  table.gsFlush();
}

void TCorvaneDataSet::GetDatabaseNames(platform::TStringList& List) {
  List.Clear();
  const platform::TStringList& aliases = alias_list();
  for (int i = 0; i < aliases.Count(); ++i) List.Add(aliases.Names(i));
}

// Answers -1 without a handler instead of raising as its neighbours do. The key text is encoded
// for the table, while st is passed on as it came.
int32_t TCorvaneDataSet::HuntDuplicate(const std::string& st, const std::string& ky) {
  if (!FDBFHandle) return -1;
  return FDBFHandle->gsHuntDuplicate(st, encode_text(ky));
}

void TCorvaneDataSet::ReturnDateTimeUser(int32_t& dt, int32_t& tm, int32_t& us) {
  // Zeroed before the check, so the caller holds zeros rather than leftovers if CheckActive
  // raises.
  dt = tm = us = 0;
  CheckActive();
  FDBFHandle->gsReturnDateTimeUser(dt, tm, us);
}

// fromrec works both ways: it goes in as the start of the search and, after a hit, is read back as
// the number of the record to show.
int32_t TCorvaneDataSet::SearchDBF(const std::string& s, uint16_t& FNum, int32_t& fromrec,
                                   int32_t toRec) {
  CheckActive();
  CheckBrowseMode();
  // Lives until the return, so the controls are not redrawn for the positions in between.
  ControlsOff quiet(*this);
  DoBeforeScroll();
  DBFObject& table = *FDBFHandle;
  const int32_t found = table.gsSearchDBF(encode_text(s), FNum, fromrec, toRec);
  if (found != 0) {
    table.gsGetRec(fromrec);
    show_handler_record();
  } else {
    // The search may have moved the handler, so the dataset is told that its cursor position no
    // longer holds.
    CursorPosChanged();
  }
  return found;
}

void TCorvaneDataSet::SetDBFCache(bool tf) {
  FUseDBFCache = tf;
  if (FDBFHandle) FDBFHandle->gsSetDBFCache(tf);
}

void TCorvaneDataSet::SetTempDirectory(const std::string& Value) {
  std::string folder = Value;
  if (folder.empty() || folder.back() != '/') folder += '/';
  // The added slash counts: 260 characters without one become 261 and are refused. The check
  // precedes the assignment, so a refused name leaves the old folder in force.
  if (folder.size() > kMaxTempDirLength) DatabaseError("Temporary folder name too long: " + Value);
  FTempDir = folder;
  if (FDBFHandle) FDBFHandle->gsvTempDir = FTempDir;
}

// ---- renaming and creating tables ----------------------------------------------------

void TCorvaneDataSet::RenameTable(const std::string& NewTableName) {
  // The table must be closed because the rename opens it itself, with exclusive access and no
  // filter.
  CheckInactive();
  const bool exclusive = FExclusive;
  const bool filtered = Filtered();
  // Taken now, since index files are matched against the old name further down.
  const std::string old_base = gsBaseName(FTableName);
  // A name without a folder stays in the table's folder.
  const std::string target =
      NewTableName.find('/') == std::string::npos ? DatabaseFolder() + NewTableName : NewTableName;
  FExclusive = true;
  TDataSet::SetFiltered(false);
  FRenaming = true;
  // Shared by both ways out, so that the renaming mark, the exclusive setting and the filter
  // switch cannot be restored in one and forgotten in the other.
  auto restore = [&] {
    FRenaming = false;
    FExclusive = exclusive;
    TDataSet::SetFiltered(filtered);
  };
  try {
    Open();
    FDBFHandle->gsRename(gsDefaultExt(target, ".DBF"));
    for (int i = 0; i < FIndexFiles.Count(); ++i) {
      const std::string& entry = FIndexFiles[i];
      // Index files named after the table follow it, compared without regard to case; others keep
      // their entry.
      if (gsUpperCase(gsBaseName(entry)) != gsUpperCase(old_base)) continue;
      // Without a slash rfind gives npos, and npos + 1 wraps to 0, which takes the whole entry.
      const std::string file = entry.substr(entry.rfind('/') + 1);
      // The dot is sought in the file name alone, so one in a folder name does not count, and is
      // then shifted to its place in the entry. For "data/old.cdx" that is 12 - 7 + 3 = 8, so the
      // suffix is ".cdx" and a target "data/new" gives "data/new.cdx".
      const size_t dot = gs_extension_pos(file) == std::string::npos
                             ? std::string::npos
                             : entry.size() - file.size() + gs_extension_pos(file);
      FIndexFiles.SetStrings(
          i, gs_change_ext(target, dot == std::string::npos ? "" : entry.substr(dot)));
    }
    Close();
  } catch (...) {
    if (Active()) {
      try {
        Close();
      } catch (const platform::Exception&) {
        // The rename's failure is the one to report.
      }
    }
    // Follows the close, so the table is not still open when the former settings return.
    restore();
    throw;
  }
  restore();
  const size_t slash = target.rfind('/');
  // Reached after a successful rename, so a failure leaves the dataset naming the old table.
  FDatabaseName = register_database_name(target.substr(0, slash + 1));
  FTableName = target.substr(slash + 1);
}

bool TCorvaneDataSet::CreateDBF(const std::string& fname, const std::string& /*apassword*/,
                                char ftype, const dbInsertFieldProc& fproc) {
  return gsCreateDBF(fname, ftype, fproc);
}

// ---- field access -------------------------------------------------------------------

void TCorvaneDataSet::require_put_state() const {
  // dsSetKey is let through because key values are filled in with the same put calls as record
  // fields.
  const TDataSetState state = State();
  if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert &&
      state != TDataSetState::dsSetKey)
    DatabaseError("Dataset not in edit or insert mode");
}

namespace {

// The handler reads and writes the buffer of the dataset's state for one
// call; without one (an empty dataset in browse), its own record.
template <class Call>
auto on_state_buffer(DBFObject& table, char* buffer, Call call) {
  // Stays alive until the call's result has been formed, so the record pointer does not go back
  // too early.
  CurrentRecordAt at(table, buffer != nullptr ? buffer : table.CurRecHold.data());
  return call(table);
}

}  // namespace

// Ends in a return without a semicolon, so it has to be the last statement of a method; the
// expression sees the method's parameters by reference.
#define CORVANE_GET(expr) \
  CheckActive();          \
  return on_state_buffer(*FDBFHandle, field_buffer(), [&](DBFObject& t) { return expr; })

// The state is checked before the buffer is touched, and the change is announced after the write,
// so a put that throws announces nothing. Key values raise no event, as they are not record data.
// It expands to several statements and must not follow an if without braces.
#define CORVANE_PUT(stmt)                                                    \
  CheckActive();                                                             \
  require_put_state();                                                       \
  on_state_buffer(*FDBFHandle, field_buffer(), [&](DBFObject& t) { stmt; }); \
  if (State() != TDataSetState::dsSetKey) DataEvent(platform::TDataEvent::deFieldChange)

int32_t TCorvaneDataSet::MemoSize(const std::string& fnam) { CORVANE_GET(t.gsMemoSize(fnam)); }
int32_t TCorvaneDataSet::MemoSizeN(int fnum) { CORVANE_GET(t.gsMemoSizeN(fnum)); }
bool TCorvaneDataSet::MemoLoad(const std::string& fnam, char* buf, int32_t& cb) {
  CORVANE_GET(t.gsMemoLoad(fnam, buf, cb));
}
bool TCorvaneDataSet::MemoLoadN(int fnum, char* buf, int32_t& cb) {
  CORVANE_GET(t.gsMemoLoadN(fnum, buf, cb));
}
int32_t TCorvaneDataSet::MemoSave(const std::string& fnam, const char* buf, int32_t& cb) {
  // The put macro yields no value, so the block number is carried out through this captured
  // variable.
  int32_t block = 0;
  CORVANE_PUT(block = t.gsMemoSave(fnam, buf, cb));
  return block;
}
int32_t TCorvaneDataSet::MemoSaveN(int fnum, const char* buf, int32_t& cb) {
  int32_t block = 0;
  CORVANE_PUT(block = t.gsMemoSaveN(fnum, buf, cb));
  return block;
}

int32_t TCorvaneDataSet::DateGet(const std::string& st) { CORVANE_GET(t.gsDateGet(st)); }
int32_t TCorvaneDataSet::DateGetN(int n) { CORVANE_GET(t.gsDateGetN(n)); }
void TCorvaneDataSet::DatePut(const std::string& st, int32_t jdte) {
  CORVANE_PUT(t.gsDatePut(st, jdte));
}
void TCorvaneDataSet::DatePutN(int n, int32_t jdte) { CORVANE_PUT(t.gsDatePutN(n, jdte)); }

std::string TCorvaneDataSet::FieldGet(const std::string& fnam) {
  CORVANE_GET(decode_text(t.gsFieldGet(fnam)));
}
std::string TCorvaneDataSet::FieldGetN(int fnum) { CORVANE_GET(decode_text(t.gsFieldGetN(fnum))); }
void TCorvaneDataSet::FieldPut(const std::string& fnam, const std::string& st) {
  CORVANE_PUT(t.gsFieldPut(fnam, encode_text(st)));
}
void TCorvaneDataSet::FieldPutN(int fnum, const std::string& st) {
  CORVANE_PUT(t.gsFieldPutN(fnum, encode_text(st)));
}

double TCorvaneDataSet::FloatGet(const std::string& st) { CORVANE_GET(t.gsNumberGet(st)); }
double TCorvaneDataSet::FloatGetN(int n) { CORVANE_GET(t.gsNumberGetN(n)); }
void TCorvaneDataSet::FloatPut(const std::string& st, double r) {
  CORVANE_PUT(t.gsNumberPut(st, r));
}
void TCorvaneDataSet::FloatPutN(int n, double r) { CORVANE_PUT(t.gsNumberPutN(n, r)); }

int64_t TCorvaneDataSet::IntegerGet(const std::string& st) {
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  CORVANE_GET(static_cast<int64_t>(std::llround(t.gsNumberGet(st))));
}
int64_t TCorvaneDataSet::IntegerGetN(int n) {
  CORVANE_GET(static_cast<int64_t>(std::llround(t.gsNumberGetN(n))));
}
void TCorvaneDataSet::IntegerPut(const std::string& st, int64_t i) {
  // A double holds whole numbers exactly up to 2^53; beyond that, 9007199254740993 is stored as
  // 9007199254740992.
  CORVANE_PUT(t.gsNumberPut(st, static_cast<double>(i)));
}
void TCorvaneDataSet::IntegerPutN(int n, int64_t i) {
  CORVANE_PUT(t.gsNumberPutN(n, static_cast<double>(i)));
}

bool TCorvaneDataSet::LogicGet(const std::string& st) { CORVANE_GET(t.gsLogicGet(st)); }
bool TCorvaneDataSet::LogicGetN(int n) { CORVANE_GET(t.gsLogicGetN(n)); }
void TCorvaneDataSet::LogicPut(const std::string& st, bool b) { CORVANE_PUT(t.gsLogicPut(st, b)); }
void TCorvaneDataSet::LogicPutN(int n, bool b) { CORVANE_PUT(t.gsLogicPutN(n, b)); }

std::string TCorvaneDataSet::StringGet(const std::string& fnam) {
  CORVANE_GET(decode_text(t.gsStringGet(fnam)));
}
std::string TCorvaneDataSet::StringGetN(int fnum) {
  CORVANE_GET(decode_text(t.gsStringGetN(fnum)));
}
void TCorvaneDataSet::StringPut(const std::string& fnam, const std::string& st) {
  CORVANE_PUT(t.gsStringPut(fnam, encode_text(st)));
}
void TCorvaneDataSet::StringPutN(int fnum, const std::string& st) {
  CORVANE_PUT(t.gsStringPutN(fnum, encode_text(st)));
}

#undef CORVANE_GET
#undef CORVANE_PUT

}  // namespace engine
