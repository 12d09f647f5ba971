// What the DBF folder connection reads in an SQL text before handing it to
// the query engine: whether it returns rows, and the memo, picture and
// binary column types spelled as the engine's grammar wants them.
//
// Both look at the text as the SQL scanner cuts it: quoted texts ('...',
// "...", #...#), bracketed names ([...]) and comments (/*...*/, [*...*],
// --...--) are single tokens, so nothing inside them counts as a word; words
// are a letter or "_" followed by letters, digits and "_" (any byte from
// 0x80 counts as a letter).
#pragma once

#include <string>
#include <string_view>

namespace app {

// The first word of the text in lower case, past blanks, comments and
// opening parentheses; empty when the text starts otherwise.
std::string FirstKeyword(std::string_view SQL);

// Whether the text is a query: its first word is SELECT or TRANSFORM.
bool ReturnsRows(std::string_view SQL);

// In every CREATE and ALTER statement of the text (statements end at ";"),
// the column types MEMO, GRAPHIC and BLOB (a whole word standing where the
// grammar puts a type: after a column name that follows "(", ",", ADD or
// COLUMN) become blob(1), blob(5) and blob(3); a BLOB already followed by
// "(" stays. Everything else is left byte for byte.
std::string RewriteBlobTypes(std::string_view SQL);

}  // namespace app
