/*
 * Stores, converts and compares typed values kept as raw bytes in one buffer per value. The
 * setters funnel through put and the appenders through append; both obtain space from reserve,
 * which decides between the inline array and the heap. The getters switch on TypeVar and decode
 * the bytes through the raw_ helpers. Compare settles on one kind for both sides and leaves the
 * byte or number work to compare_as. SizeBuf, SizeVar, TypeVar and the buffer pointer have to
 * change together, since the decoders rely on them without further checks.
 */
#include "engine/base/gs_variant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_types.h"
#include "engine/base/le_coding.h"
#include "platform/delphi_format.h"

namespace engine {
namespace {

// Takes 64 bits so that callers can pass the difference of two 32-bit numbers without overflow.
int sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The first `width` bytes of a value, zero-padded when it is shorter.
void first_bytes(const TgsVariant& v, unsigned char* out, int32_t width) {
  // Clearing the whole output first supplies the padding. A 2-byte binary value read as a double
  // thus gets six zero bytes after its own.
  std::memset(out, 0, static_cast<size_t>(width));
  const int32_t n = std::min(width, v.SizeVar);
  if (n > 0) std::memcpy(out, v.VarBuf.get(), static_cast<size_t>(n));
}

// Decodes through a local copy, so the value may hold fewer than 8 bytes and its buffer needs no
// particular alignment.
double raw_double(const TgsVariant& v) {
  unsigned char b[8];
  first_bytes(v, b, 8);
  return coding::get_f64(b);
}

int32_t raw_day(const TgsVariant& v) {
  unsigned char b[4];
  first_bytes(v, b, 4);
  return coding::get_i32(b);
}

// The size test must come first: an empty value may have no buffer to index.
bool raw_bool(const TgsVariant& v) { return v.SizeVar > 0 && v.VarBuf[0] != 0; }

}  // namespace

TgsVariant::TgsVariant(int32_t Size) {
  if (Size > 0) reserve(Size);
}

TgsVariant::TgsVariant(const TgsVariant& other) { Assign(&other); }

TgsVariant& TgsVariant::operator=(const TgsVariant& other) {
  if (this != &other) Assign(&other);
  return *this;
}

TgsVariant::TgsVariant(TgsVariant&& other) noexcept { take_bytes(other); }

TgsVariant& TgsVariant::operator=(TgsVariant&& other) noexcept {
  if (this != &other) take_bytes(other);
  return *this;
}

// Leaves the target owning what other held. The caller must rule out self-moves, because the
// release at the start would destroy the bytes about to be taken.
void TgsVariant::take_bytes(TgsVariant& other) noexcept {
  VarBuf.release();
  if (other.VarBuf.on_heap()) {
    // Heap bytes change owner by pointer alone, so nothing is allocated and the move can be
    // noexcept.
    VarBuf.at_ = other.VarBuf.at_;
  } else if (other.VarBuf.at_ != nullptr) {
    // Inline bytes live inside other, so its pointer cannot be adopted; they are copied and at_ is
    // aimed at this object's own array. SizeBuf is at most kInline here, so the copy fits.
    std::memcpy(VarBuf.inline_, other.VarBuf.inline_, static_cast<size_t>(other.SizeBuf));
    VarBuf.at_ = VarBuf.inline_;
  }
  SizeBuf = other.SizeBuf;
  SizeVar = other.SizeVar;
  TypeVar = other.TypeVar;
  // Dropped without release: after a heap move this object owns the array, and freeing it here
  // would leave a dangling pointer.
  other.VarBuf.at_ = nullptr;
  other.SizeBuf = other.SizeVar = 0;
  other.TypeVar = gsvtUnknown;
}

bool TgsVariant::Assign(const TgsVariant* Source) {
  // Self-assignment has to leave before the release below, which would free the source bytes.
  if (Source == this) return true;
  if (!Source) {
    Clear();
    return false;
  }
  // The whole of Source's room, in room of exactly its size.
  VarBuf.release();
  // With SizeBuf at 0, reserve allocates afresh and does not try to carry over old bytes that are
  // already gone.
  SizeBuf = SizeVar = 0;
  reserve(Source->SizeBuf);
  if (Source->SizeBuf > 0)
    std::memcpy(VarBuf.get(), Source->VarBuf.get(), static_cast<size_t>(Source->SizeBuf));
  SizeVar = Source->SizeVar;
  TypeVar = Source->TypeVar;
  return true;
}

void TgsVariant::Clear() {
  VarBuf.release();
  SizeBuf = SizeVar = 0;
  TypeVar = gsvtUnknown;
}

// Room grows to exactly the size asked for, with no slack, so a run of small appends beyond
// kInline reallocates each time. Pointers into the old heap block die when it grows.
void TgsVariant::reserve(int32_t size) {
  if (size <= SizeBuf) return;
  if (size <= TgsVariantBytes::kInline) {
    // Inside the value already, or none yet.
    VarBuf.at_ = VarBuf.inline_;
    // A heap block is always larger than kInline, so reaching this branch means the old bytes, if
    // any, are already inline. Growing from 4 to 8 clears only bytes 4 to 7 and keeps the first
    // four.
    std::memset(VarBuf.inline_ + SizeBuf, 0, static_cast<size_t>(size - SizeBuf));
  } else {
    // The trailing parentheses zero the new block. The old bytes are copied before release, which
    // may free the block they lie in.
    auto* grown = new uint8_t[static_cast<size_t>(size)]();
    if (SizeBuf > 0) std::memcpy(grown, VarBuf.get(), static_cast<size_t>(SizeBuf));
    VarBuf.release();
    VarBuf.at_ = grown;
  }
  SizeBuf = size;
}

void TgsVariant::put(TgsVariantType type, const void* data, int32_t length) {
  if (length < 0) length = 0;
  reserve(length);
  // memmove allows data to point into this value's own buffer. Such a range is no longer than
  // SizeBuf, so the reserve above has not moved it.
  if (length > 0) std::memmove(VarBuf.get(), data, static_cast<size_t>(length));
  SizeVar = length;
  TypeVar = type;
}

void TgsVariant::append(const void* data, int32_t length) {
  // Written as a subtraction because SizeVar + length could itself overflow. Both are non-negative
  // here, so the right side cannot.
  if (length > std::numeric_limits<int32_t>::max() - SizeVar)
    throw std::bad_alloc();  // no value of the engine comes near 2 GiB
  reserve(SizeVar + length);
  std::memcpy(VarBuf.get() + SizeVar, data, static_cast<size_t>(length));
  SizeVar += length;
}

void TgsVariant::PutString(std::string_view AString) {
  put(gsvtText, AString.data(), static_cast<int32_t>(AString.size()));
}

void TgsVariant::PutPChar(const char* APChar) { PutString(APChar ? APChar : ""); }

void TgsVariant::PutBinary(const void* ABuffer, int32_t ALength) {
  // A null buffer stores an empty binary value whatever ALength says.
  put(gsvtBinary, ABuffer, ABuffer ? ALength : 0);
}

void TgsVariant::PutFloat(double AFloat) {
  unsigned char b[8];
  coding::put_f64(b, AFloat);
  put(gsvtFloat, b, 8);
}

void TgsVariant::PutDate(int32_t ADate) {
  unsigned char b[4];
  coding::put_i32(b, ADate);
  put(gsvtDate, b, 4);
}

void TgsVariant::PutBoolean(bool ABool) {
  const unsigned char b = ABool ? 1 : 0;
  put(gsvtBoolean, &b, 1);
}

void TgsVariant::AppendString(std::string_view AString) {
  // The kind is checked before the empty-text shortcut, so appending nothing to a float still
  // raises.
  if (TypeVar != gsvtText && TypeVar != gsvtBinary) gsRaiseError(GSMsg::VariantNotForAppend);
  if (AString.empty()) return;
  append(AString.data(), static_cast<int32_t>(AString.size()));
  TypeVar = gsvtText;
}

void TgsVariant::AppendPChar(const char* APChar) { AppendString(APChar ? APChar : ""); }

void TgsVariant::AppendBinary(const void* ABuffer, int32_t ALength) {
  if (!ABuffer || ALength <= 0) return;
  append(ABuffer, ALength);
  TypeVar = gsvtBinary;
}

std::string TgsVariant::GetString() const {
  if (empty()) return {};
  switch (TypeVar) {
    case gsvtFloat:
      return platform::FloatToStr(raw_double(*this));
    case gsvtDate:
      return gsDateGlobal().DTOC(raw_day(*this));
    case gsvtBoolean:
      return std::string(1, raw_bool(*this) ? kLogicalTrueLetters[0] : kLogicalFalseLetters[0]);
    default:
      return std::string(bytes());
  }
}

char* TgsVariant::GetPChar(char* APChar, size_t Room) const {
  // Room 0 is turned away because Room - 1 would wrap to a huge size_t. With Room 4, "hello" is
  // cut to "hel" and the NUL.
  if (!APChar || Room == 0) return APChar;
  const std::string s = GetString();
  const size_t n = std::min(s.size(), Room - 1);
  std::memcpy(APChar, s.data(), n);
  APChar[n] = '\0';
  return APChar;
}

double TgsVariant::GetFloat() const {
  if (empty()) return 0.0;
  switch (TypeVar) {
    case gsvtText:
      return platform::StrToFloat(bytes());
    case gsvtFloat:
    case gsvtBinary:
      return raw_double(*this);
    case gsvtDate:
      return raw_day(*this);
    case gsvtBoolean:
      return raw_bool(*this) ? 1.0 : 0.0;
    default:
      return 0.0;
  }
}

int32_t TgsVariant::GetDate() const {
  if (empty()) return 0;
  switch (TypeVar) {
    case gsvtText:
      return gsDateGlobal().CTOD(bytes());
    case gsvtFloat: {
      // The fraction is dropped, so 2.9 gives day 2, while 0.9 and negative numbers give 0.
      const double d = std::trunc(raw_double(*this));
      if (!(d > 0)) return 0;  // also NaN
      // Clamped because converting a double outside the int32_t range is undefined behaviour.
      return d >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(d);
    }
    case gsvtDate:
    case gsvtBinary:
      return raw_day(*this);
    default:
      return 0;
  }
}

bool TgsVariant::GetBoolean() const {
  if (empty()) return false;
  switch (TypeVar) {
    case gsvtText:
      // Only the first character counts: "Yes" and "true" read as true, and " T" as false because
      // of its leading blank.
      return kLogicalTrueLetters.find(static_cast<char>(VarBuf[0])) != std::string_view::npos;
    case gsvtFloat:
      // Truncation makes 0.9 and -0.9 false, whereas 1.0 is true.
      return std::trunc(raw_double(*this)) != 0.0;
    case gsvtBoolean:
    case gsvtBinary:
      return VarBuf[0] != 0;
    default:
      return false;
  }
}

void* TgsVariant::GetBinary(void* ABuffer, int32_t ALength) const {
  if (empty() || !ABuffer) return nullptr;
  const int32_t n = std::min(ALength, SizeVar);
  if (n > 0) std::memcpy(ABuffer, VarBuf.get(), static_cast<size_t>(n));
  return ABuffer;
}

std::string TgsVariant::GetHex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(static_cast<size_t>(SizeVar) * 3);
  for (int32_t i = 0; i < SizeVar; ++i) {
    // High digit first: the bytes 1A 05 give "1A 05 ", three characters per byte with a blank
    // after the last one too.
    out += kDigits[VarBuf[i] >> 4];
    out += kDigits[VarBuf[i] & 0x0F];
    out += ' ';
  }
  return out;
}

