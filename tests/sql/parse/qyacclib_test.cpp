// The parse loop's values over a grammar small enough to write its tables
// by hand: what a rule whose action sets no value passes on (the last
// symbol's; for an empty rule, an empty value), a value the action sets,
// and a tag given to a value passed on. Neither grammar of the engine
// reads a passed-on value where a wrong one would show, so only this
// grammar can tell.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sql/parse/qyacclib.h"

namespace sql {
namespace {

// Tokens w x y z; rules (rule 3 sets a value when asked, rule 1 always,
// rule 4 tags the value it passes on, rule 2 sets none):
//   1 S -> w A x B    2 A -> (empty)    3 B -> D z    4 D -> y
// After w, y is shifted too (no rule reads w y): "w y x" fails with y's
// value in the stack entry that A takes in the parse after.
constexpr int kW = 256, kX = 257, kY = 258, kZ = 259;

// State s's actions at 5 * s + column (column 0 for the end, token - 255),
// its gotos at 4 * s + n - 1 for nonterminal -n (S -1, A -2, B -3, D -4).
struct TinyTables {
  std::array<std::int16_t, 9> yyd{0, 0, 0, 0, 0, -4, -1, 0, -3};
  std::array<YYRRec, 5> yyr{{{2, 0}, {4, -1}, {0, -2}, {2, -3}, {1, -4}}};
  std::array<std::int16_t, 9> action_base{};
  std::array<std::int16_t, 45> action_state{};
  std::array<std::int16_t, 45> action_value{};
  std::array<std::int16_t, 9> goto_base{};
  std::array<std::int16_t, 36> goto_state{};
  std::array<std::int16_t, 36> goto_value{};
  YYParseTables tables{};

  TinyTables() {
    action_state.fill(-1);
    goto_state.fill(-1);
    for (int s = 0; s < 9; ++s) {
      action_base[static_cast<std::size_t>(s)] = static_cast<std::int16_t>(5 * s);
      goto_base[static_cast<std::size_t>(s)] = static_cast<std::int16_t>(4 * s);
    }
    const auto action = [&](int state, int column, int value) {
      action_state[static_cast<std::size_t>(5 * state + column)] = static_cast<std::int16_t>(state);
      action_value[static_cast<std::size_t>(5 * state + column)] = static_cast<std::int16_t>(value);
    };
    const auto go = [&](int state, int n, int value) {
      goto_state[static_cast<std::size_t>(4 * state + n - 1)] = static_cast<std::int16_t>(state);
      goto_value[static_cast<std::size_t>(4 * state + n - 1)] = static_cast<std::int16_t>(value);
    };
    action(0, kW - 255, 1);  // S -> . w A x B
    action(1, kX - 255, -2);  // S -> w . A x B
    action(1, kY - 255, 4);
    action(2, 0, 0);         // accept
    action(3, kX - 255, 4);  // S -> w A . x B
    action(4, kY - 255, 5);  // D -> . y
    action(7, kZ - 255, 8);  // B -> D . z
    go(0, 1, 2);
    go(1, 2, 3);
    go(4, 3, 6);
    go(4, 4, 7);
    tables.yyd = yyd.data();
    tables.state_count = 9;
    tables.yyr = yyr.data();
    tables.rule_count = 5;
    tables.action_base = action_base.data();
    tables.action_state = action_state.data();
    tables.action_value = action_value.data();
    tables.max_token = kZ;
    tables.goto_base = goto_base.data();
    tables.goto_state = goto_state.data();
    tables.goto_value = goto_value.data();
    tables.nonterminal_count = 4;
  }
};

// Hands each token's text over as its value, or (in_match) leaves it in
// the lexer's match, as the SQL lexer leaves a name's.
class ScriptedLexer : public TCustomLexer {
 public:
  explicit ScriptedLexer(std::vector<std::pair<int, std::string>> tokens, bool in_match = false)
      : tokens_(std::move(tokens)), in_match_(in_match) {
    std::string text;
    for (const auto& token : tokens_) text += token.second;
    if (in_match_) SetInput(text);
  }
  int yylex() override {
    if (next_ == tokens_.size()) return 0;
    value_in_match_ = in_match_;
    if (in_match_) {
      match_start_ = pos_;
      pos_ += tokens_[next_].second.size();
    } else {
      // A lexer's value may carry a tag and an operator of its own.
      yylval = {tokens_[next_].second, 3, 5};
    }
    return tokens_[next_++].first;
  }

 protected:
  void yyaction(int) override {}

