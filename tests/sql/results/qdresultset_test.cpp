/*
 * Runs the same checks on a result set held in memory and on one held in a temporary mapped file,
 * so that a difference between the storages shows as a failure. A case makes a set, adds its
 * columns while there are no rows, then inserts rows and reads or writes through the column
 * objects, which act on the set's current row. Rows are numbered from 1, and moving to another
 * number switches what those same column objects show. Sort lists name source rows by number, and
 * the set is rebuilt in that order. The last case plays random edits on a set and on a plain
 * vector and compares the two.
 */
#include "sql/results/qdresultset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sql/base/qd_errors.h"
#include "sql/results/qdsortlist.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace {

// Bookmarks are bytes; the tests write them as text.
platform::TBookmark bm(const std::string& text) { return platform::TBookmark(text.begin(), text.end()); }
// Both directions copy by iterator range, so zero bytes inside a bookmark survive and the length
// is exact.
std::string text_of(const platform::TBookmark& bookmark) { return std::string(bookmark.begin(), bookmark.end()); }

using platform::Variant;
using sql::TExprType;
using testing_support::error_of;

// The test parameter: it picks the kind of set in make_set and, in the ORDER BY case, the kind of
// sort list as well.
enum class Storage { Memory, File };

// The mapping size matters to the file storage alone. It defaults to a small value so that a case
// with many rows has to outgrow it.
std::unique_ptr<sql::TResultSet> make_set(Storage storage, std::int64_t map_size = 4096) {
  if (storage == Storage::Memory) return std::make_unique<sql::TMemResultSet>();
  return std::make_unique<sql::TFileResultSet>(map_size);
}

// Adds a column with no alias and no cast. The pointer belongs to the set: the tests never delete
// it, and it is not used again once the set is cleared or that column deleted.
sql::TqdField* add(sql::TResultSet& set, const std::string& name, TExprType type, int size = 20) {
  return set.AddField(name, "", type, size, nullptr, false, 0, 0, false);
}

// Every case runs on both storages: they must behave alike.
class ResultSetTest : public testing::TestWithParam<Storage> {};

INSTANTIATE_TEST_SUITE_P(Storages, ResultSetTest, testing::Values(Storage::Memory, Storage::File),
                         [](const testing::TestParamInfo<Storage>& info) {
                           // The names end up in the test names, so a failure tells which storage
                           // it came from.
                           return info.param == Storage::Memory ? "Memory" : "File";
                         });

TEST_P(ResultSetTest, NullIsItsOwnStateInEveryColumn) {
  auto set = make_set(GetParam());
  auto* text = add(*set, "T", TExprType::ttString);
  auto* real = add(*set, "R", TExprType::ttFloat);
  auto* whole = add(*set, "I", TExprType::ttInteger);
  auto* flag = add(*set, "B", TExprType::ttBoolean);
  const std::vector<sql::TqdField*> columns = {text, real, whole, flag};
  // Without a current row: NULL results, writes do nothing.
  for (auto* column : columns) {
    EXPECT_TRUE(column->IsNull());
    EXPECT_TRUE(column->AsVariant().IsNull());
    EXPECT_EQ(column->Asstring(), "");
  }
  text->SetAsstring("lost");
  EXPECT_EQ(set->RecordCount(), 0);

  // A new row becomes the current one, with its columns NULL and its source bookmark empty.
  set->Insert();
  for (auto* column : columns) EXPECT_TRUE(column->IsNull()) << column->FieldName();
  EXPECT_EQ(text_of(set->GetSourceBookmark()), "");
  // The empty values are values, not NULL.
  text->SetAsstring("");
  real->SetAsFloat(0.0);
  whole->SetAsInteger(0);
  flag->SetAsBoolean(false);
  // A second row takes over as current, so the values of row 1 are read back after leaving it and
  // not while it is still being filled.
  set->Insert();
  set->SetRecno(1);
  for (auto* column : columns) {
    EXPECT_FALSE(column->IsNull()) << column->FieldName();
    EXPECT_FALSE(column->AsVariant().IsNull());
  }
  EXPECT_EQ(text->AsVariant(), Variant(""));
  EXPECT_EQ(real->AsVariant(), Variant(0.0));
  EXPECT_EQ(whole->AsVariant(), Variant(0));
  EXPECT_EQ(flag->AsVariant(), Variant(false));
  set->SetRecno(2);
  for (auto* column : columns) EXPECT_TRUE(column->IsNull()) << column->FieldName();
  // Clear and a null variant make a value NULL again.
  set->SetRecno(1);
  text->Clear();
  real->SetAsVariant(Variant());
  EXPECT_TRUE(text->IsNull());
  EXPECT_TRUE(real->IsNull());
  // Making two columns NULL must not touch their neighbours in the same row.
  EXPECT_FALSE(whole->IsNull());
}

