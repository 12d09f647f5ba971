// Opens arbitrary bytes as a table file and reads every field of the first
// records through the typed getters and through an expression naming the
// field: each read must give a value or raise one of the system's
// exceptions, never crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/expression/gs_expression.h"
#include "engine/table/gso_dbasefld.h"
#include "platform/file.h"

namespace {

const std::string& table_path() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tabulon_fuzz_fields_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / "t.dbf").string();
  }();
  return path;
}

template <typename F>
void quietly(F&& action) {
  try {
    action();
  } catch (const platform::Exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    platform::File file;
    if (!file.create(table_path(), platform::FileShare::DenyNone)) return 0;
    file.write_at(data, size, 0);
  }
  try {
    engine::GSO_dBaseFld table(table_path(), "", false, false);
    for (int32_t r = 1; r <= std::min<int32_t>(table.NumRecs, 20); ++r) {
      quietly([&] { table.gsGetRec(r); });
      for (int n = 1; n <= table.NumFields; ++n) {
        quietly([&] { (void)table.gsStringGetN(n); });
        quietly([&] { (void)table.gsNumberGetN(n); });
        quietly([&] { (void)table.gsDateGetN(n); });
        (void)table.gsLogicGetN(n);
        quietly([&] {
          engine::TgsExpHandler h(table.DBFExpLink.get(), table.gsFieldName(n));
          platform::Variant v;
          h.ExpressionResult(v);
        });
      }
    }
    table.gsCloseDiskFile();
  } catch (const platform::Exception&) {
  }
  return 0;
}
