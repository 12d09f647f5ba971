/*
 * Connects compiled expressions to the platform's datasets, fields and parameters. A name is
 * looked up in the platform object or the host, and the result goes through TExprBindings, which
 * returns the one adapter made for that object. A failed lookup stays nullptr all the way to the
 * caller. The source_of functions go the other way, from an adapter back to the object it wraps.
 */
#include "sql/binding/expr_adapters.h"

#include <typeinfo>

#include "sql/base/qdmiscel.h"

namespace sql {

std::string TFieldExprAdapter::AsString() const {
  return field_.DataType() == TFieldType::ftBlob ? std::string() : field_.AsString();
}

double TFieldExprAdapter::AsFloat() const {
  return field_.DataType() == TFieldType::ftBlob ? 0.0 : field_.AsFloat();
}

std::int64_t TFieldExprAdapter::AsInteger() const {
  return field_.DataType() == TFieldType::ftBlob ? 0 : field_.AsInteger();
}

bool TFieldExprAdapter::ReadString(std::string& out) const {
  return field_.DataType() == TFieldType::ftBlob ? ExprField::ReadString(out) : field_.ReadAsString(out);
}

bool TFieldExprAdapter::ReadFloat(double& out) const {
  return field_.DataType() == TFieldType::ftBlob ? ExprField::ReadFloat(out) : field_.ReadAsFloat(out);
}

// Hands out the field itself only for the listed number types. Other types, dates and booleans
// among them, give nullptr, and the caller has to read through the adapter.
const platform::TField* TFieldExprAdapter::PlainNumber() const {
  switch (field_.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: return &field_;
    default: return nullptr;
  }
}

bool TFieldExprAdapter::ReadInteger(std::int64_t& out) const {
  return field_.DataType() == TFieldType::ftBlob ? ExprField::ReadInteger(out) : field_.ReadAsInteger(out);
}

ExprField* TDataSetExprAdapter::FindField(const std::string& name) {
  return bindings_.field(dataset_.FindField(StripBracketsView(name)));
}

bool TQueryExprAdapter::IsDataSetDisabled(const ExprDataSet* dataset) const {
  // Asked at every field read: only outer joins ever disable a dataset.
  if (host_.DisabledDataSets().empty()) return false;
  // The host knows platform datasets, not adapters, so the adapter is unwrapped first. A dataset
  // that isn't one of these adapters counts as enabled.
  const platform::TDataSet* source = TExprBindings::source_of(dataset);
  return source != nullptr && host_.IsDataSetDisabled(source);
}

ExprParam* TQueryExprAdapter::FindParam(const std::string& name) {
  return bindings_.param(host_.Params().FindParam(name));
}

ExprDataSet* TQueryExprAdapter::MasterDataSet() { return bindings_.dataset(host_.MasterDataSet()); }

void TQueryExprAdapter::UDFCheck(const std::string& Identifier, const TParameterList* Params,
                                 TExprType& DataType, int& MaxLen, bool& Accept) {
  // Without a handler the output arguments keep the values the caller gave them.
  if (host_.OnUDFCheck) host_.OnUDFCheck(host_, Identifier, Params, DataType, MaxLen, Accept);
}

void TQueryExprAdapter::UDFSolve(const std::string& Identifier, const TParameterList* Params,
                                 platform::Variant& Value) {
  if (host_.OnUDFSolve) host_.OnUDFSolve(host_, Identifier, Params, Value);
}

TExprBindings::TExprBindings(AnalizerHost* host) {
  // The adapter's constructor only stores the reference to these bindings and calls nothing on
  // them.
  if (host != nullptr) query_.emplace(*host, *this);
}

ExprDataSet* TExprBindings::dataset(platform::TDataSet* dataset) {
  if (dataset == nullptr) return nullptr;
  // The first argument is the key; the others are constructor arguments, used only when no adapter
  // exists yet.
  return datasets_.find_or_make(dataset, *dataset, *this);
}

ExprField* TExprBindings::field(platform::TField* field) {
  if (field == nullptr) return nullptr;
  // The owner's adapter is made first, as the map of each kind made it.
  ExprDataSet* owner = dataset(&field->DataSet());
  // The field adapter keeps a reference to its owner, which holds because AdapterTable never moves
  // an adapter once made.
  return fields_.find_or_make(field, *field, *owner);
}

ExprParam* TExprBindings::param(platform::TParam* param) {
  if (param == nullptr) return nullptr;
  return params_.find_or_make(param, *param);
}

// The adapters are final: an object's exact type tells whether it is one,
// at the cost of a compare where a cast searched the class hierarchy.
platform::TDataSet* TExprBindings::source_of(const ExprDataSet* dataset) {
  // The null test must come first, as typeid of a dereferenced null pointer throws. The exact type
  // match is what makes the static_cast below valid.
  if (dataset == nullptr || typeid(*dataset) != typeid(TDataSetExprAdapter)) return nullptr;
  return &static_cast<const TDataSetExprAdapter*>(dataset)->DataSet();
}

platform::TField* TExprBindings::source_of(const ExprField* field) {
  if (field == nullptr || typeid(*field) != typeid(TFieldExprAdapter)) return nullptr;
  return &static_cast<const TFieldExprAdapter*>(field)->Field();
}

}  // namespace sql
