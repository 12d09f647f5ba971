// String list, memory stream, ini file, variant, temporary names and the
// checked arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/checked_math.h"
#include "platform/clock.h"
#include "platform/fault_seam.h"
#include "platform/ini_file.h"
#include "platform/memory_stream.h"
#include "platform/string_list.h"
#include "platform/temp_file.h"
#include "platform/variant.h"
#include "tests/support/temp_dir.h"

using namespace platform;
using testing_support::TempDir;

TEST(StringList, NameValueAndCaseInsensitiveLookup) {
  TStringList list;
  // All three line break styles separate entries, and the last entry needs none. "gamma=" is a
  // name with an empty value; "plain" has no name at all.
  list.SetText("Alpha=1\r\nbeta=2\nplain\rgamma=");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.IndexOf("PLAIN"), 2);
  EXPECT_EQ(list.Values("ALPHA"), "1");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.IndexOfName("gamma"), 3);
  // Setting an empty value removes the entry, whereas "gamma=", which came in as text, stays.
  // Setting an unknown name appends it.
  list.SetValues("beta", "");
  EXPECT_EQ(list.IndexOfName("beta"), -1);
  list.SetValues("delta", "4");
  EXPECT_EQ(list.Text(), "Alpha=1\nplain\ngamma=\ndelta=4\n");
  EXPECT_THROW(list.Strings(9), Exception);
}

TEST(StringList, SortedWithDuplicatesRules) {
  TStringList list;
  list.SetSorted(true);
  // Sorting and comparison ignore case. "Apple" arrives first and is kept, so the later "apple" is
  // the one dropped.
  for (const char* s : {"pear", "Apple", "fig", "apple"}) list.Add(s);
  EXPECT_EQ(list.Text(), "Apple\nfig\npear\n") << "dupIgnore drops a case-insensitive repeat";
  list.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(list.Add("FIG"), Exception);
  // The rule applies to later additions only; "FIG" now joins the three existing entries.
  list.SetDuplicates(TDuplicates::dupAccept);
  list.Add("FIG");
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.IndexOf("zzz"), -1);
  // A sorted list decides positions itself, so inserting at a given index is an error.
  EXPECT_THROW(list.Insert(0, "x"), Exception);
}

TEST(StringList, TextEqualsIsTheJoinedTextCompared) {
  // The first list stays empty to cover the empty text.
  std::vector<TStringList> lists(5);
  lists[1].SetText("SELECT *\r\nFROM t\rWHERE x = 1");
  lists[2].SetText("one line");
  lists[3].Add("a\nb");  // an entry holding a line break
  lists[4].SetText("\n\n");
  for (const TStringList& list : lists) {
    const std::string text = list.Text();
    // Near misses around the real text: one byte more at either end, one less, and below each
    // single byte changed. They catch a comparison that stops early or overlooks the final line
    // break.
    std::vector<std::string> candidates = {"", "\n", "a\nb\n", text, text + "\n", text + "x", "x" + text};
    if (!text.empty()) {
      candidates.push_back(text.substr(0, text.size() - 1));
      for (std::size_t k = 0; k < text.size(); ++k) {
        std::string changed = text;
        // Swapping in 'Y' where the byte is already 'Z' guarantees that the text really differs.
        changed[k] = changed[k] == 'Z' ? 'Y' : 'Z';
        candidates.push_back(changed);
      }
    }
    for (const std::string& candidate : candidates) {
      SCOPED_TRACE("list '" + text + "', text '" + candidate + "'");
      EXPECT_EQ(list.TextEquals(candidate), text == candidate);
    }
  }
  TStringList sorted;
  // Text assigned as a whole goes through the same sorting and duplicate rule as single additions.
  sorted.SetSorted(true);
  sorted.SetText("pear\nApple\nfig\napple");
  EXPECT_EQ(sorted.Text(), "Apple\nfig\npear\n");
}

TEST(MemoryStream, ReadWriteSeekAndFiles) {
  TempDir dir;
  TMemoryStream s;
  // Seeking past the end of an empty stream is allowed; the write then fills the gap, so four
  // zeros and two letters make six bytes.
  s.Seek(4, TSeekOrigin::soBeginning);
  s.Write("ab", 2);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.AsString(), std::string("\0\0\0\0ab", 6));
  // Position 3 of 6 leaves three bytes, fewer than the buffer asks for.
  s.Seek(-3, TSeekOrigin::soEnd);
  char buf[8];
  EXPECT_EQ(s.Read(buf, 8), 3u);
  EXPECT_EQ(s.Read(buf, 8), 0u);
  s.SaveToFile(dir.file("m"));
  TMemoryStream t;
  t.LoadFromFile(dir.file("m"));
  EXPECT_EQ(t.AsString(), s.AsString());
  EXPECT_THROW(t.LoadFromFile(dir.file("missing")), Exception);
}