TEST_P(ResultSetTest, ColumnsConvertAsTheirKindSays) {
  auto set = make_set(GetParam());
  auto* text = add(*set, "T", TExprType::ttString, 10);
  auto* real = add(*set, "R", TExprType::ttFloat);
  auto* whole = add(*set, "I", TExprType::ttInteger);
  auto* flag = add(*set, "B", TExprType::ttBoolean);
  set->Insert();

  // A boolean column takes the beginning of a word in either case, so "TR" is true. Empty text is
  // false here, whereas in the float column below it means NULL.
  for (const auto& [input, expected] : std::vector<std::pair<std::string, bool>>{
           {"t", true}, {"TR", true}, {"false", false}, {"F", false}, {"", false}}) {
    flag->SetAsstring(input);
    EXPECT_EQ(flag->AsBoolean(), expected) << input;
    EXPECT_EQ(flag->Asstring(), expected ? "T" : "F");
  }
  flag->SetAsBoolean(true);
  // The flag is set to true first, so a refused text that still changed the value would show in
  // the next check.
  EXPECT_EQ(error_of([&] { flag->SetAsstring("yes"); }), "Invalid boolean value yes");
  EXPECT_TRUE(flag->AsBoolean());
  EXPECT_EQ(error_of([&] { flag->AsFloat(); }), "Cannot read field as float");
  EXPECT_EQ(error_of([&] { flag->SetAsInteger(1); }), "Cannot assign field as integer");

  whole->SetAsInteger(7);
  EXPECT_EQ(error_of([&] { whole->SetAsstring("12x"); }), "Invalid integer value 12x");
  EXPECT_EQ(whole->AsInteger(), 7);
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Plain rounding up would give 3
  // for the first, and cutting would give 3 for the second.
  whole->SetAsFloat(2.5);
  EXPECT_EQ(whole->AsInteger(), 2);
  whole->SetAsFloat(3.5);
  EXPECT_EQ(whole->AsInteger(), 4);
  whole->SetAsInteger(5000000000);  // 64-bit, never cut to 32 bits
  EXPECT_EQ(whole->Asstring(), "5000000000");
  EXPECT_EQ(error_of([&] { whole->AsBoolean(); }), "Cannot read field as boolean");

  real->SetAsstring("2.5");
  EXPECT_EQ(real->AsInteger(), 2);
  EXPECT_EQ(error_of([&] { real->SetAsstring("abc"); }), "Invalid floating point value abc");
  EXPECT_EQ(real->AsFloat(), 2.5);
  // Empty text makes a float NULL, and a NULL float still reads as 0.0 and as empty text without
  // raising, so IsNull is what tells it from a real zero.
  real->SetAsstring("");
  EXPECT_TRUE(real->IsNull());
  EXPECT_EQ(real->AsFloat(), 0.0);
  EXPECT_EQ(real->Asstring(), "");
  // A date goes into a float column as its day number, with the time of day as the fraction: .25
  // is a quarter of a day.
  real->SetAsVariant(Variant::FromDateTime(45000.25));
  EXPECT_EQ(real->AsFloat(), 45000.25);

  // A text column reads "Yes" as true, though the boolean column above refuses to be assigned
  // "yes".
  for (const auto& [input, expected] : std::vector<std::pair<std::string, bool>>{
           {"Yes", true}, {"no", false}, {"", false}, {"true", true}}) {
    text->SetAsstring(input);
    EXPECT_EQ(text->AsBoolean(), expected) << input;
  }
  text->SetAsBoolean(true);
  EXPECT_EQ(text->Asstring(), "T");
  text->SetAsInteger(-12);
  EXPECT_EQ(text->AsInteger(), -12);
  text->SetAsFloat(1.25);
  EXPECT_EQ(text->AsFloat(), 1.25);
  text->SetAsstring("x");
  // Only the type of the exception is checked here, not its message as in the cases above.
  EXPECT_THROW(text->AsFloat(), platform::Exception);
}

