// The records of the query dataset: bookmarks, locate and lookup, the
// filter, editing in memory, sorting by columns, Find and blob contents.
#include <map>
#include <random>

#include "platform/blob_stream.h"
#include "sql/base/qd_errors.h"
#include "sql/results/qdresultset.h"
#include "tests/sql/query/qandor_fixture.h"

namespace {

using namespace qandor_testing;
using platform::TBookmark;
using platform::TLocateOption;
using platform::TLocateOptions;

TBookmark bookmark_of(std::int32_t index) {
  TBookmark b(4);
  std::memcpy(b.data(), &index, 4);
  return b;
}

TEST_F(QandorTest, BookmarksNameRows) {
  add_people();
  open("SELECT ID FROM people");
  q.Next();
  const TBookmark second = q.GetBookmark();
  ASSERT_EQ(second.size(), 4u);
  q.Last();
  const TBookmark last = q.GetBookmark();
  EXPECT_EQ(q.CompareBookmarks(second, last), -1);
  EXPECT_EQ(q.CompareBookmarks(last, second), 1);
  EXPECT_EQ(q.CompareBookmarks(TBookmark{}, bookmark_of(0)), 0);
  q.GotoBookmark(second);
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 2);
  EXPECT_TRUE(q.BookmarkValid(last));
  EXPECT_FALSE(q.BookmarkValid(bookmark_of(4)));
  EXPECT_FALSE(q.BookmarkValid(TBookmark{}));
  EXPECT_EQ(error_of([&] { q.GotoBookmark(bookmark_of(4)); }), "Bookmark 4 not found");
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 2);
}

// Closed queries give their record buffers to the next query opened on the
// thread: each query open keeps records of its own, whatever was closed before.
TEST_F(QandorTest, QueriesOpenedInTurnOrSideBySideKeepTheirOwnRecords) {
  add_people();
  open("SELECT ID FROM people WHERE ID > 2");
  q.Last();
  sql::TQandor other;
  other.AddDataSet(q.DataSetByName("people"), "people");
  for (int round = 0; round < 3; ++round) {
    other.SetSQL("SELECT NAME, ID FROM people ORDER BY ID DESC");
    other.Open();
    EXPECT_EQ(other.FieldByName("NAME").AsString(), "Dora");
    other.Next();
    EXPECT_EQ(other.FieldByName("NAME").AsString(), "carl");
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 4);
    other.Close();
    open("SELECT ID FROM people WHERE ID > " + std::to_string(round));
    EXPECT_EQ(walk("ID"), round == 0 ? "1,2,3,4" : round == 1 ? "2,3,4" : "3,4");
    q.Last();
  }
}

TEST_F(QandorTest, LocateAndLookup) {
  add_people();
  open("SELECT ID, NAME, PRICE FROM people");
  struct Case {
    const char* fields;
    Variant key;
    TLocateOptions options;
    int found;  // ID, 0 for none
  } cases[] = {
      {"NAME", Variant("CARL"), {TLocateOption::loCaseInsensitive}, 3},
      {"NAME", Variant("CARL"), {}, 0},
      {"NAME", Variant("Do"), {TLocateOption::loPartialKey}, 4},
      {"NAME", Variant("Do"), {}, 0},
      {"PRICE", Variant(1.5), {}, 3},
      {"PRICE", Variant(1.50000001), {}, 0},
      {"ID;NAME", Variant::FromArray({Variant(2), Variant("Bert")}), {}, 2},
      {"ID;NAME", Variant::FromArray({Variant(2), Variant("Anna")}), {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    q.First();
    const bool found = q.Locate(c.fields, c.key, c.options);
    EXPECT_EQ(found, c.found != 0);
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), c.found != 0 ? c.found : 1);
  }
  q.Last();
  EXPECT_EQ(q.Lookup("NAME", Variant("Bert"), "PRICE").AsDouble(), 12.5);
  EXPECT_TRUE(q.Lookup("NAME", Variant("Nobody"), "PRICE").IsNull());
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 4);
  EXPECT_THROW(q.Locate("NOFIELD", Variant(1), {}), platform::EDatabaseError);
}

