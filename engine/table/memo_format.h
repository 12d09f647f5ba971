// The byte layouts of the three memo file formats. Block numbers count from
// the start of the file; a memo starts at byte block * block size.
//
// dBASE III ".dbt" (tables 0x83): block size always 512.
//   header   0  4  next free block, little-endian
//            8  8  name (the table's base name), byte 16 zero
//   new file: 512 bytes, next free 1, name, then one 0x1A byte (513 bytes)
//   memo     the text, then 0x1A 0x1A; an enciphered memo has a 4-byte
//            little-endian text length (plain) in front of the enciphered
//            text
//
// dBASE IV ".dbt" (tables 0x8B):
//   header   0  4  head of the free-block chain, little-endian
//            4  4  0
//            8  8  name, byte 16 zero
//           18  1  0x02    19 1 0x01
//           20  4  block size, little-endian
//   new file: 24 bytes, next free 1, block size 512
//   memo     0xFFFF (16-bit), 8 (16-bit), text length + 8 (32-bit), all
//            little-endian, then the text (enciphered when a password is set)
//   free run first block: next free run (or the first block past the last
//            memo) 4 bytes, blocks in the run 4 bytes, little-endian
//
// FoxPro ".fpt" (tables 0x30, 0xF5):
//   header   0  4  next free block, big-endian
//            6  2  block size, big-endian
//   new file: 512 bytes, next free 8, block size 64
//   memo     type (32-bit; 1 written, 0 and 1 read), length (32-bit), both
//            big-endian, then the text
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

namespace memo_header {
inline constexpr size_t kSize = 32;     // bytes of a header or block header work copy
inline constexpr size_t kNextFree = 0;  // 4
inline constexpr size_t kReserved = 4;  // 4 (dBASE IV: written as 0)
inline constexpr size_t kName = 8;      // 8, zero-terminated at 16
inline constexpr size_t kNameSize = 8;
inline constexpr size_t kNameAreaEnd = 17;   // bytes 8..16 are cleared before a rename
inline constexpr size_t kDb4Flag1 = 18;      // 0x02
inline constexpr size_t kDb4Flag2 = 19;      // 0x01
inline constexpr size_t kDb4BlockSize = 20;  // 4, little-endian
inline constexpr size_t kFoxBlockSize = 6;   // 2, big-endian
}  // namespace memo_header

namespace memo_block {
inline constexpr size_t kDb4Signature = 0;  // 16-bit, 0xFFFF
inline constexpr size_t kDb4StartLoc = 2;   // 16-bit, 8
inline constexpr size_t kDb4Length = 4;     // 32-bit, text length + 8
inline constexpr size_t kFoxType = 0;       // 32-bit big-endian
inline constexpr size_t kFoxLength = 4;     // 32-bit big-endian, text length
inline constexpr size_t kFreeNext = 0;      // 32-bit: NextEmty
inline constexpr size_t kFreeBlocks = 4;    // 32-bit: BlksEmty
inline constexpr size_t kHeaderSize = 8;    // dBASE IV and FoxPro block header
inline constexpr size_t kCipherLength = 4;  // dBASE III enciphered: length prefix
}  // namespace memo_block

inline constexpr int32_t kDb3BlockSize = 512;
inline constexpr uint16_t kDb4Signature = 0xFFFF;
inline constexpr uint32_t kFoxTypePicture = 0;
inline constexpr uint32_t kFoxTypeText = 1;
inline constexpr int32_t kNewFoxBlockSize = 64;
// The FoxPro header fills the first 512 bytes whatever the block size: the
// blocks inside it hold no memo.
inline constexpr int32_t kFoxHeaderSize = 512;
inline constexpr int32_t kNewDb4BlockSize = 512;

// The work copy of a memo file header or of a block's first bytes, read in
// several shapes (dBASE IV block header, FoxPro block header, free-run node,
// raw bytes).
struct GSrecMemoHeader {
  std::array<uint8_t, memo_header::kSize> BlkArray{};

  uint16_t DBIV() const;
  uint16_t StartLoc() const;
  int32_t LenMemo() const;
  uint32_t Fox20() const;      // FoxPro block type, big-endian
  uint32_t FoxLength() const;  // FoxPro text length, big-endian
  uint32_t NextEmty() const;
  uint32_t BlksEmty() const;
};

// The extension of the memo file of a table version: ".fpt" for 0x30 and
// 0xF5, ".dbt" for 0x83 and 0x8B, empty for the others.
std::string_view gs_memo_extension(uint8_t db_type);

// The bytes of a new, empty memo file for a table version (0x83, 0x8B, 0x30,
// 0xF5), holding `title` (cut to 8 characters) as its name where the format
// has one. Empty for other versions.
std::string gs_new_memo_file(uint8_t db_type, std::string_view title);

}  // namespace engine
