// The parser's placeholders for dates and logical values taken out of texts
// in code, in any case, and texts without them left as they are.
#include <gtest/gtest.h>

#include <string>

#include "sql/query/qandor.h"

namespace {

TEST(Dummies, TakenOutInCodeOnly) {
  sql::TCustomQandor q;
  struct Case {
    const char* text;
    const char* stripped;   // StripDummyDates
    const char* converted;  // ConvertDummiesForFilter
  };
  const Case cases[] = {
      {"people.ID < 3", "people.ID < 3", "people.ID < 3"},
      {"DummyDate(36525) < people.BORN", "36525 < people.BORN", "36525 < people.BORN"},
      {"dUMMYdATE(1) = DUMMYBOOLEAN(TRUE)", "1 = DUMMYBOOLEAN(TRUE)", "1 = True"},
      {"DummyBoolean(False) OR 'DummyDate(2)'", "DummyBoolean(False) OR 'DummyDate(2)'", "False OR 'DummyDate(2)'"},
      {"people.DUMMY = 1 AND [Dummy] = 2", "people.DUMMY = 1 AND [Dummy] = 2", "people.DUMMY = 1 AND [Dummy] = 2"},
      {"Dumm", "Dumm", "Dumm"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(q.StripDummyDates(c.text), c.stripped);
    std::string text = c.text;
    q.ConvertDummiesForFilter(text);
    EXPECT_EQ(text, c.converted);
  }
}

// A placeholder is found at every place of texts short and long, after
// characters that start it but go on otherwise (d and D), and at the end.
TEST(Dummies, FoundWhereverTheyStand) {
  sql::TCustomQandor q;
  for (const std::string filler : {"a", "ID", "dD "}) {
    std::string before;
    for (int n = 0; n < 24; ++n) {
      SCOPED_TRACE(before);
      EXPECT_EQ(q.StripDummyDates(before + "DummyDate(7)"), before + "7");
      EXPECT_EQ(q.StripDummyDates(before + "dummydate(7) = 1"), before + "7 = 1");
      std::string text = before + "DUMMYBOOLEAN(FALSE)";
      q.ConvertDummiesForFilter(text);
      EXPECT_EQ(text, before + "False");
      EXPECT_EQ(q.StripDummyDates(before + "Dumm"), before + "Dumm");
      before += filler;
    }
  }
}

}  // namespace
