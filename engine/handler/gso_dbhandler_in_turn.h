// The handler's read of the next record in turn, inline where it is asked:
// a scan's dataset reads its next record this way once a record, and the
// calls between it and the record's bytes cost as much as the read's steps.
#pragma once

#include <cstring>

#include "engine/handler/gso_dbhandler.h"

namespace engine {

[[gnu::always_inline]] inline void GSO_dBHandler::read_in_turn(int32_t n, int32_t action, bool told) {
  File_TOF = File_EOF = false;
  drop_replaced_memos();
  // The handler's own read events do nothing before a read, and after it,
  // browsing, mark the record read unmodified.
  if (told) gsDBFEvent(dbPreRead, action);
  // gsRead's reading from the read scope's kept blocks or the window,
  // where it would serve the record: the stretch of kept blocks a scan in
  // a scope reads on in first, a window read before the scope next (a
  // statement reading one record from it asks the file nothing).
  const bool scoped = reads_in_scope();
  const char* stored = scoped ? kept_record_seen(n) : nullptr;
  if (stored == nullptr) {
    const auto offset = static_cast<int64_t>(record_position(n));
    if (dfFileShrd && CacheRead && !ReadFromFile && CacheFirst >= 0 && CacheFirst <= offset &&
        offset + RecLen <= CacheLast) {
      stored = CachePtr.data() + (offset - CacheFirst);
    } else if (scoped) {
      stored = kept_record(n);
    }
  }
  if (stored != nullptr) {
    take_record(n, stored, CurRecord);
  } else {
    read_record(n, CurRecord);
  }
  RecNumber = n;
  if (told) {
    gsDBFEvent(dbPostRead, n);
  } else {
    RecModified = false;
  }
  if (keeps_no_image()) {
    OrigRecNumber = 0;
  } else {
    std::memcpy(OrigRec.data(), CurRecord, static_cast<size_t>(RecLen));
    OrigRecNumber = n;
  }
  gsClearFldChanged();
}

// Asked with neither a tag nor a filter set (next_in_turn's tests); only a
// told event could set either meanwhile.
[[gnu::always_inline]] inline bool GSO_dBHandler::next_in_order(bool told) {
  ResyncIndex = false;
  gsvRecRead = false;
  for (;;) {
    if (RecNumber < 1 || RecNumber >= NumRecs) return false;
    read_in_turn(RecNumber + 1, recNext, told);
    // Untold, the filter is still off: the deleted flag alone hides.
    if (told ? visible_in_turn(true) : UseDeletedRec || !gsDelFlag()) break;
  }
  gsvRecRead = true;
  if (told && (IndexMaster != nullptr || FFilterOn)) resync_to_current();
  return true;
}

[[gnu::always_inline]] inline bool GSO_dBHandler::next_in_turn_inline(bool own_steps) {
  if (dState != dbBrowse || IndexMaster != nullptr || UseReadLockIndex) return false;
  return FFilterOn ? next_in_filter(!own_steps) : next_in_order(!own_steps);
}

[[gnu::always_inline]] inline const char* GSO_dBHandler::next_stored_in_turn() {
  if (!plain_in_turn() || RecNumber < 1 || RecNumber >= NumRecs) return nullptr;
  return take_stored_in_turn(RecNumber + 1);
}

[[gnu::always_inline]] inline const char* GSO_dBHandler::stored_in_turn(int32_t n) {
  if (!plain_in_turn() || n < 1 || n > NumRecs) return nullptr;
  return take_stored_in_turn(n);
}

[[gnu::always_inline]] inline const char* GSO_dBHandler::take_stored_in_turn(int32_t n) {
  const char* stored = stored_record_seen(n);
  // A hidden deleted record is read on past the usual way; so is a record
  // whose fields' marks must be cleared (rare in a scan: its first read
  // clears them), which keeps this step free of calls.
  if (stored == nullptr || (stored[0] != kLiveRecord && !UseDeletedRec) || any_field_marked())
    return nullptr;
  // read_in_turn's steps untold (next_in_order's and number_in_turn's
  // alike, neither a tag nor a filter to sync); the record's original image
  // is not kept inside a read scope (keeps_no_image).
  drop_replaced_memos();
  ResyncIndex = false;
  File_TOF = File_EOF = false;
  took_stored_record(n);
  RecNumber = n;
  RecModified = false;
  OrigRecNumber = 0;
  gsvRecRead = true;
  return stored;
}

}  // namespace engine
