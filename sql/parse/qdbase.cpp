/*
 * Implements the parts of the statement model that need more than the header's inline code:
 * copying aggregates, recording fields to create, and naming the texts read as fields. Names are
 * kept unique by SetName(), which looks through the owning list with ParamByName().
 */
#include "sql/parse/qdbase.h"

#include "sql/base/qd_errors.h"
#include "sql/parse/qdanalizer.h"

namespace sql {

void TAggregateList::Assign(const TAggregateList& other) {
  // `other` must be a different list, since this one is emptied before anything is read.
  Clear();
  for (int i = 0; i < other.Count(); ++i) {
    const TAggregateItem* from = other.GetItem(i);
    // Add() sets the new item's owner to this list; the source's back pointer is not copied.
    TAggregateItem* to = Add();
    to->AggregateStr = from->AggregateStr;
    to->ColIndex = from->ColIndex;
    to->Aggregate = from->Aggregate;
    to->IsDistinctAg = from->IsDistinctAg;
  }
}

const TAggregateList TColumnAggregates::kNone;

TColumnItem::TColumnItem(TColumnList* owner) : ColumnList(owner) {}

// SubqueryList owns TSqlAnalizer objects, a type complete here but not in the header.
TColumnItem::~TColumnItem() = default;

void TCreateFields::AddField(const std::string& AName, int AFieldType, int AScale,
                             int APrecision, int ASize, int ABlobType, bool AMustDrop) {
  fields_.push_back({AName, AFieldType, AScale, APrecision, ASize, ABlobType, AMustDrop});
}

const TCreateField* TCreateFields::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &fields_[static_cast<std::size_t>(index)];
}

void TParamsAsFieldsItem::SetName(const std::string& name) {
  const TParamsAsFieldsItem* found = collection_->ParamByName(name);
  // Finding the item itself is no clash, so setting its present name again passes.
  if (found != nullptr && found != this) throw EQandorError("ParamsAsFields: duplicate name");
  name_ = name;
}

std::string TParamsAsFieldsItem::DisplayName(const std::string& fallback) const {
  if (name_.empty() && value_.empty()) return fallback;
  return name_ + " - " + value_;
}

void TParamsAsFieldsItem::Assign(const TParamsAsFieldsItem& other) {
  name_ = other.name_;
  value_ = other.value_;
}

TParamsAsFieldsItem* TParamsAsFields::ParamByName(const std::string& Value) const {
  for (int i = 0; i < Count(); ++i) {
    if (GetItem(i)->Name() == Value) return GetItem(i);
  }
  return nullptr;
}

}  // namespace sql
