/*
 * Reads an index image back through the engine's page decoders and rebuilds the key sequence from
 * the tree's links. NDX and MDX share BPlusWalker, where keys are taken from the leaves and
 * interior entries repeat a child's highest key; NTX has a walk of its own because its interior
 * entries are keys with records too. Faults of shape are noted and the walk goes on, while a page
 * that cannot be decoded or is met twice throws and ends it. The exception's text then joins the
 * problems, so a caller gets a result with whatever was gathered.
 */
#include "tests/support/index_walk.h"

#include <functional>
#include <set>
#include <stdexcept>

#include "engine/index/mdx/mdx_layout.h"
#include "engine/index/ndx/ndx_layout.h"
#include "engine/index/ntx/ntx_layout.h"

namespace testing_support {

namespace {

constexpr const char* kName = "walked";

// The common form that NDX and MDX pages are reduced to, so that one walker serves both.
struct DecodedPage {
  bool leaf = true;
  std::vector<engine::IndexPageEntry> entries;
};

// Checks that the whole page lies within the bytes before giving its address: in a 1024-byte file
// a 512-byte page at offset 512 passes and one at 1024 throws.
const uint8_t* page_at(const std::string& bytes, int64_t offset, int64_t size) {
  if (offset < 0 || offset + size > static_cast<int64_t>(bytes.size())) {
    throw std::runtime_error("page at " + std::to_string(offset) + " is beyond the file");
  }
  return reinterpret_cast<const uint8_t*>(bytes.data()) + offset;
}

// Walks a tree whose interior entries carry their child's highest key.
class BPlusWalker {
 public:
  // load is the part that knows the file format: it turns a page number into a decoded page, and
  // may throw.
  BPlusWalker(std::function<DecodedPage(int32_t)> load, int32_t max_keys)
      : load_(std::move(load)), max_keys_(max_keys) {}

  // Good for one call per walker: the result is moved out, while seen_ and leaf_depth_ keep their
  // values. After a throw, the keys and pages met so far are still returned.
  IndexWalk walk(int32_t root) {
    try {
      visit(root, 1, true);
    } catch (const std::exception& e) {
      result_.problems.push_back(e.what());
    }
    result_.depth = leaf_depth_;
    return std::move(result_);
  }

 private:
  // Returns the highest key of the subtree.
  std::string visit(int32_t page_no, int depth, bool root) {
    // A child link back to a page already on the path would otherwise recurse without end.
    if (!seen_.insert(page_no).second) {
      throw std::runtime_error("page " + std::to_string(page_no) + " visited twice");
    }
    ++result_.pages;
    DecodedPage page = load_(page_no);
    const std::string where = "page " + std::to_string(page_no) + ": ";
    if (page.leaf) {
      // The first leaf reached sets the depth that later leaves must share; the root is at depth
      // 1, so 0 can stand for no leaf yet.
      if (leaf_depth_ == 0) leaf_depth_ = depth;
      if (leaf_depth_ != depth) result_.problems.push_back(where + "leaf at another depth");
      // A root leaf without entries is allowed: it is an index with no keys.
      if (page.entries.empty() && !root) result_.problems.push_back(where + "empty leaf");
      if (static_cast<int32_t>(page.entries.size()) > max_keys_) {
        result_.problems.push_back(where + "too many keys");
      }
      for (auto& e : page.entries) result_.keys.push_back({e.key, e.record});
      return page.entries.empty() ? std::string() : page.entries.back().key;
    }
    // The last entry of an interior page counts only as a child link, so a single entry means no
    // key, and a max_keys_ of 10 allows 11 entries.
    if (page.entries.size() < 2) result_.problems.push_back(where + "interior page without key");
    if (static_cast<int32_t>(page.entries.size()) - 1 > max_keys_) {
      result_.problems.push_back(where + "too many keys");
    }
    std::string high;
    for (size_t i = 0; i < page.entries.size(); ++i) {
      // Once the loop ends, high comes from the last child and so stands for the whole subtree.
      // With two children ending in B and D, the first separator must be B and the page returns D
      // for its parent to check.
      high = visit(page.entries[i].child, depth + 1, false);
      if (i + 1 < page.entries.size() && high != page.entries[i].key) {
        result_.problems.push_back(where + "separator " + std::to_string(i) +
                                   " is not its child's highest key");
      }
    }
    return high;
  }

