/*
 * Keeps the list of datasets a statement can read and takes dummy markers out of its text. Callers
 * register datasets through the Add and Set methods, which check alias and dataset before storing
 * them, and later look them up by index or alias. Each item comes from make_item, which draws on
 * room in the host, then on a reserved block, then on the heap, and its deleter remembers which
 * kind it got. Borrowed datasets are watched, so their items leave the list when they are
 * destroyed, while temporal ones are owned and closed by the host. Changes to which datasets are
 * listed advance FDataSetsChanged.
 */
#include "sql/binding/analizer_host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/delphi_format.h"
#include "platform/exception.h"
#include "sql/base/qd_errors.h"
#include "sql/base/qd_text.h"
#include "sql/base/qdmiscel.h"
#include "sql/binding/expr_text.h"
#include "sql/results/qdresultset.h"

namespace sql {

AnalizerHost::~AnalizerHost() { FreeTemporalDataSets(); }

// Header of one raw allocation, with storage for `capacity` items right behind it. `used` only
// grows: the slot of a dropped item is not handed out again.
struct AnalizerHost::ItemBlock {
  ItemBlock* older = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
  TxDataSetItem* items() { return reinterpret_cast<TxDataSetItem*>(this + 1); }
};

// `in_block` also covers the host's own room: in both cases the memory belongs to someone else, so
// only the destructor may run.
void AnalizerHost::DropItem::operator()(TxDataSetItem* item) const noexcept {
  if (in_block) {
    item->~TxDataSetItem();
  } else {
    delete item;
  }
}

void AnalizerHost::FreeBlocks::operator()(ItemBlock* block) const noexcept {
  while (block != nullptr) {
    // The link lies inside the block, so it must be read before the block is freed. Items are not
    // destroyed here; they must be gone already.
    ItemBlock* older = block->older;
    ::operator delete(block);
    block = older;
  }
}

void AnalizerHost::ReserveDataSets(int count) {
  // Items start directly after the header, so its size and alignment must suit them.
  static_assert(sizeof(ItemBlock) % alignof(TxDataSetItem) == 0 && alignof(ItemBlock) >= alignof(TxDataSetItem));
  if (count <= 0) return;
  const auto n = static_cast<std::size_t>(count);
  FDataSets.reserve(FDataSets.size() + n);
  // With 3 of the 8 places used, a count of 5 fits and needs no block. A count of 6 allocates a
  // block for 6, although make_item fills the 5 free places first.
  if (kItemsInPlace - FItemsInRoom >= n) return;
  if (FItemBlocks && FItemBlocks->capacity - FItemBlocks->used >= n) return;
  auto* block = static_cast<ItemBlock*>(::operator new(sizeof(ItemBlock) + n * sizeof(TxDataSetItem)));
  // The new block becomes the head of the chain. make_item looks only at the head, so slots left
  // over in older blocks stay empty.
  block->older = FItemBlocks.release();
  block->capacity = n;
  block->used = 0;
  FItemBlocks.reset(block);
}

AnalizerHost::ItemPtr AnalizerHost::make_item() {
  if (FItemsInRoom < kItemsInPlace) {
    auto* item = new (reinterpret_cast<TxDataSetItem*>(FItemsRoom) + FItemsInRoom) TxDataSetItem;
    ++FItemsInRoom;
    return ItemPtr(item, DropItem{true});
  }
  ItemBlock* block = FItemBlocks.get();
  if (block == nullptr || block->used == block->capacity) return ItemPtr(new TxDataSetItem, DropItem{false});
  TxDataSetItem* item = new (block->items() + block->used) TxDataSetItem;
  ++block->used;
  return ItemPtr(item, DropItem{true});
}

void AnalizerHost::check_alias(const std::string& Alias) const {
  for (const auto& item : FDataSets) {
    if (equals_ignore_case(item->Alias, Alias)) throw EQandorError("Alias already exists");
  }
}

void AnalizerHost::check_dataset(const platform::TDataSet* DataSet) const {
  // The null test comes first because SelfDataSet() is nullptr for a host that is no dataset; a
  // null argument would otherwise be reported as a circular reference.
  if (DataSet != nullptr && DataSet == SelfDataSet()) {
    throw platform::Exception("Circular reference not allowed");
  }
  if (DataSet == nullptr || (DataSetClass.Accepts && !DataSetClass.Accepts(*DataSet))) {
    throw platform::Exception(
        platform::Format("DataSet is not of the expected class: %s", {DataSetClass.Name}));
  }
}

void AnalizerHost::watch(TxDataSetItem& item) {
  // Drops the link to the previous dataset first, so that its destruction can no longer remove
  // this item.
  item.watch.reset();
  if (item.DataSet == nullptr || item.Temporal) return;
  item.watch.emplace(item.DataSet);
  // The item's address is a stable key: the list may move its pointers or shift its indexes, but
  // the item stays where it was built.
  const TxDataSetItem* target = &item;
  item.watch->OnDataSetDestroyed = [this, target] { forget(target); };
}

void AnalizerHost::forget(const TxDataSetItem* item) noexcept {
  for (std::size_t i = 0; i < FDataSets.size(); ++i) {
    if (FDataSets[i].get() != item) continue;
    FDataSets.erase(FDataSets.begin() + static_cast<std::ptrdiff_t>(i));
    ++FDataSetsChanged;
    return;
  }
}

void AnalizerHost::AddDataSet(platform::TDataSet* DataSet, const std::string& Alias) {
  if (DataSet == nullptr) return;
  const std::string alias = Alias.empty() ? DataSet->Name() : Alias;
  // Both checks run before make_item, so a refused dataset uses up no slot.
  check_alias(alias);
  check_dataset(DataSet);
  ItemPtr item = make_item();
  item->DataSet = DataSet;
  item->Alias = alias;
  watch(*item);
  FDataSets.push_back(std::move(item));
  ++FDataSetsChanged;
}

int AnalizerHost::AddItem() {
  FDataSets.push_back(make_item());
  ++FDataSetsChanged;
  return DataSetCount() - 1;
}

void AnalizerHost::SetItemDataSet(int index, platform::TDataSet* DataSet) {
  TxDataSetItem& item = DataSetItem(index);
  check_dataset(DataSet);
  if (item.DataSet == DataSet) return;
  if (item.Alias.empty()) {
    // Checked before anything is assigned: a clash leaves the item as it was. DataSet is not null
    // here, since check_dataset refuses that.
    check_alias(DataSet->Name());
    item.Alias = DataSet->Name();
  }
  item.DataSet = DataSet;
  ++FDataSetsChanged;
  watch(item);
}

void AnalizerHost::SetItemAlias(int index, const std::string& Alias) {
  check_alias(Alias);
  DataSetItem(index).Alias = Alias;
}

std::string AnalizerHost::ItemDisplayName(int index) const {
  const TxDataSetItem& item = DataSetItem(index);
  if (item.DataSet == nullptr) return "(not defined)";
  return item.DataSet->Name() + " (" + item.Alias + ")";
}

int AnalizerHost::IndexOFAlias(const std::string& Alias) const {
  for (std::size_t i = 0; i < FDataSets.size(); ++i) {
    if (equals_ignore_case(FDataSets[i]->Alias, Alias)) return static_cast<int>(i);
  }
  return -1;
}

void AnalizerHost::AssignDataSets(const AnalizerHost& Source) {
  // Without this test, clearing the list would empty the source as well.
  if (&Source == this) return;
  ClearDatasets();
  for (const auto& item : Source.FDataSets) {
    // Temporal datasets belong to the source host and may be freed by it at any time, so they are
    // not shared.
    if (item->Temporal) continue;
    const int index = AddItem();
    // Set before the dataset, so that SetItemDataSet does not put the dataset's name in its place.
    // SetItemAlias would refuse an empty alias, as the new item itself already has one.
    FDataSets.back()->Alias = item->Alias;
    if (item->DataSet != nullptr) SetItemDataSet(index, item->DataSet);
  }
}

platform::TDataSet* AnalizerHost::AddTemporalDataSet(std::unique_ptr<platform::TDataSet> DataSet,
                                                    const std::string& Alias) {
  check_alias(Alias);
  ItemPtr item = make_item();
  item->DataSet = DataSet.get();
  item->Alias = Alias;
  item->Temporal = true;
  item->owned = std::move(DataSet);
  FDataSets.push_back(std::move(item));
  ++FDataSetsChanged;
  return FDataSets.back()->DataSet;
}

void AnalizerHost::FreeTemporalDataSets() noexcept {
  // Runs backwards because erasing shifts only the later items, which have been visited already.
  for (std::size_t i = FDataSets.size(); i-- > 0;) {
    if (!FDataSets[i]->Temporal) continue;
    // Closing may fail (a table file that cannot be released); the dataset
    // goes all the same, and its destructor does no I/O.
    try {
      if (FDataSets[i]->owned && FDataSets[i]->owned->Active()) FDataSets[i]->owned->Close();
    } catch (...) {
    }
    FDataSets.erase(FDataSets.begin() + static_cast<std::ptrdiff_t>(i));
    ++FDataSetsChanged;
  }
}

void AnalizerHost::ClearDatasets() {
  FreeTemporalDataSets();
  // Items go before their blocks, since their destructors run inside that memory. The room's count
  // may restart at 0 only once no item lives there.
  FDataSets.clear();
  FItemBlocks.reset();
  FItemsInRoom = 0;
  ++FDataSetsChanged;
}

platform::TDataSet* AnalizerHost::DataSetByName(const std::string& Name) const {
  const std::string_view wanted = StripBracketsView(Name);
  for (const auto& item : FDataSets) {
    // Items without a dataset are passed over, so the item found may differ from the one
    // IndexOFAlias gives.
    if (item->DataSet != nullptr && equals_ignore_case(item->Alias, wanted)) return item->DataSet;
  }
  return nullptr;
}

bool AnalizerHost::IsDataSetDisabled(const platform::TDataSet* DataSet) const {
  for (const platform::TDataSet* d : FDisabledDataSets) {
    if (d == DataSet) return true;
  }
  return false;
}

std::unique_ptr<platform::TDataSet> AnalizerHost::CreateDerivedDataSet(std::unique_ptr<TResultSet>,
                                                                      const std::string& Alias) {
  throw EQandorError("Derived table " + Alias + " needs a query dataset to show its rows");
}

namespace {

// "Dummy" nowhere in the text, in code or not, in any case of its ASCII
// letters: there is no DummyDate( or DummyBoolean( to take out (most texts).
// Eight characters are looked through at once for a d or D (a byte that is
// one of them gives a zero byte in the word's difference with "dddddddd"
// once the case bit is set): the statement's texts are looked through four
// times or more, and a character at a time cost ~10 instructions each.
bool without_dummies(std::string_view text) {
  static constexpr std::string_view kDummy = "dummy";
  if (text.size() < kDummy.size()) return true;
  const auto dummy_at = [text](std::size_t at) {
    std::size_t k = 1;
    while (k < kDummy.size() && (text[at + k] | 0x20) == kDummy[k]) ++k;
    return k == kDummy.size();
  };
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  const std::size_t last = text.size() - kDummy.size();  // the last place it can start
  for (std::size_t at = 0; at <= last;) {
    if (text.size() - at >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + at, 8);
      // Setting bit 0x20 makes 'D' (0x44) and 'd' (0x64) both 0x64, which the XOR turns into 0.
      const std::uint64_t x = (word | kOnes * 0x20) ^ (kOnes * 'd');
      // A zero byte borrows in the subtraction and leaves its high bit set (0x00 - 0x01 = 0xFF);
      // without a zero byte the result is 0, and all eight places are skipped.
      if ((((x - kOnes) & ~x) & kHighs) == 0) {
        at += 8;
        continue;
      }
    }
    // Stops at `last`, so that dummy_at never reads past the end of the text.
    for (const std::size_t end = std::min(at + 8, last + 1); at < end; ++at) {
      if ((text[at] | 0x20) == 'd' && dummy_at(at)) return false;
    }
  }
  return true;
}

}  // namespace

std::string AnalizerHost::StripDummyDates(const std::string& Text) const {
  static constexpr std::string_view kOpen = "DummyDate(";
  if (without_dummies(Text)) return Text;
  std::string out = Text;
  // Each search resumes at the place just rewritten, so a marker directly inside another is found
  // too. An opening without a ")" ends the loop and stays in the text.
  for (std::size_t at = find_in_code(out, kOpen, true); at != std::string::npos;
       at = find_in_code(out, kOpen, true, at)) {
    const std::size_t close = out.find(')', at + kOpen.size());
    if (close == std::string::npos) break;
    // For "d = DummyDate(5)", at is 4 and close is 15: "d = " is joined with the one character at
    // 14, giving "d = 5".
    out = out.substr(0, at) + out.substr(at + kOpen.size(), close - at - kOpen.size()) +
          out.substr(close + 1);
  }
  return out;
}

void AnalizerHost::ConvertDummiesForFilter(std::string& Text) const {
  if (without_dummies(Text)) return;
  Text = StripDummyDates(Text);
  Text = replace_in_code(Text, "DummyBoolean(True)", "True", true);
  Text = replace_in_code(Text, "DummyBoolean(False)", "False", true);
}

}  // namespace sql
