// In-memory datasets, parameters, a query and an analyzer for compiling and
// evaluating expressions in tests.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/delphi_format.h"
#include "sql/base/qd_text.h"
#include "sql/expression/qexpr_host.h"

namespace expr_test {

using sql::TFieldType;

// Stands in for the host that expressions are compiled and evaluated against. An analyzer finds
// datasets by qualifier, datasets find their fields by name, and the analyzer's one query supplies
// parameters and host functions. Tests set the public members directly before parsing or
// evaluating, and read the counters (reads, opened, solved) afterwards to see what the expression
// really touched.
class FakeDataSet;

// A field holding one value as a variant (Null when unset).
class FakeField : public sql::ExprField {
 public:
  FakeField(FakeDataSet* owner, std::string name, TFieldType type, int size)
      : owner_(owner), name_(std::move(name)), type_(type), size_(size) {}
  TFieldType DataType() const override { return type_; }
  int Size() const override { return size_; }
  sql::ExprDataSet* DataSet() const override;
  // The comma operator counts the read first, then gives the value. A NULL reads as "", 0 or false
  // here and in the accessors below, so only IsNull tells it from a real zero.
  std::string AsString() const override { return ++reads, value.IsNull() ? "" : value.AsString(); }
  double AsFloat() const override { return ++reads, value.IsNull() ? 0 : value.AsDouble(); }
  std::int64_t AsInteger() const override { return ++reads, value.IsNull() ? 0 : value.AsInt64(); }
  bool AsBoolean() const override { return ++reads, value.IsNull() ? false : value.AsBoolean(); }
  double AsDateTime() const override { return ++reads, value.IsNull() ? 0 : value.AsDouble(); }
  // Counts as a read of its own: IsNull followed by AsString makes two, while ReadString makes
  // one.
  bool IsNull() const override { return ++reads, value.IsNull(); }
  // The null test and the value in one read, as the table fields give them.
  bool ReadString(std::string& out) const override { return one_read([&] { out = value.AsString(); }); }
  bool ReadFloat(double& out) const override { return one_read([&] { out = value.AsDouble(); }); }
  bool ReadInteger(std::int64_t& out) const override { return one_read([&] { out = value.AsInt64(); }); }
  const std::string& name() const { return name_; }

  // Open to change between evaluations, so one parsed expression can be read over several values.
  platform::Variant value;
  // Reads of the value or of its null test so far.
  mutable int reads = 0;

 private:
  FakeDataSet* owner_;
  template <typename Read>
  bool one_read(Read read) const {
    // Counted before the null test, so a NULL costs one read as well; `out` is then left untouched
    // and the result is false.
    ++reads;
    if (value.IsNull()) return false;
    read();
    return true;
  }
  std::string name_;
  TFieldType type_;
  int size_;
};

class FakeDataSet : public sql::ExprDataSet {
 public:
  // The reference stays valid while more fields are added, since the vector holds pointers and the
  // fields themselves do not move.
  FakeField& add(const std::string& name, TFieldType type, platform::Variant value = {},
                 int size = 10) {
    fields_.push_back(std::make_unique<FakeField>(this, name, type, size));
    fields_.back()->value = std::move(value);
    return *fields_.back();
  }
  sql::ExprField* FindField(const std::string& name) override {
    for (auto& f : fields_) {
      // Names match in any case; of two fields with the same name the one added first is found.
      if (sql::upper_text(f->name()) == sql::upper_text(name)) return f.get();
    }
    return nullptr;
  }
  bool Active() const override { return active; }
  void Open() override {
    active = true;
    // Counts every call, also one on a dataset that is already active.
    ++opened;
  }

  // Datasets start open, so a test of opening has to set this to false first.
  bool active = true;
  int opened = 0;

 private:
  std::vector<std::unique_ptr<FakeField>> fields_;
};

// Defined only here because turning the owner into an ExprDataSet pointer needs the complete
// FakeDataSet type.
inline sql::ExprDataSet* FakeField::DataSet() const { return owner_; }

// Unlike a field, a parameter keeps the value it was built with and counts no reads; NULL gives
// the same "", 0 and false.
class FakeParam : public sql::ExprParam {
 public:
  FakeParam(std::string name, TFieldType type, platform::Variant value)
      : name_(std::move(name)), type_(type), value_(std::move(value)) {}
  const std::string& Name() const override { return name_; }
  TFieldType DataType() const override { return type_; }
  std::string AsString() const override { return value_.IsNull() ? "" : value_.AsString(); }
  double AsFloat() const override { return value_.IsNull() ? 0 : value_.AsDouble(); }
  std::int64_t AsInteger() const override { return value_.IsNull() ? 0 : value_.AsInt64(); }
  bool AsBoolean() const override { return value_.IsNull() ? false : value_.AsBoolean(); }
  bool IsNull() const override { return value_.IsNull(); }