TEST_F(QandorTest, FilterShowsOnlyAcceptedRecordsAndLocateSeesNoOthers) {
  add_people();
  open("SELECT ID, NAME, PRICE FROM people");
  q.SetFilter("PRICE > 10");
  q.SetFiltered(true);
  EXPECT_FALSE(q.IsSequenced());
  EXPECT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(walk("NAME"), "Bert,Dora");
  q.First();
  EXPECT_EQ(q.RecNo(), 1);
  q.Next();
  EXPECT_EQ(q.RecNo(), 2);
  q.SetRecNo(1);
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "Bert");
  q.SetRecNo(3);  // there is no third: the position stays
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "Bert");
  // A hidden record is not found.
  EXPECT_FALSE(q.Locate("NAME", Variant("Anna"), {}));
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "Bert");
  EXPECT_TRUE(q.Locate("NAME", Variant("Dora"), {}));
  EXPECT_TRUE(q.Lookup("NAME", Variant("carl"), "ID").IsNull());
  // OnFilterRecord refuses first, then the expression decides.
  q.SetOnFilterRecord([](platform::TDataSet& ds, bool& accept) {
    accept = ds.FieldByName("NAME").AsString() != "Dora";
  });
  EXPECT_EQ(walk("NAME"), "Bert");
  q.SetOnFilterRecord(nullptr);
  // A filter that does not compile propagates and leaves no filter in force.
  EXPECT_THROW(q.SetFilter("PRICE >"), sql::EQandorError);
  EXPECT_EQ(q.RecordCount(), 4);
  q.SetFilter("NAME = 'carl'");
  EXPECT_EQ(walk("ID"), "3");
  q.SetFiltered(false);
  EXPECT_TRUE(q.IsSequenced());
  EXPECT_EQ(q.RecordCount(), 4);
  EXPECT_NO_THROW(q.SetFilter("ID + 1"));  // not a condition: checked once it filters
  EXPECT_THROW(q.SetFiltered(true), sql::EQandorError);
  EXPECT_FALSE(q.Filtered());
}

// A text read as a text is the text of its native form (a derived table's
// rows are read so): NULL, empty, characters of several bytes, the edited
// value while editing, the record a filter tests.
TEST_F(QandorTest, TextsReadAsTheirNativeFormGivesThem) {
  add_people();
  add_table("t", {"ID:I", "S:S12"}, {{1, Variant()}, {2, ""}, {3, "Tromsø"}, {4, "日本語"}});
  open("SELECT p.NAME, t.S, p.CITY + t.S AS J, t.ID FROM people p, t WHERE p.ID = t.ID");
  const auto same_as_native = [&](const std::string& where) {
    std::string texts;
    for (const char* name : {"NAME", "S", "J"}) {
      const platform::TField& field = q.FieldByName(name);
      std::string text = "unchanged";
      const bool has = field.ReadAsString(text);
      std::vector<char> native(field.DataSize());
      const bool native_has = field.GetData(native.data());
      EXPECT_EQ(has, native_has) << where << " " << name;
      if (has && native_has) {
        EXPECT_EQ(text, std::string(native.data(), strnlen(native.data(), native.size())));
      }
      texts += (has ? text : "NULL") + ",";
    }
    return texts;
  };
  std::string all;
  for (q.First(); !q.Eof(); q.Next()) all += same_as_native("row " + std::to_string(q.RecNo())) + " ";
  EXPECT_EQ(all, "Anna,NULL,Oslo, Bert,,Bergen, carl,Tromsø,OsloTromsø, Dora,日本語,Bergen日本語, ");
  q.First();
  q.Edit();
  q.FieldByName("S").SetAsString("ny");
  EXPECT_EQ(same_as_native("editing"), "Anna,ny,Oslo,");
  q.Cancel();
  std::string tested;
  q.SetOnFilterRecord([&](platform::TDataSet&, bool& accept) {
    tested += same_as_native("filter");
    accept = true;
  });
  q.SetFiltered(true);
  EXPECT_EQ(walk("ID"), "1,2,3,4");
  EXPECT_NE(tested.find("carl,Tromsø,OsloTromsø,"), std::string::npos) << tested;
}

