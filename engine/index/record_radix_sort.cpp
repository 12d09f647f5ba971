#include "engine/index/record_radix_sort.h"

#include <cstring>
#include <vector>

namespace engine {

namespace {

// Groups this small are finished by insertion: below it the 256 counters of
// a radix pass cost more than the comparisons.
constexpr size_t kInsertionLimit = 24;

class RecordSorter {
 public:
  RecordSorter(size_t width, size_t compared)
      : width_(width), compared_(compared), held_(width), counts_(256 * compared) {}

  // Sorts the count records at `from` by their bytes from `depth` on (all
  // share the bytes before it). `room` holds count records' worth of space.
  // The sorted records end in `room` when into_room, else in `from`.
  void sort(uint8_t* from, uint8_t* room, size_t count, size_t depth, bool into_room) {
    for (;;) {
      if (count <= kInsertionLimit || depth >= compared_) {
        uint8_t* target = from;
        if (into_room) {
          std::memcpy(room, from, count * width_);
          target = room;
        }
        if (depth < compared_) insertion_sort(target, count, depth);
        return;
      }
      // Counters by depth, not on the stack: a split at every byte of a
      // long key would otherwise nest hundreds of frames of them.
      size_t* counts = counts_.data() + 256 * depth;
      std::memset(counts, 0, 256 * sizeof(size_t));
      const uint8_t* byte = from + depth;
      for (size_t i = 0; i < count; ++i, byte += width_) ++counts[*byte];
      if (counts[from[depth]] == count) {
        // One value only: nothing moves, and the bytes the group shares
        // after it are passed over at once rather than a counting pass each.
        depth = shared_end(from, count, depth + 1);
        continue;
      }
      uint8_t* place = room;
      for (size_t b = 0; b < 256; ++b) {
        next_[b] = place;
        place += counts[b] * width_;
      }
      const uint8_t* record = from;
      for (size_t i = 0; i < count; ++i, record += width_) {
        uint8_t*& slot = next_[record[depth]];
        std::memcpy(slot, record, width_);
        slot += width_;
      }
      // The groups are in room now; each goes back to from unless the
      // result belongs in room.
      uint8_t* group = room;
      uint8_t* home = from;
      for (size_t b = 0; b < 256; ++b) {
        const size_t n = counts[b];
        if (n == 0) continue;
        sort(group, home, n, depth + 1, !into_room);
        group += n * width_;
        home += n * width_;
      }
      return;
    }
  }

 private:
  // The first compared byte from `depth` on where a record differs from the
  // first one (compared_ when none does).
  size_t shared_end(const uint8_t* from, size_t count, size_t depth) const {
    size_t end = compared_;
    for (size_t i = 1; i < count && end > depth; ++i) {
      const uint8_t* record = from + i * width_;
      size_t d = depth;
      while (d < end && record[d] == from[d]) ++d;
      end = d;
    }
    return end;
  }

  void insertion_sort(uint8_t* records, size_t count, size_t depth) {
    const size_t tail = compared_ - depth;
    for (size_t i = 1; i < count; ++i) {
      uint8_t* current = records + i * width_;
      size_t j = i;
      while (j > 0 && std::memcmp(records + (j - 1) * width_ + depth, current + depth, tail) > 0) --j;
      if (j == i) continue;
      std::memcpy(held_.data(), current, width_);
      std::memmove(records + (j + 1) * width_, records + j * width_, (i - j) * width_);
      std::memcpy(records + j * width_, held_.data(), width_);
    }
  }

  size_t width_;
  size_t compared_;
  std::vector<uint8_t> held_;
  std::vector<size_t> counts_;
  uint8_t* next_[256] = {};  // where each byte value's next record goes; used before recursing
};

}  // namespace

void sort_records(uint8_t* records, uint8_t* spare, size_t count, size_t width, size_t compared,
                  size_t shared) {
  if (count < 2) return;
  RecordSorter(width, compared).sort(records, spare, count, shared, false);
}

}  // namespace engine
