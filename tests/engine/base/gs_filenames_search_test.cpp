// Boyer-Moore searches, file-name helpers and temporary names.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/base/gs_filenames.h"
#include "engine/base/gs_search.h"
#include "tests/support/temp_dir.h"

using namespace engine;

namespace {

// Passes both lengths explicitly, as the views need no terminating zero. The result is a
// zero-based offset into the whole text, not into the part after start, or -1.
int32_t bm(std::string_view pattern, std::string_view text, int32_t start, bool nocase = false) {
  auto f = nocase ? gsSearchBMNoCase : gsSearchBM;
  return f(pattern.data(), text.data(), start, static_cast<int32_t>(text.size()),
           static_cast<int32_t>(pattern.size()));
}

}  // namespace

TEST(BoyerMoore, FindsFirstMatchAtOrAfterStart) {
  EXPECT_EQ(bm("needle", "hay needl", 0), -1);
  EXPECT_EQ(bm("abc", "xxabcxabc", 0), 2);
  EXPECT_EQ(bm("abc", "xxabcxabc", 3), 6);
  EXPECT_EQ(bm("abc", "xxabcxabc", 7), -1);  // beyond text length - pattern length
  EXPECT_EQ(bm("", "abc", 0), -1);
  EXPECT_EQ(bm("a", "abc", -1), -1);
  EXPECT_EQ(bm("ABC", "xabcx", 0, true), 1);
  EXPECT_EQ(bm("abc", "xABCx", 0, true), 1);
  // Folding would let the byte C4 at offset 1 match E4; the expected 2 shows that only the
  // identical byte counts.
  EXPECT_EQ(bm("\xE4", "x\xC4\xE4", 0, true), 2);  // above 0x7F: as they are
  EXPECT_EQ(gsSearchBM(nullptr, "abc", 0, 3, 1), -1);
  // Against a naive scan over many small texts.
  const std::string alphabet = "ab";
  for (int n = 0; n < 256; ++n) {
    std::string text;
    // Spells the binary digits of n from the lowest up, with a for 0 and b for 1: 6 becomes abb,
    // and 0 gives the empty text.
    for (int k = n; k > 0; k /= 2) text += alphabet[k % 2];
    for (const std::string pat : {"a", "ab", "ba", "aab", "bba"}) {
      const size_t want = text.find(pat);
      EXPECT_EQ(bm(pat, text, 0), want == std::string::npos ? -1 : static_cast<int32_t>(want))
          << text << " / " << pat;
    }
  }
}

TEST(FileNames, ExtensionsBaseNamesAndPadding) {
  EXPECT_EQ(gsDefaultExt("orders", ".DBF"), "orders.DBF");
  EXPECT_EQ(gsDefaultExt("orders.dbf", ".DBF"), "orders.dbf");
  // The dot in v1.2 belongs to a directory, so the name still counts as having no extension; the
  // next line checks the same with backslashes.
  EXPECT_EQ(gsDefaultExt("/data/v1.2/orders", ".DBF"), "/data/v1.2/orders.DBF");
  EXPECT_EQ(gsDefaultExt("c:\\data.x\\orders", ".DBF"), "c:\\data.x\\orders.DBF");
  EXPECT_EQ(gsBaseName("c:\\data\\orders.dbf"), "orders");
  EXPECT_EQ(gsBaseName("/tmp/a.b/orders.tar.dbf"), "orders.tar");
  EXPECT_EQ(gsBaseName("plain"), "plain");
  EXPECT_EQ(gs_change_ext("/tmp/t.dbf", ".fpt"), "/tmp/t.fpt");
  EXPECT_EQ(gs_change_ext("/tmp/t", ".dbt"), "/tmp/t.dbt");
  char buf[8] = "ab";
  gsPadRight(buf, '.', 5);
  EXPECT_STREQ(buf, "ab...");
  // The width is a minimum: text already longer than 3 is neither cut nor changed.
  gsPadRight(buf, '-', 3);
  EXPECT_STREQ(buf, "ab...");
}

TEST(FileNames, FindsCompanionFilesExactNameFirst) {
  testing_support::TempDir dir;
  testing_support::write_file(dir.file("T.DBT"), "upper");
  // Only the upper-case file exists at this point, so the search falls back to ignoring case; once
  // t.dbt is written too, the exact spelling wins.
  EXPECT_EQ(gsFindFileNoCase(dir.file("t.dbt")), dir.file("T.DBT"));
  testing_support::write_file(dir.file("t.dbt"), "lower");
  EXPECT_EQ(gsFindFileNoCase(dir.file("t.dbt")), dir.file("t.dbt"));
  // Without a match the requested path comes back unchanged, so a result does not prove that the
  // file exists.
  EXPECT_EQ(gsFindFileNoCase(dir.file("none.dbt")), dir.file("none.dbt"));
}

TEST(TempNames, DifferEvenWithinOneMillisecondAndCreateExclusively) {
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) {
    const std::string n = gsTempName();
    EXPECT_EQ(n.size(), 8u) << n;
    EXPECT_TRUE(names.insert(n).second) << n;
  }
  testing_support::TempDir dir;
  const std::string a = gsCreateTempFile(dir.path().string(), ".dbf");
  const std::string b = gsCreateTempFile(dir.path().string(), ".dbf");
  EXPECT_NE(a, b);
  EXPECT_TRUE(std::filesystem::exists(a));
  EXPECT_TRUE(a.ends_with(".dbf"));
}
