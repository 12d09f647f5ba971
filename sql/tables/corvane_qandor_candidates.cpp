// TCorvaneQandor: the records a WHERE of equalities can hold on, from the
// tags of the fields it compares: every record whose field can read as the
// value (and maybe others), for the scan to read alone and check.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "engine/handler/gso_dbhandler.h"
#include "engine/index/index_keys.h"
#include "platform/code_page.h"
#include "sql/tables/corvane_qandor.h"

namespace sql {

namespace {

// Whether a page's stored bytes decode one way only: bytes below 0x80 as
// themselves, every other byte as a character of its own beyond ASCII. Then
// the bytes a text encodes into, when they decode back to it, are the only
// bytes that read as that text.
bool decodes_one_to_one(platform::CodePage page) {
  std::array<char32_t, 128> seen{};
  for (int b = 0x80; b <= 0xFF; ++b) {
    const char32_t ch = platform::to_unicode(page, static_cast<unsigned char>(b));
    if (ch < 0x80) return false;
    seen[static_cast<std::size_t>(b - 0x80)] = ch;
  }
  std::sort(seen.begin(), seen.end());
  return std::adjacent_find(seen.begin(), seen.end()) == seen.end();
}

bool one_to_one(platform::CodePage page) {
  static const bool ansi = decodes_one_to_one(platform::CodePage::Ansi1252);
  static const bool oem = decodes_one_to_one(platform::CodePage::Oem437);
  return page == platform::CodePage::Ansi1252 ? ansi : oem;
}

// Whether `bytes` are blanks and NULs only, looked at eight at a time: a
// byte is either when no bit but 0x20 is set in it.
bool padding_only(std::string_view bytes) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    if ((word & ~kBlanks) != 0) return false;
  }
  for (; i < bytes.size(); ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & ~0x20u) != 0) return false;
  }
  return true;
}

}  // namespace

// The keys of a tag that can hold a field's value: from `start` up to
// `end` (none: the tag's end), each taken or passed over by `visit`.
struct TCorvaneQandor::ValueKeys {
  bool is_text = false;
  std::string text;
  double low = 0;
  double high = 0;
  bool low_open = false;
  bool high_open = false;
  engine::GSobjIndexTag* tag = nullptr;
  engine::TgsVariant start;
  engine::TgsVariant end;
  bool has_end = false;
  std::function<engine::GSobjIndexTag::KeyVisit(std::string_view)> visit;
};

