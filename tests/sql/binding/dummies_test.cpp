// The parser's placeholders for dates and logical values taken out of texts
// in code, in any case, and texts without them left as they are.
#include <gtest/gtest.h>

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

}  // namespace
