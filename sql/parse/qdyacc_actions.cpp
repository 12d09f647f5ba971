// The actions of the SQL grammar's rules, by rule number (the order of the
// rules in resources/sql_grammar.y).
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/delphi_format.h"
#include "sql/parse/qdanalizer.h"
#include "sql/parse/qdlex.h"
#include "sql/parse/qdyacc.h"

namespace sql {

namespace {

// Tags that condition values carry (facts of the WHERE use tags from 3 on).
constexpr int kTagField = 1;     // a plain field reference
constexpr int kTagConstant = 2;  // a constant, possibly signed

// Top operators of a rebuilt text (YYSType::yyop) that set_grouped knows.
constexpr int kOpAnd = 1;
constexpr int kOpOr = 2;
constexpr int kOpPower = 3;

std::string number(std::int64_t n) { return platform::IntToStr(n); }

// The rebuilt texts of this file are pieces joined: Format's reading of a
// template and its argument list cost several times the joining, on every
// statement holding IS NULL, LIKE or BETWEEN.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

// The call that LIKE and NOT LIKE become; no ESCAPE gives ''.
std::string like_call(bool negated, const std::string& subject, const std::string& pattern,
                      const std::string& escape) {
  return joined({negated ? "SQLNOTLIKE(" : "SQLLIKE(", subject, ", ", pattern, ", ",
                 escape.empty() ? std::string_view("''") : std::string_view(escape), ")"});
}

// BETWEEN as one parenthesised unit, so that it stays whole next to OR.
std::string between(const std::string& value, const std::string& low, const std::string& high) {
  return joined({"((", value, " >= ", low, ") AND (", value, " <= ", high, "))"});
}

// Removes one pair of enclosing quotes of a constant.
std::string strip_quotes(const std::string& s) { return TqdParser::StripRangeQuotes(s); }

}  // namespace

// The expression language puts AND, OR and XOR on one level (left to right)
// and reads ^ from the right, where the SQL grammar gives AND precedence
// over OR and reads ^ from the left. So an operand whose own top operator is
// AND or OR goes into parentheses, except the left operand of the same
// operator (a AND b AND c reads alike in both), and the left operand of ^
// when it is a ^ itself: the text keeps the structure the SQL grammar
// parsed. Comparisons and every other operator bind tighter than AND and OR
// in both languages.
void TqdParser::set_grouped(int op, int tag) {
  static const char* const kText[] = {"", " AND ", " OR ", " ^ "};
  const auto wrapped = [this, op](int k, bool left) {
    const int inner = arg_op(k);
    if (op == kOpPower) return left && inner == kOpPower;
    return (inner == kOpAnd || inner == kOpOr) && !(left && inner == op);
  };
  // The left operand is taken, not copied, and grows in place: a chain
  // costs time in proportion to its length.
  std::string text = wrapped(1, true) ? "(" + arg(1) + ")" : take_arg(1);
  text += kText[op];
  if (wrapped(3, false)) {
    text += '(';
    text += arg(3);
    text += ')';
  } else {
    text += arg(3);
  }
  set(std::move(text), tag);
  yyval.yyop = op;
}

void TqdParser::yyaction(int rule) {
  if (rule <= 165) {
    actions_queries(rule);
  } else if (rule <= 267) {
    actions_conditions(rule);
  } else {
    actions_changes(rule);
  }
}

// Statements, select lists, select-list expressions, FROM and JOIN.
void TqdParser::actions_queries(int rule) {
  using S = TSQLStatement;
  using A = TAggregateKind;
  TSqlAnalizer* a = CurrentAnalizer();
  static constexpr S kStatements[] = {
      S::ssSelect,      S::ssSelect,       S::ssUnion,      S::ssUpdate,      S::ssDelete,
      S::ssInsert,      S::ssCreateTable,  S::ssAlterTable, S::ssCreateIndex, S::ssDropTable,
      S::ssDropIndex,   S::ssPackTable,    S::ssZapTable,   S::ssReindexTable};
  static constexpr const char* kOperators[] = {" + ",  " - ",  " * ",  " / ",  " ^ ",   " MOD ",
                                               " DIV ", " SHL ", " SHR ", " > ",  " < ",  " <> ",
                                               " >= ", " <= ", " = ",  " AND ", " OR "};
  static constexpr const char* kExtract[] = {"YEAR(%s)", "MONTH(%s)", "DAY(%s)",
                                             "HOUR(%s)", "MIN(%s)",   "SEC(%s)"};
  static constexpr int kCastTypes[] = {345, 346, 347, 348, 349, 350, 355};
  if (rule >= 1 && rule <= 14) {
    // The statement's own analyzer, also when a UNION part is being filled.
    FAnalizer->FStatement = kStatements[rule - 1];
    return;
  }
  if (rule >= 44 && rule <= 60) {
    // ^ (48), AND (59) and OR (60) group their operands; see grouped().
    if (rule == 48 || rule >= 59) {
      set_grouped(rule == 48 ? kOpPower : rule == 59 ? kOpAnd : kOpOr);
    } else {
      set(arg(1) + kOperators[rule - 44] + arg(3));
    }
    return;
  }
  if (rule >= 94 && rule <= 100) {
    FCastType = kCastTypes[rule - 94];
    FCastLen = 0;
    return;
  }
  switch (rule) {
    case 18: a->extras_to_write().FIntoTable = arg(2); break;
    case 19:
      a->FDoSelectAll = true;
      a->AddFieldIfNot("*");
      break;
    case 22: a->FIsDistinct = true; break;
    case 24:
      a->FTopNInSelect = to_int(arg_text(2));
      break;
    case 26:
      a->FTopNInGroupBy = to_int(arg_text(2));
      break;
    // The column's text is taken: alias_opt's value passes on.
    case 29: AddColumn(take_arg(1), false); break;
    case 30:
      a->FTableAllFields.Add(arg(1));
      a->AddFieldIfNot(arg(1) + ".*");
      break;
    case 31: AddColumn(take_arg(3), false); break;
    case 33:
      FAsAlias = arg_text(2);
      break;
    case 36: case 37: case 38: case 39: case 40: case 41: case 42: only_pass_on(); break;
    case 43: set(AddColumnSubquery()); break;
    case 61: case 62: set(arg(1) + arg(2)); break;
    case 63: set("(" + arg(2) + ")"); break;
    case 64: set(AddAggregate(A::akSUM, arg(4), arg_tag(3) == 1)); break;
    case 65: set(AddAggregate(A::akMIN, arg(4), arg_tag(3) == 1)); break;
    case 66: set(AddAggregate(A::akMAX, arg(4), arg_tag(3) == 1)); break;
    case 67: set(AddAggregate(A::akAVG, arg(4), arg_tag(3) == 1)); break;
    case 68: set(AddAggregate(A::akSTDEV, arg(4), arg_tag(3) == 1)); break;
    case 69: set(AddAggregate(A::akCOUNT, "0", false)); break;
    case 70: set(AddAggregate(A::akCOUNT, arg(4), arg_tag(3) == 1)); break;
    case 72: only_pass_on(1); break;
    case 73: set(arg(1) + "()"); break;
    case 74: set(arg(1) + "(" + arg(3) + ")"); break;
    case 75: case 76: case 77: only_pass_on(); break;
    case 78: set(arg(1) + ", " + arg(3)); break;
    case 79:
      set(platform::Format("SQLTRIM(%s, %s, %d)",
                           {arg(4), arg(6), std::int64_t{arg_tag(3)}}));
      break;
    case 80: case 81: case 82: only_pass_on(rule - 80); break;
    case 83: set(platform::Format(kExtract[arg_tag(3)], {arg(5)})); break;
    case 84: case 85: case 86: case 87: case 88: case 89: only_pass_on(rule - 84); break;
    case 90:
      if (arg(6).empty()) {
        set(platform::Format("COPY(%s,%s,LENGTH(%s))", {arg(3), arg(5), arg(3)}));
      } else {
        set(platform::Format("COPY(%s,%s,%s)", {arg(3), arg(5), arg(6)}));
      }
      break;
    case 92: set(arg(2)); break;
    case 93:
      FCastType = 344;
      FCastLen = to_int(arg(3));
      break;
    case 101: set(arg(1) + " " + arg(2) + " " + arg(3) + " " + arg(4)); break;
    case 102: only_pass_on(); break;
    case 103: set(" " + arg(1)); break;
    case 104: set(arg(1) + " " + arg(2)); break;
    case 105: set(arg(1) + " " + arg(2) + " " + arg(3) + " " + arg(4)); break;
    case 107: set(arg(1) + " " + arg(2)); break;
    case 108: case 109: case 110: case 111: case 112: only_pass_on(); break;
    case 113:
      a->AddFieldIfNot(arg(1));
      set(field_marker(arg_text(1)));
      break;
    case 114: only_pass_on(); break;
    case 115: {
      const std::string name = arg(1) + "." + arg(3);
      a->AddFieldIfNot(name);
      set(field_marker(name));
      break;
    }
    case 116: set(a->ReplaceParams(":" + arg(2))); break;
    case 121:
      AddTable(arg_text(1), "", false);
      break;
    case 122:
      AddTable(arg_text(1), arg_text(2), false);
      break;
    case 123:
      AddTable(arg_text(1), "", true);
      break;
    case 124:
      AddTable(arg_text(1), arg_text(2), true);
      break;
    case 125: {
      TTableItem* item = a->FTableList.Add();
      item->NumSubquery = static_cast<int>(a->FSubQueryList.size()) - 1;
      item->TableName = arg(2);
      item->Alias = arg(2);
      break;
    }
    case 128:
      FTempJoinOnItem.FJOINAction = static_cast<TJoinAction>(arg_tag(1));
      FTempJoinOnItem.FJOINExpression = arg(4);
      AddJoin();
      break;
    case 129: case 130: set("", static_cast<int>(TJoinAction::jkLeftInnerJoin)); break;
    // LEFT JOIN and LEFT INNER JOIN keep the rows of the left table that
    // match nothing, as every SQL user reads them.
    case 131: case 132: case 133: case 134: set("", static_cast<int>(TJoinAction::jkLeftOuterJoin)); break;
    case 135: case 136: set("", static_cast<int>(TJoinAction::jkRightInnerJoin)); break;
    case 137: set("", static_cast<int>(TJoinAction::jkRightOuterJoin)); break;
    case 138: set("", static_cast<int>(TJoinAction::jkFullOuterJoin)); break;
    case 139: case 140: case 141: case 142: case 143: case 144:
      set(arg(1) + arg(2) + arg(3));
      SetJoinRefs(arg(1), arg(3));
      break;
    case 145: set("(" + arg(2) + ")"); break;
    case 146: set_grouped(kOpAnd); break;
    case 147: set_grouped(kOpOr); break;
    case 148: set(arg(1) + " + " + arg(3)); break;
    case 149: set(arg(1) + " - " + arg(3)); break;
    case 150: set(arg(1) + " * " + arg(3)); break;
    case 151: set(arg(1) + " / " + arg(3)); break;
    case 152: case 153: set(arg(1) + arg(2)); break;
    case 154: set(like_call(true, arg(1), arg(4), arg(5))); break;
    case 155: set(like_call(false, arg(1), arg(3), arg(4))); break;
    case 156: set(BuildInList(arg(1))); break;
    case 157: set(between(arg(1), arg(3), arg(5))); break;
    case 158: set(arg(1) + "()"); break;
    case 159: case 160: case 161: set(arg(1) + "(" + arg(3) + ")"); break;
    case 162: case 164: set(arg(1) + "." + arg(3)); break;
    case 163: case 165: set("[dummy]." + arg(1)); break;
    default: no_action(); break;
  }
}

// WHERE conditions, subqueries, the user range, GROUP BY and ORDER BY.
void TqdParser::actions_conditions(int rule) {
  using R = TRelationalOperator;
  TSqlAnalizer* a = CurrentAnalizer();
  static constexpr const char* kOperators[] = {" + ",   " - ",   " * ",   " / ",  " ^ ",
                                               " MOD ", " DIV ", " SHL ", " SHR "};
  static constexpr R kComparisons[] = {R::ropGE, R::ropLE, R::ropGT, R::ropLT, R::ropNEQ};
  if (rule >= 184 && rule <= 192) {
    if (rule == 188) {
      set_grouped(kOpPower);
    } else {
      set(arg(1) + kOperators[rule - 184] + arg(3));
    }
    return;
  }
  if (rule >= 193 && rule <= 198) {
    const int lhs = arg_tag(1), rhs = arg_tag(3);
    int tag = 0;
    const std::string_view left = arg_text(1), right = arg_text(3);
    if (lhs == kTagField && rhs == kTagConstant) {
      const R op = rule == 193 ? R::ropBETWEEN : kComparisons[rule - 194];
      tag = facts_tag(false, left, right, right, op);
    } else if (rule == 193 && lhs == kTagField && rhs == kTagField) {
      tag = facts_tag(true, left, right, right, R::ropBETWEEN);
    }
    set(joined({left, " ", arg_text(2), " ", right}), tag);
    return;
  }
  switch (rule) {
    case 166: only_pass_on(kTagField); break;
    case 167: only_pass_on(kTagConstant); break;
    case 168: case 169: case 170: case 171: only_pass_on(); break;
    case 172: set(arg(1) + "()"); break;
    case 173: case 174: case 175: set(arg(1) + "(" + arg(3) + ")"); break;
    case 176: set(between(arg(1), arg(3), arg(5))); break;
    case 177: {
      int tag = 0;
      if (arg_tag(1) == kTagField)
        tag = facts_tag(false, arg_text(1), arg_text(3), arg_text(5), R::ropBETWEEN);
      set(between(arg(1), arg(3), arg(5)), tag);
      break;
    }
    case 178: set(BuildInList(arg(1))); break;
    case 179: {
      const bool negated = arg_tag(2) == 1;
      const std::string n = number(static_cast<std::int64_t>(a->FSubQueryList.size()) - 1);
      if (!a->FSubQueryList.empty()) a->FSubQueryList.back()->FValuesOnly = true;
      // NOT IN: the value differs from every value of the subquery.
      if (negated && arg_tag(3) == 1 && !a->FSubQueryKindList.empty()) {
        a->FSubQueryKindList.back() = 1;
        if (!a->FSubQueryList.empty()) a->FSubQueryList.back()->FSubqueryKind = TSubqueryKind::skAll;
      }
      set(arg(1) + (negated ? " <> (Subquery " : " = (Subquery ") + n + ")");
      break;
    }
    case 180: set(like_call(false, arg(1), arg(3), arg(4))); break;
    case 181: set(like_call(true, arg(1), arg(4), arg(5))); break;
    case 182: case 183:
      set(arg(1) + arg(2), arg_tag(2) == kTagConstant ? kTagConstant : 0);
      break;
    case 199: set_grouped(kOpAnd, joined_facts_tag(arg_tag(1), arg_tag(3))); break;
    case 200: set_grouped(kOpOr); break;
    // NOT takes only its operand in both languages; the parentheses keep a
    // compound operand whole.
    case 201: set(" NOT (" + arg(2) + ")"); break;
    case 202: set("(" + arg(2) + ")", arg_tag(2) >= 3 ? arg_tag(2) : 0); break;
    case 203:
      set("(Subquery " + number(static_cast<std::int64_t>(a->FSubQueryList.size()) - 1) + ")");
      break;
    case 204: set(joined({"ISNULL(", arg(1), ",TRUE)"})); break;
    case 205: set(joined({"ISNULL(", arg(1), ",FALSE)"})); break;
    case 206:
      FIsNotInList = false;
      pass_on();
      break;
    case 207:
      FIsNotInList = true;
      set(arg(1) + " " + arg(2), 1);
      break;
    case 208: FInPredicateList.Add(arg(1)); break;
    case 209: FInPredicateList.Add(arg(3)); break;
    case 210: case 211: case 212: only_pass_on(); break;
    case 213:
      set(FAnalizer->FQandor->WithDummies() ? "DummyBoolean(True)" : "True");
      break;
    case 214:
      set(FAnalizer->FQandor->WithDummies() ? "DummyBoolean(False)" : "False");
      break;
    case 215: case 216: only_pass_on(); break;
    case 217: set(arg(1) + ", " + arg(3)); break;
    case 219:
      record_where_facts(arg_tag(2));
      a->FWhereStr = take_arg(2);
      // The text is FWhereStr's now: the clause's own value is empty, as
      // an absent clause's is.
      set("");
      break;
    case 221: a->FUserDefinedRange.UsingIndex = UnquoteToken(arg(12)); break;
    case 222: a->FUserDefinedRange.ForFields.Add(UnquoteToken(arg(1))); break;
    case 223: a->FUserDefinedRange.ForFields.Add(UnquoteToken(arg(3))); break;
    case 224: a->FUserDefinedRange.StartValues.Add(arg(1)); break;
    case 225: a->FUserDefinedRange.StartValues.Add(arg(3)); break;
    case 226: a->FUserDefinedRange.EndValues.Add(arg(1)); break;
    case 227: a->FUserDefinedRange.EndValues.Add(arg(3)); break;
    case 228: case 229: case 230: case 231: only_pass_on(); break;
    case 232:
      a->FSubQueryKindList.push_back(0);
      pass_on(1);
      break;
    case 233: a->FSubQueryKindList.push_back(0); set(arg(2), 0); break;
    case 234:
      a->FSubQueryKindList.push_back(1);
      if (!a->FSubQueryList.empty()) a->FSubQueryList.back()->FSubqueryKind = TSubqueryKind::skAll;
      set(arg(2), 0);
      break;
    case 236:
      if (!a->FSubQueryList.empty()) a->FSubQueryList.back()->FStatement = TSQLStatement::ssUnion;
      break;
    case 238: a->FDoSelectAll = true; break;
    case 241: a->FIsDistinct = true; break;
    case 242:
      BeginSubquery();
      // TOP before SELECT limits groups and TOP after it rows, as at top level.
      CurrentAnalizer()->FTopNInSelect = FtempTopNInSelect;
      CurrentAnalizer()->FTopNInGroupBy = FtempTopNInGroupBy;
      break;
    case 243: FtempTopNInGroupBy = 0; break;
    case 244: FtempTopNInGroupBy = to_int(arg(2)); break;
    case 245: FtempTopNInSelect = 0; break;
    case 246: FtempTopNInSelect = to_int(arg(2)); break;
    case 247: EndSubquery(); break;
    case 249: set(arg(2)); break;
    case 252:
      AddGroupBy(arg_text(1));
      break;
    case 253:
      AddGroupBy(arg_text(3));
      break;
    case 254:
      set(field_marker(arg_text(1)));
      break;
    case 255: case 256: only_pass_on(); break;
    case 258:
      AddHavingColumn(arg(2));
      a->FHavingCol = a->FColumnList.Count() - 1;
      break;
    case 263:
    case 264:
      AddOrderBy(arg_text(1), false);
      break;
    case 265:
      AddOrderBy(arg_text(1), true);
      break;
    default: no_action(); break;
  }
}

// UPDATE, DELETE, INSERT, table and index definitions, TRANSFORM, UNION.
void TqdParser::actions_changes(int rule) {
  TSqlAnalizer* a = CurrentAnalizer();
  static constexpr int kFieldTypes[] = {345, 354, 346, 347, 348, 349, 355, 350};
  if (rule >= 308 && rule <= 315) {
    SetPendingFieldType(kFieldTypes[rule - 308], 0, 0, 0, 0);
    return;
  }
  switch (rule) {
    case 268: a->FUpdateColumnList.SyntaxUsed = 0; break;
    case 269: a->FUpdateColumnList.SyntaxUsed = 1; break;
    case 272: AddUpdateColumn(arg(1), arg(3)); break;
    case 273: AddUpdateColumn(arg(1), ""); break;
    case 276: case 277: ++FNumInserts; break;
    case 278: {
      // The item of the statement just read: the counter has not moved yet.
      TInsertItem* item = CurrentInsert();
      item->TableName = FIsFullPath ? UnquoteToken(arg(3)) : arg(3);
      item->IsFullPath = FIsFullPath;
      // A value list always has a value: without one, the subquery just
      // read gives the rows.
      if (item->ExprList.Count() == 0 && !a->FSubQueryList.empty()) {
        item->NumSubquery = static_cast<int>(a->FSubQueryList.size()) - 1;
      }
      break;
    }
    case 281: FIsFullPath = false; break;
    case 282: FIsFullPath = true; break;
    case 285: CurrentInsert()->FieldNames.Add(arg(1)); break;
    case 286: CurrentInsert()->FieldNames.Add(arg(3)); break;
    case 289: CurrentInsert()->ExprList.Add(arg(1)); break;
    case 290: CurrentInsert()->ExprList.Add(arg(3)); break;
    case 291: case 292: only_pass_on(); break;
    case 294: case 295: ++FNumTables; break;
    case 296: CurrentAlterTable()->TableName = UnquoteToken(arg(3)); break;
    case 299: AddAlterField(arg(3), false); break;
    case 300: AddAlterField(arg(3), true); break;
    case 304: case 305: ++FNumTables; break;
    case 306: CurrentCreateTable()->TableName = UnquoteToken(arg(3)); break;
    case 307: SetPendingFieldType(344, 0, 0, to_int(arg(3)), 0); break;
    case 316: SetPendingFieldType(350, to_int(arg(3)), 0, 0, 0); break;
    case 317: SetPendingFieldType(350, to_int(arg(3)), to_int(arg(5)), 0, 0); break;
    case 318: SetPendingFieldType(356, 0, 0, 0, 0); break;
    case 319: SetPendingFieldType(359, 0, 0, 0, to_int(arg(3))); break;
    case 320: AddCreateField(arg(1)); break;
    case 321: AddCreateField(arg(3)); break;
    case 324: AddPrimaryKeyField(arg(1)); break;
    case 325: AddPrimaryKeyField(arg(3)); break;
    case 326:
      a->extras_to_write().FIndexName = arg(5);
      a->extras_to_write().FIndexTable = UnquoteToken(arg(7));
      break;
    case 328: a->extras_to_write().FIndexUnique = true; break;
    case 331: a->extras_to_write().FIndexDescending = true; break;
    case 332: a->extras_to_write().FIndexColumnList.Add(arg(1)); break;
    case 333: a->extras_to_write().FIndexColumnList.Add(arg(3)); break;
    case 334: a->extras_to_write().FIndexTable = UnquoteToken(arg(3)); break;
    case 335:
      a->extras_to_write().FIndexTable = UnquoteToken(arg(3));
      a->extras_to_write().FIndexName = arg(4);
      break;
    case 336: a->extras_to_write().FPivotStr = arg(5); break;
    case 337: AddColumn(arg(1), true); break;
    case 338: AddColumn(arg(3), true); break;
    case 343: a->FSubqueryInPivotPredicate = true; break;
    case 344: a->extras_to_write().FPivotInList.Add(strip_quotes(arg(1))); break;
    case 345: a->extras_to_write().FPivotInList.Add(strip_quotes(arg(3))); break;
    case 347: a->FDoSelectAll = true; break;
    case 350: a->FIsDistinct = true; break;
    case 351: {
      auto second = std::make_unique<TSqlAnalizer>(a->FParentAnalizer, a->FQandor);
      TSqlAnalizer* next = second.get();
      a->FUnionAnalizer = std::move(second);
      FCurrAnalizer = next;
      break;
    }
    default: no_action(); break;
  }
}

}  // namespace sql