bool TCorvaneQandor::value_keys(platform::TDataSet* DataSet, const platform::TField& Field, const FieldValue& Value,
                                ValueKeys& keys) {
  using Visit = engine::GSobjIndexTag::KeyVisit;
  auto* dataset = table_of(DataSet);
  if (dataset == nullptr || !dataset->Active() || &Field.DataSet() != DataSet) return false;
  if (Value.is_text) {
    // Texts are C fields alone.
    if (Field.DataType() != platform::TFieldType::ftString) return false;
    keys.tag = tag_of(*dataset, Field, 'C');
    if (keys.tag == nullptr) return false;
    const platform::CodePage page =
        dataset->TranslateASCII() ? platform::CodePage::Oem437 : platform::CodePage::Ansi1252;
    // The field reads its bytes with the trailing blanks and NULs taken
    // off, decoded: a text ending in either, or that the page does not give
    // back as itself, is left to the scan.
    std::string bytes = platform::encode_from_utf8(page, Value.text);
    if (bytes.empty() || bytes.back() == ' ' || bytes.back() == '\0' || !one_to_one(page) ||
        platform::decode_to_utf8(page, bytes) != Value.text ||
        bytes.size() > static_cast<std::size_t>(keys.tag->KeyLength))
      return false;
    const char filler = keys.tag->KeyFiller();
    if (filler != ' ' && filler != '\0') return false;
    keys.start.PutBinary(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The keys the bytes begin lie together from the first of them, up to
    // the first key past every text they begin (the tag's end when they
    // are all 0xFF bytes).
    std::string past = bytes;
    while (!past.empty() && static_cast<unsigned char>(past.back()) == 0xFF) past.pop_back();
    if (!past.empty()) {
      past.back() = static_cast<char>(static_cast<unsigned char>(past.back()) + 1);
      keys.end.PutBinary(past.data(), static_cast<int32_t>(past.size()));
      keys.has_end = true;
    }
    // The text itself, padded with blanks, NULs or both, is taken.
    keys.visit = [bytes = std::move(bytes), filler](std::string_view key) {
      const std::size_t own = std::min(key.size(), bytes.size());
      if (key.compare(0, own, bytes.data(), own) != 0) return Visit::Stop;
      for (std::size_t i = own; i < bytes.size(); ++i) {
        if (filler != bytes[i]) return Visit::Stop;
      }
      return padding_only(key.substr(std::min(bytes.size(), key.size()))) ? Visit::Take : Visit::Skip;
    };
    return true;
  }
  bool whole = false;
  if (!keys_are_numbers_read(*dataset, Field, whole)) return false;
  keys.tag = tag_of(*dataset, Field, 'N');
  if (keys.tag == nullptr) return false;
  const double low = Value.low;
  const double high = Value.high;
  if (std::isnan(low) || std::isnan(high)) return false;
  if (whole) {
    // A whole-number field reads a key with a fraction (another program's
    // text) rounded or cut to a whole number, less than 1 away: the keys
    // less than 1 beyond the least and the greatest whole numbers the
    // bounds allow.
    const double least = Value.low_open ? std::floor(low) + 1 : std::ceil(low);
    const double greatest = Value.high_open ? std::ceil(high) - 1 : std::floor(high);
    const double first = std::nextafter(least - 1, HUGE_VAL);
    keys.start.PutFloat(std::max(first, std::numeric_limits<double>::lowest()));
    const double past = greatest + 1;
    keys.has_end = std::isfinite(past);
    if (keys.has_end) keys.end.PutFloat(past);
    keys.visit = [least, greatest](std::string_view key) {
      const double x = engine::numeric_value(key);
      if (x >= greatest + 1) return Visit::Stop;
      return x > least - 1 ? Visit::Take : Visit::Skip;
    };
    return true;
  }
  // Otherwise the keys are the values (a -0 key lies just below 0).
  const bool low_open = Value.low_open, high_open = Value.high_open;
  keys.start.PutFloat(std::max(std::nextafter(low, -HUGE_VAL), std::numeric_limits<double>::lowest()));
  const double past = high_open ? high : std::nextafter(high, HUGE_VAL);
  keys.has_end = std::isfinite(past);
  if (keys.has_end) keys.end.PutFloat(past);
  keys.visit = [low, high, low_open, high_open](std::string_view key) {
    const double x = engine::numeric_value(key);
    if (high_open ? x >= high : x > high) return Visit::Stop;
    return (low_open ? x > low : x >= low) ? Visit::Take : Visit::Skip;
  };
  return true;
}

std::int64_t TCorvaneQandor::BeginCandidates(platform::TDataSet* DataSet, bool Filtered) {
  // A run told to use no index reads the table as it lies.
  if (WhereOptimizeMethod == TOptimizeMethod::omNone) return 0;
  auto* dataset = table_of(DataSet);
  if (dataset == nullptr || !dataset->Active()) return 0;
  const engine::DBFObject* table = dataset->DBFHandle();
  // The records a scan would read: none hidden by a filter, none put out of
  // record order by a tag.
  if (table == nullptr || table->IndexMaster != nullptr || table->FFilterOn || dataset->Filtered() ||
      table->NumRecs < kCandidatesFrom)
    return 0;
  FValueKeys.clear();
  FCandidateTags.clear();
  return Filtered ? table->NumRecs : static_cast<std::int64_t>(table->NumRecs * kCandidatesShare);
}

engine::GSobjIndexTag* TCorvaneQandor::tag_of(engine::TCorvaneDataSet& dataset, const platform::TField& field,
                                              char key_type) {
  for (const auto& [known, tag] : FCandidateTags) {
    if (known == &field) return tag;
  }
  const int n = record_ordered_tag(dataset, field, key_type);
  engine::GSobjIndexTag* tag = n > 0 ? dataset.DBFHandle()->gsIndexPointer(n) : nullptr;
  FCandidateTags.emplace_back(&field, tag);
  return tag;
}

const TCorvaneQandor::ValueKeys* TCorvaneQandor::keys_of(platform::TDataSet* DataSet, const platform::TField& Field,
                                                         const FieldValue& Value) {
  for (const auto& [field, keys] : FValueKeys) {
    if (field == &Field && keys->is_text == Value.is_text &&
        (Value.is_text ? keys->text == Value.text
                       : keys->low == Value.low && keys->high == Value.high && keys->low_open == Value.low_open &&
                             keys->high_open == Value.high_open))
      return keys.get();
  }
  auto keys = std::make_shared<ValueKeys>();
  if (!value_keys(DataSet, Field, Value, *keys)) return nullptr;
  keys->is_text = Value.is_text;
  keys->text = Value.text;
  keys->low = Value.low;
  keys->high = Value.high;
  keys->low_open = Value.low_open;
  keys->high_open = Value.high_open;
  FValueKeys.emplace_back(&Field, keys);
  return keys.get();
}

std::int64_t TCorvaneQandor::KeysOfValue(platform::TDataSet* DataSet, const platform::TField& Field,
                                         const FieldValue& Value) {
  try {
    const ValueKeys* keys = keys_of(DataSet, Field, Value);
    if (keys == nullptr) return -1;
    return static_cast<std::int64_t>(
        std::ceil(keys->tag->entries_between(keys->start, keys->has_end ? &keys->end : nullptr)));
  } catch (const std::exception&) {
    // A tag that cannot be read gives nothing: the scan reads the table.
    return -1;
  }
}

bool TCorvaneQandor::RecordsOfValue(platform::TDataSet* DataSet, const platform::TField& Field,
                                    const FieldValue& Value, std::int64_t& Budget, std::vector<int>& RecNos) {
  if (Budget <= 0) return false;
  try {
    const ValueKeys* keys = keys_of(DataSet, Field, Value);
    if (keys == nullptr) return false;
    std::size_t looked = 0;
    std::vector<int32_t> records;
    const bool within =
        keys->tag->records_from(keys->start, static_cast<std::size_t>(Budget), keys->visit, records, looked);
    Budget = within ? std::max<std::int64_t>(Budget - static_cast<std::int64_t>(looked), 0) : 0;
    if (!within) return false;
    RecNos.insert(RecNos.end(), records.begin(), records.end());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TCorvaneQandor::ReadingCandidates(platform::TDataSet* DataSet, std::size_t Count, std::size_t Span,
                                       bool Reading) {
  if (!Reading) {
    if (FCandidateReads.empty()) return;
    OrderWalk read = FCandidateReads.back();
    FCandidateReads.pop_back();
    try {
      if (read.dataset != nullptr) end_walk(read);
    } catch (...) {
    }
    return;
  }
  auto* dataset = table_of(DataSet);
  OrderWalk& read = FCandidateReads.emplace_back();
  if (dataset == nullptr || !dataset->Active()) return;
  read.dataset = dataset;
  engine::DBFObject& table = *dataset->DBFHandle();
  read.cache_was_on = table.CacheRead;
  const std::int64_t bytes = static_cast<std::int64_t>(table.NumRecs) * table.RecLen;
  const std::int64_t per_window = std::max<std::int64_t>(engine::DBFObject::kCacheBytes / std::max(table.RecLen, 1), 1);
  const std::int64_t span = std::min<std::int64_t>(static_cast<std::int64_t>(Span), table.NumRecs);
  if (bytes <= kWalkInWindowsUpTo || static_cast<std::int64_t>(Count) * per_window >= 4 * span) {
    if (table.CacheRead) {
      fresh_window(*dataset);
    } else {
      table.gsSetDBFCache(true);
    }
  } else if (table.CacheRead) {
    table.gsSetDBFCache(false);
  }
}

bool TCorvaneQandor::GoToCandidate(platform::TDataSet* DataSet, int RecNo) {
  // The table whose candidates (or walk) are being read is known already:
  // a look-up a record would cost as much as a tenth of its read.
  const auto reads = [DataSet](const auto& list) {
    return !list.empty() && list.back().dataset != nullptr &&
           static_cast<platform::TDataSet*>(list.back().dataset) == DataSet;
  };
  engine::TCorvaneDataSet* dataset = reads(FCandidateReads) ? FCandidateReads.back().dataset
                                     : reads(FOrderWalks)   ? FOrderWalks.back().dataset
                                                            : table_of(DataSet);
  if (dataset == nullptr) return AnalizerHost::GoToCandidate(DataSet, RecNo);
  engine::DBFObject& table = *dataset->DBFHandle();
  // A key of a record the table does not hold (yet) names nothing a scan
  // would read.
  if (RecNo < 1) return false;
  if (RecNo > table.NumRecs) table.gsHdrRead();
  if (RecNo > table.NumRecs) return false;
  return dataset->SetRecNoIfShown(RecNo);
}

}  // namespace sql
