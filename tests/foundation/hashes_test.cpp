/*
 * Checks the string-keyed hash tables: those that hold objects, one that maps text to text and one
 * that is a plain set of words. The object tests add heap or stack instances of a counting type,
 * and the count then shows which of them a table destroyed. Each such test must end with a count
 * of zero, so a leaked or doubly destroyed object fails it even without a check of its own.
 */
#include "foundation/hashes.h"

#include <gtest/gtest.h>

#include <set>

namespace foundation {
namespace {

// Counts live instances, so a test sees every destruction and every leak.
struct Tracked {
  static inline int alive = 0;
  // Copying would skip this count but not the one in the destructor, so the tests hand over
  // pointers.
  explicit Tracked(int v) : value(v) { ++alive; }
  ~Tracked() { --alive; }
  int value;
};

class HashTest : public ::testing::Test {
 protected:
  void SetUp() override { Tracked::alive = 0; }
  // Tables local to the test body are already gone here, so what they destroy on their way out is
  // included.
  void TearDown() override { EXPECT_EQ(Tracked::alive, 0); }
};

TEST_F(HashTest, CaseRulesOfTheKeys) {
  // The first argument makes the table own its objects, the second makes keys case-sensitive.
  TWideStringObjectHash<Tracked> insensitive(true, false);
  EXPECT_TRUE(insensitive.Add("BETA", new Tracked(1)));
  EXPECT_FALSE(insensitive.Add("Beta", new Tracked(2)));  // destroyed, not leaked
  EXPECT_EQ(insensitive.Count(), 1);
  EXPECT_EQ(insensitive.Get("beta")->value, 1);
  EXPECT_EQ(insensitive.GetKey(0), "BETA");
  // Ignoring case does not ignore accents: É is not E. Case folding does go beyond ASCII, as Ärger
  // shows.
  EXPECT_TRUE(insensitive.Exists("bÉta") == false);
  EXPECT_TRUE(insensitive.Add("Ärger", new Tracked(3)));
  EXPECT_TRUE(insensitive.Exists("äRGER"));

  TWideStringObjectHash<Tracked> sensitive(true, true);
  sensitive.Add("BETA", new Tracked(1));
  sensitive.Add("Beta", new Tracked(2));
  EXPECT_EQ(sensitive.Count(), 2);
  EXPECT_EQ(sensitive.Get("beta"), nullptr);
}

TEST_F(HashTest, OwningTablesDestroyTheirObjects) {
  TWideStringObjectHash<Tracked> hash(true, false);
  for (int i = 0; i < 5; ++i) hash.Add("k" + std::to_string(i), new Tracked(i));
  hash.Delete("K1");
  EXPECT_EQ(Tracked::alive, 4);
  EXPECT_EQ(hash.Get("k1"), nullptr);
  hash.Delete("missing");
  // The live entries stay packed in slots 0..Count-1.
  std::set<std::string> keys;
  for (int i = 0; i < hash.Count(); ++i) {
    EXPECT_FALSE(hash.IsDeleted(i));
    keys.insert(hash.GetKey(i));
  }
  EXPECT_EQ(keys, (std::set<std::string>{"k0", "k2", "k3", "k4"}));
  // Four entries remain, so index 4 is the first one out of range.
  EXPECT_THROW(hash.IsDeleted(4), EContainerError);
  try {
    hash.GetKey(-1);
    FAIL();
  } catch (const EContainerError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (-1)");
  }
  hash.Clear();
  EXPECT_EQ(Tracked::alive, 0);
  hash.Add("again", new Tracked(9));  // destroyed with the table
}

TEST_F(HashTest, NonOwningTablesLeaveObjectsAlone) {
  {
    Tracked a(1), b(2);
    {
      TStringObjectHash<Tracked> hash(false);
      hash.Add("a", &a);
      // The refused object is left alone here, whereas an owning table destroys it.
      EXPECT_FALSE(hash.Add("A", &b));
      hash.Update("a", &b);
      EXPECT_EQ(hash.Get("a"), &b);
      hash.Clear();
      EXPECT_EQ(hash.Count(), 0);
    }
    EXPECT_EQ(Tracked::alive, 2);
  }
  TStringObjectHash<Tracked> hash(false);
  hash.Add("x", new Tracked(3));
  // Without this call the object would leak and TearDown would fail.
  hash.DestroyObjects();  // destroys even objects it does not own
  EXPECT_EQ(hash.Count(), 0);
}

TEST_F(HashTest, UpdateReplacesAndDestroysTheOwnedObject) {
  TStringObjectHash<Tracked> hash(true);
  hash.Update("Table", new Tracked(1));
  hash.Update("TABLE", new Tracked(2));
  EXPECT_EQ(Tracked::alive, 1);
  EXPECT_EQ(hash.Get("table")->value, 2);
  Tracked* same = hash.Get("table");
  hash.Update("table", same);  // the same object is kept, not destroyed
  EXPECT_EQ(hash.Get("table")->value, 2);
}

TEST(StringHashes, TextValuesAndSets) {
  TStringStringHash messages;
  messages.Add("Msg1", "first");
  messages.Add("MSG1", "ignored");
  EXPECT_EQ(messages.Get("msg1"), "first");
  messages.SetValue("msg1", "second");
  messages.SetValue("msg2", "new");
  EXPECT_EQ(messages.Get("MSG1"), "second");
  // A missing key reads as empty text, so Get alone cannot tell it from a stored empty value.
  EXPECT_EQ(messages.Get("none"), "");
  EXPECT_EQ(messages.Count(), 2);

  struct Case {
    const char* mask;
    std::vector<std::string> keys;
  } cases[] = {
      {"dbf;cdx", {".dbf", ".cdx"}},
      {"", {}},
      {"dbf;", {".dbf", "."}},
      {"dbf; cdx;DBF", {".dbf", ". cdx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    TWideStringHash set;
    // Each part gets a leading dot and is not trimmed. "dbf; cdx;DBF" gives ".dbf" and ". cdx",
    // the last part being a duplicate when case is ignored; the empty part after "dbf;" becomes
    // ".".
    set.LoadFileMask(c.mask);
    std::vector<std::string> keys;
    for (int i = 0; i < set.Count(); ++i) keys.push_back(set.GetKey(i));
    EXPECT_EQ(keys, c.keys);
  }
  TWideStringHash words;
  const std::vector<std::string> lines = {"SELECT", "from", "Select"};
  words.LoadStrings(lines);
  EXPECT_EQ(words.Count(), 2);
  EXPECT_TRUE(words.Exists("FROM"));
}

}  // namespace
}  // namespace foundation