TEST_P(ResultSetTest, TextsAreNeverCutAndWidthsGrow) {
  auto set = make_set(GetParam());
  auto* text = add(*set, "T", TExprType::ttString, 10);
  auto* after = add(*set, "N", TExprType::ttInteger);
  EXPECT_EQ(text->ColWidth(), 10);
  // The accented letter is one character in two UTF-8 bytes, so this text has 20003 characters but
  // 20004 bytes. The width check at the end depends on that difference.
  const std::string huge = std::string(20000, 'z') + "\xC3\xA9nd";  // past 8192 characters
  set->Insert();
  text->SetAsstring("abcdefgh");
  after->SetAsInteger(1);
  EXPECT_EQ(text->Asstring(), "abcdefgh");
  set->Insert();
  text->SetAsstring(huge);
  after->SetAsInteger(2);
  set->Insert();
  text->SetAsstring("abc");
  // Rewriting values longer and shorter keeps the other columns.
  set->SetRecno(1);
  // Row 1 grows to 40006 characters and shrinks again while rows 2 and 3 already exist, so any
  // overrun or wrong offset would show in them.
  text->SetAsstring(huge + huge);
  text->SetAsstring("short again");
  set->SetRecno(2);
  EXPECT_EQ(text->Asstring(), huge);
  EXPECT_EQ(after->AsInteger(), 2);
  set->SetRecno(1);
  EXPECT_EQ(text->Asstring(), "short again");
  EXPECT_EQ(after->AsInteger(), 1);
  set->SetRecno(3);
  EXPECT_EQ(text->Asstring(), "abc");
  // The width follows the longest text ever written and does not shrink: no row holds 40006
  // characters by now, the longest left being 20003.
  EXPECT_EQ(text->ColWidth(), 2 * 20003);  // the longest text, in characters
}

// A new row's texts go one after another at its end, whatever their lengths
// (an empty one takes no bytes, a later value of its column does); values
// written again after them keep every other column's.
TEST_P(ResultSetTest, TextsOfANewRowKeepTheirOwnBytes) {
  const std::vector<std::vector<std::string>> cases = {
      {"a", "bb", "ccc"}, {"", "x", ""}, {"", "", ""}, {std::string(300, 'l'), "", "m\xC3\xA9"}};
  for (const auto& texts : cases) {
    // Packs the three lengths into one number for the failure message: 1, 2 and 3 bytes give 1 +
    // 20 + 300 = 321.
    SCOPED_TRACE(texts[0].size() + 10 * texts[1].size() + 100 * texts[2].size());
    auto set = make_set(GetParam());
    std::vector<sql::TqdField*> columns;
    for (int i = 0; i < 3; ++i) columns.push_back(add(*set, "T" + std::to_string(i), TExprType::ttString, 4));
    set->Insert();
    for (int i = 0; i < 3; ++i) columns[i]->SetAsstring(texts[i]);
    set->Insert();
    // Only the first column of row 2 is written, so its others must be NULL and not show what row
    // 1 left behind.
    columns[0]->SetAsstring("next");
    set->SetRecno(1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(columns[i]->Asstring(), texts[i]) << i;
    // Row 1 is changed after row 2 exists: the middle text gets longer, then the last one, and
    // each must keep clear of the others.
    columns[1]->SetAsstring("a longer middle");
    columns[2]->SetAsstring(texts[2] + "!");
    EXPECT_EQ(columns[0]->Asstring(), texts[0]);
    EXPECT_EQ(columns[1]->Asstring(), "a longer middle");
    EXPECT_EQ(columns[2]->Asstring(), texts[2] + "!");
    set->SetRecno(2);
    EXPECT_EQ(columns[0]->Asstring(), "next");
    EXPECT_TRUE(columns[1]->IsNull());
    // The declared width of 4 is a lower bound: "next" just fits it, while the 300-letter case
    // raises it to 300. The first texts are plain ASCII, so bytes and characters count the same.
    EXPECT_EQ(columns[0]->ColWidth(), std::max<int>(4, static_cast<int>(texts[0].size())));
  }
}

TEST_P(ResultSetTest, RowNumbersInsertAndDelete) {
  auto set = make_set(GetParam());
  auto* n = add(*set, "N", TExprType::ttInteger);
  // Before any row Recno is -1, but after the last remaining row is deleted it is 0. Code that
  // asks whether there is a row must allow for both.
  EXPECT_EQ(set->Recno(), -1);
  set->SetRecno(-1);  // the current value never raises, even when empty
  EXPECT_EQ(error_of([&] { set->SetRecno(0); }), "Recno out of range");
  EXPECT_EQ(error_of([&] { set->SetRecno(1); }), "Recno out of range");
  set->Insert();
  set->Delete();
  EXPECT_EQ(set->RecordCount(), 0);
  EXPECT_EQ(set->Recno(), 0);
  for (int i = 1; i <= 3; ++i) {
    set->Insert();
    n->SetAsInteger(i);
  }
  set->SetRecno(2);
  // Deleting row 2 of 3 moves row 3 down, so the number stays 2 and the value becomes 3. Deleting
  // that one too leaves nothing after it, so the current row falls back to 1.
  set->Delete();
  EXPECT_EQ(set->Recno(), 2);
  EXPECT_EQ(n->AsInteger(), 3);
  set->Delete();
  EXPECT_EQ(set->Recno(), 1);
  EXPECT_EQ(n->AsInteger(), 1);
  EXPECT_EQ(error_of([&] { set->SetRecno(2); }), "Recno out of range");
  // ClearRows keeps the columns for refilling, while Clear drops them as well and leaves column
  // pointers unusable.
  set->ClearRows();
  EXPECT_EQ(set->RecordCount(), 0);
  EXPECT_EQ(set->Fields().Count(), 1);
  set->Clear();
  EXPECT_EQ(set->Fields().Count(), 0);
}

// A row's source bookmark comes back whole at every length (a table's is
// four bytes, kept apart from the others) and whatever length it replaces,
// written into a row before it is stored or after.
TEST_P(ResultSetTest, SourceBookmarksOfEveryLengthReplaceEachOther) {
  // The lengths lie on both sides of four bytes, and each is tried as the old and as the new one,
  // which makes 64 pairs.
  const std::vector<std::size_t> lengths = {0, 1, 3, 4, 5, 8, 9, 12};
  // Gives a run of characters from the first one, so 3 and 'A' make "ABC". Different starting
  // characters tell which write a wrong bookmark came from.
  const auto bytes = [](std::size_t length, char first) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(first + i);
    return text;
  };
  for (const std::size_t before : lengths) {
    for (const std::size_t after : lengths) {
      SCOPED_TRACE(std::to_string(before) + " bytes, then " + std::to_string(after));
      auto set = make_set(GetParam());
      add(*set, "N", TExprType::ttInteger);
      set->Insert();
      set->SetSourceBookmark(bm(bytes(before, 'a')));
      set->SetSourceBookmark(bm(bytes(after, 'A')));
      set->Insert();
      // Row 2 gets its first bookmark while still new. Going to row 1 and back makes the next
      // write replace one in a row already left, and row 1 must not notice.
      set->SetSourceBookmark(bm(bytes(before, 'a')));
      set->SetRecno(1);
      EXPECT_EQ(text_of(set->GetSourceBookmark()), bytes(after, 'A'));
      set->SetRecno(2);
      set->SetSourceBookmark(bm(bytes(after, '0')));
      set->SetRecno(1);
      EXPECT_EQ(text_of(set->GetSourceBookmark()), bytes(after, 'A'));
      set->SetRecno(2);
      EXPECT_EQ(text_of(set->GetSourceBookmark()), bytes(after, '0'));
    }
  }
}

