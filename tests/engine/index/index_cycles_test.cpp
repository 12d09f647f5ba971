// Index trees whose pages point back into themselves: a child pointer to
// its own page, and two entries of one page naming the same child. In every
// format a descent or a walk that meets a page a second time stops at once
// with the corruption message, before it returns a key twice.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/base/gs_errors.h"
#include "engine/index/cdx/gsobj_cdx.h"
#include "engine/index/mdx/gsobj_mdx.h"
#include "engine/index/ndx/gsobj_ndx.h"
#include "engine/index/ntx/gsobj_ntx.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using index_test::Row;
using index_test::RowTable;
using testing_support::error_of;
using testing_support::TempDir;

namespace {

using Open =
    std::function<std::unique_ptr<GSobjIndexFile>(RowTable&, const std::string& path, bool create)>;

struct Format {
  const char* name;
  const char* extension;
  Open open;
};

template <typename File>
Open opener() {
  return [](RowTable& table, const std::string& path, bool create) {
    return std::make_unique<File>(&table, path, true, false, create, create);
  };
}

const Format kFormats[] = {
    {"CDX", ".cdx", opener<GSobjCDXFile>()},
    {"MDX", ".mdx", opener<GSobjMDXFile>()},
    {"NDX", ".ndx", opener<GSobjNDXFile>()},
    {"NTX", ".ntx", opener<GSobjNTXFile>()},
};

enum class Damage { ChildIsItsParent, TwoParentsOfOneChild };

}  // namespace

TEST(IndexCycles, PagesMetTwiceAreCorruption) {
  constexpr int kRows = 400;
  for (const Format& format : kFormats) {
    for (const Damage damage : {Damage::ChildIsItsParent, Damage::TwoParentsOfOneChild}) {
      SCOPED_TRACE(std::string(format.name) + (damage == Damage::ChildIsItsParent
                                                   ? " child is its parent"
                                                   : " two parents of one child"));
      TempDir dir;
      RowTable table(dir.file("t.dbf"));
      for (int i = 0; i < kRows; ++i) {
        Row row;
        row.name = "K" + std::to_string(100000 + i);
        table.rows.push_back(row);
      }
      const std::string path = dir.file(std::string("t") + format.extension);
      {
        auto file = format.open(table, path, true);
        ASSERT_TRUE(file->AddTag("NAME", "NAME", "", true, false));
        GSobjIndexTag& tag = *file->TagByNumber(0);
        auto root = tag.load_page(tag.RootBlock);
        ASSERT_FALSE(root->leaf());
        ASSERT_GE(root->Count(), 2);
        if (damage == Damage::ChildIsItsParent)
          root->entries[0].Tag = root->Page;
        else
          root->entries[1].Tag = root->entries[0].Tag;
        tag.PageStore(*root);
      }
      auto file = format.open(table, path, false);
      GSobjIndexTag& tag = *file->TagByNumber(0);
      const std::string corrupted = "Index file " + std::string("t") + format.extension + "->" +
                                    tag.TagName + " is corrupted";
      // A walk from either end: each record once at most, then the error.
      for (const bool forward : {true, false}) {
        std::set<int32_t> seen;
        const std::string error = error_of<ECorvaneError>([&] {
          for (int32_t r = tag.KeyRead(forward ? kReadFirst : kReadLast); r != 0;
               r = tag.KeyRead(forward ? kReadNext : kReadPrevious))
            ASSERT_TRUE(seen.insert(r).second) << "record " << r << " twice";
        });
        EXPECT_EQ(error, corrupted);
      }
      if (damage == Damage::ChildIsItsParent) {
        TgsVariant key;
        key.PutString("K100000");
        const std::string error = error_of<ECorvaneError>([&] { tag.KeyFind(key); });
        EXPECT_EQ(error, corrupted);
      }
    }
  }
}
