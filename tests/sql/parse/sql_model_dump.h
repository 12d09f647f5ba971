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
  explicit FakeHost(std::string sql) : sql_(std::move(sql)) { SetDateFormat("m/d/yyyy"); }
  const std::string& SQLText() const override { return sql_; }
  // A parameter of that name holding an integer.
  void set_param(const std::string& name, std::int64_t value) {
    Params().CreateParam(platform::TFieldType::ftInteger, name, platform::TParamType::ptInput)
        .SetAsInteger(value);
  }

  std::string sql_;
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
