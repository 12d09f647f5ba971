// LALR(1) parser runtime shared by the query engine's two languages.
//
// A parser subclass supplies its parse tables (YYParseTables, generated at
// build time from the grammar's bison automaton by tools/parsegen.py), the
// token numbers its lexer skips or reports as errors, and one action per
// grammar rule. Every symbol's value is a text (YYSType).
//
// There is no error recovery: the first syntax error ends the parse, leaving
// the lexer's position and match text at the offending token.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/parse/qlexlib.h"

namespace sql {

struct YYARec {
  std::int16_t sym;  // YYA: terminal (0 end of input); YYG: nonterminal (< 0)
  std::int16_t act;  // YYA: > 0 shift, < 0 reduce by -act, 0 accept; YYG: state
};

struct YYRRec {
  std::int16_t len;  // length of the right-hand side
  std::int16_t sym;  // the left-hand nonterminal (< 0)
};

// Per-state ranges are 0-based, low inclusive, high exclusive.
struct YYParseTables {
  const YYARec* yya;
  int yya_count;
  const YYARec* yyg;
  int yyg_count;
  const std::int16_t* yyd;
  const std::int16_t* yyal;
  const std::int16_t* yyah;
  const std::int16_t* yygl;
  const std::int16_t* yygh;
  int state_count;
  const YYRRec* yyr;
  int rule_count;  // including rule 0, the accepting rule
  // The actions and gotos again, packed for a look-up without a search:
  // state s's action on terminal t (column 0 for t = 0, t - 255 for tokens
  // from 256 up to max_token) is action_value[action_base[s] + column] when
  // action_state there is s; its goto on nonterminal -n likewise at
  // goto_base[s] + n - 1 (n up to nonterminal_count).
  const std::int16_t* action_base;
  const std::int16_t* action_state;
  const std::int16_t* action_value;
  int max_token;
  const std::int16_t* goto_base;
  const std::int16_t* goto_state;
  const std::int16_t* goto_value;
  int nonterminal_count;
};

// The tokens the parse loop drops, and the lexer's error-character token.
struct YYTokenKinds {
  int skip_lo, skip_hi;  // inclusive
  int error_char;
};

// What the parses of one grammar found out about its rules' actions, for
// the parses after them: a rule without any, or one whose whole action
// passes its one symbol on with a tag, is then reduced without calling its
// action, its value as the action would leave it. Any thread may read and
// add.
class YYKnownActions {
 public:
  // A rule's entry: kUnknown, kNone, or kPassOn + the tag it passes on with.
  static constexpr std::uint8_t kUnknown = 0, kNone = 1, kPassOn = 2;
  static constexpr int kMaxTag = 255 - kPassOn;

  explicit YYKnownActions(int rule_count)
      : kinds_(std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<std::size_t>(rule_count))) {}
  std::uint8_t get(int rule) const { return kinds_[static_cast<std::size_t>(rule)].load(std::memory_order_relaxed); }
  void set(int rule, std::uint8_t kind) { kinds_[static_cast<std::size_t>(rule)].store(kind, std::memory_order_relaxed); }

 private:
  std::unique_ptr<std::atomic<std::uint8_t>[]> kinds_;
};

enum class TYYFlag { yyfnone, yyfaccept, yyfabort, yyferror };

class TCustomParser {
 public:
  // Deepest parse stack; one more entry fails with "yyparse stack overflow".
  static constexpr int kMaxDepth = 1048;

  explicit TCustomParser(TCustomLexer* lexer) : yyLexer(lexer) {}
  virtual ~TCustomParser() = default;
  TCustomParser(const TCustomParser&) = delete;
  TCustomParser& operator=(const TCustomParser&) = delete;

  // 0 when the text was accepted, 1 when the parse failed (yyerrormsg holds
  // "syntax error", "yyparse stack overflow" or an action's message).
  // Throws what the lexer and the actions throw.
  virtual int yyparse() = 0;

  virtual void yyerror(const std::string& msg) { yyerrormsg = msg; }
  void yyabort() { yyflag = TYYFlag::yyfabort; }

  int yychar = -1;
  TCustomLexer* yyLexer;  // not owned
  std::string yyerrormsg;

