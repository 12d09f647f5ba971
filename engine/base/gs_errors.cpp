/*
 * Holds the engine's message texts and turns a message id with its arguments into a thrown
 * exception. Each raise function looks up the template by the id's position, formats the arguments
 * into it and throws its own exception class with the result. The text is complete before the
 * throw, so text arguments, which are only views, need to live no longer than the call.
 */
#include "engine/base/gs_errors.h"

#include <array>

#include "platform/number_text.h"

namespace engine {
namespace {

// Indexed by the numeric value of GSMsg, so the entries must stand in exactly the order of the
// enum; a message inserted in one place only would shift the text of those after it. Too many
// entries fail to compile, but too few leave empty templates at the end without an error.
constexpr std::array<std::string_view, static_cast<size_t>(GSMsg::Count_)> kTemplates = {
    "File %s could not be found",
    "Error on Read of file %s",
    "Error in Close of file %s",
    "Error on Rename of file %s",
    "Access denied to file %s",
    "Could not create file %s",
    "%s requires full access to file %s",
    "Error in Truncate of file %s",
    "Error in Unlock of file %s",
    "Error getting FileSize for file %s",
    "Error on Flush for file %s",
    "Another lock active on file %s",
    "Can not Lock file %s",
    "Table Header for %s is invalid",
    "Record number %d is not in table %s",
    "There is no field name %s",
    "Field %s is the incorrect type",
    "Invalid %s value for field %s",
    "numeric value too big in field %s",
    "Invalid numeric value in field %s",
    "Invalid date in field %s",
    "Memo record is bad in %s",
    "A Password is included for unencrypted file %s",
    "No Password for encrypted file %s",
    "Invalid Password for encrypted file %s",
    "Index file %s is corrupted",
    "Index file %s already open",
    "Cannot find index tag %s",
    "Tag field is empty",
    "No index is assigned for Find operation",
    "No index key has been created",
    "Index tag %s holds keys that do not match its expression; it is open for reading only",
    "Duplicate key in unique index tag %s",
    "Variant type is not valid for append",
    "Variant types mismatch for compare",
    "Variant type cannot be sorted",
    "Sort key length must be 1-%d bytes, is %d",
    "Cannot add sort keys after beginning retrieval",
    "A %s value is required but invalid",
    "A value is required for %s",
    "All arguments for %s must be of the same type",
    "Field/variable %s is unknown",
    "Expression cannot be evaluated",
    "Missing closing parentheses",
    "Missing closing period",
    "Missing closing \"%s\" on literal",
    "Expecting \".T.\" or \".F.\"",
    "Syntax Error in expression \"%s\"",
    "There is no function for %s",
    "%s needed for Argument %d of %s",
    "Argument for %s must be %s",
    "Target value missing for %s operation",
    "The two sides of an operation do not match",
    "Error getting %s",
    "Record request beyond range of table",
    "Cannot delete the record",
    "Cannot recall the record",
    "Bookmark is invalid for table ",
    "Record is locked by another user",
    "Table is busy building an index",
    "Table is busy copying",
    "Filter expression must return boolean result",
    "Dataset not in edit or insert mode",
    "Master/Detail relation failed, no index open for %s",
    "Master/Detail relation failed, field missmatch for %s",
    "Alias %s already assigned",
    "Table name missing",
    "Cannot find file %s",
    "Field list is invalid",
};

}  // namespace

// The checked access throws std::out_of_range for an id outside the table, such as Count_ itself.
std::string_view gsMessageTemplate(GSMsg id) { return kTemplates.at(static_cast<size_t>(id)); }

// One pass over the pattern, taking arguments from left to right: "Sort key length must be 1-%d
// bytes, is %d" with 100 and 120 gives "Sort key length must be 1-100 bytes, is 120". Inserted
// text is not scanned again, so a percent sign in a file name stays as it is.
std::string gsFormatMessage(std::string_view pattern, std::initializer_list<GSArg> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A percent sign that ends the pattern has no letter after it and is copied as an ordinary
    // character.
    if (c != '%' || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    const char kind = pattern[i + 1];
    if (kind == '%') {
      out += '%';
      ++i;
    } else if (kind == 's' || kind == 'd') {
      if (next != args.end()) {
        // The argument's own type decides how it is written, not the letter, so an integer given
        // for %s still comes out in decimal.
        if (const auto* text = std::get_if<std::string_view>(&*next)) {
          out += *text;
        } else {
          out += platform::int_to_text(std::get<int64_t>(*next));
        }
        ++next;
      }
      ++i;
    } else {
      // Only the percent sign is copied here; the letter after it follows on the next turn of the
      // loop.
      out += c;
    }
  }
  return out;
}

void gsRaiseError(GSMsg id, std::initializer_list<GSArg> args) {
  throw ECorvaneError(gsFormatMessage(gsMessageTemplate(id), args));
}

// The three exception classes are siblings under platform::Exception, so a handler for
// ECorvaneError does not catch what this one or gsRaiseExpression throws.
void gsRaiseEncryption(GSMsg id, std::initializer_list<GSArg> args) {
  throw ECorvaneEncryption(gsFormatMessage(gsMessageTemplate(id), args));
}

void gsRaiseExpression(GSMsg id, std::initializer_list<GSArg> args) {
  throw ECorvaneExpression(gsFormatMessage(gsMessageTemplate(id), args));
}

}  // namespace engine
