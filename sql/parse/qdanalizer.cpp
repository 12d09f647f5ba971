#include "sql/parse/qdanalizer.h"

#include "platform/delphi_format.h"
#include "sql/parse/qdlex.h"
#include "sql/parse/qdyacc.h"

namespace sql {

TSqlAnalizer::TSqlAnalizer(TSqlAnalizer* ParentAnalizer, AnalizerHost* Qandor)
    : FParentAnalizer(ParentAnalizer), FQandor(Qandor), FJoinList(this) {}

TSqlAnalizer::~TSqlAnalizer() = default;

int TSqlAnalizer::Parse() {
  FLexer = std::make_unique<TqdLexer>(FQandor->SQLText());
  FLexer->DateFormat = FQandor->DateFormat();
  FParser = std::make_unique<TqdParser>(this, FLexer.get());
  return FParser->yyparse();
}

std::string TSqlAnalizer::error_message() const {
  if (!FParser) return {};
  return platform::Format(" %s at line : %d, Column: %d, token: %s",
                          {FParser->yyerrormsg, std::int64_t{FLexer->yylineno()}, std::int64_t{FLexer->yycolno()},
                           FLexer->yytext()});
}

void TSqlAnalizer::AddFieldIfNot(const std::string& fieldName) {
  platform::TStringList& refs = FQandor->RefFields();
  if (refs.IndexOf(fieldName) < 0) refs.Add(fieldName);
}

std::string TSqlAnalizer::ReplaceParams(const std::string& SQL) {
  std::string out;
  char quote = 0;
  for (std::size_t i = 0; i < SQL.size();) {
    const char c = SQL[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      out += c;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out += c;
      ++i;
      continue;
    }
    const auto name_char = [](char ch) {
      return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
             ch == '_' || static_cast<unsigned char>(ch) >= 0x80;
    };
    if (c == ':' && i + 1 < SQL.size() && name_char(SQL[i + 1])) {
      std::size_t end = i + 1;
      while (end < SQL.size() && name_char(SQL[end])) ++end;
      out += FQandor->param_value_text(SQL.substr(i + 1, end - i - 1));
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace sql
