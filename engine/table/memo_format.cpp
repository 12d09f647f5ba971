/*
 * Reads the fields of a memo block or free-run node out of one 32-byte work copy, and builds the
 * starting bytes of an empty memo file. The accessors read overlapping offsets and check nothing,
 * so the caller must already know which format the copy holds. The builder sizes a zeroed buffer
 * first and then stores the fields in it, so unset bytes stay zero.
 */
#include "engine/table/memo_format.h"

#include <algorithm>
#include <cstring>

#include "engine/table/dbf_format.h"
#include "engine/base/gs_types.h"
#include "engine/base/le_coding.h"

namespace engine {

using namespace coding;

uint16_t GSrecMemoHeader::DBIV() const {
  return get_u16(BlkArray.data() + memo_block::kDb4Signature);
}
uint16_t GSrecMemoHeader::StartLoc() const {
  return get_u16(BlkArray.data() + memo_block::kDb4StartLoc);
}
int32_t GSrecMemoHeader::LenMemo() const {
  return get_i32(BlkArray.data() + memo_block::kDb4Length);
}
uint32_t GSrecMemoHeader::Fox20() const {
  return get_u32_be(BlkArray.data() + memo_block::kFoxType);
}
uint32_t GSrecMemoHeader::FoxLength() const {
  return get_u32_be(BlkArray.data() + memo_block::kFoxLength);
}
uint32_t GSrecMemoHeader::NextEmty() const {
  return get_u32(BlkArray.data() + memo_block::kFreeNext);
}
uint32_t GSrecMemoHeader::BlksEmty() const {
  return get_u32(BlkArray.data() + memo_block::kFreeBlocks);
}

std::string_view gs_memo_extension(uint8_t db_type) {
  switch (db_type) {
    case kVersionFoxBinary:
    case kVersionFox2Memo:
      return ".fpt";
    case kVersionDBase3Memo:
    case kVersionDBase4Memo:
      return ".dbt";
    default:
      return {};
  }
}

std::string gs_new_memo_file(uint8_t db_type, std::string_view title) {
  // Needs `out` already sized past the name field. At most 8 bytes are copied, so byte 16 keeps
  // its zero and ends the name.
  auto put_name = [](std::string& out, std::string_view name) {
    const size_t n = std::min(name.size(), memo_header::kNameSize);
    std::memcpy(out.data() + memo_header::kName, name.data(), n);
  };
  auto bytes = [](std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); };
  std::string out;
  switch (db_type) {
    case kVersionDBase3Memo:
      // The extra byte is at offset 512, the start of block 1, which is also the next free block.
      out.assign(kDb3BlockSize + 1, '\0');
      put_u32(bytes(out) + memo_header::kNextFree, 1);
      put_name(out, title);
      out[kDb3BlockSize] = static_cast<char>(kEofByte);
      break;
    case kVersionDBase4Memo:
      // 24 bytes end exactly after the block size field (20 + 4).
      out.assign(24, '\0');
      put_u32(bytes(out) + memo_header::kNextFree, 1);
      put_name(out, title);
      out[memo_header::kDb4Flag1] = 0x02;
      out[memo_header::kDb4Flag2] = 0x01;
      put_u32(bytes(out) + memo_header::kDb4BlockSize, kNewDb4BlockSize);
      break;
    case kVersionFoxBinary:
    case kVersionFox2Memo:
      out.assign(kFoxHeaderSize, '\0');
      // 512 / 64 = 8, the first block past the header.
      put_u32_be(bytes(out) + memo_header::kNextFree, kFoxHeaderSize / kNewFoxBlockSize);
      // Big-endian by hand: 64 fits in the low byte.
      bytes(out)[memo_header::kFoxBlockSize] = 0;
      bytes(out)[memo_header::kFoxBlockSize + 1] = kNewFoxBlockSize;
      break;
    default:
      break;
  }
  return out;
}

}  // namespace engine