  std::function<DecodedPage(int32_t)> load_;
  int32_t max_keys_;
  IndexWalk result_;
  std::set<int32_t> seen_;
  int leaf_depth_ = 0;
};

}  // namespace

IndexWalk walk_ndx_file(const std::string& bytes) {
  try {
    const auto header = engine::ndx::decode_header(page_at(bytes, 0, 512), kName);
    BPlusWalker walker(
        [&](int32_t page) {
          // Page numbers count 512-byte blocks, so page 3 starts at byte 1536; widening to 64 bits
          // first keeps the product from overflowing.
          auto p = engine::ndx::decode_page(page_at(bytes, int64_t{page} * 512, 512),
                                            header.geometry, kName);
          return DecodedPage{p.leaf, std::move(p.entries)};
        },
        header.geometry.max_keys);
    return walker.walk(header.root);
  } catch (const std::exception& e) {
    // walk catches what is thrown inside the tree, so this is reached when the header is cut short
    // or does not decode.
    IndexWalk failed;
    failed.problems.push_back(e.what());
    return failed;
  }
}

IndexWalk walk_mdx_tag(const std::string& bytes, const std::string& tag_name) {
  try {
    const auto file = engine::mdx::decode_file_header(page_at(bytes, 0, engine::mdx::kHeadSize),
                                                      static_cast<int64_t>(bytes.size()), kName);
    for (const auto& tag : file.tags) {
      if (tag.name != tag_name) continue;
      const auto header = engine::mdx::decode_tag_header(
          page_at(bytes, int64_t{tag.header_block} * 512, file.page_size), file.page_size, kName);
      BPlusWalker walker(
          [&](int32_t block) {
            // Blocks are numbered in units of 512 bytes while a page spans page_size: with
            // 1024-byte pages, block 4 covers bytes 2048 to 3071.
            auto p = engine::mdx::decode_page(page_at(bytes, int64_t{block} * 512, file.page_size),
                                              header.geometry, kName);
            return DecodedPage{p.leaf, std::move(p.entries)};
          },
          header.geometry.max_keys);
      return walker.walk(header.root);
    }
    // Thrown inside the try, so a missing tag also comes back as a problem.
    throw std::runtime_error("no tag " + tag_name);
  } catch (const std::exception& e) {
    IndexWalk failed;
    failed.problems.push_back(e.what());
    return failed;
  }
}

IndexWalk walk_ntx_file(const std::string& bytes) {
  IndexWalk result;
  std::set<int32_t> seen;
  int leaf_depth = 0;
  try {
    const auto header = engine::ntx::decode_header(page_at(bytes, 0, 1024), kName);
    // A std::function captured by reference, because the lambda has to call itself.
    std::function<void(int32_t, int, bool)> visit = [&](int32_t offset, int depth, bool root) {
      if (!seen.insert(offset).second) {
        throw std::runtime_error("page " + std::to_string(offset) + " visited twice");
      }
      ++result.pages;
      auto page = engine::ntx::decode_page(page_at(bytes, offset, 1024), header.geometry, kName);
      const std::string where = "page " + std::to_string(offset) + ": ";
      if (page.leaf) {
        if (leaf_depth == 0) leaf_depth = depth;
        if (leaf_depth != depth) result.problems.push_back(where + "leaf at another depth");
        if (page.entries.empty() && !root) result.problems.push_back(where + "empty leaf");
        for (auto& e : page.entries) result.keys.push_back({e.key, e.record});
        return;
      }
      if (page.entries.size() < 2) result.problems.push_back(where + "interior page without key");
      for (size_t i = 0; i < page.entries.size(); ++i) {
        visit(page.entries[i].child, depth + 1, false);
        // An interior key follows its own child's subtree: entries (c0, k0), (c1, k1), (c2) give
        // the keys of c0, k0, the keys of c1, k1, the keys of c2. The last entry has no key to
        // report.
        if (i + 1 < page.entries.size()) {
          result.keys.push_back({page.entries[i].key, page.entries[i].record});
        }
      }
    };
    visit(header.root, 1, true);
  } catch (const std::exception& e) {
    result.problems.push_back(e.what());
  }
  result.depth = leaf_depth;
  return result;
}

std::string describe(const IndexWalk& walk) {
  std::string out;
  for (const auto& p : walk.problems) out += p + "\n";
  return out;
}

}  // namespace testing_support