// Any kind ends up as text, since GetString converts it first: a true boolean becomes the text
// "T".
void TgsVariant::UpperCase(const uint8_t*) { PutString(gsUpperCase(GetString())); }

void TgsVariant::LowerCase(const uint8_t*) { PutString(gsLowerCase(GetString())); }

void TgsVariant::PadL(int32_t len) {
  if (TypeVar != gsvtText || len <= SizeVar) return;
  reserve(len);
  const int32_t fill = len - SizeVar;
  // The text moves right before the blanks go in, and the two ranges may overlap. Padding "ab" to
  // 5 moves it to offset 3 and then fills offsets 0 to 2.
  std::memmove(VarBuf.get() + fill, VarBuf.get(), static_cast<size_t>(SizeVar));
  std::memset(VarBuf.get(), ' ', static_cast<size_t>(fill));
  SizeVar = len;
}

void TgsVariant::PadR(int32_t len) {
  if (TypeVar != gsvtText || len <= SizeVar) return;
  reserve(len);
  std::memset(VarBuf.get() + SizeVar, ' ', static_cast<size_t>(len - SizeVar));
  SizeVar = len;
}

void TgsVariant::TrimR() {
  if (TypeVar != gsvtText) return;
  while (SizeVar > 0 && VarBuf[SizeVar - 1] == ' ') --SizeVar;
}

