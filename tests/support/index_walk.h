// A checker for index files built by the engine or by other programs: it
// reads the whole file, walks a tag's tree from its root through the byte
// layouts alone and reports every key in tree order with every fault of
// shape found on the way (pages that fail to decode, pages visited twice,
// leaves at different depths, pages without keys, more keys than a page
// holds, a separator that is not its child's highest key). The order of the
// keys is left to the caller, who knows how the tag compares them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct WalkedKey {
  std::string key;  // stored bytes, the tag's key length
  int32_t record = 0;
};

struct IndexWalk {
  std::vector<WalkedKey> keys;
  std::vector<std::string> problems;  // empty when the tree is sound
  int depth = 0;                      // levels, leaves included
  int pages = 0;
};

IndexWalk walk_ndx_file(const std::string& bytes);
IndexWalk walk_mdx_tag(const std::string& bytes, const std::string& tag_name);
IndexWalk walk_ntx_file(const std::string& bytes);

// All problems joined, one a line ("" when none): for test messages.
std::string describe(const IndexWalk& walk);

}  // namespace testing_support
