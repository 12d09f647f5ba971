// The table engine's text and operating-system services: comparison and
// case conversion of 8-bit ANSI text, OEM/ANSI translation, Soundex, the
// wildcard match, and thin wrappers over positioned reads and writes, locks,
// truncation, flushing, sizes, sleeping and the Windows-directory stand-in.
// The rest of the engine calls these instead of the platform.
//
// No function here raises: failures come back as the values documented per
// function (-2 for a failed positioning, a negative count, false, -1), and
// the disk-file layer turns them into messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace engine {

// Three-way comparisons (-1, 0, 1) over the full lengths, zero bytes
// included, in the order a user's locale gives: first by letter, accents
// and case aside (digits and signs before letters; a shorter text that is a
// prefix first), then by accent (plain letters first), then by case (small
// letters first). gsCompareText stops before the case level.
int gsCompareStr(std::string_view a, std::string_view b);
int gsCompareText(std::string_view a, std::string_view b);
// As gsCompareText, each string ending at its first zero byte (or its end).
int gsCompareTextZ(std::string_view a, std::string_view b);

// 1-based position of the first occurrence of `sub` in `s`; 0 when absent
// (and for an empty `sub`).
int32_t gsAnsiPos(std::string_view sub, std::string_view s);

std::string gsUpperCase(std::string_view s);
std::string gsLowerCase(std::string_view s);

// Translate `count` bytes; `src` and `dst` may be the same buffer.
void gsAnsiToOem(const char* src, char* dst, int32_t count);
void gsOemToAnsi(const char* src, char* dst, int32_t count);

// Four-character Soundex code; empty for an empty or all-blank text.
std::string gsSoundex(std::string_view s);

// Glob match anchored at both ends: "*" matches any run of characters (none
// included), "?" any one character, everything else itself (case-sensitive).
// 1 on a match, else 0; an empty pattern matches nothing.
int32_t gsMatchWild(std::string_view pattern, std::string_view text);

// Reads up to `count` bytes at `position`: the count read (0 beyond the end),
// -2 when the position is unusable, another negative value on failure.
int32_t gsSysRead(platform::File& file, void* buffer, uint32_t count, uint64_t position);
// Writes all `count` bytes: count, -2 for an unusable position, -1 when the
// bytes could not all be stored.
int32_t gsSysWrite(platform::File& file, const void* buffer, uint32_t count, uint64_t position);
// Byte-range lock without waiting; false when refused.
bool gsSysLock(platform::File& file, uint64_t length, uint64_t position);
bool gsSysUnlock(platform::File& file, uint64_t length, uint64_t position);
// Ends the file at `position`: 0, or -1 on failure.
int32_t gsSysTruncate(platform::File& file, uint64_t position);
// The file's size, -1 on failure.
int64_t gsSysFileSize(platform::File& file);
bool gsSysFlush(platform::File& file);
void gsSysSleep(uint32_t milliseconds);
// The folder standing in for the Windows directory.
std::string gsSysWinDir();

}  // namespace engine