TEST(IniFile, ReadsWritesThroughAndKeepsOtherLines) {
  TempDir dir;
  const std::string path = dir.file("corvane.cfg");
  testing_support::write_file(
      path, "; aliases\n[Alias]\nData = /srv/data\nData=second\n\n[Other]\nx=1\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("ALIAS", "data", "?"), "/srv/data") << "first of repeated keys";
  EXPECT_EQ(ini.ReadInteger("Other", "x", 0), 1);
  EXPECT_EQ(ini.ReadInteger("Other", "missing", -5), -5);
  ini.WriteString("Alias", "Work", "/home/w");
  ini.WriteInteger("New", "n", 12);
  // The second object is built from the file while the first is still alive and has not been told
  // to save, so each write must already have reached the disk.
  TIniFile again(path);
  EXPECT_EQ(again.ReadString("alias", "work", ""), "/home/w");
  // Any nonzero number serves as true here, 12 included.
  EXPECT_TRUE(again.ReadBool("New", "n", false));
  TStringList keys;
  again.ReadSection("Alias", keys);
  EXPECT_EQ(keys.Text(), "Data\nWork\n");
  // The list still holds the keys from the call before; the result shows that it is replaced, not
  // extended.
  again.ReadSections(keys);
  EXPECT_EQ(keys.Text(), "Alias\nOther\nNew\n");
  again.EraseSection("Other");
  // Only the first "Data" goes, and the repeated one is left to take its place. The comment line
  // and the blank line before the next section survive.
  again.DeleteKey("Alias", "Data");
  EXPECT_EQ(testing_support::read_file(path),
            "; aliases\n[Alias]\nData=second\nWork=/home/w\n\n[New]\nn=12\n");
}

TEST(IniFile, FailedWriteLeavesFileAndObjectUnchanged) {
  TempDir dir;
  const std::string path = dir.file("a.ini");
  testing_support::write_file(path, "[S]\nk=v\n");
  TIniFile ini(path);
  fault_seam::Guard guard;
  // The first write fails, so WriteString has to throw before its new value counts, either in
  // memory or on disk.
  fault_seam::fail_nth(fault_seam::Op::Write, 1);
  EXPECT_THROW(ini.WriteString("S", "k", "new"), Exception);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
  EXPECT_EQ(testing_support::read_file(path), "[S]\nk=v\n");
  // The ini file itself is the one directory entry allowed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
      << "no temporary left";
}

TEST(Variant, ConversionsAndErrors) {
  // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(Variant(2.5).AsInt64(), 2) << "half to even";
  EXPECT_EQ(Variant(3.5).AsInt64(), 4);
  EXPECT_EQ(Variant(" 12 ").AsInt64(), 12);
  EXPECT_EQ(Variant("1.5").AsDouble(), 1.5);
  // True converts to -1, not 1.
  EXPECT_EQ(Variant(true).AsInt64(), -1);
  EXPECT_TRUE(Variant("true").AsBoolean());
  EXPECT_EQ(Variant(int64_t{7}).AsString(), "7");
  EXPECT_EQ(Variant::FromDateTime(29221.5).AsDateTime(), 29221.5);
  EXPECT_EQ(Variant::FromDateTime(1.0).Type(), VarType::varDate);
  // An empty variant does not convert to zero; it raises the same error as unreadable text or a
  // number out of range.
  EXPECT_THROW(Variant().AsInt64(), EVariantTypeCastError);
  EXPECT_THROW(Variant("abc").AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(Variant(1e300).AsInt64(), EVariantTypeCastError);
  const Variant key = Variant::FromArray({Variant("A"), Variant(1)});
  EXPECT_EQ(key.Elements().size(), 2u);
  // Two arrays built separately are equal when their elements are.
  EXPECT_EQ(key, Variant::FromArray({Variant("A"), Variant(1)}));
  EXPECT_THROW(Variant(1).Elements(), EVariantTypeCastError);
}

TEST(CheckedMath, RaisesWhereTheRuntimeWould) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_THROW(checked_div(1, 0), EDivByZero);
  EXPECT_THROW(checked_mod(1, 0), EDivByZero);
  // The quotient would be 2^63, one more than the largest value. The remainder is a plain 0, but
  // the bare % operator is undefined for this pair, so it needs its own handling.
  EXPECT_THROW(checked_div(INT64_MIN, -1), EIntOverflow);
  EXPECT_EQ(checked_mod(INT64_MIN, -1), 0);
  EXPECT_THROW(checked_add(kMax, 1), EIntOverflow);
  // kMax / 2 + 1 is 2^62, and doubling it gives 2^63, the first product that no longer fits.
  EXPECT_THROW(checked_mul(kMax / 2 + 1, 2), EIntOverflow);
  EXPECT_THROW(checked_int32(int64_t{1} << 31), EIntOverflow);
  // A nonzero number over zero and zero over zero raise different exceptions.
  EXPECT_THROW(checked_fdiv(1.0, 0.0), EZeroDivide);
  EXPECT_THROW(checked_fdiv(0.0, 0.0), EInvalidOp);
  // The product is already infinity when it is passed in; the check works on the result, not on
  // the operands.
  EXPECT_THROW(checked_float(1e308 * 10), EOverflow);
  EXPECT_THROW(checked_trunc(std::nan("")), EInvalidOp);
  EXPECT_EQ(checked_trunc(-2.7), -2);
}

TEST(TempFile, ExclusiveUniqueNamesWithPrefix) {
  TempDir dir;
  const std::string a = create_temp_file(dir.path().string());
  const std::string b = create_temp_file(dir.path().string());
  EXPECT_NE(a, b);
  // Takes the three characters after the last slash, which is the fixed prefix of the name.
  EXPECT_EQ(a.substr(a.rfind('/') + 1, 3), "~qd");
  EXPECT_THROW(create_temp_file(dir.file("missing")), Exception);
}

TEST(Clock, TickAdvancesAcrossASleep) {
  const uint64_t start = tick_count_ms();
  sleep_ms(20);
  // Only a lower bound is checked, as a sleep may last longer than asked.
  EXPECT_GE(tick_count_ms() - start, 20u);
  const LocalTime now = local_now();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
}
