// Table builders: they collect field definitions and write an empty table
// (and an empty memo file when a field needs one). GSO_DBFBuild writes
// dBASE III tables (.DBT), GSO_DB4Build dBASE IV tables (.DBT),
// GSO_DBFoxBuild FoxPro 2 tables (.FPT); the memo extension is lower-case
// when the table's is. gsCreateDBF asks a procedure for
// one field after another; CreateDBFFromList reads "NAME;T;LEN;DEC" texts.
//
// Creation is all or nothing: the field list is validated first (count,
// names, lengths, decimals, record length), the files are written under
// temporary names in the target folder and moved into place at the end; an
// existing table is never overwritten, and a failure leaves no file behind.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_collection.h"
#include "engine/base/gso_diskfile.h"

namespace engine {

class GSO_DBFBuild : public TgsCollection<GSR_DBFField> {
 public:
  // FName: the table's name (".DBF" added when it has no extension).
  explicit GSO_DBFBuild(const std::string& FName);
  ~GSO_DBFBuild() override;

  // Adds one field: the name upper-cased and cut to 10 characters; B, G, M
  // get length 10 (and a memo file), D 8, L 1; C takes lengths up to 65535
  // (the high byte in the decimals byte); others keep l and d. An empty
  // name is ignored. Values that no descriptor can hold make Complete
  // refuse the list.
  virtual void InsertField(const std::string& s, char t, int32_t l, int32_t d);
  // Writes the table (and memo) file when GoodToGo; does nothing once a
  // table was written. Throws ECorvaneError "Field list is invalid" (no
  // field, a repeated or empty name, a length, decimals or record length no
  // descriptor can hold, more than 255 fields), "Could not create file %s"
  // (the table exists, or the folder refuses) and the disk file's write
  // errors; nothing is left on disk after a failure.
  virtual void Complete();
  // Whether Complete wrote the table.
  bool written() const { return written_; }

  uint8_t dbTypeNoMo = kVersionDBase3;
  uint8_t dbTypeMemo = kVersionDBase3Memo;
  GSR_DBFHeader HeadRec;
  std::string FileName;
  bool hasMemo = false;
  int32_t dbRecLen = 1;
  std::string dbTitle;
  bool GoodToGo = true;

 protected:
  // The table's bytes: header, descriptors, terminator, end-of-file byte.
  virtual std::string WriteDBF();
  // The memo file's bytes.
  virtual std::string WriteDBT();
  void validate() const;

 private:
  bool bad_field_ = false;  // a field no descriptor can hold was added
  bool written_ = false;
};

class GSO_DB4Build : public GSO_DBFBuild {
 public:
  explicit GSO_DB4Build(const std::string& FName);

 protected:
  std::string WriteDBT() override;
};

class GSO_DBFoxBuild : public GSO_DBFBuild {
 public:
  explicit GSO_DBFoxBuild(const std::string& FName);

 protected:
  std::string WriteDBT() override;
};

enum class gsDBFTypes { Clipper, DBaseIII, DBaseIV, FoxPro2 };

// Gives field n (from 1): true with a name to add it, true with an empty
// name to end the list, false to abort.
using dbInsertFieldProc = std::function<bool(int32_t n, std::string& name, char& type,
                                             int32_t& length, int32_t& decimals)>;

// FileType "3" or "C": dBASE III; "4" or "5": dBASE IV; "F": FoxPro 2; any
// other letter creates nothing. False when creation failed (the error is
// not passed on); true otherwise, also when nothing was to be created.
bool gsCreateDBF(const std::string& FName, char FileType, const dbInsertFieldProc& FieldProc);

// Creates the table from "NAME;T;LEN;DEC" entries (trailing blanks and
// semicolons ignored). Returns whether the table file was written. Throws
// ECorvaneError "Field list is invalid" for an empty list, a malformed
// entry, a repeated name and what Complete refuses, and Complete's file
// errors. A non-empty Password enciphers the new table (its header's
// enciphered flag set); when that fails the new files are removed and the
// failure is raised.
bool CreateDBFFromList(const std::string& FileName, const std::string& Password, gsDBFTypes DBFType,
                       const std::vector<std::string>& FieldList);

}  // namespace engine
