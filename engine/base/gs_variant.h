// TgsVariant: the engine's small typed value (index keys, expression
// results, sort keys). It owns a byte buffer that only grows; the bytes of
// each kind:
//
//   gsvtText     the characters, no terminator, SizeVar of them
//   gsvtFloat    an 8-byte IEEE double, little-endian
//   gsvtDate     a 32-bit signed day number, little-endian; 0 = empty date
//   gsvtBoolean  one byte, 0 false, otherwise true
//   gsvtBinary   any bytes
//
// Invariants:
//  1. 0 <= SizeVar <= SizeBuf; VarBuf holds SizeBuf bytes (none when 0).
//  2. Setting a shorter value keeps the allocation and lowers SizeVar.
//  3. A value is empty when SizeVar is 0 (with or without a buffer).
// Readers never read past SizeVar: a short binary value reads as if padded
// with zero bytes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

enum TgsVariantType : uint8_t {
  gsvtUnknown = 0,
  gsvtText = 1,
  gsvtFloat = 2,
  gsvtDate = 3,
  gsvtBoolean = 4,
  gsvtBinary = 5
};

// The bytes of a TgsVariant, read as a unique_ptr<uint8_t[]> is read. Up to
// kInline of them lie inside the value itself: most keys and expression
// results are that short, and a page of keys or a run of evaluations then
// allocates nothing for them. Only TgsVariant changes where they lie, so a
// pointer to them holds while the value is neither changed nor moved.
class TgsVariantBytes {
 public:
  static constexpr int32_t kInline = 24;
  TgsVariantBytes() noexcept = default;
  ~TgsVariantBytes() { release(); }
  TgsVariantBytes(const TgsVariantBytes&) = delete;
  TgsVariantBytes& operator=(const TgsVariantBytes&) = delete;
  uint8_t* get() const noexcept { return at_; }
  uint8_t& operator[](size_t i) const noexcept { return at_[i]; }
  explicit operator bool() const noexcept { return at_ != nullptr; }

 private:
  friend class TgsVariant;
  bool on_heap() const noexcept { return at_ != nullptr && at_ != inline_; }
  void release() noexcept {
    if (on_heap()) delete[] at_;
    at_ = nullptr;
  }
  uint8_t* at_ = nullptr;
  uint8_t inline_[kInline];
};

class TgsVariant {
 public:
  // An empty gsvtUnknown value; Size > 0 allocates that many bytes at once.
  explicit TgsVariant(int32_t Size = 0);
  // Copies as Assign does.
  TgsVariant(const TgsVariant& other);
  TgsVariant& operator=(const TgsVariant& other);
  TgsVariant(TgsVariant&& other) noexcept;
  TgsVariant& operator=(TgsVariant&& other) noexcept;
  ~TgsVariant() = default;

  // Clear, then copy Source's whole allocation, SizeVar and TypeVar. False
  // (and cleared) when Source is null.
  bool Assign(const TgsVariant* Source);
  // Frees the buffer; back to an empty gsvtUnknown value.
  void Clear();

  void PutString(std::string_view AString);
  // REQUIRES: APChar is null or NUL-terminated (null stores empty text).
  void PutPChar(const char* APChar);
  void PutBinary(const void* ABuffer, int32_t ALength);
  void PutFloat(double AFloat);
  void PutDate(int32_t ADate);
  void PutBoolean(bool ABool);

  // Append text; the value must be gsvtText or gsvtBinary and becomes
  // gsvtText. Throws ECorvaneError "Variant type is not valid for append"
  // (value unchanged) otherwise. Appending nothing changes nothing.
  void AppendString(std::string_view AString);
  void AppendPChar(const char* APChar);
  // Appends to any kind, which becomes gsvtBinary; nothing for a null buffer
  // or a length <= 0.
  void AppendBinary(const void* ABuffer, int32_t ALength);

  // Readers; an empty value reads as "", 0.0, 0, false.
  // Text from a float: general format, 15 significant digits; from a date:
  // DTOC (short date format); from a boolean: "T" / "F".
  std::string GetString() const;
  // Copies GetString into APChar (at most Room - 1 bytes) and adds a NUL.
  // REQUIRES: Room >= 1.
  char* GetPChar(char* APChar, size_t Room) const;
  // Throws platform::EConvertError for a text that is no number.
  double GetFloat() const;
  // Throws platform::EConvertError for a text that is no date.
  int32_t GetDate() const;
  bool GetBoolean() const;
  // Copies min(ALength, SizeVar) bytes; null when empty.
  void* GetBinary(void* ABuffer, int32_t ALength) const;
  // Each byte as two upper-case hex digits and a blank.
  std::string GetHex() const;

  // The value read as a string, case-converted with the engine's ANSI case
  // tables, stored back as gsvtText. The table argument is not consulted.
  void UpperCase(const uint8_t* UpperTable = nullptr);
  void LowerCase(const uint8_t* LowerTable = nullptr);
  // gsvtText only: widen to len with blanks on the left / right.
  void PadL(int32_t len);
  void PadR(int32_t len);
  // gsvtText only: drop trailing blanks.
  void TrimR();

  // Three-way comparison (-1, 0, 1) of this value with Target. EndPos
  // returns the 1-based position of the first differing byte, or this
  // value's length + 1 when it matched throughout (0 for empty values and
  // the non-byte kinds). A text that is a proper prefix of Target gives
  // IfPartial. CollateTable (256 bytes, may be null) maps text bytes before
  // they compare. Throws ECorvaneError "Variant types mismatch for compare"
  // for two different kinds neither of which is binary.
  int Compare(const TgsVariant* Target, int32_t& EndPos, int IfPartial,
              const uint8_t* CollateTable) const;
  // As Compare, but a float value compares byte by byte (as binary) with a
  // float or binary Target: the sorter's transformed float keys.
  int CompareBin(const TgsVariant* Target, int32_t& EndPos, int IfPartial,
                 const uint8_t* CollateTable) const;

  // Our own helpers.
  bool empty() const { return SizeVar == 0; }
  std::string_view bytes() const {
    return {reinterpret_cast<const char*>(VarBuf.get()), static_cast<size_t>(SizeVar)};
  }

  TgsVariantBytes VarBuf;
  int32_t SizeBuf = 0;
  int32_t SizeVar = 0;
  TgsVariantType TypeVar = gsvtUnknown;

 private:
  // Makes room for `size` bytes keeping the first SizeVar; never shrinks.
  // Bytes the room gains read 0.
  void reserve(int32_t size);
  // Takes other's bytes (other left empty).
  void take_bytes(TgsVariant& other) noexcept;
  void put(TgsVariantType type, const void* data, int32_t length);
  void append(const void* data, int32_t length);
  int compare_as(TgsVariantType kind, const TgsVariant& target, int32_t& EndPos, int IfPartial,
                 const uint8_t* CollateTable) const;
};

}  // namespace engine