TEST_F(QandorTest, EditsStayInTheResultUntilRefresh) {
  MemDataSet& people = add_people();
  open("SELECT ID, NAME FROM people");
  q.Next();
  q.Edit();
  q.FieldByName("ID").SetAsInteger(20);
  q.FieldByName("NAME").SetAsString("Berta");
  q.Post();
  q.ResultSet()->SetRecno(2);
  EXPECT_EQ(q.ResultSet()->Fields().Items(0)->AsInteger(), 20);
  EXPECT_EQ(walk("NAME"), "Anna,Berta,carl,Dora");
  people.First();
  people.Next();
  EXPECT_EQ(people.FieldByName("NAME").AsString(), "Bert");  // the source is untouched
  // A cancelled edit gives the values back.
  q.First();
  q.Edit();
  q.FieldByName("NAME").Clear();
  EXPECT_TRUE(q.FieldByName("NAME").IsNull());
  q.Cancel();
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "Anna");
  // Appended and inserted records go to the end; a cancelled insert leaves none.
  q.Append();
  q.FieldByName("ID").SetAsInteger(9);
  q.Post();
  q.Insert();
  q.FieldByName("ID").SetAsInteger(10);
  q.Cancel();
  EXPECT_EQ(walk("ID"), "1,20,3,4,9");
  q.Locate("ID", Variant(3), {});
  q.Delete();
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 4);
  EXPECT_EQ(walk("ID"), "1,20,4,9");
  EXPECT_EQ(q.RecordCount(), 4);
  q.Refresh();
  EXPECT_EQ(walk("ID"), "1,2,3,4");
  q.SetReadOnly(true);
  EXPECT_THROW(q.Edit(), platform::EDatabaseError);
}

// Refresh runs the statement again under the same field objects (a grid
// holds them), stays on the record of the same number and sees rows added
// to the source; a run that fails closes the query.
TEST_F(QandorTest, RefreshKeepsFieldsAndPositionAndAFailedOneCloses) {
  MemDataSet& people = add_people();
  open("SELECT ID, NAME FROM people");
  platform::TField* id = &q.FieldByName("ID");
  q.Next();
  q.Next();
  people.AddRow({5, "Eve", "Oslo", 1.0});
  q.Refresh();
  EXPECT_EQ(q.FieldCount(), 2);
  EXPECT_EQ(&q.FieldByName("ID"), id);
  EXPECT_EQ(id->AsInteger(), 3);
  EXPECT_EQ(q.RecordCount(), 5);
  // Fewer rows: the last one.
  q.Last();
  q.SetFilter("ID < 3");
  q.SetFiltered(true);
  q.Last();
  people.remove_row_behind(0);
  q.Refresh();
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 2);
  EXPECT_EQ(q.RecordCount(), 1);
  q.OnCancelQuery = [](sql::AnalizerHost&, bool& cancel) { cancel = true; };
  EXPECT_THROW(q.Refresh(), sql::EQandorCancelled);
  EXPECT_FALSE(q.Active());
  EXPECT_EQ(q.FieldCount(), 0);
  EXPECT_THROW(q.Next(), platform::EDatabaseError);
}

TEST_F(QandorTest, SortByColumnsAndFind) {
  add_people();
  open("SELECT NAME, PRICE, CITY FROM people");
  q.Last();
  q.SortByColumns({1}, true);
  EXPECT_EQ(q.RecNo(), 1);
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "Dora");
  EXPECT_EQ(walk("NAME"), "Dora,Bert,Anna,carl");
  q.SortByColumns({2, 0}, false);
  EXPECT_EQ(walk("NAME"), "Bert,Dora,Anna,carl");
  EXPECT_THROW(q.SortByColumns({3}, false), platform::Exception);
  EXPECT_EQ(walk("NAME"), "Bert,Dora,Anna,carl");

  q.First();
  EXPECT_TRUE(q.Find("PRICE < 2"));
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "carl");
  EXPECT_FALSE(q.Find("PRICE > 100"));
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "carl");
  EXPECT_FALSE(q.Find(""));
  EXPECT_THROW(q.Find("NOFIELD = 1"), platform::Exception);
}

TEST_F(QandorTest, BlobsComeFromTheSourceRecordAndCannotBeWritten) {
  MemDataSet& notes = add_table("notes", {"ID:I", "M:M"}, {{1, "first memo"}, {2, "second memo"}});
  open("SELECT ID, M FROM notes");
  EXPECT_EQ(q.FieldByName("M").DataType(), TFieldType::ftMemo);
  q.Next();
  notes.First();
  EXPECT_EQ(q.FieldByName("M").AsString(), "second memo");
  EXPECT_EQ(notes.FieldByName("ID").AsInteger(), 1);  // the source went back
  EXPECT_EQ(q.SourceBookmark(), [&] {
    notes.Next();
    return notes.GetBookmark();
  }());
  q.Edit();
  EXPECT_THROW(q.FieldByName("M").SetAsString("lost"), sql::EQandorError);
  EXPECT_THROW(q.CreateBlobStream(q.FieldByName("M"), platform::TBlobStreamMode::bmReadWrite),
               sql::EQandorError);
  q.Cancel();
  EXPECT_EQ(q.FieldByName("M").AsString(), "second memo");
}

