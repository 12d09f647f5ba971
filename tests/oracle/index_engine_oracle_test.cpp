// MDX, NDX and NTX files our engine builds in bulk and then keeps through
// random appends and key changes (so pages split and keys move), walked by
// Perl's XBase::Index: the same keys and record numbers in the same order
// as our engine walks them, and the keys in the order a plain sort of the
// table's values gives. Character keys, numbers with negatives and
// fractions, and dates (some empty).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "engine/index/index_keys.h"
#include "engine/index/mdx/gsobj_mdx.h"
#include "engine/index/ndx/gsobj_ndx.h"
#include "engine/index/ntx/gsobj_ntx.h"
#include "engine/base/le_coding.h"
#include "engine/index/mdx/mdx_number.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/oracle/index_perl_walk.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace engine;
using index_test::Row;
using index_test::RowTable;

namespace {

using index_oracle::hex_of;
using index_oracle::perl_walk;
using index_oracle::Walk;

// Names use only six letters, so short ones repeat and give duplicate keys. Amounts run from
// -1000.00 to 1000.00 in hundredths.
Row random_row(std::mt19937& rng) {
  Row r;
  r.name = std::string(1 + rng() % 8, 'A');
  for (char& c : r.name) c = static_cast<char>('A' + rng() % 6);
  // The subtraction is done in unsigned arithmetic and wraps below zero; the cast to int32_t turns
  // it back into a negative number. A remainder of 0 gives -100000 and so -1000.00.
  r.amount = static_cast<int32_t>(rng() % 200001 - 100000) / 100.0;
  // About one row in forty gets day 0, the empty date, whose place in the order differs between
  // the formats.
  r.day = rng() % 40 == 0 ? 0 : 2400000 + static_cast<int32_t>(rng() % 100000);
  return r;
}

// Bulk build over 2000 rows, then 1500 random appends and rewrites.
void fill_and_change(GSobjIndexFile& file, RowTable& table, std::mt19937& rng) {
  // The caller has already built the tags over the filled table. About a third of the steps append
  // and the rest rewrite; the record is drawn from the current count, so appended rows are
  // rewritten too.
  for (int step = 0; step < 1500; ++step) {
    const Row row = random_row(rng);
    if (rng() % 3 == 0) {
      table.append(file, row);
    } else {
      const auto n = 1 + static_cast<int32_t>(rng() % static_cast<unsigned>(table.record_count()));
      table.rewrite(file, n, row);
    }
  }
}

// The engine's walk with keys in their stored form.
Walk engine_walk(GSobjIndexTag& tag, const std::function<std::string(std::string_view)>& to_disk) {
  Walk out;
  // Keys are turned into their stored bytes and then hex, the form in which Perl's walk is
  // compared.
  for (const auto& k : tag.all_keys()) out.emplace_back(hex_of(to_disk(k.bytes())), k.Tag);
  return out;
}

// Every row's key in stored form, sorted as the values sort.
std::vector<std::string> sorted_values(GSobjIndexTag& tag, const std::vector<Row>& rows,
                                       const std::function<std::string(std::string_view)>& to_disk,
                                       bool by_number, bool descending) {
  // Each entry pairs the number to sort by with the key's stored bytes. For character order the
  // number stays 0 and is not looked at.
  std::vector<std::pair<double, std::string>> keys;
  for (const Row& row : rows) {
    TgsVariant v;
    RowTable::compute(tag.KeyExpr, row, &v);
    GSobjIndexKeyData k;
    // Only the variant part of the key is assigned; the record number is left alone, as the sorted
    // list holds keys without records.
    static_cast<TgsVariant&>(k) = v;
    // The value is brought to the tag's key form and then padded to its key length with its
    // filler, so that the bytes can equal those of a stored key.
    tag.AdjustValue(k, true);
    const std::string disk =
        to_disk(fit_key(std::string(k.bytes()), tag.KeyLength, tag.KeyFiller()));
    double number = 0;
    // An empty date counts as 1e100, so it sorts after every real date, or before them all when
    // descending.
    if (by_number)
      number = v.TypeVar == gsvtDate ? (v.GetDate() ? v.GetDate() : 1e100) : v.GetFloat();
    keys.emplace_back(number, disk);
  }
  // Descending swaps the operands instead of negating "less": the negation would be true for equal
  // keys, which std::sort does not allow. The order among equal keys does not matter, since their
  // stored bytes are the same.
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    const bool less = by_number ? a.first < b.first : a.second < b.second;
    const bool more = by_number ? b.first < a.first : b.second < a.second;
    return descending ? more : less;
  });
  std::vector<std::string> out;
  for (auto& k : keys) out.push_back(hex_of(k.second));
  return out;
}

