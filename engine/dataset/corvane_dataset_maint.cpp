// TCorvaneDataSet: the whole-table operations: copying records, structure
// and tables, packing, sorting, zapping and changing the password.
#include <exception>

#include "engine/dataset/corvane_dataset.h"
#include "engine/dataset/corvane_record_pointer.h"
#include "platform/database_error.h"

namespace engine {

using platform::DatabaseError;

namespace {

// Two layouts match only when field count, record length and each field's name, type, length,
// decimals and offset agree. Fields of 10 and 12 bytes against 12 and 10 give the same RecLen, yet
// the loop refuses them at i = 0 on length.
bool same_layout(const GSO_dBaseFld& a, const GSO_dBaseFld& b) {
  const std::vector<TgsFieldInfo>& x = a.field_info();
  const std::vector<TgsFieldInfo>& y = b.field_info();
  if (x.size() != y.size() || a.RecLen != b.RecLen) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].name != y[i].name || x[i].type != y[i].type || x[i].length != y[i].length ||
        x[i].decimals != y[i].decimals || x[i].offset != y[i].offset)
      return false;
  }
  return true;
}

}  // namespace

void TCorvaneDataSet::CopyRecordTo(TCorvaneDataSet& area) {
  CheckActive();
  CheckBrowseMode();
  if (!area.Active()) DatabaseError("Cannot perform this operation on a closed dataset");
  if (!HasRecord()) DatabaseError("Cannot perform this operation on an empty dataset");
  // Records go over byte for byte: another layout would scramble them.
  if (!same_layout(*FDBFHandle, *area.FDBFHandle))
    DatabaseError("Field layout of " + area.TableName() + " differs from " + FTableName);
  // The target leaves its edit state only after the checks above have passed, so a refused copy
  // does not disturb it.
  area.CheckBrowseMode();
  area.NoteWrite();
  {
    // Within this block the handler's current record is the active buffer: the copy takes the
    // record shown, wherever the handler stands.
    CurrentRecordAt at(*FDBFHandle, ActiveBuffer().data());
    FDBFHandle->gsCopyRecord(*area.FDBFHandle);
  }
  area.SetRecNo(area.FDBFHandle->NumRecs);
  Refresh();
}

void TCorvaneDataSet::CopyStructure(const std::string& filname, const std::string& apassword) {
  CheckActive();
  FDBFHandle->gsCopyStructure(filname);
  if (apassword.empty()) return;
  // The password is set through a second handler on the new file; it is closed on the normal path
  // and on the failing one.
  GSO_dBHandler target(filname, "", true, false);
  try {
    target.gsSetPassword(apassword);
  } catch (...) {
    target.gsCloseDiskFile();
    throw;
  }
  target.gsCloseDiskFile();
}

void TCorvaneDataSet::CopyTo(const std::string& filname, const std::string& apassword) {
  CheckActive();
  CheckBrowseMode();
  run_busy(TgsDBFActivity::aCopying, [&] { FDBFHandle->gsCopyFile(filname, apassword); });
}

void TCorvaneDataSet::SortTo(const std::string& filname, const std::string& apassword,
                             const std::string& formla, TgsSortStatus sortseq) {
  CheckActive();
  CheckBrowseMode();
  run_busy(TgsDBFActivity::aCopying,
           [&] { FDBFHandle->gsSortFile(filname, apassword, encode_text(formla), sortseq); });
}

void TCorvaneDataSet::EncryptFile(const std::string& APassword) {
  CheckActive();
  CheckBrowseMode();
  NoteWrite();
  // FEncryption changes only once this call has returned: if it throws, the old key stays.
  FDBFHandle->gsSetPassword(APassword);
  // Only a table enciphered anew opens with the new key.
  FEncryption = APassword;
}

void TCorvaneDataSet::EncryptDBFFile(const std::string& APassword) { EncryptFile(APassword); }

void TCorvaneDataSet::Pack() {
  CheckActive();
  CheckBrowseMode();
  DBFObject& table = *FDBFHandle;
  NoteWrite();
  table.gsSetDBFCacheAllowed(false);
  // Read before the filter is switched off below, because the restoring step needs the state the
  // table had.
  const bool filter_on = table.FFilterLive;
  table.gsSetTagTo("", true);
  table.gsSetFilterActive(false);
  // An error from gsPack is held until the filter, tag and cursor have been dealt with, so a
  // failed pack still gets its view restored.
  std::exception_ptr failure;
  try {
    table.gsPack();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    // The packed table's records have new numbers: the filter set is
    // built again.
    table.gsSetFilterActive(filter_on);
    table.gsRefreshFilter();
    table.gsSetTagTo(FIndexName, false);
    First();
  } catch (...) {
    // When the pack and the restoring both fail, the pack's error is the one raised.
    if (!failure) throw;
  }
  if (failure) std::rethrow_exception(failure);
}

void TCorvaneDataSet::Zap() {
  CheckActive();
  CheckBrowseMode();
  NoteWrite();
  FDBFHandle->gsZap();
  // The buffers still hold records from before the zap; First reads the table again.
  First();
}

}  // namespace engine
