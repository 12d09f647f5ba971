// Scans and parses arbitrary text as one SQL statement: it must be accepted,
// rejected with a message, or raise the engine's exceptions, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/exception.h"
#include "platform/string_list.h"
#include "sql/parse/qdanalizer.h"

namespace {

class FuzzHost : public sql::AnalizerHost {
 public:
  FuzzHost() { SetDateFormat("m/d/yyyy"); }
  const std::string& SQLText() const override { return sql; }
  std::string sql;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzHost host;
  host.sql.assign(reinterpret_cast<const char*>(data), size);
  sql::TSqlAnalizer analizer(nullptr, &host);
  try {
    if (analizer.Parse() != 0) (void)analizer.error_message();
  } catch (const platform::Exception&) {
  }
  return 0;
}
