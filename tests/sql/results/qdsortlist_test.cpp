/*
 * Checks that the in-memory and the file-backed sort list agree on sorting, grouping equality, key
 * search, filtering, row numbers, conversions and bookmarks. Most cases run once per storage:
 * make_list builds the list, fill loads it, and source_order reads the outcome back as source row
 * numbers. Such a number is the row's 1-based place in the input and travels with it through Sort,
 * so it tells which row ended up where. Keys go in before the first row, and Filter is followed by
 * First before anything is read. Two plain tests watch the file list's temporary file, and a model
 * check compares the sort with std::stable_sort.
 */
#include "sql/results/qdsortlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "sql/base/qd_errors.h"
#include "sql/results/qdresultset.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace {

// Bookmarks are bytes; the tests write them as text.
platform::TBookmark bm(const std::string& text) { return platform::TBookmark(text.begin(), text.end()); }
// Built from the byte range, so a zero byte inside a bookmark does not end the text.
std::string text_of(const platform::TBookmark& bookmark) { return std::string(bookmark.begin(), bookmark.end()); }

using platform::Variant;
using sql::TExprType;
using testing_support::error_of;

// A default-constructed Variant is NULL; the model check makes the same value with an empty
// emplace_back().
const Variant Null;

// Every case runs on both storages: they must give the same results.
enum class Storage { Memory, File };

// The caller owns the list. It starts with no keys and no rows, and bookmarks decides whether its
// rows carry one.
std::unique_ptr<sql::TqdSortList> make_list(Storage storage, bool bookmarks = false) {
  if (storage == Storage::Memory) return std::make_unique<sql::TMemSortList>(bookmarks);
  // A small first mapping, so the lists of these cases pass it.
  return std::make_unique<sql::TFileSortList>(bookmarks, 256);
}

// A key's type and direction. The width is not part of it, because fill passes 10 for every key.
struct Key {
  TExprType type;
  bool desc;
};

// Inserts one row per tuple, its source row number being its 1-based index.
void fill(sql::TqdSortList& list, const std::vector<Key>& keys,
          const std::vector<std::vector<Variant>>& rows) {
  // All keys are added before the first Insert, because AddField throws once the list has rows.
  // The width of 10 does not cut text: the 9,501 characters of kLongA are kept whole.
  for (const Key& key : keys) list.AddField(key.type, 10, key.desc);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Insert makes the new row the current one, so the source number and the key values below are
    // written into it.
    list.Insert();
    list.SetSourceRecno(static_cast<std::int64_t>(r + 1));
    for (std::size_t k = 0; k < keys.size(); ++k) {
      // Each row needs at least as many values as there are keys; a NULL value leaves the key
      // NULL.
      list.Fields().Items(static_cast<int>(k))->SetAsVariant(rows[r][k]);
    }
  }
}

// Reads the rows by sorted position, 1 to Count. This moves the current row, so a list that has
// rows is left standing on its last one.
std::vector<std::int64_t> source_order(sql::TqdSortList& list) {
  std::vector<std::int64_t> order;
  for (std::int64_t v = 1; v <= list.Count(); ++v) {
    list.SetRecno(v);
    order.push_back(list.SourceRecno());
  }
  return order;
}

// The parameter is the storage, which each case hands to make_list through GetParam().
class SortListTest : public testing::TestWithParam<Storage> {};

INSTANTIATE_TEST_SUITE_P(Storages, SortListTest, testing::Values(Storage::Memory, Storage::File),
                         [](const testing::TestParamInfo<Storage>& info) {
                           // The name becomes the ending of each test's name, so a failure shows
                           // which storage gave it.
                           return info.param == Storage::Memory ? "Memory" : "File";
                         });

// The two long texts first differ at offset 9000, far beyond any key width used here, so a
// comparison cut at the width would call them equal. kLongA sorts first because 'a' is below 'b',
// although it is the longer one.
const std::string kLongA = std::string(9000, 'x') + "a" + std::string(500, 'y');
const std::string kLongB = std::string(9000, 'x') + "b";
const double kDay1 = 45000.0;  // dates travel as date-time floats
const double kDay2 = 45001.5;

