// Name resolution of the expression parser: what a name, with or without an
// argument list, compiles to; and parameters.
#include <algorithm>
#include <string_view>

#include "platform/utf8_chars.h"
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/expression/qdfunctions.h"
#include "sql/results/qdresultset.h"
#include "sql/parse/qexpryacc.h"

namespace sql {

namespace {

// The kind picks the node class that builtin_function makes. Names sharing a class, as for
// kString, kMath and kDecode, are told apart by the code beside them. A new kind needs its own
// case in that switch: without one the search runs on past the row and the name ends as an unknown
// identifier.
enum class Builtin {
  kString,
  kNull,
  kMath,
  kLeft,
  kRight,
  kDecode,
  kFormatDateTime,
  kFormatFloat,
  kFormat,
  kDecodeExpr,
  kMinOf,
  kMaxOf,
  kLike,
  kNotLike,
  kAscii
};

// The code is cast back according to the kind, so a value of the wrong enum in a row would compile
// and silently select another function. Kinds that take no code have 0 there.
struct BuiltinName {
  std::string_view name;
  Builtin kind;
  int code;  // the TSF, TMF or TDecodeKind value
};

// Searched from the top with an exact comparison, so names must be in upper case and the first
// equal row counts. Two names may share a kind and code: SUBSTRING compiles just as COPY does,
// CHARINDEX as POS. NOW, SQLTRIM, ROUNDDEC, TRUNCDEC and ISNULL have no row, because resolve_name
// accepts them by their arguments.
constexpr BuiltinName kBuiltins[] = {
    {"LTRIM", Builtin::kString, static_cast<int>(TSF::sfLTrim)},
    {"RTRIM", Builtin::kString, static_cast<int>(TSF::sfRTrim)},
    {"TRIM", Builtin::kString, static_cast<int>(TSF::sfTrim)},
    {"NULL", Builtin::kNull, 0},
    {"TRUNC", Builtin::kMath, static_cast<int>(TMF::mfTrunc)},
    {"ROUND", Builtin::kMath, static_cast<int>(TMF::mfRound)},
    {"ABS", Builtin::kMath, static_cast<int>(TMF::mfAbs)},
    {"ARCTAN", Builtin::kMath, static_cast<int>(TMF::mfArcTan)},
    {"COS", Builtin::kMath, static_cast<int>(TMF::mfCos)},
    {"SIN", Builtin::kMath, static_cast<int>(TMF::mfSin)},
    {"EXP", Builtin::kMath, static_cast<int>(TMF::mfExp)},
    {"FRAC", Builtin::kMath, static_cast<int>(TMF::mfFrac)},
    {"INT", Builtin::kMath, static_cast<int>(TMF::mfInt)},
    {"LN", Builtin::kMath, static_cast<int>(TMF::mfLn)},
    {"PI", Builtin::kMath, static_cast<int>(TMF::mfPi)},
    {"SQR", Builtin::kMath, static_cast<int>(TMF::mfSqr)},
    {"SQRT", Builtin::kMath, static_cast<int>(TMF::mfSqrt)},
    {"POWER", Builtin::kMath, static_cast<int>(TMF::mfPower)},
    {"UPPER", Builtin::kString, static_cast<int>(TSF::sfUpper)},
    {"LOWER", Builtin::kString, static_cast<int>(TSF::sfLower)},
    {"COPY", Builtin::kString, static_cast<int>(TSF::sfCopy)},
    {"SUBSTRING", Builtin::kString, static_cast<int>(TSF::sfCopy)},
    {"POS", Builtin::kString, static_cast<int>(TSF::sfPos)},
    {"CHARINDEX", Builtin::kString, static_cast<int>(TSF::sfPos)},
    {"LENGTH", Builtin::kString, static_cast<int>(TSF::sfLength)},
    {"LEFT", Builtin::kLeft, 0},
    {"RIGHT", Builtin::kRight, 0},
    {"YEAR", Builtin::kDecode, static_cast<int>(TDecodeKind::dkYear)},
    {"MONTH", Builtin::kDecode, static_cast<int>(TDecodeKind::dkMonth)},
    {"DAY", Builtin::kDecode, static_cast<int>(TDecodeKind::dkDay)},
    {"HOUR", Builtin::kDecode, static_cast<int>(TDecodeKind::dkHour)},
    {"MIN", Builtin::kDecode, static_cast<int>(TDecodeKind::dkMin)},
    {"SEC", Builtin::kDecode, static_cast<int>(TDecodeKind::dkSec)},
    {"MSEC", Builtin::kDecode, static_cast<int>(TDecodeKind::dkMSec)},
    {"FORMATDATETIME", Builtin::kFormatDateTime, 0},
    {"FORMATFLOAT", Builtin::kFormatFloat, 0},
    {"FORMAT", Builtin::kFormat, 0},
    {"DECODE", Builtin::kDecodeExpr, 0},
    {"MINOF", Builtin::kMinOf, 0},
    {"MAXOF", Builtin::kMaxOf, 0},
    {"SQLLIKE", Builtin::kLike, 0},
    {"SQLNOTLIKE", Builtin::kNotLike, 0},
    {"ASCII", Builtin::kAscii, 0},
};

// A null list and an empty one both count as 0; code that must tell a bare name from a call tests
// the pointer itself.
int argument_count(const ParamListPtr& args) { return args ? args->Count() : 0; }

}  // namespace

// Knows the table's names alone: the answer is false for NOW or ISNULL, and for a function that
// only the query's UDFs supply.
bool is_builtin_function(std::string_view name) {
  for (const BuiltinName& b : kBuiltins) {
    if (b.name == name) return true;
  }
  return false;
}

// The list is moved from only once a row matches, so on nullptr the caller still owns it intact.
// The number of arguments is not checked here: whatever the list holds, null included, goes to the
// node's constructor.
ExprPtr TExprParser::builtin_function(const std::string& name, ParamListPtr& args) {
  for (const BuiltinName& b : kBuiltins) {
    if (b.name != name) continue;
    switch (b.kind) {
      case Builtin::kString:
        return std::make_unique<TStringExpression>(std::move(args), static_cast<TSF>(b.code));
      case Builtin::kNull:
        return std::make_unique<TNULLValueExpr>(std::move(args));
      case Builtin::kMath:
        return std::make_unique<TMathExpression>(std::move(args), static_cast<TMF>(b.code));
      case Builtin::kLeft:
        return std::make_unique<TLeftExpr>(std::move(args));
      case Builtin::kRight:
        return std::make_unique<TRightExpr>(std::move(args));
      case Builtin::kDecode:
        return std::make_unique<TDecodeDateTimeExpr>(std::move(args),
                                                     static_cast<TDecodeKind>(b.code));
      case Builtin::kFormatDateTime:
        return std::make_unique<TFormatDateTimeExpr>(std::move(args));
      case Builtin::kFormatFloat:
        return std::make_unique<TFormatFloatExpr>(std::move(args));
      case Builtin::kFormat:
        return std::make_unique<TFormatExpr>(std::move(args));
      case Builtin::kDecodeExpr:
        return std::make_unique<TDecodeExpr>(std::move(args));
      case Builtin::kMinOf:
        // One class serves both names, the flag being true for MINOF and false for MAXOF.
        return std::make_unique<TMinMaxOfExpr>(std::move(args), true);
      case Builtin::kMaxOf:
        return std::make_unique<TMinMaxOfExpr>(std::move(args), false);
      case Builtin::kLike:
        return std::make_unique<TSQLLikeExpr>(std::move(args), false);
      case Builtin::kNotLike:
        return std::make_unique<TSQLLikeExpr>(std::move(args), true);
      case Builtin::kAscii:
        return std::make_unique<TASCIIExpr>(std::move(args));
    }
  }
  return nullptr;
}

// Needs a non-null fAnalizer, which both callers test first. A column of the join result wins over
// a data set's field, and then neither the CheckData counts nor the referenced data sets change.
void TExprParser::push_field(std::string qualifier, std::string name) {
  // qualifier.NAME, made only for those who read it: most compiles have no
  // join result and keep no references.
  const auto reference = [&] { return qualifier + "." + name; };
  ExprPtr node;
  if (TResultSet* result = fAnalizer->JoinResultSet()) {
    if (TqdField* column = result->FindField(reference())) {
      node = std::make_unique<TResultSetFieldExpr>(nullptr, column);
    }
  }
  if (!node) {
    ExprDataSet* dataset = fAnalizer->FindExprDataSet(qualifier);
    if (dataset == nullptr) throw EExpression("DataSet " + qualifier + " doesn't exists");
    // RefCount counts fields of the default data set, while FieldCount below counts those of every
    // data set looked up here.
    if (dataset == fDefaultDataSet) ++CheckData.RefCount;
    fFieldDataSets.add(dataset);
    if (fReferencedDataSets != nullptr) {
      // One item per data set, with the number of its references: A.X + A.Y + B.Z leaves A with 2
      // and B with 1.
      const int at = fReferencedDataSets->IndexOf(dataset);
      if (at >= 0) {
        ++fReferencedDataSets->GetItem(at)->Count;
      } else {
        TReferencedDataSetItem* item = fReferencedDataSets->Add();
        item->DataSet = dataset;
        item->Count = 1;
      }
    }
    ExprField* field = dataset->FindField(name);
    if (field == nullptr) throw EExpression("Field Name " + name + " not found");
    // Must come before the node is made: the lambda reads qualifier and name by reference, and the
    // next line moves both away.
    if (fKeepIdReferences) add_id_reference(reference());
    node = std::make_unique<TFieldExpr>(std::move(qualifier), std::move(name), field, fAnalizer->Qandor());
    if (CheckData.RefCount == 1) CheckData.Field = field;
    ++CheckData.FieldCount;
    // The count goes on past kMaxFields but the array does not, so a reader must bound its index
    // by both. The third field goes to Fields[2].
    if (CheckData.FieldCount <= TCheckData::kMaxFields) {
      CheckData.Fields[static_cast<std::size_t>(CheckData.FieldCount - 1)] = field;
    }
  } else if (fKeepIdReferences) {
    // Both strings are still whole here, as the join result's node did not take them.
    add_id_reference(reference());
  }
  // A field is a leaf: it does not make the expression complex.
  push(std::move(node), 1, false);
}

// Each reference is kept once, in the order of first use.
void TExprParser::add_id_reference(const std::string& reference) {
  if (fIdReferences.IndexOf(reference) < 0) fIdReferences.Add(reference);
}

// The order of the tests decides what a name means: qualified field, names with conditions on
// their arguments, filter field, then UDF and table function. A name that fails its condition is
// not an error yet but falls through, so SQLTRIM with two arguments reaches function_call and is
// unknown unless a UDF accepts it.
void TExprParser::resolve_name() {
  // The return matters as much as the report, since back() on an empty container is undefined.
  if (fNames.empty()) {
    yyerror("Operand expected");
    yyabort();
    return;
  }
  // Moved into a local before the pop, so that the reference to its name stays valid to the end of
  // the method.
  const PendingName pending = std::move(fNames.back());
  fNames.pop_back();
  const std::string& name = pending.name;
  int depth = 0;
  // Sets depth through the reference; the node made from the arguments is pushed one level above
  // it.
  ParamListPtr args = take_arguments(depth);
  const int count = argument_count(args);

  // With an argument list the name is taken for a function, and the qualifier plays no part in the
  // tests below.
  if (fAnalizer != nullptr && !pending.qualifier.empty() && !args) {
    push_field(pending.qualifier, name);
    return;
  }
  const auto complex = [&](ExprPtr node) { push(std::move(node), depth + 1); };
  // A bare NOW is taken before the filter fields are searched, so it hides a field of that name.
  // With a list it goes on to function_call, the flag already set.
  if (name == "NOW") {
    CheckData.HasMorefunctions = true;
    if (!args) {
      complex(std::make_unique<TNowExpr>(nullptr));
      return;
    }
  }
  if (name == "SQLTRIM" && count == 3) {
    // Evaluated while parsing, and before the list is moved into the node. The length is in
    // characters, not bytes: a two-byte "é" passes, "ab" throws.
    const std::string trimmed = args->AsString(0);
    if (trimmed.empty() || platform::utf8_length(trimmed) != 1) {
      throw EExpression("Length of trimmed char in TRIM function must be 1");
    }
    CheckData.HasMorefunctions = true;
    complex(std::make_unique<TSQLTrimExpr>(std::move(args)));
    return;
  }
  // Other argument types fall through to function_call, where the table has no such name.
  if ((name == "ROUNDDEC" || name == "TRUNCDEC") && count == 2) {
    const TExprType value_type = args->ExprType(0);
    if ((value_type == TExprType::ttFloat || value_type == TExprType::ttInteger) &&
        args->ExprType(1) == TExprType::ttInteger) {
      CheckData.HasMorefunctions = true;
      complex(std::make_unique<TRoundDecExpr>(std::move(args), name == "ROUNDDEC"));
      return;
    }
  }
  // The executor's names for subqueries and aggregates (sql/execution/);
  // SQL text cannot write them, since no SQL name begins with "_".
  if (fAnalizer != nullptr && name == "__SUBQUERY" && count == 1) {
    // The number is read now and the node keeps just that, so the list ends with this call.
    complex(std::make_unique<TSubqueryRefExpr>(static_cast<int>(args->AsInteger(0))));
    return;
  }
  // Both numbers are read while parsing and fAnalizer supplies the node. The list is never moved
  // from, which lets the error still read its second number.
  if (fAnalizer != nullptr && name == "__SCALARSUBQUERY" && count == 2) {
    ExprPtr node = fAnalizer->ScalarSubquery(static_cast<int>(args->AsInteger(0)),
                                             static_cast<int>(args->AsInteger(1)));
    if (!node) throw EQandorError("Subquery " + std::to_string(args->AsInteger(1)) + " does not exist");
    complex(std::move(node));
    return;
  }
  if (fAnalizer != nullptr && name == "__AGGREGATE" && count == 2) {
    ExprPtr node = fAnalizer->AggregateValue(static_cast<int>(args->AsInteger(0)),
                                             static_cast<int>(args->AsInteger(1)));
    if (!node) throw EQandorError("Aggregate " + std::to_string(args->AsInteger(1)) + " does not exist");
    complex(std::move(node));
    return;
  }
  // Taken ahead of function_call, so a UDF named ISNULL is asked only for other argument counts.
  if (name == "ISNULL" && count == 2) {
    isnull_call(std::move(args), depth);
    return;
  }
  // Without an analyzer a bare name is first tried as a field of the default data set. A field
  // called PI therefore hides the function PI, and a name that is no field goes on to
  // function_call.
  if (fAnalizer == nullptr && fDefaultDataSet != nullptr && !args) {
    if (ExprField* field = fDefaultDataSet->FindField(name)) {
      complex(std::make_unique<TFilterFieldExpr>(nullptr, field));
      return;
    }
  }
  function_call(name, pending.written, std::move(args), depth);
}

void TExprParser::isnull_call(ParamListPtr args, int depth) {
  CheckData.HasMorefunctions = true;
  push(std::make_unique<TISNULLExpr>(std::move(args)), depth + 1);
}

// Lookups use name; written serves the error message alone. UDFs are asked before the table, so
// one that accepts UPPER replaces the built-in.
void TExprParser::function_call(const std::string& name, std::string_view written, ParamListPtr args,
                                int depth) {
  const auto complex = [&](ExprPtr node) { push(std::move(node), depth + 1); };
  if (fAnalizer != nullptr) {
    ExprQuery* query = fAnalizer->Qandor();
    if (query != nullptr && query->HasUDF()) {
      TExprType type = TExprType::ttString;
      int max_len = 0;
      bool accept = false;
      // Passes a bare pointer, null for a name without a list, and ownership stays here. The
      // values set above stand unless the check changes them, so a check that leaves accept alone
      // declines.
      query->UDFCheck(name, args.get(), type, max_len, accept);
      if (accept) {
        CheckData.HasMorefunctions = true;
        complex(std::make_unique<TUDFExpr>(std::move(args), query, name, type, max_len));
        return;
      }
    }
  }
  // The list is still whole, since the UDF branch moves it only when it returns.
  if (ExprPtr node = builtin_function(name, args)) {
    complex(std::move(node));
    return;
  }
  yyerror("Unknown Identifier " + std::string(written));
  yyabort();
}

// A parameter that fAnalizer maps to a field compiles exactly as that field would, through
// push_field, with both parts upper-cased first.
void TExprParser::parameter(const std::string& name) {
  ExprQuery* query = fAnalizer ? fAnalizer->Qandor() : nullptr;
  if (fAnalizer != nullptr) {
    std::string qualifier, field;
    if (fAnalizer->ParamAsField(name, qualifier, field)) {
      push_field(upper_text(qualifier), upper_text(field));
      return;
    }
  }
  // Without an analyzer there is no query to search, so a parameter there always ends in the error
  // below.
  ExprParam* param = query ? query->FindParam(name) : nullptr;
  if (param == nullptr)
    throw EQandorError("Parameter " + name + " not found in the list of params");
  push(std::make_unique<TExplicitParamExpr>(fAnalizer, param), 1, false);
}

}  // namespace sql
