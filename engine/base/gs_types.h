// Enumerations and constants shared by the whole table engine.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// Byte-range locking conventions of the table file.
enum class GSsetLokProtocol { Default, DB4Lock, ClipLock, FoxLock };

// Key order of indexes and sorts.
enum class GSsetSortStatus {
  Ascending,
  Descending,
  SortUp,
  SortDown,
  SortDictUp,
  SortDictDown,
  NoSort,
  AscendingGeneral,
  DescendingGeneral
};

// Whether an index admits repeated keys.
enum class GSsetIndexUnique { Unique, Duplicates };

// Letters of logical values.
inline constexpr std::string_view kLogicalTrueLetters = "TtYyJj";
inline constexpr std::string_view kLogicalFalseLetters = "FfNn";

// End-of-file byte after the last record.
inline constexpr uint8_t kEofByte = 0x1A;

// Lock retries: total budget and pause between attempts, in milliseconds.
inline constexpr uint16_t kLockRetryBudgetMs = 5000;
inline constexpr uint16_t kLockRetryPauseMs = 50;

// Extension given to table names without one.
inline constexpr std::string_view kDefaultTableExtension = ".DBF";

}  // namespace engine
