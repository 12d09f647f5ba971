// Fuzz entry over opening and walking whole MDX, NDX and NTX files: the
// first byte picks the format, the rest is the file. Any bytes must open
// and walk every tag (a bounded number of steps), find a key and read the
// last one, or be refused with an engine error; never crash or loop.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/base/gs_errors.h"
#include "engine/index/mdx/gsobj_mdx.h"
#include "engine/index/ndx/gsobj_ndx.h"
#include "engine/index/ntx/gsobj_ntx.h"
#include "platform/exception.h"

namespace {

class TextTable : public engine::GSindexTableLink {
 public:
  std::string table_file_name() const override { return "/tmp/fuzz.dbf"; }
  int32_t record_count() override { return 100; }
  bool table_read_only() const override { return true; }
  void load_record(int32_t) override {}
  int32_t current_record() override { return 0; }
  bool expression_valid(const std::string&) override { return true; }
  bool evaluate(const std::string&, bool, engine::TgsVariant& out) override {
    out.PutString("x");
    return true;
  }
  bool has_old_image() override { return false; }
  bool record_modified() override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int format = data[0] % 3;
  static const char* const kExt[] = {".mdx", ".ndx", ".ntx"};
  const std::string path = "/tmp/tabulon-fuzz-index-" + std::to_string(getpid()) + kExt[format];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  TextTable table;
  try {
    std::unique_ptr<engine::GSobjIndexFile> file;
    if (format == 0)
      file = std::make_unique<engine::GSobjMDXFile>(&table, path, false, false, false, false);
    if (format == 1)
      file = std::make_unique<engine::GSobjNDXFile>(&table, path, false, false, false, false);
    if (format == 2)
      file = std::make_unique<engine::GSobjNTXFile>(&table, path, false, false, false, false);
    for (int i = 0; i < file->TagCount(); ++i) {
      engine::GSobjIndexTag& tag = *file->TagByNumber(i);
      int steps = 0;
      for (int32_t r = tag.KeyRead(engine::kReadFirst); r != 0 && steps < 2000;
           r = tag.KeyRead(engine::kReadNext))
        ++steps;
      engine::TgsVariant key;
      if (tag.KeyType == 'C')
        key.PutString("M");
      else
        key.PutFloat(12.5);
      tag.KeyFind(key);
      tag.KeyRead(engine::kReadLast);
    }
  } catch (const platform::Exception&) {  // every engine failure
  }
  std::remove(path.c_str());
  return 0;
}
