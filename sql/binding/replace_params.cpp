// TSqlAnalizer::ReplaceParams: each parameter replaced in place by its value
// as a literal. The scan skips literals, field markers and bracketed names,
// so a ":" or "?" inside them is never taken for a parameter, and a value
// once pasted is never read again.
#include "platform/database_error.h"
#include "sql/binding/expr_text.h"
#include "sql/binding/sql_literal.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

namespace {

bool name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string TSqlAnalizer::ReplaceParams(const std::string& SQL) {
  // Without a colon there is no parameter to replace.
  if (SQL.find(':') == std::string::npos) return SQL;
  std::string out;
  out.reserve(SQL.size());
  std::size_t i = 0;
  while (i < SQL.size()) {
    const std::size_t end = literal_end(SQL, i);
    if (end > i) {
      out.append(SQL, i, end - i);
      i = end;
      continue;
    }
    if (SQL[i] == ':' && i + 1 < SQL.size() && name_char(SQL[i + 1])) {
      std::size_t stop = i + 1;
      while (stop < SQL.size() && name_char(SQL[stop])) ++stop;
      const std::string name = SQL.substr(i + 1, stop - i - 1);
      out += ParamLiteral(FQandor->Params().ParamByName(name));
      i = stop;
      continue;
    }
    out += SQL[i++];
  }
  return out;
}

}  // namespace sql