 private:
  std::vector<std::pair<int, std::string>> tokens_;
  bool in_match_;
  std::size_t next_ = 0;
};

class TinyParser : public TCustomParser {
 public:
  TinyParser(TCustomLexer* lexer, bool set_in_rule_3) : TCustomParser(lexer), set_in_rule_3_(set_in_rule_3) {}
  int yyparse() override { return parse(tables_.tables, YYTokenKinds{1000, 999, error_char}, known); }
  int error_char = -5;  // the lexer's error-character token
  // The values rule 1 was reduced with; A's (empty rule 2) with its tag
  // and operator after a '|'.
  std::vector<std::string> s_args;
  // Rules whose action is none (they say so), whether rule 4's pass_on is
  // said to be its whole action, and what the parses share of them.
  std::set<int> without_action;
  bool rule_4_only_passes_on = false;
  YYKnownActions* known = nullptr;
  std::map<int, int> calls;  // actions called, by rule
  std::function<void()> before_rule_1;

 protected:
  void yyaction(int rule) override {
    ++calls[rule];
    if (without_action.count(rule) != 0) {
      no_action();
    } else if (rule == 1) {
      if (before_rule_1) before_rule_1();
      for (int k = 1; k <= 4; ++k) s_args.push_back(arg(k));
      s_args[s_args.size() - 3] += "|" + std::to_string(arg_tag(2)) + "|" + std::to_string(arg_op(2));
      yyval.yystring = "S";
      yyval_set = true;
    } else if (rule == 3 && set_in_rule_3_) {
      yyval.yystring = arg(1) + "+" + arg(2) + " " + std::to_string(arg_tag(1)) + " " + std::to_string(arg_op(1));
      yyval_set = true;
    } else if (rule == 4) {
      if (rule_4_only_passes_on)
        only_pass_on(7);
      else
        pass_on(7);
    }
  }

