// The handler's three ways of finding records: by a key of the controlling
// tag, by field values (through a fitting tag or a scan) and by a text
// search over fields; and the controlling tag's key percent.
#include <algorithm>
#include <new>

#include "engine/base/gs_errors.h"
#include "engine/base/gs_locale.h"
#include "engine/handler/field_search.h"
#include "engine/handler/gso_dbhandler.h"

namespace engine {
namespace {

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string strip_blanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

// "A+B-C" as "A;B;C;": the fields a plain key expression lists.
std::string key_field_list(const std::string& expr) {
  std::string out = gsUpperCase(strip_blanks(expr));
  std::replace(out.begin(), out.end(), '+', ';');
  std::replace(out.begin(), out.end(), '-', ';');
  return out + ";";
}

std::vector<std::string> split_fields(const std::string& list) {
  std::vector<std::string> out;
  int position = 1;
  while (position <= static_cast<int>(list.size())) {
    std::string name = GSO_dBaseFld::gsNextListItem(list, position);
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

// Puts the buffer back as the table's current record however the scope
// ends.
class RecordBufferScope {
 public:
  RecordBufferScope(GSO_dBaseDBF& table, char* buffer) : table_(table), own_(table.CurRecord) {
    table_.CurRecord = buffer;
  }
  ~RecordBufferScope() { table_.CurRecord = own_; }

 private:
  GSO_dBaseDBF& table_;
  char* own_;
};

}  // namespace

// Puts the handler's order, record cache, table state and find switches
// back as they were when the scope ends, however it ends. Putting them back
// does no I/O: the order in force keeps its path all along, and a tag put
// in its place for the scope only loses its own.
class GSO_dBHandler::SavedView {
 public:
  explicit SavedView(GSO_dBHandler& t)
      : t_(t),
        order_(t.IndexMaster),
        cache_on_(t.CacheRead),
        state_(t.dState),
        exact_(t.gsvExactMatch),
        near_(t.gsvFindNear) {}
  ~SavedView() {
    if (t_.IndexMaster && t_.IndexMaster != order_) t_.IndexMaster->drop_path();
    t_.IndexMaster = order_;
    t_.dState = state_;
    t_.gsvExactMatch = exact_;
    t_.gsvFindNear = near_;
    if (t_.CacheRead != cache_on_) {
      try {
        t_.gsSetDBFCache(cache_on_);
      } catch (const std::bad_alloc&) {  // no room for the cache: reads go to the file
      }
    }
  }
  SavedView(const SavedView&) = delete;
  SavedView& operator=(const SavedView&) = delete;

  GSobjIndexTag* order() const { return order_; }
  // Makes tag the order for the scope, opened at its first key.
  void use_order(GSobjIndexTag* tag) {
    if (tag == t_.IndexMaster) return;
    t_.IndexMaster = tag;
    if (tag) tag->TagOpen(GSsetTagOpen::FirstKey);
  }
  // Natural order with the record cache on, for a scan front to back.
  void use_natural_order() {
    t_.IndexMaster = nullptr;
    t_.gsSetDBFCache(true);
  }

 private:
  GSO_dBHandler& t_;
  GSobjIndexTag* order_;
  bool cache_on_;
  dbFileState state_;
  bool exact_;
  bool near_;
};

bool GSO_dBHandler::find_key(const TgsVariant& key) {
  gsvFound = false;
  if (NumRecs == 0) recount();
  if (NumRecs == 0) return false;
  const bool locked = UseReadLockIndex && gsLockIndexes();
  struct Unlock {
    GSO_dBHandler& t;
    bool held;
    ~Unlock() {
      if (!held) return;
      try {
        t.gsUnLockIndexes();
      } catch (const platform::Exception&) {
        // The find's outcome stands.
      }
    }
  } unlock{*this, locked};
  auto to_end = [&] {
    gsGetRec(recLast);
    File_EOF = true;
  };
  if (!IndexMaster) {
    to_end();
    return false;
  }
  const int32_t r = IndexMaster->KeyFind(key);
  if (r == 0) {
    if (gsvFindNear && !IndexMaster->TagEOF && IndexMaster->CurKeyInfo.Tag != 0) {
      gsGetRec(recSame);
      if (File_EOF) to_end();
    } else {
      to_end();
    }
    return false;
  }
  gsGetRec(r);
  while (!File_EOF && ((!UseDeletedRec && gsDelFlag()) || !gsTestFilter())) gsSkip(1);
  if (!File_EOF && !File_TOF) {
    const GSobjIndexKeyData& wanted = IndexMaster->found_key();
    const GSobjIndexKeyData& here = IndexMaster->CurKeyInfo;
    gsvFound = IndexMaster->compare_key(wanted, here, false) == 0 ||
               (!gsvExactMatch && IndexMaster->compare_key(wanted, here, true) == 0);
  }
  if (!gsvFound && !gsvFindNear) to_end();
  return gsvFound;
}

bool GSO_dBHandler::gsFind(const std::string& st) {
  // The key's room is kept for the next find.
  find_text_.PutString(st);
  return find_key(find_text_);
}

bool GSO_dBHandler::gsLocateRecord(const std::string& KeyFields, const platform::Variant& KeyValues,
                                   bool IsInsensitive, bool IsPartial, int32_t RecNum) {
  const int32_t start = RecNumber;
  gsGetRec(recFirst);
  if (NumRecs == 0 || (File_TOF && File_EOF)) return false;

  std::vector<char> values(static_cast<size_t>(RecLen) + 1, ' ');
  gsStuffABuffer(values.data(), KeyFields, KeyValues);
  const std::vector<std::string> names = split_fields(gsUpperCase(strip_blanks(KeyFields)));
  if (names.empty()) return false;

  int32_t found = 0;
  {
    SavedView view(*this);
    // A tag answers only an exact-case search over the whole table: its
    // keys compare as bytes, and a range would hide records.
    GSobjIndexTag* tag = nullptr;
    if (!IsInsensitive && RecNum == 0 && !(IndexMaster && IndexMaster->GetRangeActive()))
      tag = locate_tag(names);
    found = tag ? locate_by_key(view, *tag, values, IsPartial)
                : locate_by_scan(view, names, values, IsInsensitive, IsPartial, RecNum);
  }
  if (found) {
    gsGetRec(found);
  } else if (start > 0 && start <= NumRecs) {
    gsGetRec(start);
  }
  return found != 0;
}

GSobjIndexTag* GSO_dBHandler::locate_tag(const std::vector<std::string>& names) const {
  // The key must list exactly the located fields: a wider key (NAME+CITY
  // for NAME) would be searched with blanks in the fields nobody asked for
  // and miss records. A tag whose keys are not ours to build cannot be
  // searched; the scan answers instead.
  std::string wanted;
  for (const std::string& n : names) wanted += n + ";";
  auto fits = [&](GSobjIndexTag* t) {
    return t && !t->keys_foreign() && key_field_list(t->GetIndexExpression()) == wanted;
  };
  if (fits(IndexMaster)) return IndexMaster;
  for (int i = 1;; ++i) {
    GSobjIndexTag* t = gsIndexPointer(i);
    if (!t) return nullptr;
    if (!t->Conditional && fits(t)) return t;
  }
}

int32_t GSO_dBHandler::locate_by_key(SavedView& view, GSobjIndexTag& tag,
                                     std::vector<char>& values, bool IsPartial) {
  TgsVariant key;
  {
    RecordBufferScope scope(*this, values.data());
    tag.SolveExpression(key);
  }
  if (IsPartial && key.TypeVar == gsvtText) key.TrimR();
  gsvExactMatch = !IsPartial;
  gsvFindNear = false;
  view.use_order(&tag);
  return find_key(key) ? RecNumber : 0;
}

int32_t GSO_dBHandler::locate_by_scan(SavedView& view, const std::vector<std::string>& names,
                                      std::vector<char>& values, bool IsInsensitive,
                                      bool IsPartial, int32_t RecNum) {
  // The values as field text, as the fields hold them.
  std::vector<int> numbers;
  std::vector<std::string> wanted;
  {
    RecordBufferScope scope(*this, values.data());
    for (const std::string& n : names) {
      numbers.push_back(gsFieldNo(n));
      std::string text = rtrim(gsFieldGetN(numbers.back()));
      wanted.push_back(IsInsensitive ? gsUpperCase(text) : text);
    }
  }
  auto matches = [&] {
    for (size_t i = 0; i < numbers.size(); ++i) {
      std::string text = rtrim(gsFieldGetN(numbers[i]));
      if (IsInsensitive) text = gsUpperCase(text);
      const bool last = i + 1 == numbers.size();
      if (IsPartial && last) {
        if (text.compare(0, wanted[i].size(), wanted[i]) != 0) return false;
      } else if (text != wanted[i]) {
        return false;
      }
    }
    return true;
  };
  // Under a range the scan keeps to the range's order, so a match lies
  // inside it; otherwise it reads the file front to back.
  if (!(view.order() && view.order()->GetRangeActive())) view.use_natural_order();
  if (RecNum > 0 && RecNum <= NumRecs) {
    gsGetRec(RecNum);
    gsGetRec(recNext);
  } else {
    gsGetRec(recFirst);
  }
  for (; !File_EOF && !File_TOF; gsGetRec(recNext))
    if (matches()) return RecNumber;
  return 0;
}

void GSO_dBHandler::learn_key_fields(TgsExpHandler& handler) {
  const std::string fields = handler.EnumerateType(17);
  if (fields == key_fields_text_) return;
  // The fields a key uses, looked up once for the finds that follow.
  key_fields_.clear();
  int position = 1;
  while (position <= static_cast<int>(fields.size())) {
    std::string name = gsNextListItem(fields, position);
    if (name.empty()) continue;
    const int n = gsFieldNo(name);
    key_fields_.emplace_back(std::move(name), n);
  }
  key_fields_text_ = fields;
}

namespace {

// The text gsBuildKey puts into a key's field for a value.
std::string key_text(const platform::Variant& v) {
  if (v.Type() == platform::VarType::varBoolean) return v.AsBoolean() ? "T" : "F";
  return v.IsNull() ? std::string() : v.AsString();
}

}  // namespace

template <typename TextOf>
void GSO_dBHandler::fill_key(TgsExpHandler& handler, size_t count, TextOf&& text_of,
                             TgsVariant& key) {
  const size_t wanted = std::min(count, key_fields_.size());
  // The values go into a blank record, each into the next field the key
  // uses, and the key is that record's.
  key_record_.assign(static_cast<size_t>(RecLen) + 1, ' ');
  RecordBufferScope scope(*this, key_record_.data());
  gsBlank();
  for (size_t i = 0; i < wanted; ++i) {
    const std::string text = text_of(i);
    const auto& [name, n] = key_fields_[i];
    if (n == 0) {
      gsStringPut(name, text);  // refused as a name the table lacks
      continue;
    }
    FieldPtr = &Fields[static_cast<size_t>(n - 1)];
    gsStringPutN(n, text);
  }
  // Emptied with its room kept for the value (a null one leaves it empty).
  key.SizeVar = 0;
  key.TypeVar = gsvtUnknown;
  handler.ExpressionAsVariant(key);
}

void GSO_dBHandler::gsBuildKey(const std::vector<platform::Variant>& values, int count,
                               TgsVariant& key, TgsExpHandler& handler) {
  key_handler_ = nullptr;
  learn_key_fields(handler);
  fill_key(handler, std::min(values.size(), static_cast<size_t>(std::max(count, 0))),
           [&](size_t i) { return key_text(values[i]); }, key);
}

void GSO_dBHandler::build_key(const std::string& expr, const platform::Variant* values,
                              size_t count,
                              const std::function<void(std::string&)>& encode,
                              TgsVariant& key) {
  // A compiled expression lives as long as the table object: its address
  // stands for it while the text is the same.
  if (!key_handler_ || expr != key_expr_) {
    key_handler_ = nullptr;
    TgsExpHandler& handler = compiled(expr);
    learn_key_fields(handler);
    key_expr_ = expr;
    key_handler_ = &handler;
  }
  fill_key(
      *key_handler_, count,
      [&](size_t i) {
        const platform::Variant& v = values[i];
        if (v.Type() != platform::VarType::varString) return key_text(v);
        std::string text = v.AsString();
        encode(text);
        return text;
      },
      key);
}

int32_t GSO_dBHandler::gsSearchDBF(const std::string& s, uint16_t& FNum, int32_t& fromrec,
                                   int32_t torec) {
  if (FNum > NumFields || s.empty()) return 0;
  const GSsearchText query(s, SearchMode);
  if (!query.usable()) return 0;
  const uint16_t only = FNum;
  gsStatusUpdate(-1, 21, NumRecs);
  const int32_t start = RecNumber;
  int32_t checked = 0, result = 0, at_record = 0;
  {
    SavedView view(*this);
    if ((SearchMode & kSearchKeepVisibility) == 0 && UseDeletedRec) dState = dbIndex;
    if ((SearchMode & kSearchInOrder) == 0 || !IndexMaster) view.use_natural_order();
    if (fromrec > 0) {
      if (fromrec <= NumRecs) {
        gsGetRec(fromrec);
        gsGetRec(recNext);
      } else {
        File_EOF = true;
      }
    } else {
      gsGetRec(recFirst);
    }
    while (!File_EOF && !File_TOF && (torec == 0 || RecNumber <= torec)) {
      ++checked;
      const int first = only == 0 ? 1 : only;
      const int last = only == 0 ? NumFields : only;
      for (int n = first; n <= last && result == 0; ++n) {
        FNum = static_cast<uint16_t>(n);
        result = search_field(query, n, only == 0);
      }
      if (result != 0) {
        at_record = RecNumber;
        break;
      }
      gsStatusUpdate(21, checked, 0);
      gsGetRec(recNext);
    }
  }
  if (result != 0) {
    fromrec = at_record;
    gsGetRec(at_record);
  } else if (start > 0 && start <= NumRecs) {
    gsGetRec(start);
  }
  gsStatusUpdate(0, checked, 0);
  return result;
}

int32_t GSO_dBHandler::search_field(const GSsearchText& query, int n, bool every_field) {
  switch (gsFieldType(n)) {
    case 'C':
      return query.match_character(gsFieldGetN(n));
    case 'D':
      return query.match_date(gsDateGetN(n));
    case 'F':
    case 'N':
      try {
        return query.match_number(gsNumberGetN(n));
      } catch (const ECorvaneError&) {
        return 0;  // a field that holds no number
      }
    case 'L':
      return every_field ? 0 : query.match_logical(gsLogicGetN(n));
    case 'M':
      return query.match_memo(memo_text(n));
    default:
      return 0;
  }
}

namespace {

// Holds the controlling tag's file locked while exact key counting runs.
class ActiveIndexLock {
 public:
  ActiveIndexLock(GSO_dBHandler& table, bool take) : table_(table), held_(take) {
    if (held_) table_.gsLockActiveIndex();
  }
  ~ActiveIndexLock() {
    if (!held_) return;
    try {
      table_.gsUnLockActiveIndex();
    } catch (const platform::Exception&) {
      // The count's outcome stands.
    }
  }

 private:
  GSO_dBHandler& table_;
  bool held_;
};

}  // namespace

double GSO_dBHandler::gsGetIndexPercent(int32_t RecN, bool exact) {
  if (!IndexMaster) return 0;
  if (RecN != RecNumber && RecN > 0 && RecN <= NumRecs) gsGetRec(RecN);
  ActiveIndexLock lock(*this, exact);
  return IndexMaster->GetKeyPercent(RecNumber, exact);
}

void GSO_dBHandler::gsSetIndexPercent(double apct, bool exact) {
  if (!IndexMaster) return;
  int32_t r = 0;
  {
    ActiveIndexLock lock(*this, exact);
    r = IndexMaster->SetKeyPercent(apct, exact);
  }
  if (r > 0) read_plain(r);
  gsGetRec(recSame);
}

}  // namespace engine