// Ties keep their input order in both directions, so a descending result is not the ascending one
// reversed. In the first two cases rows 4 and 6 both hold "B" and come out as 4, 6 each time,
// while NULL moves from the front to the end.
TEST_P(SortListTest, SortsByOneToThreeKeysAsTuplesWithNullsAndTies) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::vector<std::vector<Variant>> rows;
    std::vector<std::int64_t> expected;  // source rows in sorted order
  };
  const std::vector<Case> cases = {
      {"text: NULL first, then '' and code-point order, ties kept in order",
       {{TExprType::ttString, false}},
       {{"b"}, {Null}, {""}, {"B"}, {"a"}, {"B"}},
       {2, 3, 4, 6, 5, 1}},
      {"text descending: NULL last",
       {{TExprType::ttString, true}},
       {{"b"}, {Null}, {""}, {"B"}, {"a"}, {"B"}},
       {1, 5, 4, 6, 3, 2}},
      {"text longer than the key's width is compared whole",
       {{TExprType::ttString, false}},
       {{kLongB}, {kLongA}, {std::string(9000, 'x')}},
       {3, 2, 1}},
      {"float: NULL before negative numbers and 0",
       {{TExprType::ttFloat, false}},
       {{1.5}, {Null}, {0.0}, {-2.25}, {0.0}},
       {2, 4, 3, 5, 1}},
      {"dates as floats, descending",
       {{TExprType::ttFloat, true}},
       {{Variant::FromDateTime(kDay1)}, {Null}, {Variant::FromDateTime(kDay2)}},
       {3, 1, 2}},
      {"integer descending, 64-bit values kept whole",
       {{TExprType::ttInteger, true}},
       {{5}, {Null}, {0}, {-7}, {std::int64_t{5000000000}}},
       {5, 1, 3, 4, 2}},
      {"boolean: NULL, False, True",
       {{TExprType::ttBoolean, false}},
       {{true}, {Null}, {false}, {true}},
       {2, 3, 1, 4}},
      {"two text keys are a tuple: (a, bc) and (ab, c) differ",
       {{TExprType::ttString, false}, {TExprType::ttString, false}},
       {{"ab", "c"}, {"a", "bc"}, {"ab", Null}, {"a", ""}, {"a", "bc"}},
       {4, 2, 5, 3, 1}},
      {"text ascending, then integer descending",
       {{TExprType::ttString, false}, {TExprType::ttInteger, true}},
       {{"k", 1}, {"k", 3}, {Null, 2}, {"k", Null}, {Null, 9}},
       {5, 3, 2, 1, 4}},
      {"three keys: text, float descending, date",
       {{TExprType::ttString, false}, {TExprType::ttFloat, true}, {TExprType::ttFloat, false}},
       {{"x", 2.0, kDay2},
        {"x", 2.0, kDay1},
        {"x", Null, kDay1},
        {"w", 1.0, Null},
        {"x", 3.0, kDay2},
        {"x", 2.0, kDay1}},
       {4, 5, 2, 6, 1, 3}},
      {"three keys: boolean descending, integer, text descending",
       {{TExprType::ttBoolean, true}, {TExprType::ttInteger, false}, {TExprType::ttString, true}},
       {{false, 1, "a"},
        {true, 2, "a"},
        {true, 2, "b"},
        {Null, 0, "z"},
        {true, Null, ""},
        {true, 2, Null}},
       {5, 3, 2, 6, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each pass fills a new list, so the second one sorts twice starting from the unsorted rows.
    for (bool sort_twice : {false, true}) {
      auto list = make_list(GetParam());
      fill(*list, c.keys, c.rows);
      list->Sort();
      if (sort_twice) list->Sort();  // sorting sorted rows changes nothing
      EXPECT_EQ(source_order(*list), c.expected);
    }
  }
}

// NULL plays three parts here: it sorts before the empty value, equals another NULL in IsEqual,
// and matches nothing in Filter.
TEST_P(SortListTest, NullIsNeverEqualToEmptyZeroOrFalse) {
  struct Case {
    TExprType type;
    // The value of the type that is easiest to confuse with NULL.
    Variant empty;
  };
  for (const Case& c : {Case{TExprType::ttString, ""}, Case{TExprType::ttFloat, 0.0},
                        Case{TExprType::ttInteger, 0}, Case{TExprType::ttBoolean, false}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    auto list = make_list(GetParam());
    fill(*list, {{c.type, false}}, {{Null}, {c.empty}, {Null}});
    list->Sort();
    // The checks below address rows by position, so they mean something only if this order holds:
    // positions 1 and 2 are the NULLs (source rows 1 and 3), position 3 is the empty value (source
    // row 2).
    ASSERT_EQ(source_order(*list), (std::vector<std::int64_t>{1, 3, 2}));
    EXPECT_TRUE(list->IsEqual(1, 2));   // NULL = NULL when grouping
    EXPECT_FALSE(list->IsEqual(2, 3));  // NULL <> the empty value
    list->SetRecno(1);
    EXPECT_TRUE(list->Fields().Items(0)->IsNull());
    EXPECT_TRUE(list->Fields().Items(0)->AsVariant().IsNull());
    list->SetRecno(3);
    EXPECT_FALSE(list->Fields().Items(0)->IsNull());
    // Searching for the empty value finds only its own row.
    list->Filter(c.empty);
    list->First();
    ASSERT_FALSE(list->Eof());
    EXPECT_EQ(list->SourceRecno(), 2);
    list->Next();
    EXPECT_TRUE(list->Eof());
    // And NULL matches nothing (a NULL join key has no partner).
    list->Filter(Null);
    list->First();
    // Eof and Bof together mean that the selection is empty.
    EXPECT_TRUE(list->Eof() && list->Bof());
  }
}

// The list is not sorted here, so positions are simply the input order. Rows 1 and 2 would both
// read "abc" if their keys were joined, yet they must differ.
TEST_P(SortListTest, IsEqualComparesWholeTuples) {
  auto list = make_list(GetParam());
  fill(*list, {{TExprType::ttString, false}, {TExprType::ttString, false}},
       {{"ab", "c"}, {"a", "bc"}, {"ab", "c"}, {kLongA, "c"}, {kLongB, "c"}});
  EXPECT_FALSE(list->IsEqual(1, 2));
  EXPECT_TRUE(list->IsEqual(1, 3));
  // These two differ only in the first key, beyond its width.
  EXPECT_FALSE(list->IsEqual(4, 5));
  // Positions start at 1, so 0 is refused rather than taken as "no row".
  EXPECT_EQ(error_of([&] { list->IsEqual(0, 1); }), "Recno out of range");
}

// FindKey gives the first equal row, or for an absent key the position where it would go.
// Ascending, 3 goes to 6 (where 5 stands), 0 goes to 2 (just after the NULL), and 9 goes to 7, one
// past the last row.
TEST_P(SortListTest, FindsAndFiltersByTheFirstKey) {
  struct Case {
    const char* name;
    bool desc;
    Variant key;
    bool found;
    // Filled in whether or not the key is found, so it can be Count + 1.
    std::int64_t position;
    std::vector<std::int64_t> selected;  // source rows
  };
  // Rows (source number: key): 1: 5, 2: 2, 3: NULL, 4: 2, 5: 1, 6: 2.
  // Ascending order: NULL(3) 1(5) 2(2) 2(4) 2(6) 5(1).
  const std::vector<std::vector<Variant>> rows = {{5}, {2}, {Null}, {2}, {1}, {2}};
  // The descending order is 5(1) 2(2) 2(4) 2(6) 1(5) NULL(3), which puts the absent 3 at position
  // 2 and NULL at 6. A fractional key is not cut to an integer: 2.5 is not found and goes between
  // 2 and 5.
  const std::vector<Case> cases = {
      {"ties, ascending", false, 2, true, 3, {2, 4, 6}},
      {"a float key for an integer list", false, 2.0, true, 3, {2, 4, 6}},
      {"a text key converts", false, "5", true, 6, {1}},
      {"absent key between", false, 3, false, 6, {}},
      {"absent key below all values", false, 0, false, 2, {}},
      {"absent key above all", false, 9, false, 7, {}},
      {"2.5 lies between 2 and 5", false, 2.5, false, 6, {}},
      {"NULL is found among the NULLs but filters nothing", false, Null, true, 1, {}},
      {"ties, descending", true, 2, true, 2, {2, 4, 6}},
      {"absent key, descending", true, 3, false, 2, {}},
      {"NULL, descending: after every value", true, Null, true, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = make_list(GetParam());
    fill(*list, {{TExprType::ttInteger, c.desc}}, rows);
    list->Sort();
    std::int64_t position = 0;
    EXPECT_EQ(list->FindKey(c.key, position), c.found);
    EXPECT_EQ(position, c.position);
    list->Filter(c.key);
    // Filter only sets the selection and stands on none of its rows; First has to move to the
    // first one.
    EXPECT_EQ(list->FilterRecno(), -1);
    std::vector<std::int64_t> selected;
    for (list->First(); !list->Eof(); list->Next()) {
      selected.push_back(list->SourceRecno());
      // Ends the loop if Eof never comes: with six rows, a seventh entry stops it and the
      // comparison below then fails.
      if (selected.size() > rows.size()) break;
    }
    EXPECT_EQ(selected, c.selected);
    // Eof comes with the step past the last selected row, which stays current.
    if (!c.selected.empty()) {
      EXPECT_EQ(list->SourceRecno(), c.selected.back());
    }
  }
}

// Text must match in case and in full length. The 9,001-character key is a prefix of kLongA, and
// each of the two selects its own row only.
TEST_P(SortListTest, FiltersTextAndBooleanKeys) {
  auto list = make_list(GetParam());
  fill(*list, {{TExprType::ttString, false}},
       {{"b"}, {"B"}, {kLongA}, {"b"}, {kLongA.substr(0, 9001)}, {Null}});
  list->Sort();
  for (const auto& [key, expected] : std::vector<std::pair<std::string, std::vector<std::int64_t>>>{
           {"b", {1, 4}}, {"B", {2}}, {kLongA, {3}}, {kLongA.substr(0, 9001), {5}}, {"c", {}}}) {
    list->Filter(Variant(key));
    std::vector<std::int64_t> selected;
    list->First();
    while (!list->Eof()) {
      selected.push_back(list->SourceRecno());
      list->Next();
    }
    // A failure prints the key's length, since some keys have thousands of characters.
    EXPECT_EQ(selected, expected) << key.size();
  }

  auto flags = make_list(GetParam());
  fill(*flags, {{TExprType::ttBoolean, false}}, {{true}, {Null}, {false}, {true}});
  flags->Sort();
  std::int64_t position = 0;
  // The sorted order is NULL, False, True, True, so the first True is at position 3 and False at
  // 2.
  EXPECT_TRUE(flags->FindKey(true, position));
  EXPECT_EQ(position, 3);
  EXPECT_TRUE(flags->FindKey(false, position));
  EXPECT_EQ(position, 2);
}

TEST_P(SortListTest, NavigationBeforeFilterAndRowNumbers) {
  auto list = make_list(GetParam());
  list->AddField(TExprType::ttInteger, 0, false);
  // First and Next change nothing before any Filter.
  list->First();
  list->Next();
  EXPECT_FALSE(list->Eof());
  EXPECT_EQ(list->Recno(), -1);
  // Without a current row reads are empty and writes do nothing.
  EXPECT_EQ(list->SourceRecno(), GetParam() == Storage::Memory ? 0 : -1);
  EXPECT_EQ(text_of(list->SourceBookmark()), "");
  // With no current row the 5 is dropped without an error, and the read below gives 0.
  list->Fields().Items(0)->SetAsInteger(5);
  EXPECT_EQ(list->Fields().Items(0)->AsInteger(), 0);

  list->Insert();
  list->Insert();
  EXPECT_EQ(list->Recno(), 2);
  // With two rows the valid positions are 1 and 2. Exchange checks its positions in the same way.
  EXPECT_EQ(error_of([&] { list->SetRecno(0); }), "Recno out of range");
  EXPECT_EQ(error_of([&] { list->SetRecno(3); }), "Recno out of range");
  EXPECT_EQ(error_of([&] { list->Exchange(1, 3); }), "Recno out of range");
  EXPECT_EQ(error_of([&] { list->AddField(TExprType::ttString, 5, false); }),
            "Cannot add a sort key to a list that has rows");
  list->SetRecno(1);
  list->SetSourceRecno(11);
  list->SetRecno(2);
  list->SetSourceRecno(22);
  // Exchange swaps whole rows by position, so the source numbers 11 and 22 change places.
  list->Exchange(1, 2);
  EXPECT_EQ(source_order(*list), (std::vector<std::int64_t>{22, 11}));

  // Clear removes the keys as well as the rows and the current position, which is why AddField is
  // accepted again below.
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Fields().Count(), 0);
  EXPECT_EQ(list->Recno(), -1);
  list->AddField(TExprType::ttString, 5, false);  // keys again after Clear
  list->Insert();
  list->Fields().Items(0)->SetAsString("after clear");
  EXPECT_EQ(list->Fields().Items(0)->AsString(), "after clear");
}

TEST_P(SortListTest, KeysConvertTextAndRefuseWhatIsNotOfTheirType) {
  auto list = make_list(GetParam());
  // The returned field is bound to the list and not to one row: it reads and writes whichever row
  // is current. The test does not free it.
  auto* text = list->AddField(TExprType::ttString, 3, false);
  auto* real = list->AddField(TExprType::ttFloat, 0, false);
  auto* whole = list->AddField(TExprType::ttInteger, 0, false);
  auto* flag = list->AddField(TExprType::ttBoolean, 0, false);
  list->Insert();
  // The width of 3 does not shorten the stored text.
  text->SetAsString("longer than three");
  EXPECT_EQ(text->AsString(), "longer than three");
  // Reads and writes of another type give the empty value and store nothing.
  text->SetAsFloat(2.5);
  EXPECT_EQ(text->AsFloat(), 0.0);
  EXPECT_EQ(text->AsString(), "longer than three");

  real->SetAsString("2.5");
  EXPECT_EQ(real->AsFloat(), 2.5);
  EXPECT_EQ(real->AsString(), "2.5");
  // Text that cannot be parsed throws before anything is stored, so the 2.5 written earlier is
  // still there.
  EXPECT_EQ(error_of([&] { real->SetAsString("x1"); }), "Invalid floating point value x1");
  EXPECT_EQ(real->AsFloat(), 2.5);
  // Empty text is stored as 0 and is not NULL.
  real->SetAsString("");
  EXPECT_EQ(real->AsFloat(), 0.0);
  EXPECT_FALSE(real->IsNull());

  whole->SetAsString("-42");
  EXPECT_EQ(whole->AsInteger(), -42);
  EXPECT_EQ(error_of([&] { whole->SetAsString("12x"); }), "Invalid integer value 12x");
  EXPECT_EQ(whole->AsString(), "-42");

  // Case does not matter and a shortened word is enough, as "FaLs" shows; empty text is false. A
  // word with letters to spare, such as "FALSEY", is refused.
  for (const auto& [input, expected] : std::vector<std::pair<std::string, bool>>{
           {"", false}, {"f", false}, {"FaLs", false}, {"t", true}, {"TRUE", true}}) {
    flag->SetAsString(input);
    EXPECT_EQ(flag->AsBoolean(), expected) << input;
    EXPECT_EQ(flag->AsString(), expected ? "T" : "F");
  }
  EXPECT_EQ(error_of([&] { flag->SetAsString("yes"); }), "Invalid boolean value yes");
  EXPECT_EQ(error_of([&] { flag->SetAsString("FALSEY"); }), "Invalid boolean value FALSEY");

  // After Clear the flag reads as empty text and not as "F", which keeps NULL apart from False.
  flag->Clear();
  EXPECT_TRUE(flag->IsNull());
  EXPECT_EQ(flag->AsString(), "");
}

TEST_P(SortListTest, BookmarksOfAnyLengthFollowTheirRows) {
  auto list = make_list(GetParam(), true);
  EXPECT_TRUE(list->UsingBookmark());
  list->AddField(TExprType::ttInteger, 0, false);
  // The explicit length 3 keeps the leading zero byte, which would otherwise end the literal at
  // once. The empty and the 5,000-byte bookmark cover both ends of the length range.
  const std::vector<std::string> bookmarks = {std::string("\0\x01\xFF", 3), "",
                                              std::string(5000, '\x7F'), "short"};
  // The keys are 1 to 4 in mixed order, so after sorting position v holds key v.
  const std::vector<int> keys = {3, 1, 4, 2};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    list->Insert();
    list->Fields().Items(0)->SetAsInteger(keys[i]);
    list->SetSourceBookmark(bm(bookmarks[i]));
  }
  list->Sort();
  for (int v = 1; v <= 4; ++v) {
    list->SetRecno(v);
    // Finds the input index of key v and with it the bookmark that row was given: v = 1 gives
    // index 1, the empty bookmark.
    const auto i = static_cast<std::size_t>(std::find(keys.begin(), keys.end(), v) - keys.begin());
    EXPECT_EQ(text_of(list->SourceBookmark()), bookmarks[i]) << v;
  }
}

TEST_P(SortListTest, ManyRowsPastTheFirstMappingSize) {
  auto list = make_list(GetParam());
  list->AddField(TExprType::ttString, 4, true);
  list->AddField(TExprType::ttInteger, 0, false);
  constexpr int kRows = 20000;
  for (int i = 0; i < kRows; ++i) {
    list->Insert();
    list->SetSourceRecno(i + 1);
    list->Fields().Items(0)->SetAsString("group " + std::to_string(i % 7));
    // 7919 and 20000 have no common factor, so the 20,000 numbers are all different but scattered:
    // i = 3 gives 23757 % 20000 = 3757. The largest product, about 158 million, fits an int.
    list->Fields().Items(1)->SetAsInteger((i * 7919) % kRows);
  }
  list->Sort();
  // "~" is above every "group ..." text, so the first row passes the descending check below.
  std::string previous_group = "~";
  std::int64_t previous_number = -1;
  for (std::int64_t v = 1; v <= list->Count(); ++v) {
    list->SetRecno(v);
    const std::string group = list->Fields().Items(0)->AsString();
    const std::int64_t number = list->Fields().Items(1)->AsInteger();
    // Groups must fall and numbers must rise within a group. The strict comparison works because
    // no number repeats, so a row shown twice would fail too.
    ASSERT_TRUE(group < previous_group || (group == previous_group && number > previous_number))
        << v;
    previous_group = group;
    previous_number = number;
  }
}

// The file list's temporary file is gone once the list is, also when the
// list is left by an exception.
TEST(FileSortList, TemporaryFileIsRemovedOnEveryExit) {
  // Declared outside the blocks so that the path can still be checked once the list is destroyed.
  std::string path;
  {
    sql::TFileSortList list(false, 64);
    path = list.TmpFile();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("~qd", 0), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  try {
    sql::TFileSortList list(false, 64);
    path = list.TmpFile();
    // The list has no rows, so position 1 throws, and unwinding destroys the list before the
    // handler runs.
    list.SetRecno(1);
    FAIL();
  } catch (const sql::EQandorError& e) {
    EXPECT_STREQ(e.what(), "Recno out of range");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

namespace {

// A model check: random rows of (text, integer, boolean) keys with NULLs, in
// random directions, sorted by the list and by std::stable_sort over
// std::optional tuples (an empty optional being NULL, below every value).
TEST_P(SortListTest, AgreesWithAModelSortOfOptionalTuples) {
  // A fixed seed makes failures repeatable. Values are taken with % from std::mt19937, whose
  // sequence is set by the standard, and not from distributions, whose results may vary between
  // libraries.
  const unsigned seed = 424242;
  SCOPED_TRACE(seed);
  std::mt19937 random(seed);
  using Tuple =
      std::tuple<std::optional<std::string>, std::optional<std::int64_t>, std::optional<bool>>;
  // The words include the empty text, prefixes of one another, both cases and a two-byte UTF-8
  // letter. std::string compares bytes as unsigned, so that letter comes after "z" in the model.
  const std::vector<std::string> words = {"", "a", "ab", "abc", "B", "b", "\xC3\xA9", "z"};
  for (int round = 0; round < 8; ++round) {
    const bool desc[3] = {random() % 2 == 0, random() % 2 == 0, random() % 2 == 0};
    std::vector<Tuple> model;
    std::vector<std::vector<Variant>> rows;
    // The keys allow at most 9 * 6 * 3 = 162 different tuples, NULLs included, so 400 rows are
    // certain to contain ties.
    for (int i = 0; i < 400; ++i) {
      Tuple t;
      std::vector<Variant> row;
      // About one key value in six is NULL. Model tuple and list row are built side by side and
      // must get the same value.
      if (random() % 6) {
        std::get<0>(t) = words[random() % words.size()];
        row.emplace_back(*std::get<0>(t));
      } else {
        row.emplace_back();
      }
      if (random() % 6) {
        // The cast comes before the subtraction, because 0 - 2 would wrap around in the
        // generator's unsigned type. The values run from -2 to 2.
        std::get<1>(t) = static_cast<std::int64_t>(random() % 5) - 2;
        row.emplace_back(*std::get<1>(t));
      } else {
        row.emplace_back();
      }
      if (random() % 6) {
        std::get<2>(t) = random() % 2 == 0;
        row.emplace_back(*std::get<2>(t));
      } else {
        row.emplace_back();
      }
      model.push_back(t);
      rows.push_back(row);
    }
    auto list = make_list(GetParam());
    fill(*list,
         {{TExprType::ttString, desc[0]},
          {TExprType::ttInteger, desc[1]},
          {TExprType::ttBoolean, desc[2]}},
         rows);
    list->Sort();
    std::vector<std::int64_t> expected(model.size());
    // Starts as the source rows 1 to 400, so once sorted it can be compared directly with
    // source_order.
    std::iota(expected.begin(), expected.end(), 1);
    // Negative means that a comes first. For NULL against 1 it gives -1 ascending and 1
    // descending, since an empty optional is below every value.
    auto directed = [](const auto& a, const auto& b, bool d) {
      return d ? (b < a ? -1 : (a < b ? 1 : 0)) : (a < b ? -1 : (b < a ? 1 : 0));
    };
    // The sort must be stable because the list promises input order for ties; a later key is
    // looked at only when the earlier ones give 0.
    std::stable_sort(expected.begin(), expected.end(), [&](std::int64_t x, std::int64_t y) {
      const Tuple& a = model[static_cast<std::size_t>(x - 1)];
      const Tuple& b = model[static_cast<std::size_t>(y - 1)];
      if (int c = directed(std::get<0>(a), std::get<0>(b), desc[0])) return c < 0;
      if (int c = directed(std::get<1>(a), std::get<1>(b), desc[1])) return c < 0;
      return directed(std::get<2>(a), std::get<2>(b), desc[2]) < 0;
    });
    ASSERT_EQ(source_order(*list), expected) << "round " << round;
    // Neighbours are equal exactly when their model tuples are.
    for (std::int64_t v = 1; v < list->Count(); ++v) {
      // expected[v - 1] is the source row at position v and expected[v] the one after it; the
      // further - 1 turns a source row into an index of model.
      ASSERT_EQ(list->IsEqual(v, v + 1), model[static_cast<std::size_t>(expected[v - 1] - 1)] ==
                                             model[static_cast<std::size_t>(expected[v] - 1)]);
    }
  }
}

// Making the file list fails cleanly and leaves no file behind.
TEST(FileSortList, FailedCreationLeavesNoFile) {
  testing_support::TempDir dir;
  const char* old = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  // Temporary files now go to a fresh directory, where anything left behind shows up in the
  // is_empty check.
  setenv("TMPDIR", dir.path().c_str(), 1);
  // A first mapping of no bytes cannot be made.
  EXPECT_EQ(error_of([] { sql::TFileSortList(false, 0); }), "Failed to create file mapping");
  EXPECT_EQ(error_of([] { sql::TFileResultSet(0); }), "Failed to create file mapping");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // Tests whether the variable existed, not whether it was empty, so an unset TMPDIR ends up unset
  // again.
  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