// Fills rows 1..values.size() with the values and the bookmarks "bm<i>".
void fill_numbers(sql::TResultSet& set, sql::TqdField& column, const std::vector<int>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    set.Insert();
    column.SetAsInteger(values[i]);
    // The zero bytes at the end make the lengths differ: row 1 has three bytes, row 2 four and row
    // 3 five, so one reordering handles bookmarks of several lengths.
    set.SetSourceBookmark(bm("bm" + std::to_string(i + 1) + std::string(i, '\0')));
  }
}

// Gives each row as its column texts followed by the bookmark, such as "30|bm3". The bookmark is
// cut to three bytes to drop the padding, which suits sets of up to nine rows. The last row is
// current afterwards.
std::vector<std::string> rows_as_text(sql::TResultSet& set) {
  std::vector<std::string> rows;
  for (std::int64_t v = 1; v <= set.RecordCount(); ++v) {
    set.SetRecno(v);
    std::string row;
    for (int i = 0; i < set.Fields().Count(); ++i) row += set.Fields()[i]->Asstring() + "|";
    rows.push_back(row + text_of(set.GetSourceBookmark()).substr(0, 3));
  }
  return rows;
}

TEST_P(ResultSetTest, ReordersBySortListKeepingBookmarks) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> entries;  // source rows named by the list, in order
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"3, 1, 2", {3, 1, 2}, {"30|bm3", "10|bm1", "20|bm2"}},
      {"two entries over three rows", {2, 3}, {"20|bm2", "30|bm3"}},
      {"a row named twice is copied", {1, 1, 3}, {"10|bm1", "10|bm1", "30|bm3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto set = make_set(GetParam());
    fill_numbers(*set, *add(*set, "N", TExprType::ttInteger), {10, 20, 30});
    sql::TMemSortList list(false);
    for (const std::int64_t entry : c.entries) {
      list.Insert();
      list.SetSourceRecno(entry);
    }
    // The list decides the whole result: rows it does not name are dropped, and a row named twice
    // appears twice. No row is current afterwards, so SetRecno must come before any read or write.
    set->SortByList(list);
    EXPECT_EQ(set->Recno(), -1);
    EXPECT_EQ(rows_as_text(*set), c.expected);
    set->SetRecno(1);
    set->FreeSourceBookmark();
    EXPECT_EQ(text_of(set->GetSourceBookmark()), "");
  }
  // A list naming a row that does not exist leaves the rows alone.
  auto set = make_set(GetParam());
  fill_numbers(*set, *add(*set, "N", TExprType::ttInteger), {10, 20});
  sql::TMemSortList list(false);
  list.Insert();
  list.SetSourceRecno(3);
  // The list names row 3 of a two-row set, and the call must fail without having moved or dropped
  // a row.
  EXPECT_EQ(error_of([&] { set->SortByList(list); }), "Recno out of range");
  EXPECT_EQ(rows_as_text(*set), (std::vector<std::string>{"10|bm1", "20|bm2"}));
}

