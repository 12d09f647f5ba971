// Sorts fixed-width records by their leading bytes, in unsigned byte order
// (the order of memcmp), for the key sorter's chunks: a most-significant-
// byte-first radix sort that moves whole records between the records' own
// buffer and a spare one of the same size, and finishes small groups by
// insertion. Bytes every record of a group shares cost one counting pass and
// one comparison pass together, and no move, so long common prefixes (keys
// of one text pattern, padding, equal keys before their tags) are cheap.
//
// The order of records equal in all their compared bytes is unspecified.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Sorts the `count` records of `width` bytes at `records` by their first
// `compared` bytes. Every record shares its first `shared` bytes with every
// other (0 when nothing is known). `spare` is room for `count` records; its
// contents are left undefined.
// REQUIRES: shared <= compared <= width; records and spare do not overlap.
void sort_records(uint8_t* records, uint8_t* spare, size_t count, size_t width, size_t compared,
                  size_t shared);

}  // namespace engine
