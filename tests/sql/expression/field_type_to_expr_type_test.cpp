/*
 * Checks the conversion of database field types to expression types against a table written out by
 * hand.
 */
#include <gtest/gtest.h>

#include "sql/base/qdmiscel.h"

namespace {

using platform::TFieldType;
using sql::TExprType;

TEST(FieldTypeToExprType, MapsEveryFieldKind) {
  // Dates and times go to float, since expressions hold them as a day count with the time as a
  // fraction. Memo, blob and unknown fields fall to string.
  const std::pair<TFieldType, TExprType> cases[] = {
      {TFieldType::ftSmallint, TExprType::ttInteger},
      {TFieldType::ftInteger, TExprType::ttInteger},
      {TFieldType::ftLargeint, TExprType::ttInteger},
      {TFieldType::ftBoolean, TExprType::ttBoolean},
      {TFieldType::ftFloat, TExprType::ttFloat},
      {TFieldType::ftCurrency, TExprType::ttFloat},
      {TFieldType::ftDate, TExprType::ttFloat},
      {TFieldType::ftTime, TExprType::ttFloat},
      {TFieldType::ftDateTime, TExprType::ttFloat},
      {TFieldType::ftString, TExprType::ttString},
      {TFieldType::ftWideString, TExprType::ttString},
      {TFieldType::ftMemo, TExprType::ttString},
      {TFieldType::ftBlob, TExprType::ttString},
      {TFieldType::ftUnknown, TExprType::ttString},
  };
  for (const auto& [field_type, expr_type] : cases) {
    // One assertion serves the whole table, so the trace names the field type of a failing row.
    SCOPED_TRACE(platform::FieldTypeName(field_type));
    EXPECT_EQ(sql::FieldTypeToExprType(field_type), expr_type);
  }
}

}  // namespace
