#include "sql/parse/qyacclib.h"

namespace sql {

namespace {

// The column of terminal `sym` in the packed actions; -1 when no state has
// an action on it.
int action_column(const YYParseTables& t, int sym) {
  if (sym == 0) return 0;
  return sym < 256 || sym > t.max_token ? -1 : sym - 255;
}

// The action of `state` on the terminal of `column`; false when it has none.
bool find_action(const YYParseTables& t, int state, int column, int& act) {
  if (column < 0) return false;
  const int k = t.action_base[state] + column;
  if (t.action_state[k] != state) return false;
  act = t.action_value[k];
  return true;
}

// REQUIRES: `nonterminal` is one of the tables' (-1 to -nonterminal_count).
int find_goto(const YYParseTables& t, int state, int nonterminal) {
  const int k = t.goto_base[state] - nonterminal - 1;
  return t.goto_state[k] == state ? t.goto_value[k] : -1;
}

// An empty rule's value when its action sets none. The entry it goes in
// may hold a value from a deeper moment of the parse: its text's memory is
// kept.
void clear(YYSType& value) {
  value.yystring.clear();
  value.yytag = 0;
  value.yyop = 0;
}

}  // namespace

std::vector<TCustomParser::Entry>& TCustomParser::spare_stack() {
  thread_local std::vector<Entry> spare;
  return spare;
}

void TCustomParser::borrow_stack() {
  if (yyv_.capacity() != 0) return;  // its own, from a parse before
  yyv_.swap(spare_stack());
  yyv_made_ = static_cast<int>(yyv_.size());
}

void TCustomParser::give_back_stack() noexcept {
  // A stack as deep as a long statement's, or a long text, is not kept
  // for statements to come.
  constexpr std::size_t kKeptDepth = 64;
  constexpr std::size_t kKeptText = 256;
  std::vector<Entry>& spare = spare_stack();
  if (spare.capacity() != 0 || yyv_.size() > kKeptDepth) return;
  for (Entry& entry : yyv_) {
    if (entry.value.yystring.capacity() > kKeptText) std::string().swap(entry.value.yystring);
  }
  spare.swap(yyv_);
  yyv_made_ = static_cast<int>(yyv_.size());
}

int TCustomParser::parse(const YYParseTables& t, const YYTokenKinds& kinds, YYKnownActions* known) {
  borrow_stack();
  struct GiveBack {
    TCustomParser& parser;
    ~GiveBack() { parser.give_back_stack(); }
  } give_back{*this};
  // Room for the usual statement, so that the stack seldom grows; kept
  // under 1 KB, where the allocator hands out memory without first
  // gathering every small block freed (a request from 1 KB up does that:
  // it took more than the parse of a short statement).
  constexpr std::size_t kUsualDepth = 1000 / sizeof(Entry);
  yyv_.reserve(kUsualDepth);
  yychar = -1;
  yyval.yystring.clear();
  yyval.yytag = yyval.yyop = 0;
  int state = 0;
  int column = -1;  // yychar's in the packed actions, once it is read
  // The stack's top and its entries in locals (yysp_ is written for the
  // actions, which read their symbols through it).
  int sp = 0;
  Entry* stack = yyv_.data();
  // Makes entry `at` (at most one past the highest made so far) the top.
  const auto push = [&](int at) -> Entry& {
    sp = at;
    if (at == yyv_made_) {
      yyv_.emplace_back();
      ++yyv_made_;
      stack = yyv_.data();
    }
    return stack[at];
  };
  // A state and its value are pushed together. A reduction writes its value
  // over its first symbol's, in place: a rule of one symbol whose action
  // sets none (chains of such rules are most of a parse) moves no value.
  {
    Entry& bottom = push(0);
    bottom.state = state;
    bottom.token = nullptr;
    bottom.value = yyval;
  }
  for (;;) {
    int act = t.yyd[state];
    if (act == 0) {
      if (yychar < 0) {
        do {
          yychar = yyLexer->yylex();
          if (yychar < 0) yychar = 0;
        } while (yychar >= kinds.skip_lo && yychar <= kinds.skip_hi);
        column = yychar == kinds.error_char ? -1 : action_column(t, yychar);
      }
      if (!find_action(t, state, column, act)) {
        yyerror("syntax error");
        return 1;
      }
      if (act == 0) return 0;
      if (act > 0) {
        if (sp + 1 >= kMaxDepth) {
          yyerror("yyparse stack overflow");
          return 1;
        }
        state = act;
        yychar = -1;
        Entry& shifted = push(sp + 1);
        shifted.state = state;
        if (yyLexer->value_in_match()) {
          const std::string_view text = yyLexer->match_text();
          shifted.token = text.data();
          shifted.token_length = static_cast<std::uint32_t>(text.size());
          shifted.value.yytag = 0;
          shifted.value.yyop = 0;
        } else {
          // The lexer writes its next value over the one moved out.
          shifted.token = nullptr;
          shifted.value = std::move(yyLexer->yylval);
        }
        continue;
      }
    }
    // Reduce by rule -act.
    const int rule = -act;
    const YYRRec reduced = t.yyr[rule];
    bool value_set = false;
    const std::uint8_t kind = known != nullptr ? known->get(rule) : YYKnownActions::kUnknown;
    if (kind != YYKnownActions::kUnknown && reduced.len == 1) {
      // Most reductions: a rule of one symbol that does nothing or passes
      // that symbol on with a tag. The value stays where it is, on top.
      Entry& top = stack[sp];
      if (kind >= YYKnownActions::kPassOn) {
        top.value.yytag = kind - YYKnownActions::kPassOn;
        top.value.yyop = 0;
      }
      state = find_goto(t, stack[sp - 1].state, reduced.sym);
      if (state < 0) {
        yyerror("syntax error");
        return 1;
      }
      top.state = state;
      continue;
    }
    if (kind == YYKnownActions::kNone && reduced.len == 0) {
      // An optional clause left out (most of a statement's empty rules):
      // an empty value pushed.
      if (sp + 1 >= kMaxDepth) {
        yyerror("yyparse stack overflow");
        return 1;
      }
      state = find_goto(t, stack[sp].state, reduced.sym);
      if (state < 0) {
        yyerror("syntax error");
        return 1;
      }
      Entry& pushed = push(sp + 1);
      pushed.state = state;
      pushed.token = nullptr;
      clear(pushed.value);
      continue;
    }
    if (kind == YYKnownActions::kUnknown) {
      yyflag = TYYFlag::yyfnone;
      yysp_ = sp;
      yyrulelen_ = reduced.len;
      yyval_set = false;
      yyknown_ = YYKnownActions::kUnknown;
      yyaction(rule);
      stack = yyv_.data();
      if (yyflag == TYYFlag::yyfabort) return 1;
      if (yyknown_ != YYKnownActions::kUnknown && known != nullptr) known->set(rule, yyknown_);
      value_set = yyval_set;
    } else if (kind >= YYKnownActions::kPassOn) {
      // A rule of one symbol: its value is on top.
      YYSType& value = stack[sp].value;
      value.yytag = kind - YYKnownActions::kPassOn;
      value.yyop = 0;
    }
    const int length = reduced.len;
    if (length > 0) {
      // Unless the action set one, the last symbol's value passes on.
      const int first = sp - length + 1;
      Entry& entry = stack[first];
      if (value_set) {
        entry.token = nullptr;
        entry.value = std::move(yyval);
      } else if (length > 1) {
        Entry& last = stack[sp];
        entry.token = last.token;
        entry.token_length = last.token_length;
        entry.value = std::move(last.value);
      }
      sp = first - 1;
    }
    state = find_goto(t, stack[sp].state, reduced.sym);
    if (state < 0) {
      yyerror("syntax error");
      return 1;
    }
    if (length == 0) {
      if (sp + 1 >= kMaxDepth) {
        yyerror("yyparse stack overflow");
        return 1;
      }
      Entry& pushed = push(sp + 1);
      pushed.token = nullptr;
      YYSType& value = pushed.value;
      if (value_set)
        value = std::move(yyval);
      else
        clear(value);
    } else {
      ++sp;
    }
    stack[sp].state = state;
  }
}

}  // namespace sql
