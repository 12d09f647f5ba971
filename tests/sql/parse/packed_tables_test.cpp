// The packed action and goto tables of both grammars hold exactly the
// actions and gotos the state lists hold: each listed entry at its slot, and
// no slot owned by a state beyond them (a stray one would accept a token the
// grammar refuses).
#include <gtest/gtest.h>

#include "sql/parse/qdyacc.h"
#include "sql/parse/qexpryacc.h"

namespace sql {
namespace {

void expect_packed_as_listed(const YYParseTables& t) {
  int owned_actions = 0, owned_gotos = 0;
  for (int s = 0; s < t.state_count; ++s) {
    SCOPED_TRACE("state " + std::to_string(s));
    for (int k = t.yyal[s]; k < t.yyah[s]; ++k) {
      const int sym = t.yya[k].sym;
      ASSERT_TRUE(sym == 0 || (sym >= 256 && sym <= t.max_token));
      const int slot = t.action_base[s] + (sym == 0 ? 0 : sym - 255);
      EXPECT_EQ(t.action_state[slot], s);
      EXPECT_EQ(t.action_value[slot], t.yya[k].act);
    }
    for (int k = t.yygl[s]; k < t.yygh[s]; ++k) {
      const int n = -t.yyg[k].sym;
      ASSERT_TRUE(n >= 1 && n <= t.nonterminal_count);
      const int slot = t.goto_base[s] + n - 1;
      EXPECT_EQ(t.goto_state[slot], s);
      EXPECT_EQ(t.goto_value[slot], t.yyg[k].act);
    }
    // Every column of the state's rows lies inside the packed arrays.
    for (int c = 0; c <= t.max_token - 255; ++c) owned_actions += t.action_state[t.action_base[s] + c] == s;
    for (int n = 1; n <= t.nonterminal_count; ++n) owned_gotos += t.goto_state[t.goto_base[s] + n - 1] == s;
  }
  EXPECT_EQ(owned_actions, t.yya_count);
  EXPECT_EQ(owned_gotos, t.yyg_count);
}

TEST(PackedParseTables, HoldExactlyTheListedActionsAndGotos) {
  {
    SCOPED_TRACE("SQL");
    expect_packed_as_listed(qdyacc_tables());
  }
  {
    SCOPED_TRACE("expressions");
    expect_packed_as_listed(qexpryacc_tables());
  }
}

}  // namespace
}  // namespace sql
