// How each column of a SELECT's result row gets its value from the current
// rows of the sources, worked out once a scan instead of once a row
// (AddThisRecord, add_record.cpp). Owned by the statement analyzer; main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/expression/qdexpr.h"

namespace platform {
class TField;
}

namespace sql {

class ExprQuery;
class TResultSet;
class TSqlAnalizer;
class TqdField;

class RowFiller {
 public:
  RowFiller(const TSqlAnalizer& query, TResultSet& rows);

  // The filler was made for these result rows.
  bool fills(const TResultSet& rows) const { return rows_ == &rows; }
  // Column i of the row `image` holds (TResultSet::RowToFill), the result
  // set's current row.
  void fill(int column, std::string* image);

 private:
  enum class Kind {
    kAggregate,  // the grouping gives its value
    kBlob,       // the source record's number: the blob is read later
    kDirect,     // a field or literal of the column's own type
    kConverted,  // any other value, through the column's setters
  };
  struct Column {
    Kind kind;
    TqdField* field;
    const TExpression* value;
    const platform::TField* source;
  };

  const TSqlAnalizer& query_;
  TResultSet* rows_;
  std::vector<Column> columns_;
  // A text read, its memory kept between values.
  std::string text_;
};

}  // namespace sql