TEST_P(ResultSetTest, SortedThroughASortListOfTheSameStorage) {
  // The executor's ORDER BY: a key per column, one entry per row, sort, reorder.
  auto set = make_set(GetParam());
  auto* name = add(*set, "NAME", TExprType::ttString, 4);
  auto* price = add(*set, "PRICE", TExprType::ttFloat);
  // NULL and empty text both occur as names, and "apple" occurs twice, once with a NULL price, so
  // the second key has to settle a tie.
  const std::vector<std::pair<Variant, Variant>> rows = {
      {"pear", 2.0}, {Variant(), 1.0}, {"apple", Variant()}, {"", 3.0}, {"apple", 0.5}};
  for (const auto& [n, p] : rows) {
    set->Insert();
    name->SetAsVariant(n);
    price->SetAsVariant(p);
    set->SetSourceBookmark(bm("src:" + (n.IsNull() ? std::string("null") : n.AsString())));
  }
  std::unique_ptr<sql::TqdSortList> list;
  if (GetParam() == Storage::Memory) {
    list = std::make_unique<sql::TMemSortList>(false);
  } else {
    list = std::make_unique<sql::TFileSortList>(false, 64);
  }
  // The key takes its width after the rows are filled, because "apple" has widened the column from
  // 4 to 5. The last argument reverses the order: names go up, prices go down.
  list->AddField(TExprType::ttString, name->ColWidth(), false);
  list->AddField(TExprType::ttFloat, 0, true);
  for (std::int64_t v = 1; v <= set->RecordCount(); ++v) {
    set->SetRecno(v);
    list->Insert();
    // The entry keeps the number of the row its keys came from, and SortByList later uses that to
    // fetch the row.
    list->SetSourceRecno(v);
    list->Fields().Items(0)->SetAsVariant(name->AsVariant());
    list->Fields().Items(1)->SetAsVariant(price->AsVariant());
  }
  list->Sort();
  set->SortByList(*list);
  std::vector<std::string> got;
  for (std::int64_t v = 1; v <= set->RecordCount(); ++v) {
    set->SetRecno(v);
    got.push_back((name->IsNull() ? "NULL" : name->Asstring()) + "," +
                  (price->IsNull() ? "NULL" : price->Asstring()) + "," + text_of(set->GetSourceBookmark()));
  }
  // NULL comes before empty text, and that before "apple". With prices going down, 0.5 precedes
  // NULL, so source row 5 comes ahead of row 3.
  EXPECT_EQ(got, (std::vector<std::string>{"NULL,1,src:null", ",3,src:", "apple,0.5,src:apple",
                                           "apple,NULL,src:apple", "pear,2,src:pear"}));
}

