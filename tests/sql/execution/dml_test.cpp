// INSERT, UPDATE and SELECT ... INTO through the query dataset over
// in-memory tables: what a failure leaves behind, the positional UPDATE
// from a subquery, and blobs. The plain statement forms are text cases
// (tests/sql/cases/dml/).
#include <gtest/gtest.h>

#include "platform/database_error.h"
#include "tests/sql/query/qandor_fixture.h"

namespace {

using namespace qandor_testing;
using platform::TDataSetState;

// The table's rows, one line each, values as text joined by "|" (NULL for
// a null).
std::string rows_of(MemDataSet& t) {
  std::string out;
  for (t.First(); !t.Eof(); t.Next()) {
    for (int i = 0; i < t.Fields().Count(); ++i) {
      const platform::TField& f = t.Fields()[i];
      out += (i ? "|" : "") + (f.IsNull() ? std::string("NULL") : f.AsString());
    }
    out += "\n";
  }
  return out;
}

class DmlTest : public QandorTest {
 protected:
  std::string exec_error(const std::string& sql) {
    q.SetSQL(sql);
    return error_of([&] { q.ExecSQL(); });
  }
  // Fails the post of every row whose NAME is `name`.
  static void fail_post_of(MemDataSet& t, const std::string& name) {
    t.BeforePost = [&t, name](platform::TDataSet&) {
      if (t.FieldByName("NAME").AsString() == name) platform::DatabaseError("Key violation");
    };
  }
};

TEST_F(DmlTest, FailedUpdateCancelsItsEditAndKeepsEarlierRows) {
  MemDataSet& t = add_table("t", {"ID:I", "NAME:S10", "N:I"}, {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}});
  fail_post_of(t, "b");
  EXPECT_EQ(exec_error("UPDATE t SET N = N * 10, NAME = NAME"), "Key violation");
  EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(rows_of(t), "1|a|10\n2|b|2\n3|c|3\n");
  EXPECT_EQ(q.RowsAffected, 1);

  // A value that does not convert fails before the row is opened.
  t.BeforePost = nullptr;
  EXPECT_EQ(exec_error("UPDATE t SET N = 'x' WHERE ID = 3"), "'x' is not a valid integer value");
  EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(rows_of(t), "1|a|10\n2|b|2\n3|c|3\n");
}

TEST_F(DmlTest, UpdateFromASubqueryAppliesWholeOrNotAtAll) {
  MemDataSet& t = add_table("t", {"ID:I", "NAME:S10", "N:I"}, {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}});
  MemDataSet& s = add_table("s", {"K:I", "V:S10", "W:I"},
                            {{1, "x", 10}, {2, "y", 20}, {3, "z", 30}, {4, "extra", 40}});
  const std::string before = rows_of(t);
  struct Case {
    const char* sql;
    const char* error;
  } refused[] = {
      // Fewer subquery rows than table rows.
      {"UPDATE t SET NAME = NAME = (SELECT V FROM s WHERE K < 3)", "Recno out of range"},
      {"UPDATE t SET NAME = NAME, N = N = (SELECT V FROM s)", "UPDATE: 2 columns to set from a subquery of 1"},
      // The third value does not convert: checked before the first row changes.
      {"UPDATE t SET NAME = NAME, N = N = (SELECT V, V FROM s)", "'x' is not a valid integer value"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(exec_error(c.sql), c.error);
    EXPECT_EQ(rows_of(t), before);
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
  }

  // A row that fails to post puts the rows changed before it back.
  fail_post_of(t, "y");
  EXPECT_EQ(exec_error("UPDATE t SET NAME = NAME, N = N = (SELECT V, W FROM s)"), "Key violation");
  EXPECT_EQ(rows_of(t), before);
  EXPECT_EQ(q.RowsAffected, 0);

  t.BeforePost = nullptr;
  s.First();
  s.Edit();
  s.FieldByName("W").Clear();  // a NULL value makes the field NULL
  s.Post();
  EXPECT_EQ(exec_error("UPDATE t SET NAME = NAME, N = N = (SELECT V, W FROM s)"), "<no error>");
  EXPECT_EQ(rows_of(t), "1|x|NULL\n2|y|20\n3|z|30\n");
  EXPECT_EQ(q.RowsAffected, 3);
}

