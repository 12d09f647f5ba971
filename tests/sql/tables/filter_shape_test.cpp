// Which WHERE texts leave out only records equal to their literals.
#include "sql/tables/filter_shape.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterShape, OnlyNegatedEqualitiesWithLiteralsDropFewRecords) {
  const struct {
    const char* filter;
    bool drops_few;
  } cases[] = {
      {"ID <> 3", true},
      {"3 != ID", true},
      {"NOT ( (ID = 1) OR (ID = 3) )", true},
      {" NOT ((ID = 1 OR ID = 2)) AND  NOT ((ID = 6))", true},
      {"not id = -1.5 and age <> 2", true},
      {"ID <> 3 OR AGE > 40", true},       // a union keeps at least the first side
      {"NOT (ID <> 1 AND AGE <> 2)", false},  // keeps ID = 1 or AGE = 2 only
      {"NOT NOT ID <> 3", true},
      {"ID <> 3 AND AGE > 40", false},
      {"ID = 3", false},
      {"ID > 2", false},
      {"NOT (ID > 2)", false},
      {"ID <> AGE", false},
      {"1 <> 2", false},
      {"ID <> 3 AND", false},
      {"(ID <> 3", false},
      {"ID <> 3)", false},
      {"SQLLIKE(NAME, 'C%', '') OR ID <> 3", false},
      {"NAME <> 'Oslo'", false},
      {"ID == 3 OR ID <> 4", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sql::filter_drops_only_single_values(c.filter), c.drops_few) << c.filter;
}

}  // namespace