 protected:
  // With `known`, a rule whose action calls no_action() or only_pass_on()
  // is never given to yyaction again, in this parse or a later one sharing
  // it.
  int parse(const YYParseTables& tables, const YYTokenKinds& kinds, YYKnownActions* known = nullptr);
  virtual void yyaction(int rule) = 0;
  // Says that the rule being reduced has no action: its action sets no
  // value and changes nothing, now and in every parse. REQUIRES: the same
  // holds for every reduction of that rule by any parser of the grammar.
  void no_action() { yyknown_ = YYKnownActions::kNone; }

  // For the action being run: the value of the k-th symbol (1-based) of the
  // rule's right-hand side.
  const std::string& arg(int k) { return settled(k).value.yystring; }
  // Its text, where a view of it will do: a token's text stays in the
  // lexer's match until an action needs it as a string.
  std::string_view arg_text(int k) const {
    const Entry& entry = entry_of(k);
    return entry.token != nullptr ? std::string_view(entry.token, entry.token_length)
                                  : std::string_view(entry.value.yystring);
  }
  int arg_op(int k) const {
    return symbol(k).yyop;
  }
  int arg_tag(int k) const {
    return symbol(k).yytag;
  }
  // The text of the k-th symbol, moved out: the symbol leaves the stack with
  // the reduction anyway. Taking it instead of copying keeps a long chain
  // (a AND b AND ...) from being copied once per operator. REQUIRES: the
  // action reads that symbol's text no more.
  std::string take_arg(int k) { return std::move(settled(k).value.yystring); }
  // The rule's one symbol stays as its value, with `tag` and no top
  // operator: what setting yyval to a copy of that symbol's text with `tag`
  // gives, without the copy. REQUIRES: a rule of one symbol.
  void pass_on(int tag = 0) {
    YYSType& value = symbol(1);
    value.yytag = tag;
    value.yyop = 0;
    yyval_set = false;
  }
  // pass_on(tag), said to be the rule's whole action: as no_action(), the
  // rule does nothing else, in any parse.
  void only_pass_on(int tag = 0) {
    pass_on(tag);
    if (tag >= 0 && tag <= YYKnownActions::kMaxTag)
      yyknown_ = static_cast<std::uint8_t>(YYKnownActions::kPassOn + tag);
  }
  // The value of the rule's left-hand side. An action that does not set it
  // (and so leaves yyval_set false) passes on the value of the last symbol;
  // an empty rule's is then empty (no text, tag 0, no operator): nothing
  // reads what an absent clause would have passed on.
  YYSType yyval;
  bool yyval_set = false;
  TYYFlag yyflag = TYYFlag::yyfnone;
  std::uint8_t yyknown_ = YYKnownActions::kUnknown;  // what the action said of itself

 private:
  // A shifted token whose value is its match's text keeps the text there
  // (token, token_length) instead of in value.yystring, until an action
  // asks for it as a string (settled): most tokens' texts are read by no
  // action, or only as views. Its tag and operator are value's, as for
  // any other value.
  struct Entry {
    int state = 0;
    std::uint32_t token_length = 0;
    const char* token = nullptr;
    YYSType value;
  };
  const Entry& entry_of(int k) const {
    return yyv_[static_cast<std::size_t>(yysp_ - yyrulelen_ + k)];
  }
  Entry& entry_of(int k) { return yyv_[static_cast<std::size_t>(yysp_ - yyrulelen_ + k)]; }
  Entry& settled(int k) {
    Entry& entry = entry_of(k);
    if (entry.token != nullptr) {
      entry.value.yystring.assign(entry.token, entry.token_length);
      entry.token = nullptr;
    }
    return entry;
  }
  const YYSType& symbol(int k) const { return entry_of(k).value; }
  YYSType& symbol(int k) { return entry_of(k).value; }
  // A parser is mostly made for one statement: its parse takes the stack
  // that the last parse on the thread gave back, entries and their texts'
  // memory made, and gives it back when it ends.
  static std::vector<Entry>& spare_stack();
  void borrow_stack();
  void give_back_stack() noexcept;

  // The parse stack is yyv_[0] to yyv_[yysp_] (the parse loop keeps its
  // top in a local and writes yysp_ for the actions). The entries above
  // are kept from deeper moments of the parse: a value written there again
  // reuses its text's memory, and a value moved in hands that memory to
  // the one it came from (the lexer's value, yyval).
  std::vector<Entry> yyv_;
  int yyv_made_ = 0;  // yyv_'s size
  int yysp_ = 0;
  int yyrulelen_ = 0;
};

}  // namespace sql