TEST_P(ResultSetTest, ManyRowsPastTheFirstMappingSize) {
  auto set = make_set(GetParam(), 4096);
  auto* n = add(*set, "N", TExprType::ttInteger);
  auto* text = add(*set, "T", TExprType::ttString, 4);
  constexpr int kRows = 30000;  // about 2 MB of rows through a 4 KB first mapping
  for (int i = 0; i < kRows; ++i) {
    set->Insert();
    n->SetAsInteger(i);
    // The dots make the row lengths vary, so a row cannot be found by multiplying its number by a
    // fixed size.
    text->SetAsstring("row " + std::to_string(i) +
                      std::string(static_cast<std::size_t>(i % 50), '.'));
    set->SetSourceBookmark(bm(std::to_string(i)));
  }
  ASSERT_EQ(set->RecordCount(), kRows);
  // Reads from the end backwards in wide steps, so access is neither in insertion order nor
  // limited to the part written last.
  for (int i = kRows - 1; i >= 0; i -= 997) {
    set->SetRecno(i + 1);
    ASSERT_EQ(n->AsInteger(), i);
    ASSERT_EQ(text->Asstring(),
              "row " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '.'));
    ASSERT_EQ(text_of(set->GetSourceBookmark()), std::to_string(i));
  }
}

TEST_P(ResultSetTest, SavesTextWithColumnsApart) {
  testing_support::TempDir dir;
  auto set = make_set(GetParam());
  auto* a = add(*set, "A", TExprType::ttString);
  auto* b = add(*set, "B", TExprType::ttInteger);
  set->Insert();
  a->SetAsstring("x");
  b->SetAsInteger(1);
  set->SaveToText(dir.file("one.txt"));
  // The heading line shows column positions counted from 0, not names. Short values are set to the
  // right in twelve characters.
  EXPECT_EQ(testing_support::read_file(dir.file("one.txt")),
            "           0           1\r\n           x           1\r\n");
  set->Insert();
  a->SetAsstring("twelve chars");
  b->SetAsInteger(123456789012345);
  set->Insert();
  a->SetAsstring("caf\xC3\xA9");  // written in the ANSI code page
  set->SaveToText(dir.file("two.txt"));
  // A value of twelve characters or more is written whole after one space, so columns never run
  // together. The NULL number in row 3 becomes twelve blanks, and the accented letter, now one
  // byte, counts as one character.
  EXPECT_EQ(testing_support::read_file(dir.file("two.txt")),
            "           0           1\r\n"
            "           x           1\r\n"
            " twelve chars 123456789012345\r\n"
            "        caf\xE9            \r\n");
  // Saving visits the rows but must leave the current one where it was.
  EXPECT_EQ(set->Recno(), 3);
}

TEST_P(ResultSetTest, ColumnsByNameAliasAndCast) {
  auto set = make_set(GetParam());
  set->AddField("NAME", "", TExprType::ttString, 22, nullptr, true, 0, 0, true);
  auto* total =
      set->AddField("SUM(X)", "Total", TExprType::ttFloat, 99, nullptr, false, 0, 0, false);
  // A cast overrides the type asked for: this float column becomes text, and the text columns
  // below become integer and float. Only the cast to characters is given a length.
  auto* code =
      set->AddField("C", "", TExprType::ttFloat, 0, nullptr, false, sql::kCastChar, 5, false);
  auto* count =
      set->AddField("K", "", TExprType::ttString, 30, nullptr, false, sql::kCastInteger, 0, false);
  auto* when =
      set->AddField("D", "", TExprType::ttString, 30, nullptr, false, sql::kCastDateTime, 0, false);
  auto* yes =
      set->AddField("Y", "", TExprType::ttInteger, 0, nullptr, false, sql::kCastBoolean, 0, false);
  // Names and aliases are matched without regard to case. FieldNo counts from 1 while Items counts
  // from 0, so with six columns Items(6) is just past the end.
  EXPECT_EQ(set->FindField("name")->FieldNo(), 1);
  EXPECT_TRUE(set->FindField("NAME")->ReadOnly());
  EXPECT_EQ(set->FindField("total"), total);
  EXPECT_EQ(set->FindField("nothing"), nullptr);
  EXPECT_EQ(error_of([&] { set->FieldByName("nothing"); }), "Field nothing was not found");
  EXPECT_EQ(total->DataSize(), 0);
  EXPECT_EQ(code->DataType(), TExprType::ttString);
  EXPECT_EQ(code->DataSize(), 12);
  EXPECT_EQ(code->CastLen(), 5);
  EXPECT_EQ(count->DataType(), TExprType::ttInteger);
  EXPECT_EQ(when->DataType(), TExprType::ttFloat);
  EXPECT_EQ(yes->DataType(), TExprType::ttBoolean);
  EXPECT_EQ(error_of([&] { set->Fields().Items(6); }), "List index out of bounds (6)");
  // The columns after a deleted one move up and are renumbered, so a FieldNo kept from before is
  // out of date.
  set->Fields().Delete(0);
  EXPECT_EQ(total->FieldNo(), 1);
  set->Insert();
  // One row is enough to fix the columns, so they must all be added before the first Insert.
  EXPECT_EQ(error_of([&] { add(*set, "LATE", TExprType::ttString); }),
            "Cannot add a column to a result set that has rows");
}

