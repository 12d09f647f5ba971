// Test helpers: a query host with fixed settings and parameters, and a text
// rendering of a parsed statement model that tables of cases compare with.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/string_list.h"
#include "sql/parse/qdanalizer.h"

namespace sql::testing {

class FakeHost : public AnalizerHost {
 public:
  explicit FakeHost(std::string sql) : sql_(std::move(sql)) {}
  std::string SQLText() const override { return sql_; }
  std::string DateFormat() const override { return date_format; }
  bool WithDummies() const override { return with_dummies; }
  platform::TStringList& RefFields() override { return refs; }
  std::string param_value_text(const std::string& name) override;

  std::string sql_;
  std::string date_format = "m/d/yyyy";
  bool with_dummies = false;
  platform::TStringList refs;
  std::map<std::string, std::string> params;
};

// One line per recorded fact of the model, nested analyzers indented.
std::string dump_model(const TSqlAnalizer& a, const std::string& indent = "");

// A parsed statement and its host, kept together.
struct Parsed {
  std::unique_ptr<FakeHost> host;
  std::unique_ptr<TSqlAnalizer> analizer;
  int result = -1;
};
Parsed parse_sql(const std::string& sql);

}  // namespace sql::testing
