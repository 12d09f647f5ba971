#include "sql/results/qdrow_store.h"

#include <utility>

namespace sql {

void MemoryRowStore::replace(std::int64_t index, std::string_view image) {
  rows_[to_size(index)].assign(image);
}

void MemoryRowStore::remove(std::int64_t index) {
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(index));
}

void MemoryRowStore::exchange(std::int64_t index1, std::int64_t index2) {
  std::swap(rows_[to_size(index1)], rows_[to_size(index2)]);
}

void MemoryRowStore::reorder(const std::vector<std::int64_t>& order) {
  std::vector<std::string> rows;
  rows.reserve(order.size());
  // Where each old row went first: a row named again is copied from there.
  std::vector<std::int64_t> placed(rows_.size(), -1);
  for (const std::int64_t index : order) {
    std::int64_t& first = placed[to_size(index)];
    if (first >= 0) {
      rows.push_back(rows[to_size(first)]);
    } else {
      first = static_cast<std::int64_t>(rows.size());
      rows.push_back(std::move(rows_[to_size(index)]));
    }
  }
  rows_ = std::move(rows);
}

// ------------------------------------------------------------ FileRowStore

FileRowStore::FileRowStore(std::int64_t map_size) : file_(map_size) {}

std::string_view FileRowStore::row(std::int64_t index) const {
  const Place& place = places_[static_cast<std::size_t>(index)];
  return {file_.File().Data() + place.offset, static_cast<std::size_t>(place.length)};
}

FileRowStore::Place FileRowStore::write_at_end(std::string_view image) {
  TMemMapFile& file = file_.File();
  const Place place{file.VirtualSize(), static_cast<std::int64_t>(image.size())};
  file.Seek(place.offset);
  file.Write(image.data(), place.length);
  return place;
}

void FileRowStore::append(std::string_view image) { places_.push_back(write_at_end(image)); }

void FileRowStore::replace(std::int64_t index, std::string_view image) {
  TMemMapFile& file = file_.File();
  Place& place = places_[static_cast<std::size_t>(index)];
  const auto length = static_cast<std::int64_t>(image.size());
  const bool last_written = place.offset + place.length == file.VirtualSize();
  if (length <= place.length || last_written) {
    file.Seek(place.offset);
    file.Write(image.data(), length);
    place.length = length;
  } else {
    place = write_at_end(image);
  }
}

void FileRowStore::remove(std::int64_t index) {
  places_.erase(places_.begin() + static_cast<std::ptrdiff_t>(index));
}

void FileRowStore::exchange(std::int64_t index1, std::int64_t index2) {
  std::swap(places_[static_cast<std::size_t>(index1)], places_[static_cast<std::size_t>(index2)]);
}

void FileRowStore::reorder(const std::vector<std::int64_t>& order) {
  std::vector<Place> places;
  places.reserve(order.size());
  for (const std::int64_t index : order) places.push_back(places_[static_cast<std::size_t>(index)]);
  places_ = std::move(places);
}

// --------------------------------------------------------------- RowCursor

const std::string& RowCursor::read(std::int64_t index) {
  if (index != index_) {
    flush();
    image_.assign(store_.row(index));
    index_ = index;
  }
  return image_;
}

std::string& RowCursor::edit(std::int64_t index) {
  read(index);
  changed_ = true;
  return image_;
}

void RowCursor::append_blank(std::uint32_t fixed_size) {
  flush();
  image_.assign(fixed_size, '\0');
  store_.append(image_);
  index_ = store_.count() - 1;
}

void RowCursor::flush() {
  if (!changed_) return;
  store_.replace(index_, image_);
  changed_ = false;
}

void RowCursor::release() {
  flush();
  index_ = -1;
}

void RowCursor::discard() {
  changed_ = false;
  index_ = -1;
}

std::unique_ptr<RowStore> make_row_store(bool in_memory, std::int64_t map_size) {
  if (in_memory) return std::make_unique<MemoryRowStore>();
  return std::make_unique<FileRowStore>(map_size);
}

}  // namespace sql
