// Fuzz entry over the memo file readers and writers: any file contents must
// read and be written to without crashing, hanging or allocating more than
// the file, or be refused with the engine's memo message.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_errors.h"
#include "engine/table/gsobj_memo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  if (size < 2) return 0;
  // First byte: format (bits 0-1), password (bit 2), block to rewrite (rest).
  const uint8_t versions[] = {kVersionDBase3Memo, kVersionDBase4Memo, kVersionFox2Memo,
                              kVersionFoxBinary};
  const uint8_t version = versions[data[0] & 3];
  const std::string password = (data[0] & 4) ? "pw" : "";
  const int32_t rewrite = data[0] >> 3;
  static const std::string table = "/tmp/tabulon_fuzz_memo_" + std::to_string(getpid()) + ".dbf";
  const std::string memo_file =
      table.substr(0, table.size() - 4) +
      (version == kVersionDBase3Memo || version == kVersionDBase4Memo ? ".dbt" : ".fpt");
  {
    std::ofstream out(memo_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  try {
    std::unique_ptr<GSobjMemo> memo;
    if (version == kVersionDBase3Memo)
      memo = std::make_unique<GSobjMemo>(nullptr, table, password, true, false, version);
    else if (version == kVersionDBase4Memo)
      memo = std::make_unique<GSobjMemo4>(nullptr, table, password, true, false, version);
    else
      memo = std::make_unique<GSobjFXMemo20>(nullptr, table, password, true, false, version);
    for (int32_t blk = 1; blk <= 8; ++blk) {
      try {
        memo->moReadText(blk);
      } catch (const ECorvaneError&) {
      }
    }
    std::string text(100, 'x');
    int32_t blk = rewrite, cb = static_cast<int32_t>(text.size());
    memo->moMemoWrite(text.data(), blk, cb);
    if (memo->moReadText(blk) != text) abort();
  } catch (const ECorvaneError&) {
  }
  unlink(memo_file.c_str());
  return 0;
}
