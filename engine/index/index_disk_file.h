// IndexDiskFile: the file of an index. Opened exclusively, nobody else
// writes it, so a block once read stays true until this process writes,
// truncates, renames or closes the file: its pages come from kept copies of
// the file's 4 KB blocks (KeptBlocks), a block missing read with the 64 KB
// around it. The first seeks of a freshly opened tag, which read every page
// they pass once, then ask the system a sixtieth as often. A shared file
// reads from the file every time, as before. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/gso_diskfile.h"
#include "engine/table/kept_blocks.h"

namespace engine {

class IndexDiskFile : public GSO_DiskFile {
 public:
  using GSO_DiskFile::GSO_DiskFile;

  int32_t gsRead(uint64_t blk, void* dat, uint32_t len) override;
  void gsWrite(uint64_t blk, const void* dat, uint32_t len) override;
  void gsTruncate(uint64_t loc) override;
  bool gsRename(const std::string& NewName) override;
  void gsReset() override;
  void gsReWrite() override;
  bool gsCloseDiskFile() override;
  // Forgets every kept block and the size known (tests: the next reads go
  // to the file).
  void forget_all();

 private:
  KeptBlocks blocks_;
  int64_t size_ = -1;  // the file's size as this process made it; -1: not known
};

}  // namespace engine