// Columns of every kind, more than a few, made again after a Clear: each
// keeps its own name and value, and removing some (one of the first, one of
// the last) leaves the others whole.
TEST_P(ResultSetTest, ColumnsMadeAgainAfterAClearKeepTheirOwnNamesAndValues) {
  auto set = make_set(GetParam());
  const TExprType kinds[] = {TExprType::ttString,  TExprType::ttFloat,  TExprType::ttInteger,
                             TExprType::ttBoolean, TExprType::ttString, TExprType::ttInteger};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    set->Clear();
    // The round is part of the name, as in "C23" for column 3 of round 2, so a name left over from
    // an earlier round cannot pass for the right one.
    const auto name = [round](int i) { return "C" + std::to_string(round) + std::to_string(i); };
    std::vector<sql::TqdField*> columns;
    for (int i = 0; i < 6; ++i) columns.push_back(add(*set, name(i), kinds[i]));
    // The later column goes first, so index 1 still means the same column in the next call. The
    // pointers to the four others must stay usable.
    set->Fields().Delete(5);
    set->Fields().Delete(1);
    ASSERT_EQ(set->Fields().Count(), 4);
    set->Insert();
    columns[0]->SetAsstring("first " + std::to_string(round));
    columns[2]->SetAsInteger(round * 10 + 2);
    columns[3]->SetAsBoolean(round % 2 == 0);
    columns[4]->SetAsstring("fourth " + std::to_string(round));
    const int kept[] = {0, 2, 3, 4};
    for (int k = 0; k < 4; ++k) {
      const sql::TqdField* column = columns[static_cast<std::size_t>(kept[k])];
      EXPECT_EQ(set->Fields().Items(k), column);
      EXPECT_EQ(column->FieldNo(), k + 1);
      EXPECT_EQ(column->FieldName(), name(kept[k]));
      EXPECT_EQ(set->FindField(column->FieldName()), column);
    }
    EXPECT_EQ(columns[0]->Asstring(), "first " + std::to_string(round));
    EXPECT_EQ(columns[2]->AsInteger(), round * 10 + 2);
    EXPECT_EQ(columns[3]->AsBoolean(), round % 2 == 0);
    EXPECT_EQ(columns[4]->Asstring(), "fourth " + std::to_string(round));
  }
}