int TgsVariant::Compare(const TgsVariant* Target, int32_t& EndPos, int IfPartial,
                        const uint8_t* CollateTable) const {
  EndPos = 0;
  // An untyped value sorts before any non-empty Target and equals an empty or null one.
  if (TypeVar == gsvtUnknown) return Target && !Target->empty() ? -1 : 0;
  if (!Target) return 1;
  TgsVariantType kind;
  // A binary side takes on the other side's kind, so binary against date compares day numbers. Two
  // different kinds, neither binary, raise even when one of them is empty.
  if (TypeVar == Target->TypeVar)
    kind = TypeVar;
  else if (TypeVar == gsvtBinary)
    kind = Target->TypeVar;
  else if (Target->TypeVar == gsvtBinary)
    kind = TypeVar;
  else
    gsRaiseError(GSMsg::VariantMismatch);
  return compare_as(kind, *Target, EndPos, IfPartial, CollateTable);
}

int TgsVariant::CompareBin(const TgsVariant* Target, int32_t& EndPos, int IfPartial,
                           const uint8_t* CollateTable) const {
  // Byte order differs from numeric order for ordinary little-endian doubles, so this path suits
  // only keys whose bytes were arranged to sort.
  if (TypeVar == gsvtFloat && Target &&
      (Target->TypeVar == gsvtFloat || Target->TypeVar == gsvtBinary)) {
    EndPos = 0;
    return compare_as(gsvtBinary, *Target, EndPos, IfPartial, CollateTable);
  }
  if (TypeVar != gsvtFloat) return Compare(Target, EndPos, IfPartial, CollateTable);
  // A float self against another kind: as Compare with self read as binary.
  TgsVariant self_as_binary(*this);
  // Relabelling a copy keeps this value unchanged and lets Compare pair it with any Target kind
  // without a mismatch.
  self_as_binary.TypeVar = gsvtBinary;
  return self_as_binary.Compare(Target, EndPos, IfPartial, CollateTable);
}