 private:
  std::string name_;
  TFieldType type_;
  platform::Variant value_;
};

// Host functions: DOUBLE(x) gives 2 * x as a float, NOTHING() leaves its
// value Null, and any name in `strings` gives a string of length 7.
class FakeQuery : public sql::ExprQuery {
 public:
  bool IsDataSetDisabled(const sql::ExprDataSet* dataset) const override {
    for (const auto* d : disabled) {
      // Compares addresses, so a dataset is disabled only if that very object is listed.
      if (d == dataset) return true;
    }
    return false;
  }
  sql::ExprParam* FindParam(const std::string& name) override {
    for (auto& p : params) {
      if (sql::upper_text(p->Name()) == sql::upper_text(name)) return p.get();
    }
    return nullptr;
  }
  // Set apart from `master`: giving a master dataset does not by itself make this true.
  bool HasDataSource() const override { return has_source; }
  sql::ExprDataSet* MasterDataSet() override { return master; }
  bool HasUDF() const override { return udf; }
  // The name is compared exactly as passed, so it must arrive in upper case. For an unknown name
  // DataType, MaxLen and Accept stay as the caller set them.
  void UDFCheck(const std::string& Identifier, const sql::TParameterList*, sql::TExprType& DataType,
                int& MaxLen, bool& Accept) override {
    if (Identifier == "DOUBLE" || Identifier == "NOTHING") {
      DataType = sql::TExprType::ttFloat;
      Accept = true;
    } else if (Identifier == "SHOUT" || strings.count(Identifier) != 0) {
      DataType = sql::TExprType::ttString;
      MaxLen = 7;
      Accept = true;
    }
  }
  void UDFSolve(const std::string& Identifier, const sql::TParameterList* Params,
                platform::Variant& Value) override {
    // Counted before the early return, so calls without arguments are included.
    ++solved;
    if (Params == nullptr) return;  // called without arguments
    // DOUBLE over 3.5 gives 7, and SHOUT over "ab" gives "AB!". NOTHING and the names from
    // `strings` match neither line, so Value stays as the caller passed it.
    if (Identifier == "DOUBLE") Value = 2 * Params->AsFloat(0);
    if (Identifier == "SHOUT") Value = sql::upper_text(Params->AsString(0)) + "!";
  }

  std::vector<const sql::ExprDataSet*> disabled;
  std::vector<std::unique_ptr<FakeParam>> params;
  bool has_source = false;
  sql::ExprDataSet* master = nullptr;
  bool udf = false;
  std::set<std::string> strings;  // more names of host functions, upper case
  int solved = 0;
};

// Tables by upper-case name; parameters read as fields by name; the result
// set whose columns qualified names read, when set.
class FakeAnalizer : public sql::ExprAnalizer {
 public:
  sql::ExprQuery* Qandor() override { return &query; }
  sql::ExprDataSet* FindExprDataSet(const std::string& qualifier) override {
    // Only the qualifier is put in upper case, not the keys: a table stored under "t" would not be
    // found, even as "t".
    auto it = tables.find(sql::upper_text(qualifier));
    return it == tables.end() ? nullptr : it->second;
  }
  sql::TResultSet* JoinResultSet() override { return result_set; }
  bool ParamAsField(const std::string& name, std::string& qualifier, std::string& field) override {
    // Looked up exactly as written, unlike the tables. When nothing is found, both output strings
    // are left alone.
    auto it = params_as_fields.find(name);
    if (it == params_as_fields.end()) return false;
    qualifier = it->second.first;
    field = it->second.second;
    return true;
  }

  FakeQuery query;
  // The datasets are not owned and must outlive the analyzer's use of them.
  std::map<std::string, sql::ExprDataSet*> tables;
  // Parameter name to the qualifier, then the field, that it stands for.
  std::map<std::string, std::pair<std::string, std::string>> params_as_fields;
  sql::TResultSet* result_set = nullptr;
};

}  // namespace expr_test
