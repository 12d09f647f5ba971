// The table engine's failures: three exception classes and the fixed table
// of English message templates they carry. Every error of the engine is one
// of these, raised with a template and its arguments formatted in (each %s
// and %d takes the next argument); the text is final when raised and the
// shell shows it unchanged. Callers catch by class or by platform::Exception.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/exception.h"

namespace engine {

class ECorvaneError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
class ECorvaneEncryption : public platform::Exception {
 public:
  using platform::Exception::Exception;
};
class ECorvaneExpression : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// The message table, in its seven groups.
enum class GSMsg {
  // Files and locks
  FileNotFound,        // "File %s could not be found"
  ReadError,           // "Error on Read of file %s"
  CloseError,          // "Error in Close of file %s"
  RenameError,         // "Error on Rename of file %s"
  AccessDenied,        // "Access denied to file %s"
  CreateError,         // "Could not create file %s"
  FullAccessRequired,  // "%s requires full access to file %s"
  TruncateError,       // "Error in Truncate of file %s"
  UnlockError,         // "Error in Unlock of file %s"
  FileSizeError,       // "Error getting FileSize for file %s"
  FlushError,          // "Error on Flush for file %s"
  AnotherLockActive,   // "Another lock active on file %s"
  CannotLock,          // "Can not Lock file %s"
  // Tables and fields
  InvalidHeader,       // "Table Header for %s is invalid"
  RecordNotInTable,    // "Record number %d is not in table %s"
  NoFieldName,         // "There is no field name %s"
  IncorrectFieldType,  // "Field %s is the incorrect type"
  InvalidFieldValue,   // "Invalid %s value for field %s"
  NumericTooBig,       // "numeric value too big in field %s"
  InvalidNumeric,      // "Invalid numeric value in field %s"
  InvalidDate,         // "Invalid date in field %s"
  BadMemoRecord,       // "Memo record is bad in %s"
  // Passwords
  PasswordForPlainFile,  // "A Password is included for unencrypted file %s"
  NoPassword,            // "No Password for encrypted file %s"
  InvalidPassword,       // "Invalid Password for encrypted file %s"
  // Indexes
  IndexCorrupted,    // "Index file %s is corrupted"
  IndexAlreadyOpen,  // "Index file %s already open"
  TagNotFound,       // "Cannot find index tag %s"
  TagFieldEmpty,     // "Tag field is empty"
  NoIndexForFind,    // "No index is assigned for Find operation"
  NoIndexKey,        // "No index key has been created"
  // "Index tag %s holds keys that do not match its expression; it is open
  // for reading only"
  ForeignTagKeys,
  DuplicateUniqueKey,  // "Duplicate key in unique index tag %s"
  // Values and sorting
  VariantNotForAppend,     // "Variant type is not valid for append"
  VariantMismatch,         // "Variant types mismatch for compare"
  VariantNotSortable,      // "Variant type cannot be sorted"
  SortKeyLength,           // "Sort key length must be 1-%d bytes, is %d"
  SortKeysAfterRetrieval,  // "Cannot add sort keys after beginning retrieval"
  // Expressions
  ValueRequiredInvalid,  // "A %s value is required but invalid"
  ValueRequiredFor,      // "A value is required for %s"
  ArgumentsSameType,     // "All arguments for %s must be of the same type"
  UnknownFieldVariable,  // "Field/variable %s is unknown"
  CannotEvaluate,        // "Expression cannot be evaluated"
  MissingParenthesis,    // "Missing closing parentheses"
  MissingPeriod,         // "Missing closing period"
  MissingQuote,          // "Missing closing "%s" on literal"
  ExpectingLogical,      // "Expecting ".T." or ".F.""
  SyntaxError,           // "Syntax Error in expression "%s""
  NoFunction,            // "There is no function for %s"
  ArgumentNeeded,        // "%s needed for Argument %d of %s"
  ArgumentMustBe,        // "Argument for %s must be %s"
  TargetMissing,         // "Target value missing for %s operation"
  SidesDoNotMatch,       // "The two sides of an operation do not match"
  // Dataset, aliases and table creation
  ErrorGetting,          // "Error getting %s"
  RecordBeyondRange,     // "Record request beyond range of table"
  CannotDelete,          // "Cannot delete the record"
  CannotRecall,          // "Cannot recall the record"
  BookmarkInvalid,       // "Bookmark is invalid for table "
  RecordLocked,          // "Record is locked by another user"
  BusyIndexing,          // "Table is busy building an index"
  BusyCopying,           // "Table is busy copying"
  FilterNotBoolean,      // "Filter expression must return boolean result"
  NotEditing,            // "Dataset not in edit or insert mode"
  MasterDetailNoIndex,   // "Master/Detail relation failed, no index open for %s"
  MasterDetailMismatch,  // "Master/Detail relation failed, field missmatch for %s"
  AliasAssigned,         // "Alias %s already assigned"
  TableNameMissing,      // "Table name missing"
  CannotFindFile,        // "Cannot find file %s"
  FieldListInvalid,      // "Field list is invalid"
  Count_
};

// The template of a message.
std::string_view gsMessageTemplate(GSMsg id);

// One argument of a message: text or an integer.
using GSArg = std::variant<std::string_view, int64_t>;

// The template with each %s / %d replaced by the next argument (integers in
// decimal); missing arguments leave the placeholder empty, extra ones are
// ignored, "%%" is a percent sign.
std::string gsFormatMessage(std::string_view pattern, std::initializer_list<GSArg> args);

// Raise ECorvaneError / ECorvaneEncryption / ECorvaneExpression with the
// formatted template.
[[noreturn]] void gsRaiseError(GSMsg id, std::initializer_list<GSArg> args = {});
[[noreturn]] void gsRaiseEncryption(GSMsg id, std::initializer_list<GSArg> args = {});
[[noreturn]] void gsRaiseExpression(GSMsg id, std::initializer_list<GSArg> args = {});

}  // namespace engine