// The sizes are asserted first so that the loop cannot index past a shorter list. A failed
// assertion leaves only this function, so the caller still goes on to its next tag.
void expect_alike(const Walk& perl, const Walk& ours, const std::vector<std::string>& sorted) {
  ASSERT_EQ(perl.size(), ours.size());
  ASSERT_EQ(perl.size(), sorted.size());
  for (size_t i = 0; i < perl.size(); ++i) {
    ASSERT_EQ(perl[i], ours[i]) << "entry " << i;
    // Only the key is compared with the sorted values, as they carry no record numbers; the order
    // of records among equal keys is settled by the comparison with our own walk.
    ASSERT_EQ(perl[i].first, sorted[i]) << "entry " << i;
  }
}

// Each string serves as a key expression, and in the MDX test also as a tag name.
const char* kExpressions[] = {"NAME", "AMOUNT", "DAY"};

}  // namespace

TEST(IndexEngineOracle, NdxKeptThroughChangesWalksAlikeInPerl) {
  for (const char* expr : kExpressions) {
    SCOPED_TRACE(testing::Message() << expr << ", seed 21");
    testing_support::TempDir dir;
    std::mt19937 rng(21);
    RowTable table(dir.file("t.dbf"));
    // The rows must be in place before AddTag, which builds the index from them in bulk.
    for (int i = 0; i < 2000; ++i) table.rows.push_back(random_row(rng));
    GSobjNDXFile file(&table, dir.file("t.ndx"), true, false, true, true);
    ASSERT_TRUE(file.AddTag("", expr, "", true, false));
    fill_and_change(file, table, rng);
    // Perl reads the file from another process while it is still open here, so pending pages have
    // to be written out first.
    file.DiskFile->gsFlush();
    GSobjIndexTag& tag = *file.TagByNumber(0);
    // Character keys are stored as they are; numbers and dates both become an 8-byte double, so
    // both are sorted by value below.
    const auto to_disk = [&](std::string_view key) {
      if (tag.KeyType == 'C') return std::string(key);
      std::string out(8, '\0');
      coding::put_f64(reinterpret_cast<uint8_t*>(out.data()), numeric_value(key));
      return out;
    };
    expect_alike(perl_walk(dir.file("t.ndx")), engine_walk(tag, to_disk),
                 sorted_values(tag, table.rows, to_disk, tag.KeyType != 'C', false));
  }
}

TEST(IndexEngineOracle, MdxKeptThroughChangesWalksAlikeInPerl) {
  testing_support::TempDir dir;
  std::mt19937 rng(22);
  SCOPED_TRACE("seed 22");
  RowTable table(dir.file("t.dbf"));
  for (int i = 0; i < 2000; ++i) table.rows.push_back(random_row(rng));
  GSobjMDXFile file(&table, dir.file("t.mdx"), true, false, true, true);
  for (const char* expr : kExpressions) {
    ASSERT_TRUE(file.AddTag(expr, expr, "", true, false));
    // Every expression also gets a descending tag, such as DNAME beside NAME. All six tags share
    // one file, so each later change has to update them all.
    ASSERT_TRUE(file.AddTag(std::string("D") + expr, expr, "", false, false));
  }
  fill_and_change(file, table, rng);
  file.DiskFile->gsFlush();
  for (int i = 0; i < file.TagCount(); ++i) {
    // The cast gives access to to_disk, the tag's own conversion to stored bytes.
    auto& tag = static_cast<GSobjMDXTag&>(*file.TagByNumber(i));
    SCOPED_TRACE(tag.TagName);
    const auto to_disk = [&](std::string_view key) { return tag.to_disk(key); };
    expect_alike(perl_walk(dir.file("t.mdx"), tag.TagName), engine_walk(tag, to_disk),
                 sorted_values(tag, table.rows, to_disk, tag.KeyType != 'C', !tag.AscendKey));
  }
}

TEST(IndexEngineOracle, NtxKeptThroughChangesWalksAlikeInPerl) {
  for (const char* expr : kExpressions) {
    // The generator is seeded again for each direction, so the ascending and descending files are
    // built from the same rows and go through the same changes.
    for (bool ascend : {true, false}) {
      SCOPED_TRACE(testing::Message() << expr << (ascend ? "" : " descending") << ", seed 23");
      testing_support::TempDir dir;
      std::mt19937 rng(23);
      RowTable table(dir.file("t.dbf"));
      for (int i = 0; i < 2000; ++i) table.rows.push_back(random_row(rng));
      GSobjNTXFile file(&table, dir.file("t.ntx"), true, false, true, true);
      ASSERT_TRUE(file.AddTag("", expr, "", ascend, false));
      fill_and_change(file, table, rng);
      file.DiskFile->gsFlush();
      auto& tag = static_cast<GSobjNTXTag&>(*file.TagByNumber(0));
      const auto to_disk = [&](std::string_view key) { return tag.to_disk(key); };
      // Numbers by value; dates as their digits, so empty dates first.
      expect_alike(perl_walk(dir.file("t.ntx")), engine_walk(tag, to_disk),
                   sorted_values(tag, table.rows, to_disk, tag.KeyType == 'N', !ascend));
    }
  }
}