TEST(FileResultSet, TemporaryFileIsRemovedOnEveryExit) {
  std::string path;
  {
    sql::TFileResultSet set(128);
    path = set.TmpFile();
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  // The set is destroyed while the exception leaves the block, so the file must already be gone
  // when the handler has run.
  try {
    sql::TFileResultSet set(128);
    path = set.TmpFile();
    set.FieldByName("missing");
    FAIL();
  } catch (const sql::EQandorError& e) {
    EXPECT_STREQ(e.what(), "Field missing was not found");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

namespace {

// A model check: random inserts, writes, NULLs, deletes and reorderings on a
// result set and on a vector of optional values must leave the same rows.
TEST_P(ResultSetTest, AgreesWithAModelUnderRandomEdits) {
  // A fixed seed repeats the same run of edits, so a failure can be reproduced.
  const unsigned seed = 777;
  SCOPED_TRACE(seed);
  std::mt19937 random(seed);
  // An empty optional stands for NULL and so stays apart from empty text. A bookmark has no NULL,
  // only an empty value.
  struct Row {
    std::optional<std::string> text;
    std::optional<std::int64_t> number;
    std::optional<bool> flag;
    std::string bookmark;
    bool operator==(const Row&) const = default;
  };
  auto set = make_set(GetParam(), 512);
  auto* text = add(*set, "T", TExprType::ttString, 6);
  auto* number = add(*set, "N", TExprType::ttInteger);
  auto* flag = add(*set, "B", TExprType::ttBoolean);
  std::vector<Row> model;
  std::int64_t current = 0;  // 1-based, 0 when none
  // Compares the raw bytes first and then the values. A failed ASSERT leaves only this lambda and
  // not the test, so the steps go on after it. Reading the rows moves the set to its last one, and
  // current is set to match.
  auto check_all = [&] {
    ASSERT_EQ(set->RecordCount(), static_cast<std::int64_t>(model.size()));
    // All rows at once, the current row's changes pending, as one by one.
    std::vector<std::string> bytes;
    for (std::int64_t i = 1; i <= set->RecordCount(); ++i) bytes.emplace_back(set->RowBytes(i));
    const auto images = set->RowImages();
    ASSERT_EQ(images.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(images[i], bytes[i]) << "row " << i + 1;
    for (std::size_t i = 0; i < model.size(); ++i) {
      set->SetRecno(static_cast<std::int64_t>(i + 1));
      Row row;
      if (!text->IsNull()) row.text = text->Asstring();
      if (!number->IsNull()) row.number = number->AsInteger();
      if (!flag->IsNull()) row.flag = flag->AsBoolean();
      row.bookmark = text_of(set->GetSourceBookmark());
      ASSERT_EQ(row, model[i]) << "row " << i + 1;
    }
    current = model.empty() ? 0 : static_cast<std::int64_t>(model.size());
  };
  for (int step = 0; step < 4000; ++step) {
    // Of ten outcomes three insert, one moves, three edit, one deletes, one reorders and one
    // compares. An empty model always inserts, so the other branches can divide by its size and
    // index from current.
    const unsigned op = random() % 10;
    if (op <= 2 || model.empty()) {
      model.push_back({});
      if (random() % 2 == 0) {
        set->Insert();
      } else {
        // The bytes given are the new row's, as the executor fills them.
        const auto value = static_cast<std::int64_t>(random() % 1000);
        // PutInteger writes straight into the bytes that InsertToFill returns, without going
        // through the current row. The new row is the current one afterwards, as with Insert.
        number->PutInteger(set->InsertToFill(), value);
        model.back().number = value;
      }
      current = static_cast<std::int64_t>(model.size());
    } else if (op == 3) {
      current = 1 + static_cast<std::int64_t>(random() % model.size());
      set->SetRecno(current);
    } else if (op <= 6) {
      Row& row = model[static_cast<std::size_t>(current - 1)];
      switch (random() % 7) {
        case 0: {
          // The length can be 0, which stores empty text and must not be taken for NULL.
          const std::string value(random() % 40, static_cast<char>('a' + random() % 26));
          text->SetAsstring(value);
          row.text = value;
          break;
        }
        case 1:
          text->Clear();
          row.text.reset();
          break;
        case 2: {
          // The values run from -1000000 to beyond the 32-bit range, so both signs and wide
          // numbers are stored.
          const auto value = static_cast<std::int64_t>(random()) - 1000000;
          number->SetAsInteger(value);
          row.number = value;
          break;
        }
        case 3:
          number->SetAsVariant(Variant());
          row.number.reset();
          break;
        case 4: {
          const bool value = random() % 2 == 0;
          flag->SetAsBoolean(value);
          row.flag = value;
          break;
        }
        case 5:
          flag->Clear();
          row.flag.reset();
          break;
        default: {
          // Bookmark bytes can have any value, zero included, and the length runs from 0 to 19.
          const std::string value(random() % 20, static_cast<char>(random() % 256));
          set->SetSourceBookmark(bm(value));
          row.bookmark = value;
          break;
        }
      }
    } else if (op == 7) {
      set->Delete();
      model.erase(model.begin() + (current - 1));
      // The model follows the rule of Delete: the number stays unless the last row went, and then
      // it drops by one.
      if (current > static_cast<std::int64_t>(model.size())) {
        current = static_cast<std::int64_t>(model.size());
      }
      if (current == 0) continue;
      set->SetRecno(current);
    } else if (op == 8) {
      // Reorder by a list naming a random subset of the rows, shuffled.
      std::vector<std::int64_t> order(model.size());
      std::iota(order.begin(), order.end(), 1);
      std::shuffle(order.begin(), order.end(), random);
      // Drops at most a quarter of the rows: of eight, none, one or two. At least one row is
      // always left.
      order.resize(order.size() - random() % (order.size() / 4 + 1));
      // The list is kept in memory for both storages, since a set takes its order from either kind
      // of list.
      sql::TMemSortList list(false);
      std::vector<Row> reordered;
      for (const std::int64_t source : order) {
        list.Insert();
        list.SetSourceRecno(source);
        reordered.push_back(model[static_cast<std::size_t>(source - 1)]);
      }
      set->SortByList(list);
      model = reordered;
      if (model.empty()) continue;
      // Reordering leaves no current row, so the set and the model both start again from row 1
      // before the next edit.
      current = 1;
      set->SetRecno(1);
    } else {
      check_all();
      if (model.empty()) continue;
    }
  }
  // Covers the edits made since the last random comparison.
  check_all();
}

}  // namespace