TEST_F(DmlTest, FailedInsertLeavesNoRecord) {
  MemDataSet& t = add_table("t", {"ID:I", "NAME:S10"}, {{1, "a"}});
  add_table("s", {"K:I", "V:S10"}, {{2, "b"}, {3, "bad"}, {4, "d"}});
  fail_post_of(t, "bad");
  EXPECT_EQ(exec_error("INSERT INTO t (ID, NAME) VALUES (9, 'bad')"), "Key violation");
  EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(rows_of(t), "1|a\n");
  // Records inserted before the failing one stay.
  EXPECT_EQ(exec_error("INSERT INTO t (ID, NAME) (SELECT K, V FROM s)"), "Key violation");
  EXPECT_EQ(rows_of(t), "1|a\n2|b\n");
  EXPECT_EQ(q.RowsAffected, 1);
  // A series stops at its failing item.
  EXPECT_EQ(exec_error("INSERT INTO t (ID) VALUES (5) INSERT INTO t (ID) VALUES ('five') INSERT INTO t (ID) VALUES (6)"),
            "'five' is not a valid integer value");
  EXPECT_EQ(rows_of(t), "1|a\n2|b\n5|NULL\n");
}

// A blob or memo column holds no contents in the result: INSERT ... SELECT
// and SELECT ... INTO read each row's own from its source record.
TEST_F(DmlTest, BlobsAreCopiedFromEachSourceRecord) {
  auto source = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{
      {"ID", TFieldType::ftInteger, 0}, {"DOC", TFieldType::ftBlob, 0}, {"NOTE", TFieldType::ftMemo, 0}});
  auto target = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{
      {"K", TFieldType::ftInteger, 0}, {"BIN", TFieldType::ftBlob, 0}, {"TXT", TFieldType::ftMemo, 0}});
  for (MemDataSet* d : {source.get(), target.get()}) d->Open();
  source->AddRow({1, std::string("\x01\x02", 2), "first"});
  source->AddRow({2, Variant(), "second"});
  source->AddRow({3, std::string("\xff", 1), Variant()});
  q.AddDataSet(source.get(), "src");
  q.AddDataSet(target.get(), "dst");

  // By position, whatever the names; a binary blob given as text is
  // hexadecimal, a memo is text as written.
  EXPECT_EQ(exec_error("INSERT INTO dst (K, BIN, TXT) (SELECT ID, DOC, NOTE FROM src WHERE ID > 1)"), "<no error>");
  EXPECT_EQ(exec_error("INSERT INTO dst (K, BIN, TXT) VALUES (9, '0aFF', 'plain text')"), "<no error>");
  q.SetSQL("SELECT ID AS K, NOTE AS TXT, DOC AS BIN FROM src WHERE ID = 1 INTO dst FOR APPEND");
  q.Open();
  q.Close();
  std::string seen;
  for (target->First(); !target->Eof(); target->Next()) {
    const platform::TField& bin = target->FieldByName("BIN");
    const platform::TField& txt = target->FieldByName("TXT");
    seen += target->FieldByName("K").AsString() + ":" + (bin.IsNull() ? "null" : bin.AsString()) + ":" +
            (txt.IsNull() ? "null" : txt.AsString()) + ";";
  }
  EXPECT_EQ(seen, "2:null:second;3:\xff:null;9:\x0a\xff:plain text;1:\x01\x02:first;");
  EXPECT_EQ(exec_error("INSERT INTO dst (K, BIN) VALUES (10, 'xy')"), "x is not a hex digit");
  target->Close();
  source->Close();
}

}  // namespace