// A memo is read from the record the row came from: a joined table's record
// (not the main table's record of the same number), the record being
// filtered (not the current one), and after the rows were reordered.
TEST_F(QandorTest, BlobsOfJoinedFilteredAndOrderedRows) {
  add_table("a", {"ID:I", "MA:M"}, {{1, "a1"}, {2, "a2"}, {3, "a3"}});
  MemDataSet& b = add_table("b", {"K:I", "MB:M"}, {{3, "b3"}, {2, "b2"}, {1, "b1"}, {9, Variant()}});
  auto memos = [&] {
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) {
      out += (out.empty() ? "" : ",") + q.FieldByName("MA").AsString() + "/" + q.FieldByName("MB").AsString();
    }
    return out;
  };
  open("SELECT ID, MA, MB FROM a, b WHERE a.ID = b.K");
  EXPECT_EQ(memos(), "a1/b1,a2/b2,a3/b3");
  EXPECT_EQ(b.FieldByName("K").AsInteger(), 3);  // the joined table went back
  open("SELECT K, MA, MB FROM b LEFT JOIN a ON b.K = a.ID ORDER BY K DESC");
  EXPECT_EQ(memos(), "/,a3/b3,a2/b2,a1/b1");
  q.First();
  EXPECT_TRUE(q.FieldByName("MA").IsNull());
  EXPECT_TRUE(q.FieldByName("MB").IsNull());
  q.SetFilter("MB = 'b2' OR MA = 'a1'");
  q.SetFiltered(true);
  EXPECT_EQ(memos(), "a2/b2,a1/b1");
  q.SetFiltered(false);
}

// Moves, edits (posted or cancelled), inserts, appends, deletes, filters,
// sorts and refreshes at random (fixed seed) against a model of the rows:
// every walk shows exactly the model's rows that the filter accepts, and
// RecordCount counts them.
TEST_F(QandorTest, RandomChangesAgreeWithAModel) {
  std::vector<std::vector<Variant>> rows;
  std::map<std::int64_t, double> original;
  for (int i = 0; i < 12; ++i) {
    rows.push_back({i, "n" + std::to_string(i % 5), i * 1.5});
    original[i] = i * 1.5;
  }
  add_table("t", {"ID:I", "NAME:S10", "P:F"}, rows);
  open("SELECT ID, NAME, P FROM t");
  q.SetFilter("P > 6");
  std::map<std::int64_t, double> model = original;
  std::mt19937 random(9);
  for (int step = 0; step < 6000; ++step) {
    const int op = static_cast<int>(random() % 12);
    SCOPED_TRACE("step " + std::to_string(step) + ", op " + std::to_string(op));
    switch (op) {
      case 0: q.First(); break;
      case 1: q.Last(); break;
      case 2: q.MoveBy(static_cast<int>(random() % 7) - 3); break;
      case 3:
        if (!q.IsEmpty()) {
          const std::int64_t id = q.FieldByName("ID").AsInteger();
          const double price = random() % 20;
          q.Edit();
          q.FieldByName("P").SetAsFloat(price);
          if (random() % 4 != 0) {
            q.Post();
            model[id] = price;
          } else {
            q.Cancel();
          }
        }
        break;
      case 4: {
        const double price = random() % 20;
        random() % 2 ? q.Insert() : q.Append();
        q.FieldByName("ID").SetAsInteger(100 + step);
        q.FieldByName("P").SetAsFloat(price);
        if (random() % 4 != 0) {
          q.Post();
          model[100 + step] = price;
        } else {
          q.Cancel();
        }
        break;
      }
      case 5:
        if (!q.IsEmpty()) {
          model.erase(q.FieldByName("ID").AsInteger());
          q.Delete();
        }
        break;
      case 6: q.SetFiltered(random() % 2 != 0); break;
      case 7: q.SortByColumns({static_cast<int>(random() % 3)}, random() % 2 != 0); break;
      case 8:
        if (random() % 8 == 0) {
          q.Refresh();
          model = original;
        }
        break;
      case 9: q.SetRecNo(static_cast<int>(random() % 15)); break;
      case 10: q.Locate("ID", Variant(static_cast<int>(random() % 12)), {}); break;
      default: {
        std::map<std::int64_t, double> shown, expected;
        for (q.First(); !q.Eof(); q.Next()) shown[q.FieldByName("ID").AsInteger()] = q.FieldByName("P").AsFloat();
        for (const auto& [id, price] : model) {
          if (!q.Filtered() || price > 6) expected[id] = price;
        }
        ASSERT_EQ(shown, expected);
        ASSERT_EQ(q.RecordCount(), static_cast<int>(expected.size()));
      }
    }
  }
}

}  // namespace
