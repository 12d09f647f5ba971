// The cost of the dataset layer itself: walking N records with First/Next
// and reading every field, over a dataset whose GetRecord only fills the
// buffer (no storage behind it), so the figure is the layer's overhead per
// record that every real dataset pays on top of its own reads.
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/dataset.h"
#include "platform/number_text.h"

namespace {

using namespace platform;

// ID integer, NAME string(20), AMOUNT float, DAY date; record i holds i,
// "name <i>", i / 4.0 and a day after i.
class GeneratedDataSet : public TDataSet {
 public:
  // The thousand names are made once here, so GetRecord copies a ready string and the walk does
  // not pay for formatting one.
  explicit GeneratedDataSet(long count) : count_(count) {
    for (int i = 0; i < 1000; ++i) names_.push_back("name " + platform::int_to_text(i));
  }
  // Closing has to happen in this destructor: once the base destructor runs, virtual calls no
  // longer reach the overrides below.
  ~GeneratedDataSet() override {
    if (Active()) Close();
  }

  // Copies DataSize() bytes from the field's place in the current record, so each slot in offset()
  // must be at least that wide. A null buffer asks only whether there is a value; the answer is
  // yes whenever there is a record, as no field here is ever null.
  bool GetFieldData(const TField& field, void* buffer) override {
    const std::uint8_t* record = StateBuffer();
    if (record == nullptr) return false;
    if (buffer != nullptr) {
      std::memcpy(buffer, record + offset(field.FieldNo()), field.DataSize());
    }
    return true;
  }
  // Makes the edit-state check and then drops the value: nothing is stored.
  void SetFieldData(TField& field, const void*) override { RequireEditState(field); }

 protected:
  void InternalOpen() override {
    InitFieldDefs();
    CreateFields();
    SetBookmarkSize(sizeof(long));
  }
  void InternalClose() override {}
  bool IsCursorOpen() const override { return true; }
  void InternalInitFieldDefs() override {
    FieldDefs().Add("ID", TFieldType::ftInteger);
    FieldDefs().Add("NAME", TFieldType::ftString, 20);
    FieldDefs().Add("AMOUNT", TFieldType::ftFloat);
    FieldDefs().Add("DAY", TFieldType::ftDate);
  }
  TRecordBuffer AllocRecordBuffer() override { return TRecordBuffer(kSize, 0); }
  // Moves first and reads afterwards, so gmNext from -1 delivers record 0, and a mode that is
  // neither gmNext nor gmPrior rereads the current one. The guards hold cursor_ within -1..count_:
  // with 3 records, gmNext from 2 gives 3 and grEOF, a further gmNext stays at 3, and gmPrior then
  // returns record 2. At either end the buffer is left untouched.
  TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode, bool) override {
    if (mode == TGetMode::gmNext && cursor_ < count_) ++cursor_;
    if (mode == TGetMode::gmPrior && cursor_ >= 0) --cursor_;
    if (cursor_ < 0) return TGetResult::grBOF;
    if (cursor_ >= count_) return TGetResult::grEOF;
    std::memcpy(buffer.data(), &cursor_, sizeof cursor_);
    buffer[8] = 0;
    const std::int32_t id = static_cast<std::int32_t>(cursor_);
    std::memcpy(buffer.data() + offset(1), &id, sizeof id);
    // Names repeat every thousand records: record 1234 gets "name 234".
    const std::string& text = names_[static_cast<size_t>(id % 1000)];
    // Clears the whole slot, since the copy below brings no terminator and a shorter name would
    // otherwise keep the tail of a longer one.
    std::memset(buffer.data() + offset(2), 0, 81);
    std::memcpy(buffer.data() + offset(2), text.data(), text.size());
    const double amount = cursor_ / 4.0;
    std::memcpy(buffer.data() + offset(3), &amount, sizeof amount);
    // Days repeat after 5,000 records, so they stay within 730000..734999 however long the table
    // is.
    const std::int32_t day = 730000 + id % 5000;
    std::memcpy(buffer.data() + offset(4), &day, sizeof day);
    return TGetResult::grOK;
  }
  // Stops before record 0 rather than on it, because the gmNext that follows steps before it
  // reads; InternalLast mirrors this for gmPrior.
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = count_; }
  void GetBookmarkData(const TRecordBuffer& buffer, TBookmark& data) const override {
    data.assign(buffer.begin(), buffer.begin() + 8);
  }
  void SetBookmarkData(TRecordBuffer& buffer, const TBookmark& data) override {
    std::copy(data.begin(), data.end(), buffer.begin());
  }
  TBookmarkFlag GetBookmarkFlag(const TRecordBuffer& buffer) const override {
    return static_cast<TBookmarkFlag>(buffer[8]);
  }
  void SetBookmarkFlag(TRecordBuffer& buffer, TBookmarkFlag value) override {
    buffer[8] = static_cast<std::uint8_t>(value);
  }
  // A bookmark is the record number itself, so going to one needs no search.
  void InternalGotoBookmark(const TBookmark& bookmark) override {
    std::memcpy(&cursor_, bookmark.data(), sizeof cursor_);
  }
  void InternalSetToRecord(TRecordBuffer& buffer) override {
    std::memcpy(&cursor_, buffer.data(), sizeof cursor_);
  }
  void InternalPost() override {}
  void InternalDelete() override {}

 private:
  // [cursor: 8][flag: 1][ID: 4][NAME: 81][AMOUNT: 8][DAY: 4]
  static size_t offset(int field_no) {
    // Field numbers start at 1, so entry 0 is only a filler. Each offset is the one before plus
    // that field's width: 9 + 4 = 13, 13 + 81 = 94, 94 + 8 = 102, and 102 + 4 gives kSize. A
    // changed width shifts all that follow, and the memset length in GetRecord with them.
    static constexpr size_t kOffsets[] = {0, 9, 13, 94, 102};
    return kOffsets[field_no];
  }
  static constexpr size_t kSize = 106;
  long count_;
  long cursor_ = -1;
  std::vector<std::string> names_;
};

// AsString on each field adds the conversion of numbers and dates to text to the cost of the walk.
void BM_WalkReadingFieldsAsText(benchmark::State& state) {
  GeneratedDataSet ds(state.range(0));
  ds.Open();
  for (auto _ : state) {
    size_t bytes = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      for (int i = 0; i < ds.FieldCount(); ++i) bytes += ds.Fields()[i].AsString().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkReadingFieldsAsText)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_WalkReadingTypedValues(benchmark::State& state) {
  GeneratedDataSet ds(state.range(0));
  ds.Open();
  // The fields are looked up by name once, outside the timing, so the loop measures reading alone.
  TField& id = ds.FieldByName("ID");
  TField& name = ds.FieldByName("NAME");
  TField& amount = ds.FieldByName("AMOUNT");
  TField& day = ds.FieldByName("DAY");
  for (auto _ : state) {
    double sum = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      sum += static_cast<double>(id.AsInteger()) + amount.AsFloat() + day.AsDateTime() +
             static_cast<double>(name.AsString().size());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkReadingTypedValues)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The baseline: subtracting it from the two benchmarks above leaves the cost of reading the
// fields.
void BM_WalkOnly(benchmark::State& state) {
  GeneratedDataSet ds(state.range(0));
  ds.Open();
  for (auto _ : state) {
    long n = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WalkOnly)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