int TgsVariant::compare_as(TgsVariantType kind, const TgsVariant& target, int32_t& EndPos,
                           int IfPartial, const uint8_t* CollateTable) const {
  // Empty sorts before non-empty for every kind, and the code below may then index both buffers.
  if (empty() || target.empty()) {
    if (empty() && !target.empty()) return -1;
    return empty() ? 0 : 1;
  }
  const uint8_t* a = VarBuf.get();
  const uint8_t* b = target.VarBuf.get();
  switch (kind) {
    case gsvtText: {
      for (int32_t i = 0; i < SizeVar; ++i) {
        uint8_t x = a[i];
        // Past its end the target reads as blanks, and those go through CollateTable as well. "ab
        // " against "ab" is therefore equal, with EndPos 5.
        uint8_t y = i < target.SizeVar ? b[i] : uint8_t{' '};
        if (CollateTable) {
          x = CollateTable[x];
          y = CollateTable[y];
        }
        ++EndPos;
        if (x != y) return x < y ? -1 : 1;
      }
      ++EndPos;
      const int64_t diff = int64_t{SizeVar} - target.SizeVar;
      // A longer self whose extra bytes matched blanks is equal; a proper
      // prefix of the target is what the caller says a partial match is.
      if (diff >= 0) return 0;
      // "ab" against "abc" arrives here with EndPos 3, and the result is the sign of IfPartial.
      return sign(IfPartial);
    }
    case gsvtBinary: {
      const int32_t n = std::min(SizeVar, target.SizeVar);
      for (int32_t i = 0; i < n; ++i) {
        ++EndPos;
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
      }
      ++EndPos;
      // Unlike text, binary values get no padding: 01 02 against 01 02 00 gives -1 with EndPos 3.
      return sign(int64_t{SizeVar} - target.SizeVar);
    }
    case gsvtFloat: {
      const double x = raw_double(*this), y = raw_double(target);
      // If either side is NaN both tests fail and the result is 0.
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case gsvtDate:
      return sign(int64_t{raw_day(*this)} - raw_day(target));
    case gsvtBoolean: {
      if (a[0] == b[0]) return 0;
      // Bytes 1 and 2 differ but both mean true, so they compare equal.
      const bool x = a[0] != 0, y = b[0] != 0;
      return x == y ? 0 : (x ? 1 : -1);
    }
    default:
      return 0;
  }
}

}  // namespace engine
