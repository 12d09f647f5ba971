// Whether a WHERE handed to a table as a filter is worth the table's pass:
// the pass reads every record before the scan does, which pays only where
// it leaves many records out.
#pragma once

#include <string_view>

namespace sql {

// Whether `filter` (a WHERE in the table's filter form) can leave out only
// records whose fields equal one of its literals: "ID <> 3",
// "NOT (ID = 1 OR ID = 3)", such terms joined by AND, or any term OR'ed with
// one. On most tables it keeps nearly every record, and the scan checking
// the WHERE on each row costs less than the table's pass first. False for
// any text it does not read through (ranges, functions, quoted literals).
bool filter_drops_only_single_values(std::string_view filter);

}  // namespace sql
