/*
 * Keeps one hash per file offset, replaced by saw and note, and lets differs read the region
 * afresh and compare hashes, answering true whenever it has nothing to compare with.
 */
#include "engine/index/index_change_watch.h"

#include <vector>

#include "engine/index/gsobj_index.h"

namespace engine {

namespace {

// FNV-1a over the bytes and their count.
uint64_t hash_of(const void* bytes, size_t size) {
  // The count seeds the hash, so callers must compare with the size they noted.
  uint64_t h = 1469598103934665603ULL ^ size;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    h ^= p[i];
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace

void IndexChangeWatch::saw(int64_t offset, const void* bytes, size_t size) {
  regions_[offset] = hash_of(bytes, size);
}

bool IndexChangeWatch::differs(GSobjIndexFile& file, int64_t offset, size_t size) const {
  const auto it = regions_.find(offset);
  if (it == regions_.end()) return true;
  std::vector<uint8_t> bytes(size);
  if (!file.PageRead(offset, bytes.data(), static_cast<int32_t>(size))) return true;
  return hash_of(bytes.data(), size) != it->second;
}

void IndexChangeWatch::note(GSobjIndexFile& file, int64_t offset, size_t size) {
  std::vector<uint8_t> bytes(size);
  // A failed read drops the old hash, so the next differs reports a change.
  if (file.PageRead(offset, bytes.data(), static_cast<int32_t>(size)))
    saw(offset, bytes.data(), size);
  else
    regions_.erase(offset);
}

}  // namespace engine
