/*
 * Checks the life of a parameter list: ParseSQL replaces each :name marker by ? and, if asked,
 * records the names; values are then set and read by name; AssignValues carries them over to a
 * list built from a new text. Names match without regard to letter case throughout. Each test
 * builds its own lists, so the tests share no state.
 */
#include "platform/params.h"

#include <gtest/gtest.h>

#include "platform/database_error.h"

namespace {

using platform::TFieldType;
using platform::TParams;
using platform::Variant;

TEST(Params, ParseSQLFindsParametersOutsideQuotedTexts) {
  struct Case {
    const char* sql;
    const char* parsed;
    std::vector<std::string> names;
  };
  // A repeated name yields two question marks but one parameter, so Count() can be smaller than
  // the number of marks. A colon without a name directly after it stays as text, and names may
  // hold letters outside ASCII.
  const Case cases[] = {
      {"select * from t where a = :a and b=:B", "select * from t where a = ? and b=?", {"a", "B"}},
      {"where x = ':no' and y = \":no\"", "where x = ':no' and y = \":no\"", {}},
      {"select :p1,:p_2)", "select ?,?)", {"p1", "p_2"}},
      {"where n in (:first, :first)", "where n in (?, ?)", {"first"}},
      {"where n = :größe+1", "where n = ?+1", {"größe"}},
      {"time 10: 30 :", "time 10: 30 :", {}},
      {"select * from t where a = 'x'", "select * from t where a = 'x'", {}},
      {"a = :x\r\nand b = :y", "a = ?\r\nand b = ?", {"x", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TParams params;
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.parsed);
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i) names.push_back(params[i].Name());
    EXPECT_EQ(names, c.names);
    // With false the text is still parsed, but the list stays empty.
    TParams untouched;
    untouched.ParseSQL(c.sql, false);
    EXPECT_EQ(untouched.Count(), 0);
  }
}

TEST(Params, ValuesByNameAndTheirConversions) {
  TParams params;
  params.ParseSQL("where a = :Amount and d = :Day and n = :Name", true);
  // Parsing creates the parameter without binding it; only setting a value does.
  EXPECT_FALSE(params.ParamByName("amount").Bound());
  params.ParamByName("amount").SetAsFloat(2.5);
  params.ParamByName("DAY").SetAsDateTime(45000.0);
  params.ParamByName("name").SetValue("Anna");
  EXPECT_TRUE(params.ParamByName("amount").Bound());
  EXPECT_EQ(params.ParamByName("amount").DataType(), TFieldType::ftFloat);
  EXPECT_EQ(params.ParamByName("amount").AsString(), "2.5");
  // 2.5 reads as 2, so a half is not rounded up here.
  EXPECT_EQ(params.ParamByName("amount").AsInteger(), 2);
  EXPECT_EQ(params.ParamByName("day").AsDateTime(), 45000.0);
  EXPECT_EQ(params.ParamByName("name").DataType(), TFieldType::ftString);
  // Clear() sets null but leaves the parameter bound, which keeps a deliberate null apart from a
  // value never given.
  params.ParamByName("name").Clear();
  EXPECT_TRUE(params.ParamByName("name").IsNull());
  EXPECT_TRUE(params.ParamByName("name").Bound());
  // FindParam reports an unknown name by a null pointer, ParamByName by an exception.
  EXPECT_EQ(params.FindParam("nope"), nullptr);
  try {
    params.ParamByName("nope");
    FAIL();
  } catch (const platform::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'nope' not found");
  }
}

TEST(Params, RebuildKeepsTheValuesOfNamesThatStay) {
  TParams old_params;
  old_params.ParseSQL(":a :b", true);
  old_params.ParamByName("a").SetAsInteger(1);
  old_params.ParamByName("b").SetAsString("two");
  TParams rebuilt;
  rebuilt.ParseSQL(":B :c", true);
  // B takes the value of b, c has no earlier value and stays unbound, and the old a is dropped.
  rebuilt.AssignValues(old_params);
  EXPECT_EQ(rebuilt.Count(), 2);
  EXPECT_EQ(rebuilt[0].Name(), "B");  // the new text's spelling
  EXPECT_EQ(rebuilt[0].Value(), Variant("two"));
  EXPECT_FALSE(rebuilt[1].Bound());
  // The copy owns its parameters: clearing the source must not empty it.
  TParams copy = rebuilt;
  rebuilt.Clear();
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.ParamByName("b").AsString(), "two");
}

}  // namespace
