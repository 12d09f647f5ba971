// TCorvaneQandor: the plans the tables' tags and fields make possible, each
// giving exactly the rows of a scan of the table in its own order: TOP n of
// an order read along a tag, DISTINCT of a field from the first record of
// each of its keys, IS NULL of fields that always have a value.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dataset/corvane_dataset.h"
#include "engine/handler/gso_dbhandler.h"
#include "engine/index/index_keys.h"
#include "sql/tables/corvane_qandor.h"

namespace sql {

namespace {

// Whether a record is deleted is read from the file as it is now, one
// record at a time: the records lie anywhere in the file, and a window of
// records read around each (the record cache) would read the table many
// times over. A cache that was on comes back empty.
class CacheOff {
 public:
  explicit CacheOff(engine::GSO_dBHandler& table) : table_(table), was_on_(table.CacheRead) {
    if (was_on_) table_.gsSetDBFCache(false);
  }
  ~CacheOff() {
    if (was_on_) table_.gsSetDBFCache(true);
  }
  CacheOff(const CacheOff&) = delete;
  CacheOff& operator=(const CacheOff&) = delete;

 private:
  engine::GSO_dBHandler& table_;
  const bool was_on_;
};

// Whether a key is a whole number (as nearbyint tells, without the call a
// key): from 2^52 up every double is one, and NaN is none.
inline bool whole_key(double key) {
  return std::fabs(key) < 0x1p52 ? static_cast<double>(static_cast<std::int64_t>(key)) == key : key == key;
}

}  // namespace

bool TCorvaneQandor::keys_are_numbers_read(engine::TCorvaneDataSet& dataset, const platform::TField& field,
                                           bool& whole) {
  switch (field.DataType()) {
    case platform::TFieldType::ftSmallint:
    case platform::TFieldType::ftInteger:
    case platform::TFieldType::ftLargeint: whole = true; break;
    case platform::TFieldType::ftFloat: whole = false; break;
    default: return false;
  }
  // The field's own bytes, by its place among the table's fields: a name
  // may be decoded from the file's code page or made unique, and a look-up
  // by name would compare it with every stored name before it. Of the
  // fields read as numbers, only N and F are numbers stored as text.
  std::size_t offset = 0, length = 0;
  if (!dataset.StoredPlace(field, offset, length)) return false;
  return !whole || length <= 15;
}

int TCorvaneQandor::record_ordered_tag(engine::TCorvaneDataSet& dataset, const platform::TField& field,
                                       char key_type) {
  // The tags in their numbering (the files' slots in turn, each file's
  // tags in order), each looked at once: the dataset's questions about the
  // n-th tag each look it up again over every slot.
  int n = 0;
  const auto& files = dataset.DBFHandle()->IndexStack;
  for (int slot = 1; slot <= dataset.DBFHandle()->index_slots_used(); ++slot) {
    const engine::GSobjIndexFile* file = files[static_cast<std::size_t>(slot)].get();
    if (file == nullptr) continue;
    for (int t = 0; t < file->TagCount(); ++t) {
      ++n;
      engine::GSobjIndexTag* tag = file->TagByNumber(t);
      if (tag == nullptr || !dataset.NameReadsStoredField(tag->KeyExpr, field)) continue;
      if (!tag->KeyIsAscending() || tag->KeyIsUnique() || !tag->ForExpr.empty()) continue;
      if (tag->Owner == nullptr || !tag->Owner->KeyWithRec || tag->KeyType != key_type || tag->InvertRead ||
          tag->GetRangeActive())
        continue;
      // Keys another program made in a form of its own are not the values
      // the engine reads.
      if (tag->keys_foreign()) continue;
      if (key_type == 'C' && !tag_in_byte_order(dataset, n)) continue;
      return n;
    }
  }
  return 0;
}

std::int64_t TCorvaneQandor::BeginOrderWalk(platform::TDataSet* DataSet, const platform::TField& Field,
                                            const TWalkBounds& Bounds) {
  // A run told to use no index reads the table as it lies.
  if (WhereOptimizeMethod == TOptimizeMethod::omNone || walk_of(DataSet) != nullptr) return 0;
  auto* dataset = table_of(DataSet);
  if (dataset == nullptr || !dataset->Active()) return 0;
  engine::DBFObject* table = dataset->DBFHandle();
  // The records a scan would read: none hidden by a filter, none put out of
  // record order by a tag.
  if (table == nullptr || table->IndexMaster != nullptr || table->FFilterOn || dataset->Filtered() ||
      table->NumRecs < kTopAlongTagFrom)
    return 0;
  bool whole_numbers = false;
  if (&Field.DataSet() != DataSet || !keys_are_numbers_read(*dataset, Field, whole_numbers)) return 0;
  const int n = record_ordered_tag(*dataset, Field, 'N');
  engine::GSobjIndexTag* tag = n > 0 ? table->gsIndexPointer(n) : nullptr;
  if (tag == nullptr) return 0;
  // Records are read one at a time where the keys put them (a window of
  // records read around each would read a large table many times over).
  OrderWalk& walk = FOrderWalks.emplace_back();
  walk.dataset = dataset;
  walk.tag = tag;
  walk.whole_numbers = whole_numbers;
  walk.cache_was_on = table->CacheRead;
  // The keys of the values the WHERE can pass. A whole-number field reads
  // a text with a fraction (another program's) rounded: its key lies up to
  // half a unit from the value, and less than 0.75 keeps the keys of the
  // neighbouring values out. A fractional field reads its key's number;
  // -0 and 0 are one value, whose keys lie apart (a step below 0 or
  // above -0 takes both or neither).
  if (whole_numbers) {
    if (Bounds.Low > -HUGE_VAL) {
      walk.start = (Bounds.LowOpen ? std::floor(Bounds.Low) + 1 : std::ceil(Bounds.Low)) - 0.75;
    }
    if (Bounds.High < HUGE_VAL) {
      walk.stop = (Bounds.HighOpen ? std::ceil(Bounds.High) - 1 : std::floor(Bounds.High)) + 0.75;
    }
  } else {
    if (Bounds.Low > -HUGE_VAL) walk.start = std::nextafter(Bounds.Low, Bounds.LowOpen ? HUGE_VAL : -HUGE_VAL);
    if (Bounds.High < HUGE_VAL) walk.stop = std::nextafter(Bounds.High, Bounds.HighOpen ? -HUGE_VAL : HUGE_VAL);
  }
  // A table of a window or two is read in windows all the same: the
  // records the keys pick lie in them, where a read of each alone costs a
  // system call.
  if (static_cast<std::int64_t>(table->NumRecs) * table->RecLen <= kWalkInWindowsUpTo) {
    if (table->CacheRead) {
      fresh_window(*dataset);
    } else {
      table->gsSetDBFCache(true);
    }
  } else {
    if (table->CacheRead) table->gsSetDBFCache(false);
    walk.adapts_windows = true;
  }
  return table->NumRecs / 16;
}

bool TCorvaneQandor::BeginValueWalk(platform::TDataSet* DataSet, const std::string& FieldName, bool Descending) {
  if (WhereOptimizeMethod == TOptimizeMethod::omNone || walk_of(DataSet) != nullptr) return false;
  auto* dataset = table_of(DataSet);
  if (dataset == nullptr || !dataset->Active()) return false;
  engine::DBFObject* table = dataset->DBFHandle();
  // The records a scan would read: none hidden by a filter, none put out of
  // record order by a tag.
  if (table == nullptr || table->IndexMaster != nullptr || table->FFilterOn || dataset->Filtered() ||
      table->NumRecs < kTopAlongTagFrom)
    return false;
  platform::TField* field = dataset->FindField(FieldName);
  bool whole_numbers = false;
  if (field == nullptr || !keys_are_numbers_read(*dataset, *field, whole_numbers)) return false;
  const int n = record_ordered_tag(*dataset, *field, 'N');
  engine::GSobjIndexTag* tag = n > 0 ? table->gsIndexPointer(n) : nullptr;
  if (tag == nullptr) return false;
  // Each value's records are read as candidates are (CandidateRead): the
  // record cache is theirs to set.
  OrderWalk& walk = FOrderWalks.emplace_back();
  walk.dataset = dataset;
  walk.tag = tag;
  walk.whole_numbers = whole_numbers;
  walk.cache_was_on = table->CacheRead;
  walk.by_values = true;
  walk.descending = Descending;
  walk.records_left = table->NumRecs / kValueWalkShare;
  return true;
}

int TCorvaneQandor::NextValueRecords(platform::TDataSet* DataSet, std::vector<int>& RecNos) {
  RecNos.clear();
  OrderWalk* walk = walk_of(DataSet);
  if (walk == nullptr || !walk->by_values) return 0;
  engine::GSobjIndexTag& tag = *walk->tag;
  const int step = walk->descending ? engine::kReadPrevious : engine::kReadNext;
  // The walk stands on the first key of the next value (its first read
  // aside), read when the previous value ended.
  int32_t r = tag.CurKeyInfo.Tag;
  if (!walk->started) {
    walk->started = true;
    r = tag.KeyRead(walk->descending ? engine::kReadLast : engine::kReadFirst);
  }
  const auto key_value = [&tag] {
    return engine::numeric_value(std::string_view(reinterpret_cast<const char*>(tag.CurKeyInfo.VarBuf.get()),
                                                  static_cast<std::size_t>(tag.CurKeyInfo.SizeVar)));
  };
  if (r <= 0 || tag.TagEOF || tag.TagBOF) return 0;
  const double value = key_value();
  // A key with a fraction in a field read as whole numbers reads as a value
  // its neighbours may share; the keys after the value's must be another
  // value as the engine reads them too.
  const auto read_alike = [&](double key) {
    return walk->whole_numbers && key != std::nearbyint(key);
  };
  if (read_alike(value)) return -1;
  do {
    RecNos.push_back(r);
    if (static_cast<std::int64_t>(RecNos.size()) > walk->records_left) return -1;
    r = tag.KeyReadInRun(step);
  } while (r > 0 && key_value() == value);
  if (r > 0 && read_alike(key_value())) return -1;
  walk->records_left -= static_cast<std::int64_t>(RecNos.size());
  // Equal keys lie in record order; a descending walk gives them last
  // first, and -0 and 0 are two runs of keys.
  std::sort(RecNos.begin(), RecNos.end());
  return 1;
}

TCorvaneQandor::OrderWalk* TCorvaneQandor::walk_of(const platform::TDataSet* dataset) {
  for (OrderWalk& walk : FOrderWalks) {
    if (walk.dataset == dataset) return &walk;
  }
  return nullptr;
}

int TCorvaneQandor::NextInOrder(platform::TDataSet* DataSet) {
  OrderWalk* walk = walk_of(DataSet);
  if (walk == nullptr) return 0;
  engine::GSobjIndexTag& tag = *walk->tag;
  // The walk's first read (from the first key, or a seek to the bound)
  // asks whether another process changed the file; each later step asks
  // again only as it enters another leaf.
  int32_t r = 0;
  if (walk->started) {
    r = tag.KeyReadInRun(engine::kReadNext);
  } else if (walk->start > -HUGE_VAL) {
    engine::TgsVariant from;
    from.PutFloat(walk->start);
    tag.KeyFind(from);
    r = tag.TagEOF ? 0 : tag.CurKeyInfo.Tag;
  } else {
    r = tag.KeyRead(engine::kReadFirst);
  }
  const bool first = !walk->started;
  walk->started = true;
  if (r <= 0) return 0;
  const double key = engine::numeric_value(std::string_view(
      reinterpret_cast<const char*>(tag.CurKeyInfo.VarBuf.get()), static_cast<std::size_t>(tag.CurKeyInfo.SizeVar)));
  // Past the bound: no record further on reads as a value the WHERE passes.
  if (key > walk->stop) {
    walk->past_stop = true;
    return 0;
  }
  walk->last_repeated = !first && key == walk->last_key;
  walk->last_key = key;
  if (!whole_key(key)) walk->keys_whole = false;
  // The record is read once, by the scan's GoToCandidate, which passes over
  // the ones it would not read.
  if (walk->adapts_windows) walk->windows.before_read(*walk->dataset->DBFHandle(), r);
  return r;
}

bool TCorvaneQandor::EndOrderWalk(platform::TDataSet* DataSet, bool Completed) {
  OrderWalk* walk = walk_of(DataSet);
  if (walk == nullptr) return Completed;
  bool held = Completed && (walk->by_values || !walk->whole_numbers || walk->keys_whole);
  // A whole key is the value the engine reads; any other one rounds to a
  // value it may share with keys on either side, whose records then come
  // out of record order. The keys walked were whole; so must be the first
  // one past the last (the keys equal to it are), unless the walk ended at
  // the bound: every key from there reads as a value the WHERE refuses.
  if (held && !walk->by_values && walk->whole_numbers && walk->started && !walk->past_stop &&
      walk->tag->CurKeyInfo.Tag != 0) {
    try {
      engine::GSobjIndexTag& tag = *walk->tag;
      const auto key_value = [&tag] {
        return engine::numeric_value(std::string_view(reinterpret_cast<const char*>(tag.CurKeyInfo.VarBuf.get()),
                                                      static_cast<std::size_t>(tag.CurKeyInfo.SizeVar)));
      };
      // The next key is mostly that one already (keys of distinct values):
      // one step along the leaf in memory; past keys equal to the last, a
      // find, which costs less than the steps over them (within the leaf
      // in memory when they end there). Where the last two keys walked were
      // equal, more of them likely follow: the find at once. The end of the
      // tag reads as 0.
      double next = 0;
      bool past_last = false;
      if (!walk->last_repeated) {
        past_last = tag.KeyReadInRun(engine::kReadNext) <= 0 || (next = key_value()) != walk->last_key;
      }
      if (!past_last) {
        engine::TgsVariant past;
        past.PutFloat(std::nextafter(walk->last_key, HUGE_VAL));
        tag.KeyFindInRun(past);
        next = !tag.TagEOF && tag.CurKeyInfo.Tag != 0 ? key_value() : 0;
      }
      held = whole_key(next);
    } catch (const std::exception&) {
      held = false;  // the scan reads the table instead
    }
  }
  OrderWalk ended = *walk;
  FOrderWalks.erase(FOrderWalks.begin() + (walk - FOrderWalks.data()));
  end_walk(ended);
  return held;
}

void TCorvaneQandor::end_walk(OrderWalk& walk) {
  if (!walk.dataset->Active()) return;
  engine::DBFObject& table = *walk.dataset->DBFHandle();
  // A window left by the walk was read by this run.
  if (table.CacheRead != walk.cache_was_on) table.gsSetDBFCache(walk.cache_was_on);
}

bool TCorvaneQandor::FieldAlwaysHasValue(const platform::TField* Field) const {
  auto* dataset = Field != nullptr ? table_of(&Field->DataSet()) : nullptr;
  return dataset != nullptr && dataset->Active() && dataset->FieldAlwaysHasValue(*Field);
}

bool TCorvaneQandor::FirstRecordsOfValues(platform::TDataSet* DataSet, const std::string& FieldName, int Count,
                                          bool Descending, std::vector<int>& RecNos) {
  RecNos.clear();
  if (WhereOptimizeMethod == TOptimizeMethod::omNone) return false;
  auto* dataset = table_of(DataSet);
  if (dataset == nullptr || !dataset->Active()) return false;
  engine::DBFObject* table = dataset->DBFHandle();
  // The records a scan would read: none hidden by a filter, none put out of
  // record order by a tag.
  if (table == nullptr || table->IndexMaster != nullptr || table->FFilterOn || dataset->Filtered() ||
      table->NumRecs < kValuesFromTagFrom)
    return false;
  platform::TField* field = dataset->FindField(FieldName);
  if (field == nullptr) return false;
  // Equal keys must be equal values: a text's key is its bytes (a tag in
  // byte order), a number's key the number the engine reads.
  char key_type = 'N';
  bool whole = false;
  if (field->DataType() == platform::TFieldType::ftString) {
    // Texts are C fields alone.
    key_type = 'C';
  } else if (!keys_are_numbers_read(*dataset, *field, whole)) {
    return false;
  }
  try {
    if (Count > 0) {
      const int n = record_ordered_tag(*dataset, *field, key_type);
      engine::GSobjIndexTag* tag = n > 0 ? table->gsIndexPointer(n) : nullptr;
      if (tag != nullptr && first_records_of_first_keys(*tag, *table, key_type, whole, Count, Descending, RecNos))
        return true;
      RecNos.clear();
    }
    if (first_records_of_keys(*dataset, *field, key_type, RecNos)) return true;
  } catch (const std::exception&) {
    // A tag that cannot be read gives nothing: the scan reads the table.
  }
  RecNos.clear();
  return false;
}

bool TCorvaneQandor::first_records_of_first_keys(engine::GSobjIndexTag& tag, engine::GSO_dBHandler& table,
                                                 char key_type, bool whole, int count, bool descending,
                                                 std::vector<int>& RecNos) {
  const CacheOff cache_off(table);
  const auto key_length = static_cast<std::size_t>(tag.KeyLength);
  const auto read_key = [&](std::string& into) {
    into.assign(reinterpret_cast<const char*>(tag.CurKeyInfo.VarBuf.get()),
                static_cast<std::size_t>(std::max(tag.CurKeyInfo.SizeVar, 0)));
    into.resize(key_length, tag.KeyFiller());
  };
  const auto plain = [&](const std::string& key) {
    if (key_type == 'C')
      return std::none_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    const double value = engine::numeric_value(key);
    return !whole || value == std::nearbyint(value);
  };
  const auto found = [&] { return tag.TagEOF ? 0 : tag.CurKeyInfo.Tag; };
  // The value's first entry, or the first entry past the value.
  const auto find = [&](const std::string& key) {
    engine::TgsVariant sought;
    if (key_type == 'C') {
      sought.PutBinary(key.data(), static_cast<int32_t>(key.size()));
    } else {
      sought.PutFloat(engine::numeric_value(key));
    }
    tag.KeyFind(sought);
    return found();
  };
  const auto find_past = [&](const std::string& key) -> int32_t {
    engine::TgsVariant past;
    if (key_type == 'C') {
      std::string next = key;
      std::size_t at = next.size();
      while (at > 0 && static_cast<unsigned char>(next[at - 1]) == 0xFF) next[--at] = '\0';
      if (at == 0) return 0;
      next[at - 1] = static_cast<char>(static_cast<unsigned char>(next[at - 1]) + 1);
      past.PutBinary(next.data(), static_cast<int32_t>(next.size()));
    } else {
      past.PutFloat(std::nextafter(engine::numeric_value(key), HUGE_VAL));
    }
    tag.KeyFind(past);
    return found();
  };
  const std::size_t budget = static_cast<std::size_t>(table.NumRecs) / 32;
  std::size_t values = 0;
  std::string key, current;
  for (int32_t r = tag.KeyRead(descending ? engine::kReadLast : engine::kReadFirst); r > 0;) {
    read_key(key);
    if (!plain(key) || ++values > budget) return false;
    // A value's first record is its first visible entry; backward, the
    // walk stands on its last one.
    if (descending) r = find(key);
    bool stepped = false;
    int32_t first = 0;
    for (; r > 0; r = tag.KeyReadInRun(engine::kReadNext), stepped = true) {
      read_key(current);
      if (current != key) break;
      table.gsGetRec(r);
      if (table.gsRecordVisible()) {
        first = r;
        break;
      }
    }
    if (first != 0) RecNos.push_back(first);
    // On to the next value in the order: backward, the entry before the
    // value's first.
    if (descending) {
      if (stepped || r <= 0) r = find(key);
      r = r > 0 ? tag.KeyReadInRun(engine::kReadPrevious) : 0;
    } else {
      r = find_past(key);
    }
    if (static_cast<int>(RecNos.size()) >= count) {
      // The key next to the last value's must be plain too: a text or
      // number that reads otherwise could come before it in the engine's
      // order, or be the same value.
      if (r > 0) {
        read_key(current);
        if (!plain(current)) return false;
      }
      break;
    }
  }
  std::sort(RecNos.begin(), RecNos.end());
  return true;
}

bool TCorvaneQandor::first_records_of_keys(engine::TCorvaneDataSet& dataset, const platform::TField& field,
                                           char key_type, std::vector<int>& RecNos) {
  engine::DBFObject* table = dataset.DBFHandle();
  const int n = record_ordered_tag(dataset, field, key_type);
  engine::GSobjIndexTag* tag = n > 0 ? table->gsIndexPointer(n) : nullptr;
  if (tag == nullptr) return false;
  const CacheOff cache_off(*table);
  const auto key_length = static_cast<std::size_t>(tag->KeyLength);
  const auto current_key = [&] {
    std::string key(reinterpret_cast<const char*>(tag->CurKeyInfo.VarBuf.get()),
                    static_cast<std::size_t>(std::max(tag->CurKeyInfo.SizeVar, 0)));
    key.resize(key_length, tag->KeyFiller());
    return key;
  };
  // Each key costs a seek from the root: past a budget of them, reading the
  // table costs less.
  const std::size_t budget = static_cast<std::size_t>(table->NumRecs) / 32;
  for (int32_t r = tag->KeyRead(engine::kReadFirst); r > 0;) {
    const std::string key = current_key();
    int32_t first = 0;
    for (; r > 0 && current_key() == key; r = tag->KeyReadInRun(engine::kReadNext)) {
      table->gsGetRec(r);
      if (table->gsRecordVisible()) {
        first = r;
        break;
      }
    }
    if (first == 0) continue;  // every record of the key hidden: r is on the next key
    RecNos.push_back(first);
    if (RecNos.size() > budget) return false;
    // On to the first key past this one.
    engine::TgsVariant past;
    if (key_type == 'C') {
      std::string next = key;
      std::size_t at = next.size();
      while (at > 0 && static_cast<unsigned char>(next[at - 1]) == 0xFF) next[--at] = '\0';
      if (at == 0) break;
      next[at - 1] = static_cast<char>(static_cast<unsigned char>(next[at - 1]) + 1);
      past.PutBinary(next.data(), static_cast<int32_t>(next.size()));
    } else {
      past.PutFloat(std::nextafter(engine::numeric_value(key), HUGE_VAL));
    }
    tag->KeyFind(past);
    r = tag->TagEOF ? 0 : tag->CurKeyInfo.Tag;
  }
  std::sort(RecNos.begin(), RecNos.end());
  return true;
}

}  // namespace sql
