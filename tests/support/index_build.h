// Whole index files built in memory from keys already in tag order, through
// the engine's bulk page writers and header layouts: for checking those
// writers with the tree checker and with other programs' readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/index_walk.h"

namespace testing_support {

// keys: stored forms in tag order (character keys may be shorter: padded).
std::string build_ndx(char key_type, int32_t key_length, const std::string& expression,
                      const std::vector<WalkedKey>& keys);
std::string build_mdx(const std::string& tag_name, char key_type, int32_t key_length,
                      const std::string& expression, bool descending,
                      const std::vector<WalkedKey>& keys);
std::string build_ntx(int32_t key_length, int32_t decimals, const std::string& expression,
                      bool descending, const std::vector<WalkedKey>& keys);

}  // namespace testing_support
