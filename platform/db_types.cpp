/*
 * Maps field types to their display names and tells string types from the others, with no state of
 * its own.
 */
#include "platform/db_types.h"

namespace platform {

const char* FieldTypeName(TFieldType type) {
  switch (type) {
    case TFieldType::ftUnknown:
      return "Unknown";
    case TFieldType::ftString:
      return "String";
    case TFieldType::ftWideString:
      return "WideString";
    case TFieldType::ftSmallint:
      return "Smallint";
    case TFieldType::ftInteger:
      return "Integer";
    case TFieldType::ftLargeint:
      return "Largeint";
    case TFieldType::ftBoolean:
      return "Boolean";
    case TFieldType::ftFloat:
      return "Float";
    case TFieldType::ftCurrency:
      return "Currency";
    case TFieldType::ftDate:
      return "Date";
    case TFieldType::ftTime:
      return "Time";
    case TFieldType::ftDateTime:
      return "DateTime";
    case TFieldType::ftBlob:
      return "Blob";
    case TFieldType::ftMemo:
      return "Memo";
  }
  // Reached only by a value that is none of the enumerators above; it reads like ftUnknown.
  return "Unknown";
}

// ftMemo is not included: IsBlobFieldType claims it, so code that handles text must ask about
// both.
bool IsStringFieldType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftWideString;
}

}  // namespace platform
