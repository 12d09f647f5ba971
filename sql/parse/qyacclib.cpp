#include "sql/parse/qyacclib.h"

namespace sql {

namespace {

// The action of `state` on terminal `sym`; false when it has none.
bool find_action(const YYParseTables& t, int state, int sym, int& act) {
  if (sym != 0 && (sym < 256 || sym > t.max_token)) return false;
  const int k = t.action_base[state] + (sym == 0 ? 0 : sym - 255);
  if (t.action_state[k] != state) return false;
  act = t.action_value[k];
  return true;
}

int find_goto(const YYParseTables& t, int state, int nonterminal) {
  if (nonterminal >= 0 || -nonterminal > t.nonterminal_count) return -1;
  const int k = t.goto_base[state] - nonterminal - 1;
  return t.goto_state[k] == state ? t.goto_value[k] : -1;
}

}  // namespace

int TCustomParser::parse(const YYParseTables& t, const YYTokenKinds& kinds) {
  // Room for the usual statement, so that the stacks seldom grow; the
  // values' room kept under 1 KB, where the allocator hands out memory
  // without first gathering every small block freed (a request from 1 KB
  // up does that: it took more than the parse of a short statement).
  constexpr std::size_t kUsualDepth = 1000 / sizeof(YYSType);
  std::vector<int>& states = yys_;
  states.clear();
  states.reserve(kUsualDepth);
  yyv_.clear();
  yyv_.reserve(kUsualDepth);
  yychar = -1;
  yyval.yystring.clear();
  int state = 0;
  // A state and its value are pushed together. A reduction writes its value
  // over its first symbol's, in place: a rule of one symbol whose action
  // sets none (chains of such rules are most of a parse) moves no value.
  states.push_back(state);
  yyv_.push_back(yyval);
  for (;;) {
    int act = t.yyd[state];
    if (act == 0) {
      if (yychar < 0) {
        do {
          yychar = yyLexer->yylex();
          if (yychar < 0) yychar = 0;
        } while (yychar >= kinds.skip_lo && yychar <= kinds.skip_hi);
      }
      if (yychar == kinds.error_char || !find_action(t, state, yychar, act)) {
        yyerror("syntax error");
        return 1;
      }
      if (act == 0) return 0;
      if (act > 0) {
        if (static_cast<int>(states.size()) >= kMaxDepth) {
          yyerror("yyparse stack overflow");
          return 1;
        }
        state = act;
        yychar = -1;
        states.push_back(state);
        yyv_.push_back(yyLexer->yylval);
        continue;
      }
    }
    // Reduce by rule -act.
    const int rule = -act;
    yyflag = TYYFlag::yyfnone;
    yyrulelen_ = t.yyr[rule].len;
    yysp_ = static_cast<int>(yyv_.size()) - 1;
    yyval_set = false;
    yyaction(rule);
    const auto length = static_cast<std::size_t>(yyrulelen_);
    if (length > 0) {
      // Unless the action set one, the last symbol's value passes on.
      const std::size_t first = yyv_.size() - length;
      if (yyval_set)
        yyv_[first] = std::move(yyval);
      else if (length > 1)
        yyv_[first] = std::move(yyv_.back());
      yyv_.resize(first + 1);
      states.resize(states.size() - length);
    }
    state = find_goto(t, states.back(), t.yyr[rule].sym);
    if (yyflag == TYYFlag::yyfabort) return 1;
    if (state < 0) {
      yyerror("syntax error");
      return 1;
    }
    if (length == 0) {
      if (static_cast<int>(states.size()) >= kMaxDepth) {
        yyerror("yyparse stack overflow");
        return 1;
      }
      // Unless the action set one, the value of the symbol below passes on
      // (that symbol stays on the stack).
      if (yyval_set)
        yyv_.push_back(std::move(yyval));
      else
        yyv_.push_back(yyv_.back());
    }
    states.push_back(state);
  }
}

}  // namespace sql
