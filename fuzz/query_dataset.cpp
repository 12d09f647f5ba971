// Opens arbitrary SQL as a query dataset over two small in-memory tables and
// uses the result as a caller would: walks it reading every field, filters
// it, sorts it, locates and edits a record. The first line of the input is
// the statement, the second the filter, the rest a script for ExecSQLScript.
// Every step must succeed or raise the system's exceptions, never crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/variant.h"
#include "sql/query/qandor.h"
#include "tests/platform/mem_dataset.h"

namespace {

using platform::TFieldType;
using platform::Variant;
using tabulon_test::MemDataSet;

std::unique_ptr<MemDataSet> make_table(const char* name, int rows) {
  auto t = std::make_unique<MemDataSet>(std::vector<MemDataSet::Column>{{"ID", TFieldType::ftInteger},
                                                                       {"NAME", TFieldType::ftString, 10},
                                                                       {"P", TFieldType::ftFloat},
                                                                       {"D", TFieldType::ftDate},
                                                                       {"OK", TFieldType::ftBoolean},
                                                                       {"M", TFieldType::ftMemo}});
  t->SetName(name);
  t->Open();
  for (int i = 0; i < rows; ++i) {
    t->AddRow({i, "n" + std::to_string(i % 3), i * 1.5, Variant::FromDateTime(i % 2 ? 0.0 : 40000.0 + i),
               i % 2 == 0, i % 3 ? Variant("memo " + std::to_string(i)) : Variant()});
  }
  t->First();
  return t;
}

std::string line(const std::string& text, std::size_t& at) {
  const std::size_t end = text.find('\n', at);
  std::string out = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  at = end == std::string::npos ? text.size() : end + 1;
  return out;
}

template <class Step>
void attempt(Step step) {
  try {
    step();
  } catch (const platform::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  const std::string statement = line(input, at);
  const std::string filter = line(input, at);
  const std::string script = input.substr(at);

  auto a = make_table("a", 5);
  auto b = make_table("b", 3);
  sql::TQandor q;
  q.SetDateFormat("m/d/yyyy");
  q.AddDataSet(a.get(), "a");
  q.AddDataSet(b.get(), "b");
  q.SetSQL(statement);
  attempt([&] { q.Open(); });
  if (q.Active()) {
    auto walk = [&] {
      for (q.First(); !q.Eof(); q.Next()) {
        for (int i = 0; i < q.FieldCount(); ++i) (void)q.Fields()[i].AsString();
      }
    };
    attempt(walk);
    if (!filter.empty()) {
      attempt([&] {
        q.SetFilter(filter);
        q.SetFiltered(true);
      });
      attempt(walk);
      attempt([&] { (void)q.RecordCount(); });
      attempt([&] { (void)q.Find(filter); });
    }
    attempt([&] { q.SortByColumns({0}, true); });
    attempt(walk);
    attempt([&] {
      if (q.FieldCount() > 0) q.Locate(q.Fields()[0].FieldName(), Variant("n1"), {});
    });
    attempt([&] {
      q.Edit();
      if (q.FieldCount() > 0) q.Fields()[0].SetAsString("1");
      q.Post();
    });
    attempt([&] { q.Refresh(); });
    attempt(walk);
    attempt([&] { q.Close(); });
  }
  if (!script.empty()) {
    q.SetSQLScript(script);
    attempt([&] { q.ExecSQLScript(); });
  }
  attempt([&] { a->Close(); });
  attempt([&] { b->Close(); });
  return 0;
}
