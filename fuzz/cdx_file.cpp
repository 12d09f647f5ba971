// Fuzz entry over opening and walking a whole compound index file: any bytes
// must open and walk every tag (a bounded number of steps) or be refused
// with an engine error; never crash or loop.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/base/gs_errors.h"
#include "engine/index/cdx/gsobj_cdx.h"

namespace {

class TextTable : public engine::GSindexTableLink {
 public:
  explicit TextTable(std::string file) : file_(std::move(file)) {}
  std::string table_file_name() const override { return file_; }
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

 private:
  std::string file_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/tabulon-fuzz-cdx-" + std::to_string(getpid()) + ".cdx";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TextTable table("/tmp/fuzz.dbf");
  try {
    engine::GSobjCDXFile file(&table, path, false, false, false, false);
    for (int i = 0; i < file.TagCount(); ++i) {
      engine::GSobjIndexTag& tag = *file.TagByNumber(i);
      int steps = 0;
      for (int32_t r = tag.KeyRead(engine::kReadFirst); r != 0 && steps < 2000;
           r = tag.KeyRead(engine::kReadNext))
        ++steps;
      engine::TgsVariant key;
      key.PutString("M");
      tag.KeyFind(key);
      tag.KeyRead(engine::kReadLast);
    }
  } catch (const engine::ECorvaneError&) {
  }
  std::remove(path.c_str());
  return 0;
}
