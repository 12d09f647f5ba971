/*
 * Exercises blob streams over the memo of a one-row in-memory dataset. A writing stream works on
 * bytes of its own: Flush hands them to the field's pending edit, and Post then stores them in the
 * record. Leaving out either step loses the change, so the tests follow the order Edit, open,
 * write, Flush, Post. The remaining tests cover reads and seeks around the end of the data and the
 * conditions under which a writing stream is refused.
 */
#include <gtest/gtest.h>

#include "tests/platform/mem_dataset.h"

namespace tabulon_test {
namespace {

// One memo row holding "0123456789", open in browse state.
std::unique_ptr<MemDataSet> make_memo() {
  auto ds = std::make_unique<MemDataSet>(
      std::vector<MemDataSet::Column>{{"ID", TFieldType::ftInteger}, {"M", TFieldType::ftMemo}});
  ds->Open();
  ds->AddRow({1, "0123456789"});
  return ds;
}

// Sizes the buffer from Size, rewinds, then trims to the count Read reports, so a short read shows
// up as a short string. It moves the stream position.
std::string read_all(TBlobStream& stream) {
  std::string out(static_cast<size_t>(stream.Size()), '\0');
  stream.Seek(0, TSeekOrigin::soBeginning);
  out.resize(stream.Read(out.data(), out.size()));
  return out;
}

TEST(BlobStream, ReadsAtMostWhatIsLeft) {
  auto ds = make_memo();
  auto stream = ds->CreateBlobStream(ds->FieldByName("M"), TBlobStreamMode::bmRead);
  char buffer[100];
  EXPECT_EQ(stream->Read(buffer, 100), 10u);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(stream->Read(buffer, 100), 0u);
  // A seek past the end is accepted and reported as is; only the read that follows finds nothing.
  EXPECT_EQ(stream->Seek(20, TSeekOrigin::soBeginning), 20);
  EXPECT_EQ(stream->Read(buffer, 100), 0u);
  // Ten bytes less three gives position 7, which leaves three to read.
  EXPECT_EQ(stream->Seek(-3, TSeekOrigin::soEnd), 7);
  EXPECT_EQ(stream->Read(buffer, 100), 3u);
}

TEST(BlobStream, WritesSeeksAndTheirLimits) {
  struct Case {
    const char* what;
    std::int64_t seek;
    TSeekOrigin origin;
    std::int64_t position;  // after the seek
    std::string written;
    std::string contents;
  };
  using namespace std::string_literals;
  // Writing "abc" at 2 keeps "01" and drops "56789". A row with nothing to write expects the old
  // contents, so moving alone cuts nothing off. The zero gap needs the s suffix: a plain literal
  // would end at its first zero byte.
  const Case cases[] = {
      // Whatever followed the written bytes goes.
      {"3 at 2 of 10", 2, TSeekOrigin::soBeginning, 2, "abc", "01abc"},
      {"at the end", 0, TSeekOrigin::soEnd, 10, "ab", "0123456789ab"},
      // Never before the start.
      {"before the start", -5, TSeekOrigin::soBeginning, 0, "x", "x"},
      {"back too far", -100, TSeekOrigin::soCurrent, 0, "", "0123456789"},
      {"huge back from the end", INT64_MIN, TSeekOrigin::soEnd, 0, "", "0123456789"},
      // Past the end the gap is zeros.
      {"past the end", 3, TSeekOrigin::soEnd, 13, "Z", "0123456789\0\0\0Z"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ds = make_memo();
    ds->Edit();
    auto stream = ds->CreateBlobStream(ds->FieldByName("M"), TBlobStreamMode::bmReadWrite);
    EXPECT_EQ(stream->Seek(c.seek, c.origin), c.position);
    EXPECT_EQ(stream->Write(c.written.data(), c.written.size()), c.written.size());
    // Checked before read_all, which moves the position.
    EXPECT_EQ(stream->Position(), c.position + static_cast<std::int64_t>(c.written.size()));
    EXPECT_EQ(stream->Modified(), !c.written.empty());
    EXPECT_EQ(read_all(*stream), c.contents);
    stream->Flush();
    // With the stream gone before Post, the field's later value can come only from what Flush
    // handed over.
    stream.reset();
    ds->Post();
    EXPECT_EQ(ds->FieldByName("M").AsString(), c.contents);
  }
}

TEST(BlobStream, ChangesLiveOnlyThroughFlushAndPost) {
  auto ds = make_memo();
  TField& memo = ds->FieldByName("M");
  ds->Edit();
  {
    // bmWrite starts empty, whereas bmReadWrite starts from the existing contents.
    auto stream = ds->CreateBlobStream(memo, TBlobStreamMode::bmWrite);
    EXPECT_EQ(stream->Size(), 0);
    stream->Write("new", 3);
  }  // released without a flush: nothing kept
  EXPECT_EQ(memo.AsString(), "0123456789");
  memo.SetAsString("pending");
  EXPECT_EQ(memo.AsString(), "pending");
  ds->Cancel();  // the old memo is still the record's
  EXPECT_EQ(memo.AsString(), "0123456789");
  ds->Edit();
  memo.SetAsString("kept");
  ds->Post();
  EXPECT_EQ(memo.AsString(), "kept");
  ds->Edit();
  {
    auto stream = ds->CreateBlobStream(memo, TBlobStreamMode::bmReadWrite);
    // Emptying the stream counts as a change even though no byte is written, and the flushed empty
    // blob is posted as null.
    stream->Truncate();
    EXPECT_TRUE(stream->Modified());
    stream->Flush();
  }
  ds->Post();
  EXPECT_TRUE(memo.IsNull());
}

TEST(BlobStream, WritingNeedsAnEditAndAWritableField) {
  auto ds = make_memo();
  TField& memo = ds->FieldByName("M");
  try {
    ds->CreateBlobStream(memo, TBlobStreamMode::bmWrite);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
  }
  // The flag sits on the field, so Edit still succeeds and the refusal comes from opening the
  // stream.
  memo.SetReadOnly(true);
  ds->Edit();
  try {
    ds->CreateBlobStream(memo, TBlobStreamMode::bmReadWrite);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'M' cannot be modified");
  }
  // Reading needs neither.
  EXPECT_EQ(ds->CreateBlobStream(memo, TBlobStreamMode::bmRead)->Size(), 10);
  memo.SetReadOnly(false);
  auto stream = ds->CreateBlobStream(memo, TBlobStreamMode::bmReadWrite);
  // Seeking to the limit is allowed; one byte written there would end past it. The write must fail
  // before the gap is filled, which the unchanged size of 10 shows.
  stream->Seek(TBlobStream::kMaxBlobSize, TSeekOrigin::soBeginning);
  EXPECT_THROW(stream->Write("x", 1), EDatabaseError);
  EXPECT_EQ(stream->Size(), 10);
  // A dataset that holds no blobs says so.
  EXPECT_THROW(ds->TDataSet::CreateBlobStream(memo, TBlobStreamMode::bmRead), EDatabaseError);
}

}  // namespace
}  // namespace tabulon_test