 private:
  TinyTables tables_;
  bool set_in_rule_3_;
};

// Parses "w y x", which fails leaving y's value (tag 3, operator 5) in the
// stack entry that A takes in the parser's next parse.
void fail_leaving_y_where_a_goes(TinyParser& parser, const std::string& y, bool in_match = false) {
  ScriptedLexer lexer({{kW, "w"}, {kY, y}, {kX, "x"}}, in_match);
  parser.yyLexer = &lexer;
  EXPECT_EQ(parser.yyparse(), 1);
}

// Parses the texts of w x y z with a lexer that leaves them in its match,
// or with one that hands them over as values.
int parse_wxyz(TinyParser& parser, const std::vector<std::string>& texts, bool in_match) {
  ScriptedLexer lexer({{kW, texts[0]}, {kX, texts[1]}, {kY, texts[2]}, {kZ, texts[3]}}, in_match);
  parser.yyLexer = &lexer;
  return parser.yyparse();
}

TEST(ParseLoop, RulesPassOnTheLastValueAnEmptyOneOrTheirOwn) {
  // The parser's stack keeps its entries from one parse to the next (and a
  // value moved in hands its memory to the one it came from): texts longer
  // than a string keeps in place, then short ones, then long ones again.
  const std::string pad(40, '.');
  const std::vector<std::vector<std::string>> runs = {
      {"w1" + pad, "x1" + pad, "y1" + pad, "z1" + pad},
      {"w2", "x2", "y2", "z2"},
      {"w3" + pad, "x3", "y3" + pad, "z3"},
  };
  // Values left in the lexer's match read as values handed over do.
  for (const bool in_match : {false, true}) {
    for (const bool set_in_rule_3 : {false, true}) {
      SCOPED_TRACE(std::string(set_in_rule_3 ? "B sets its value" : "B passes one on") +
                   (in_match ? ", values in the match" : ""));
      ScriptedLexer none({});
      TinyParser parser(&none, set_in_rule_3);
      for (const std::vector<std::string>& texts : runs) {
        SCOPED_TRACE(texts[0]);
        fail_leaving_y_where_a_goes(parser, texts[2], in_match);
        parser.s_args.clear();
        ASSERT_EQ(parse_wxyz(parser, texts, in_match), 0) << parser.yyerrormsg;
        // A (empty) has an empty value, whatever its stack entry held in
        // the parse before; B (D z) passes on z's, D (y) y's.
        const std::string b = set_in_rule_3 ? texts[2] + "+" + texts[3] + " 7 0" : texts[3];
        EXPECT_EQ(parser.s_args, (std::vector<std::string>{texts[0], "|0|0", texts[1], b}));
      }
    }
  }
  // In "w x y z", which parses: a token the state has no action for ends
  // the parse; so do a number outside the tables' tokens and the lexer's
  // error character, even one whose number the state has an action for.
  struct Wrong {
    int second_token;
    int error_char;
  };
  for (const Wrong& wrong : {Wrong{kZ, -5}, Wrong{65, -5}, Wrong{kZ + 1, -5}, Wrong{kX, kZ}}) {
    SCOPED_TRACE(wrong.second_token);
    ScriptedLexer lexer({{kW, "w"}, {wrong.second_token, "x"}, {kY, "y"}, {kZ, "z"}});
    TinyParser parser(&lexer, false);
    parser.error_char = wrong.error_char;
    EXPECT_EQ(parser.yyparse(), 1);
    EXPECT_EQ(parser.yyerrormsg, "syntax error");
  }
}

// A parse takes the stack that the last parse on the thread gave back,
// whichever parser ran it, entries and texts as that parse left them: the
// values are still those the rules give. A parse run inside another's
// action finds no stack to take and makes its own; the outer parse's
// values stay as they were.
TEST(ParseLoop, ParsersTakeTurnsWithOneStack) {
  const std::string pad(300, '.');
  for (const std::string& y : {std::string("y"), "y" + pad}) {
    SCOPED_TRACE(y.size());
    ScriptedLexer none({});
    {
      TinyParser before(&none, true);
      fail_leaving_y_where_a_goes(before, y);
    }
    TinyParser parser(&none, true);
    ScriptedLexer lexer({{kW, "w"}, {kX, "x"}, {kY, "y" + pad}, {kZ, "z"}});
    parser.yyLexer = &lexer;
    ASSERT_EQ(parser.yyparse(), 0) << parser.yyerrormsg;
    EXPECT_EQ(parser.s_args, (std::vector<std::string>{"w", "|0|0", "x", "y" + pad + "+z 7 0"}));
  }
  ScriptedLexer outer_lexer({{kW, "w1"}, {kX, "x1"}, {kY, "y1"}, {kZ, "z1"}});
  TinyParser outer(&outer_lexer, true);
  std::vector<std::string> inner_args;
  outer.before_rule_1 = [&] {
    ScriptedLexer lexer({{kW, "w2"}, {kX, "x2"}, {kY, "y2" + pad}, {kZ, "z2"}});
    TinyParser inner(&lexer, false);
    ASSERT_EQ(inner.yyparse(), 0) << inner.yyerrormsg;
    inner_args = inner.s_args;
  };
  ASSERT_EQ(outer.yyparse(), 0) << outer.yyerrormsg;
  EXPECT_EQ(inner_args, (std::vector<std::string>{"w2", "|0|0", "x2", "z2"}));
  EXPECT_EQ(outer.s_args, (std::vector<std::string>{"w1", "|0|0", "x1", "y1+z1 7 0"}));
}

TEST(ParseLoop, RulesKnownToDoNothingOrOnlyPassOnAreReducedAlone) {
  // Rule 2 is empty (an empty value). Rule 4 passes on y's: its
  // action tags it 7 and clears its operator, without an action it keeps
  // the lexer's tag 3 and operator 5. Rule 3 sets a value from D's, so a
  // wrong value, tag or operator of D shows in S's last symbol. Rules 1 and
  // 3 set values: rule 2 comes right after rule 1 of the parse before,
  // rule 4 right after rule 2.
  struct Case {
    std::set<int> without_action;
    bool rule_4_only_passes_on;
  };
  const std::vector<Case> cases = {{{2}, false}, {{4}, false}, {{2, 4}, false}, {{}, true}, {{2}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.without_action) + (c.rule_4_only_passes_on ? " 4 passes on" : ""));
    YYKnownActions known(5);
    ScriptedLexer none({});
    TinyParser parser(&none, true);
    parser.without_action = c.without_action;
    parser.rule_4_only_passes_on = c.rule_4_only_passes_on;
    parser.known = &known;
    const bool rule_4_acts = c.without_action.count(4) == 0;
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      const std::string n = std::to_string(run);
      // Every other run, y's text is left in the entry A takes as a
      // token's, in the lexer's match.
      fail_leaving_y_where_a_goes(parser, "y" + n + std::string(40, '.'), run % 2 == 0);
      ScriptedLexer lexer({{kW, "w" + n}, {kX, "x" + n}, {kY, "y" + n}, {kZ, "z" + n}});
      parser.yyLexer = &lexer;
      parser.s_args.clear();
      ASSERT_EQ(parser.yyparse(), 0) << parser.yyerrormsg;
      const std::string d = "y" + n + "+z" + n + (rule_4_acts ? " 7 0" : " 3 5");
      EXPECT_EQ(parser.s_args, (std::vector<std::string>{"w" + n, "|0|0", "x" + n, d}));
      // A rule known after its first reduction is called that once; the others each time.
      for (int rule = 1; rule <= 4; ++rule) {
        const bool once = c.without_action.count(rule) != 0 || (rule == 4 && c.rule_4_only_passes_on);
        EXPECT_EQ(parser.calls[rule], once ? 1 : run) << "rule " << rule;
      }
    }
    EXPECT_EQ(known.get(4), !rule_4_acts               ? YYKnownActions::kNone
                            : c.rule_4_only_passes_on ? YYKnownActions::kPassOn + 7
                                                      : YYKnownActions::kUnknown);
  }
}

}  // namespace
}  // namespace sql
