/*
 * Computes the values of expression nodes that read dataset fields, query parameters, host
 * functions or their own arguments. A field node first asks whether its dataset is disabled, then
 * takes the most direct way it has: the dataset's plain read, the text field itself, or the
 * ExprField adapter. Plain reads leave their result in one mutable slot of the node, so even a
 * const read replaces what the previous one found. Parameter nodes look for their source again at
 * each typed read, which may open the master dataset. Field, filter and parameter nodes share one
 * mapping from field kinds to expression types.
 */
#include "sql/expression/qexpr_nodes.h"

#include <cmath>

#include "platform/dataset.h"
#include "platform/datetime.h"
#include "platform/utf8_chars.h"

namespace sql {

namespace {

using FT = TFieldType;

// Blobs are binary data: read as integers with an empty text.
bool binary_kind(FT type) { return type == FT::ftBlob; }

// The characters of a field's longest text: its width, or ten for a memo.
std::int64_t longest_text_of(const ExprField& field) {
  const FT type = field.DataType();
  // A negative size becomes 0, because MaxString casts the result to size_t to build a text of
  // that length.
  if (type == FT::ftString || type == FT::ftWideString) return std::max(field.Size(), 0);
  if (type == FT::ftMemo) return 10;
  return 0;
}

}  // namespace

TExprType field_expr_type(TFieldType type) {
  switch (type) {
    case FT::ftSmallint:
    case FT::ftInteger:
    case FT::ftLargeint:
    case FT::ftBlob:
      return TExprType::ttInteger;
    case FT::ftBoolean:
      return TExprType::ttBoolean;
    case FT::ftFloat:
    case FT::ftCurrency:
    case FT::ftDate:
    case FT::ftTime:
    case FT::ftDateTime:
      return TExprType::ttFloat;
    case FT::ftUnknown:
    case FT::ftString:
    case FT::ftWideString:
    case FT::ftMemo:
      return TExprType::ttString;
  }
  // Reached only by a value outside the cases above. Without a default label, a compiler can warn
  // when a new TFieldType has no case.
  return TExprType::ttString;
}

// ------------------------------------------------------------- TFieldExpr

TFieldExpr::TFieldExpr(std::string Qualifier, std::string Name, ExprField* F, ExprQuery* Qandor)
    : TFunction(nullptr, kNodeKind),
      FQualifier(std::move(Qualifier)),
      FName(std::move(Name)),
      FField(F),
      FDataSet(F->DataSet()),
      FQandor(Qandor),
      FType(field_expr_type(F->DataType())),
      FPlain(F->PlainNumber()),
      FPlainWhole(FPlain != nullptr && FType == TExprType::ttInteger),
      FText(F->PlainText()) {}

const TParameterList* TFieldExpr::arguments() const {
  // Built at the first request and then kept, so later calls return the same list and the pointer
  // holds as long as the node.
  if (!FNames) {
    std::vector<ExprPtr> names;
    names.reserve(2);
    names.push_back(std::make_unique<TStringLiteral>(FQualifier));
    names.push_back(std::make_unique<TStringLiteral>(FName));
    FNames = MakeParameterList(std::move(names));
  }
  return FNames.get();
}

// REQUIRES: FPlain non-null; callers test FPlain or FPlainWhole first. The counter moves for NULL
// values too, since it counts reads and not values found.
bool TFieldExpr::read_plain() const {
  ++FPlainReads;
  FPlain->DataSet().ReadPlainValues(&FPlain, 1, &FPlainValue);
  return FPlainValue.has;
}


std::string TFieldExpr::MaxString() const { return std::string(static_cast<std::size_t>(longest_text_of(*FField)), 'X'); }

// The same number as the length of MaxString, without building the text: 20 for a string field of
// size 20, 10 for a memo, 0 for a number.
std::int64_t TFieldExpr::MaxChars() const { return longest_text_of(*FField); }

std::string TFieldExpr::AsString() const {
  if (disabled() || binary_kind(FField->DataType())) return {};
  return FField->AsString();
}

double TFieldExpr::AsFloat() const {
  if (disabled()) return 0;
  if (FPlain == nullptr) return FField->AsFloat();
  // NULL reads as 0, as the field's AsFloat.
  if (!read_plain()) return 0;
  return FPlainWhole ? static_cast<double>(FPlainValue.whole) : FPlainValue.number;
}

std::int64_t TFieldExpr::AsInteger() const {
  if (disabled()) return 0;
  // FPlainWhole implies that FPlain is set, so read_plain may be called below. A plain field with
  // decimals goes to the adapter here, which decides how it becomes whole.
  if (!FPlainWhole) return FField->AsInteger();
  return read_plain() ? FPlainValue.whole : 0;
}

bool TFieldExpr::AsBoolean() const { return disabled() ? false : FField->AsBoolean(); }

bool TFieldExpr::IsNull() const { return disabled() || FField->IsNull(); }

bool TFieldExpr::ReadString(std::string& out) const {
  if (disabled()) return false;
  if (FText != nullptr) return FText->ReadAsString(out);
  // A blob that is not NULL returns true with an empty text, which keeps it distinct from NULL.
  // The text must be cleared, as the caller's string may still hold an earlier value.
  if (binary_kind(FField->DataType())) {
    if (FField->IsNull()) return false;
    out.clear();
    return true;
  }
  return FField->ReadString(out);
}

bool TFieldExpr::ReadText(std::string_view& out, std::string& room) const {
  if (FText == nullptr) return TExpression::ReadText(out, room);
  if (disabled()) return false;
  // The dataset's plain read of a text is ReadAsString's text, viewed in
  // the record where it needs no decoding. FPlainValue is free: a text
  // field is never FPlain.
  FText->DataSet().ReadPlainValues(&FText, 1, &FPlainValue);
  // The view is set before NULL is known, so only the return value tells whether it may be used.
  // It owns no characters and should not be kept once the record moves or the node is read again.
  // On this path room stays untouched.
  out = FPlainValue.text;
  return FPlainValue.has;
}

bool TFieldExpr::ReadFloat(double& out) const {
  if (disabled()) return false;
  if (FPlain == nullptr) return FField->ReadFloat(out);
  // A whole number's float is its whole value, as the field's ReadAsFloat.
  if (!read_plain()) return false;
  out = FPlainWhole ? static_cast<double>(FPlainValue.whole) : FPlainValue.number;
  return true;
}

bool TFieldExpr::ReadInteger(std::int64_t& out) const {
  if (disabled()) return false;
  // A decimal's whole value is rounded by the field's own read.
  if (!FPlainWhole) return FField->ReadInteger(out);
  if (!read_plain()) return false;
  out = FPlainValue.whole;
  return true;
}

// ------------------------------------------------------- TSubqueryRefExpr

bool TSubqueryRefExpr::AsBoolean() const {
  throw EExpression("Subquery " + std::to_string(FIndex) + " must be compared with a value");
}

// --------------------------------------------------------------- TNowExpr

double TNowExpr::AsFloat() const { return platform::Now(); }

// ----------------------------------------------------------- TSQLTrimExpr

std::string TSQLTrimExpr::trimmed(const std::string& s) const {
  const std::string text = Param(0).AsString();
  // Only the first character of the argument counts, taken with all its bytes. An empty argument
  // leaves c empty, and then nothing is cut; without the test below, an empty c would match
  // forever.
  const std::string c(text, 0, text.empty() ? 0 : platform::utf8_char_size(text, 0));
  const std::int64_t where = Param(2).AsInteger();
  if (where < 0 || where > 2) return {};
  std::size_t first = 0;
  std::size_t last = s.size();
  if (!c.empty()) {
    if (where == 0 || where == 2) {
      while (first < last && s.compare(first, c.size(), c) == 0) first += c.size();
    }
    if (where == 1 || where == 2) {
      // The length test keeps last - c.size() from wrapping below zero and the trailing cut from
      // reaching into the leading one. With c "x" and p 2, "xxaxx" gives first 2 and last 3, so
      // "a"; "xxx" gives first 3 and this loop never runs.
      while (last - first >= c.size() && s.compare(last - c.size(), c.size(), c) == 0) {
        last -= c.size();
      }
    }
  }
  return s.substr(first, last - first);
}

std::string TSQLTrimExpr::AsString() const { return trimmed(Param(1).AsString()); }

std::string TSQLTrimExpr::MaxString() const { return trimmed(Param(1).MaxString()); }

// ---------------------------------------------------------- TRoundDecExpr

double TRoundDecExpr::AsFloat() const {
  const double v = Param(0).AsFloat();
  const std::int64_t d = Param(1).AsInteger();
  // From 2^52 on a double has no fraction: nothing is left to drop.
  constexpr double kNoFraction = 4503599627370496.0;
  // Adding 0.5 before floor sends halves upward for negative numbers too: -2.5 becomes -2, and 2.5
  // becomes 3. Truncation makes 2.7 and -2.7 into 2 and -2.
  const auto drop = [this](double x) {
    if (std::fabs(x) >= kNoFraction) return x;
    return FIsRound ? std::floor(x + 0.5) : std::trunc(x);
  };
  // Beyond these exponents 10^d is not a finite double.
  constexpr std::int64_t kMaxExponent = 308;
  if (d >= 0) {
    if (d > kMaxExponent) return v;
    const double scale = std::pow(10.0, static_cast<double>(d));
    const double x = v * scale;
    // The product can overflow although both factors are finite, as 1e10 with d 300 does; v is
    // then returned as it came. Otherwise 1.25 with d 1 becomes 12.5, then 13 and 1.3 when
    // rounding, or 12 and 1.2 when cutting.
    if (!std::isfinite(x)) return v;
    return drop(x) / scale;
  }
  // Any finite double is below half of 10^309, so it rounds or cuts to 0. Leaving here also means
  // that -d below is never taken of the smallest 64-bit integer.
  if (d < -kMaxExponent) return drop(0.0);
  const double scale = std::pow(10.0, static_cast<double>(-d));
  // Dividing first moves the wanted digit to the units place: -1250 with d -2 becomes -12.5, which
  // rounds to -12 and gives -1200.
  return drop(v / scale) * scale;
}

// ------------------------------------------------------------ TISNULLExpr

bool TISNULLExpr::AsBoolean() const {
  const bool is_null = Param(0).IsNull();
  return Param(1).AsBoolean() ? is_null : !is_null;
}

// --------------------------------------------------------------- TUDFExpr

TUDFExpr::TUDFExpr(ParamListPtr ParameterList, ExprQuery* Qandor, std::string Identifier,
                   TExprType Resulttype, int MaxLen)
    : TFunction(std::move(ParameterList)),
      FQandor(Qandor),
      FIdentifier(std::move(Identifier)),
      FResulttype(Resulttype),
      FMaxLen(MaxLen) {}

std::string TUDFExpr::MaxString() const {
  if (FResulttype != TExprType::ttString) return {};
  // A text function without a positive length still reports one character. The host is not called
  // for this.
  return std::string(static_cast<std::size_t>(FMaxLen > 0 ? FMaxLen : 1), 'x');
}

platform::Variant TUDFExpr::solve() const {
  // Starts out Null, so a host that sets nothing leaves Null, which the typed reads test before
  // they convert. Each of those reads makes one host call, with whatever effects the host function
  // has.
  platform::Variant value;
  FQandor->UDFSolve(FIdentifier, FParameterList.get(), value);
  return value;
}

std::string TUDFExpr::AsString() const {
  const platform::Variant v = solve();
  return v.IsNull() ? std::string() : v.AsString();
}

double TUDFExpr::AsFloat() const {
  const platform::Variant v = solve();
  return v.IsNull() ? 0.0 : v.AsDouble();
}

std::int64_t TUDFExpr::AsInteger() const {
  const platform::Variant v = solve();
  return v.IsNull() ? 0 : v.AsInt64();
}

bool TUDFExpr::AsBoolean() const {
  const platform::Variant v = solve();
  return v.IsNull() ? false : v.AsBoolean();
}

// ------------------------------------------------------- TFilterFieldExpr

TExprType TFilterFieldExpr::ExprType() const {
  // Asked of the field at each call, where TFieldExpr keeps the type it found at construction.
  return field_expr_type(fField->DataType());
}

std::string TFilterFieldExpr::AsString() const {
  return binary_kind(fField->DataType()) ? std::string() : fField->AsString();
}

// ----------------------------------------------------- TExplicitParamExpr

ExprField* TExplicitParamExpr::master_field(bool& has_source) const {
  // Three outcomes for the callers: has_source false means the parameter's own value, true with a
  // field means that field's value, and true with nullptr means the empty default. A missing query
  // counts as having no data source.
  ExprQuery* query = fAnalizer->Qandor();
  has_source = query != nullptr && query->HasDataSource();
  if (!has_source) return nullptr;
  ExprDataSet* master = query->MasterDataSet();
  if (master == nullptr) return nullptr;
  // Opening comes before the lookup, and it happens for ExprType as well, so merely asking for the
  // type can open the master dataset.
  if (!master->Active()) master->Open();
  return master->FindField(fParam->Name());
}

TExprType TExplicitParamExpr::ExprType() const {
  bool has_source = false;
  const ExprField* field = master_field(has_source);
  // Must come before the next line, which reads the field without a null test.
  if (has_source && field == nullptr) return TExprType::ttString;
  const FT t = has_source ? field->DataType() : fParam->DataType();
  // A blob parameter stays binary even when the master gives a field.
  if (t != FT::ftMemo && fParam->DataType() == FT::ftBlob) return TExprType::ttInteger;
  return field_expr_type(t);
}

std::string TExplicitParamExpr::AsString() const {
  bool has_source = false;
  const ExprField* field = master_field(has_source);
  if (!has_source) return fParam->AsString();
  return field ? field->AsString() : std::string();
}

double TExplicitParamExpr::AsFloat() const {
  bool has_source = false;
  const ExprField* field = master_field(has_source);
  if (!has_source) return fParam->AsFloat();
  return field ? field->AsFloat() : 0.0;
}

std::int64_t TExplicitParamExpr::AsInteger() const {
  bool has_source = false;
  const ExprField* field = master_field(has_source);
  if (!has_source) return fParam->AsInteger();
  return field ? field->AsInteger() : 0;
}

bool TExplicitParamExpr::AsBoolean() const {
  bool has_source = false;
  const ExprField* field = master_field(has_source);
  if (!has_source) return fParam->AsBoolean();
  return field ? field->AsBoolean() : false;
}

// -------------------------------------------------- TReferencedDatasetList

TReferencedDataSetItem* TReferencedDatasetList::Add() {
  // Items are held by pointer, so the returned address stays valid while the list grows, until
  // Clear or the list's end. The caller fills in DataSet and Count; no search for an equal dataset
  // is made here.
  items_.push_back(std::make_unique<TReferencedDataSetItem>());
  items_.back()->FReferencedDataSets = this;
  return items_.back().get();
}

int TReferencedDatasetList::IndexOf(const ExprDataSet* DataSet) const {
  for (int i = 0; i < GetCount(); ++i) {
    // Compares addresses, not names, so two adapters over one dataset would count as different.
    if (items_[static_cast<std::size_t>(i)]->DataSet == DataSet) return i;
  }
  return -1;
}

}  // namespace sql
