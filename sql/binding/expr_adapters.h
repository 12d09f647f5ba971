// Thin adapters from the dataset layer to what compiled expressions read
// (sql/expression/qexpr_host.h): a TDataSet as ExprDataSet, a TField as
// ExprField, a TParam as ExprParam, and the query (AnalizerHost) as
// ExprQuery.
//
// Ownership: TExprBindings makes the adapters on first use and owns them;
// one TExprBindings belongs to each statement analyzer and lives as long as
// it, so every tree the analyzer compiled may keep pointers to them. The
// adapters borrow the datasets, fields, parameters and host they wrap: those
// must outlive the bindings (a field that its dataset destroys on closing
// must not be read again through its adapter). Main thread only.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dataset.h"
#include "platform/params.h"
#include "platform/spare_blocks.h"
#include "sql/binding/analizer_host.h"
#include "sql/expression/qexpr_host.h"

namespace sql {

class TExprBindings;

class TFieldExprAdapter final : public ExprField {
 public:
  TFieldExprAdapter(platform::TField& field, ExprDataSet& owner) : field_(field), owner_(owner) {}
  TFieldType DataType() const override { return field_.DataType(); }
  int Size() const override { return field_.Size(); }
  ExprDataSet* DataSet() const override { return &owner_; }
  // Blobs read as an empty text and 0: the expression language sees them as
  // binary values it cannot look into.
  std::string AsString() const override;
  double AsFloat() const override;
  std::int64_t AsInteger() const override;
  bool AsBoolean() const override { return field_.AsBoolean(); }
  double AsDateTime() const override { return field_.AsDateTime(); }
  bool IsNull() const override { return field_.IsNull(); }
  bool ReadString(std::string& out) const override;
  bool ReadFloat(double& out) const override;
  bool ReadInteger(std::int64_t& out) const override;
  const platform::TField* PlainNumber() const override;
  const platform::TField* PlainText() const override {
    return field_.DataType() == TFieldType::ftString || field_.DataType() == TFieldType::ftWideString ? &field_
                                                                                                        : nullptr;
  }
  platform::TField& Field() const { return field_; }

 private:
  platform::TField& field_;
  ExprDataSet& owner_;
};

class TDataSetExprAdapter final : public ExprDataSet {
 public:
  TDataSetExprAdapter(platform::TDataSet& dataset, TExprBindings& bindings)
      : dataset_(dataset), bindings_(bindings) {}
  // The field of that name (enclosing brackets removed), ignoring case.
  ExprField* FindField(const std::string& name) override;
  bool Active() const override { return dataset_.Active(); }
  void Open() override { dataset_.Open(); }
  platform::TDataSet& DataSet() const { return dataset_; }

 private:
  platform::TDataSet& dataset_;
  TExprBindings& bindings_;
};

class TParamExprAdapter final : public ExprParam {
 public:
  explicit TParamExprAdapter(platform::TParam& param) : param_(param) {}
  const std::string& Name() const override { return param_.Name(); }
  TFieldType DataType() const override { return param_.DataType(); }
  std::string AsString() const override { return param_.AsString(); }
  double AsFloat() const override { return param_.AsFloat(); }
  std::int64_t AsInteger() const override { return param_.AsInteger(); }
  bool AsBoolean() const override { return param_.AsBoolean(); }
  bool IsNull() const override { return param_.IsNull(); }

 private:
  platform::TParam& param_;
};

// The query's part: disabled datasets, parameters, the master dataset and
// the host functions (OnUDFCheck, OnUDFSolve).
class TQueryExprAdapter final : public ExprQuery {
 public:
  TQueryExprAdapter(AnalizerHost& host, TExprBindings& bindings) : host_(host), bindings_(bindings) {
    disabled_ = &host.DisabledDataSets();
  }
  bool IsDataSetDisabled(const ExprDataSet* dataset) const override;
  ExprParam* FindParam(const std::string& name) override;
  bool HasDataSource() const override { return host_.HasDataSource(); }
  ExprDataSet* MasterDataSet() override;
  bool HasUDF() const override { return host_.OnUDFCheck && host_.OnUDFSolve; }
  void UDFCheck(const std::string& Identifier, const TParameterList* Params, TExprType& DataType,
                int& MaxLen, bool& Accept) override;
  void UDFSolve(const std::string& Identifier, const TParameterList* Params,
                platform::Variant& Value) override;

 private:
  AnalizerHost& host_;
  TExprBindings& bindings_;
};

// Adapters by the object they stand for, each made once; its address stays
// for the life of the table. The first few live in the table itself (a
// statement reads a handful of fields and datasets), the rest each on its
// own.
template <class Source, class Adapter>
class AdapterTable {
 public:
  AdapterTable() = default;
  AdapterTable(const AdapterTable&) = delete;
  AdapterTable& operator=(const AdapterTable&) = delete;

  // The adapter of `source`, made from `args` when there is none yet.
  template <class... Args>
  Adapter* find_or_make(const Source* source, Args&&... args) {
    for (std::size_t i = 0; i < in_place_count_; ++i) {
      if (in_place_[i].first == source) return &*in_place_[i].second;
    }
    for (auto& [made_for, adapter] : more_) {
      if (made_for == source) return adapter.get();
    }
    if (in_place_count_ < kInPlace) {
      auto& [made_for, adapter] = in_place_[in_place_count_];
      adapter.emplace(std::forward<Args>(args)...);
      made_for = source;
      ++in_place_count_;
      return &*adapter;
    }
    more_.emplace_back(source, std::make_unique<Adapter>(std::forward<Args>(args)...));
    return more_.back().second.get();
  }

 private:
  static constexpr std::size_t kInPlace = 8;
  std::array<std::pair<const Source*, std::optional<Adapter>>, kInPlace> in_place_{};
  std::size_t in_place_count_ = 0;
  std::vector<std::pair<const Source*, std::unique_ptr<Adapter>>> more_;
};

// Made for every statement, subquery and UNION part: from a block the last
// one on the thread gave back.
class TExprBindings : public platform::MadeFromSpareBlocks {
 public:
  // REQUIRES: `host` outlives the bindings (nullptr: no query adapter).
  explicit TExprBindings(AnalizerHost* host);
  TExprBindings(const TExprBindings&) = delete;
  TExprBindings& operator=(const TExprBindings&) = delete;

  // The adapter of each object, made once; nullptr for nullptr.
  ExprDataSet* dataset(platform::TDataSet* dataset);
  ExprField* field(platform::TField* field);
  ExprParam* param(platform::TParam* param);
  // nullptr without a host.
  ExprQuery* query() { return query_ ? &*query_ : nullptr; }

  // The dataset behind an adapter of these bindings; nullptr otherwise.
  static platform::TDataSet* source_of(const ExprDataSet* dataset);
  static platform::TField* source_of(const ExprField* field);

 private:
  std::optional<TQueryExprAdapter> query_;
  AdapterTable<platform::TDataSet, TDataSetExprAdapter> datasets_;
  AdapterTable<platform::TField, TFieldExprAdapter> fields_;
  AdapterTable<platform::TParam, TParamExprAdapter> params_;
};

}  // namespace sql
