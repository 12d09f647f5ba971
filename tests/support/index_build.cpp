/*
 * Builds NDX, MDX and NTX images, each in one string: room for the header comes first, a bulk
 * writer then adds the tree pages through MemorySink, and the header is encoded last because it
 * needs the root that finish returns. The sink keeps a reference to the string, whose buffer can
 * move as it grows, so addresses into it are taken afresh at each use and never kept across an
 * allocation.
 */
#include "tests/support/index_build.h"

#include <cstring>

#include "engine/index/index_page_sink.h"
#include "engine/index/mdx/mdx_bulk.h"
#include "engine/index/ndx/ndx_bulk.h"
#include "engine/index/ntx/ntx_bulk.h"

namespace testing_support {

namespace {

// Pages appended to a byte string; page numbers count `unit` bytes and each
// new page takes `step` units.
class MemorySink : public engine::IndexPageSink {
 public:
  MemorySink(std::string& bytes, int32_t unit, int32_t step)
      : bytes_(bytes), unit_(unit), step_(step) {}
  int32_t allocate_page() override {
    // Rounds the present size up to a whole unit, so a new page never overlaps bytes already
    // there: with unit 512, 513 bytes give page 2.
    const auto page = static_cast<int32_t>((bytes_.size() + unit_ - 1) / unit_);
    bytes_.resize(static_cast<size_t>(page + step_) * unit_, '\0');
    return page;
  }
  void write_page(int32_t page, const uint8_t* bytes, int32_t size) override {
    // page must come from allocate_page and size must stay within the space reserved there, since
    // memcpy checks neither.
    std::memcpy(bytes_.data() + static_cast<size_t>(page) * unit_, bytes, size);
  }

 private:
  std::string& bytes_;
  int32_t unit_;
  int32_t step_;
};

uint8_t* at(std::string& s, size_t offset) { return reinterpret_cast<uint8_t*>(s.data()) + offset; }

}  // namespace

std::string build_ndx(char key_type, int32_t key_length, const std::string& expression,
                      const std::vector<WalkedKey>& keys) {
  // The header's block is reserved before any page, so the first page allocated is number 1.
  std::string bytes(512, '\0');
  engine::ndx::NdxHeader header;
  header.geometry = engine::ndx::geometry_for(key_type, key_length);
  header.numeric = key_type != 'C';
  header.key_expression = expression;
  MemorySink sink(bytes, 512, 1);
  engine::ndx::NdxBulkWriter writer(sink, header.geometry, key_type == 'C' ? ' ' : '\0');
  for (const auto& k : keys) writer.add(k.record, k.key);
  header.root = writer.finish();
  // Taken after finish, so that every page the writer allocated is counted: 2048 bytes give 4.
  header.next_free = static_cast<int32_t>(bytes.size() / 512);
  engine::ndx::encode_header(header, at(bytes, 0));
  return bytes;
}

std::string build_mdx(const std::string& tag_name, char key_type, int32_t key_length,
                      const std::string& expression, bool descending,
                      const std::vector<WalkedKey>& keys) {
  namespace mdx = engine::mdx;
  std::string bytes(mdx::kHeadSize, '\0');
  MemorySink sink(bytes, mdx::kBlockSize, mdx::kDefaultChunks);
  mdx::MdxFileHeader file;
  file.table_name = "TABLE";
  file.change_date = file.create_date = {26, 12, 12};
  // Claims the tag header's place ahead of the tree pages; its contents wait until the writer has
  // given the root and the two avail values.
  const int32_t header_block = sink.allocate_page();
  mdx::MdxTagHeader tag;
  tag.key_type = key_type;
  tag.descending = descending;
  tag.geometry = mdx::geometry_for(key_length);
  tag.key_expression = expression;
  mdx::MdxBulkWriter writer(sink, tag.geometry, key_type == 'C' ? ' ' : '\0');
  for (const auto& k : keys) writer.add(k.record, k.key);
  tag.root = writer.finish();
  tag.first_avail = writer.first_avail();
  tag.final_avail = writer.final_avail();
  mdx::encode_tag_header(tag, at(bytes, static_cast<size_t>(header_block) * mdx::kBlockSize));
  file.tags.push_back({header_block, tag_name, key_type});
  file.next_free = static_cast<int32_t>(bytes.size() / mdx::kBlockSize);
  mdx::encode_file_header(file, at(bytes, 0));
  return bytes;
}

std::string build_ntx(int32_t key_length, int32_t decimals, const std::string& expression,
                      bool descending, const std::vector<WalkedKey>& keys) {
  namespace ntx = engine::ntx;
  std::string bytes(ntx::kPageSize, '\0');
  // Unit 1 makes every page number a byte offset, the form in which walk_ntx_file follows the root
  // and child links.
  MemorySink sink(bytes, 1, ntx::kPageSize);
  ntx::NtxHeader header;
  header.geometry = ntx::geometry_for(key_length);
  header.decimals = decimals;
  header.key_expression = expression;
  header.descending = descending;
  // This writer wants the number of keys up front, unlike the other two, so the count must equal
  // the number of add calls that follow.
  ntx::NtxBulkWriter writer(sink, header.geometry, static_cast<int64_t>(keys.size()));
  for (const auto& k : keys) writer.add(k.record, k.key);
  header.root = writer.finish();
  ntx::encode_header(header, at(bytes, 0));
  return bytes;
}

}  // namespace testing_support
