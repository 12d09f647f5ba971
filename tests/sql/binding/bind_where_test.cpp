// The condition a statement offers its host as a range names the field that
// compiling the condition's field text finds, as binding has always found it;
// a WHERE is found to name only the first table's fields as its id
// references, each looked up there, tell.
#include <gtest/gtest.h>

#include <string>

#include "sql/parse/qdanalizer.h"
#include "sql/parse/qexpryacc.h"
#include "tests/support/sql/test_qandor.h"

namespace {

struct Offered {
  bool can_optimize = false;
  const platform::TDataSet* dataset = nullptr;
  std::string field_names;
};

// What the compile of the qualified field text makes of it.
Offered compiled(sql::TSqlAnalizer& a, const std::string& qualified) {
  Offered offered;
  offered.field_names = qualified;
  sql::TExprParser check(&a, a.bindings().dataset(a.FTableList.GetItem(0)->DataSet));
  try {
    check.CheckExpression(qualified);
  } catch (const std::exception&) {
    return offered;
  }
  offered.can_optimize = true;
  if (check.CheckData.FieldCount > 0) {
    const platform::TField* field = sql::TExprBindings::source_of(check.CheckData.Fields[0]);
    offered.dataset = &field->DataSet();
    offered.field_names = field->FieldName();
  }
  return offered;
}

TEST(BindWhere, ConditionOfferedAsARangeNamesTheFieldItsCompileFinds) {
  sql_test::TestQandor host;
  host.add_table("people", {"ID:I", "NAME:S20"});
  host.add_table("towns", {"TID:I"});
  host.add_table("two words", {"WID:I"});
  host.WhereOptimizeMethod = sql::TOptimizeMethod::omSetRange;
  const char* const statements[] = {
      "SELECT ID FROM people WHERE ID = 1",
      "SELECT ID FROM people p WHERE p.Id > 1",
      "SELECT ID FROM people p WHERE PEOPLE.name = 'x'",
      "SELECT WID FROM [two words] WHERE WID < 3",
      "SELECT WID FROM [two words] w WHERE w.WID < 3",
      // Without the WHERE's own compile (it holds a subquery): names that
      // find no table or no field are refused here.
      "SELECT ID FROM people WHERE q.ID = 1 AND ID IN (SELECT TID FROM towns)",
      "SELECT ID FROM people p WHERE p.NOPE = 1 AND ID IN (SELECT TID FROM towns)",
  };
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    host.SetSQL(sql);
    sql::TSqlAnalizer a(nullptr, &host);
    ASSERT_EQ(a.Parse(), 0);
    ASSERT_EQ(a.FWhereOptimizeList.Count(), 1);
    const std::string marked = a.FWhereOptimizeList.GetItem(0)->FieldNames;
    a.CheckIntegrity();
    const sql::TWhereOptimizeItem& item = *a.FWhereOptimizeList.GetItem(0);
    const Offered expected = compiled(a, a.QualifiedField(marked, true));
    EXPECT_EQ(item.CanOptimize, expected.can_optimize);
    EXPECT_EQ(item.FieldNames, expected.field_names);
    if (expected.dataset != nullptr) {
      EXPECT_EQ(item.DataSet, expected.dataset);
    }
  }
}

// Every qualified name of the WHERE's compile found by FieldExists in the
// first table.
bool ids_are_basic(sql::TSqlAnalizer& a) {
  sql::TExprParser check(&a, a.bindings().dataset(a.FDefDataSet));
  check.SetKeepIdReferences(true);
  check.ParseExpression(a.FWhereCheckText);
  const platform::TStringList& ids = check.IdReferences();
  for (int i = 0; i < ids.Count(); ++i) {
    if (!a.FieldExists(ids[i], true)) return false;
  }
  return true;
}

TEST(BindWhere, WhereOfBasicFieldsIsThatOfItsIdReferences) {
  sql_test::TestQandor host;
  host.add_table("people", {"ID:I", "NAME:S20"});
  host.add_table("towns", {"TID:I", "TNAME:S20"});
  host.add_table("my.data", {"DID:I"});
  host.add_table("Mixed", {"MID:I"});
  const struct {
    const char* sql;
    bool basic;
  } cases[] = {
      {"SELECT ID FROM people WHERE ID < 3", true},
      {"SELECT ID FROM people p WHERE p.Id > 1 AND NAME = 'x' OR people.ID = 4", true},
      {"SELECT ID FROM people WHERE UPPER(NAME) LIKE 'A%' AND ID BETWEEN 1 AND 4", true},
      {"SELECT ID FROM people WHERE 1 = 1", true},
      {"SELECT p.ID FROM people p INNER JOIN towns t ON p.ID = t.TID WHERE p.ID > 1", true},
      {"SELECT p.ID FROM people p INNER JOIN towns t ON p.ID = t.TID WHERE t.TID > 1", false},
      {"SELECT p.ID FROM people p INNER JOIN towns t ON p.ID = t.TID "
       "WHERE p.ID > 1 AND t.TNAME = 'x'",
       false},
      {"SELECT t.TID FROM towns t, people WHERE t.TID = people.ID AND t.TID > 2", false},
      {"SELECT m.MID FROM Mixed m WHERE M.mid = 2", true},
      // A table's name with a dot (qualified names take the table's name,
      // aliased or not): FieldExists finds no table in the qualifier.
      {"SELECT DID FROM [my.data] WHERE DID = 1", false},
      {"SELECT d.DID FROM [my.data] d WHERE d.DID = 1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    host.SetSQL(c.sql);
    sql::TSqlAnalizer a(nullptr, &host);
    ASSERT_EQ(a.Parse(), 0);
    a.CheckIntegrity();
    ASSERT_FALSE(a.FWhereCheckText.empty());
    EXPECT_EQ(a.FWhereContainsOnlyBasicFields, ids_are_basic(a));
    EXPECT_EQ(a.FWhereContainsOnlyBasicFields, c.basic);
  }
}

}  // namespace
