// The handler's three ways of finding records: by a key of the controlling
// tag, by field values (through a fitting tag or a scan) and by a text
// search over fields; and the controlling tag's key percent.
#include <algorithm>
#include <charconv>

#include "engine/base/gs_date.h"
#include "engine/base/gs_errors.h"
#include "engine/base/gs_locale.h"
#include "engine/base/gs_search.h"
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

bool GSO_dBHandler::find_key(const TgsVariant& key) {
  gsvFound = false;
  if (NumRecs == 0) gsHdrRead();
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
    GSobjIndexKeyData wanted;
    static_cast<TgsVariant&>(wanted) = key;
    IndexMaster->AdjustValue(wanted, false);
    const GSobjIndexKeyData& here = IndexMaster->CurKeyInfo;
    gsvFound = IndexMaster->compare_key(wanted, here, false) == 0 ||
               (!gsvExactMatch && IndexMaster->compare_key(wanted, here, true) == 0);
  }
  if (!gsvFound && !gsvFindNear) to_end();
  return gsvFound;
}

bool GSO_dBHandler::gsFind(const std::string& st) {
  TgsVariant key;
  key.PutString(st);
  return find_key(key);
}

bool GSO_dBHandler::gsLocateRecord(const std::string& KeyFields, const platform::Variant& KeyValues,
                                   bool IsInsensitive, bool IsPartial, int32_t RecNum) {
  const int32_t start = RecNumber;
  GSobjIndexTag* const order = IndexMaster;
  gsGetRec(recFirst);
  if (NumRecs == 0 || (File_TOF && File_EOF)) return false;

  std::vector<char> values(static_cast<size_t>(RecLen) + 1, ' ');
  gsStuffABuffer(values.data(), KeyFields, KeyValues);
  const std::vector<std::string> names = split_fields(gsUpperCase(strip_blanks(KeyFields)));
  if (names.empty()) return false;

  // A tag answers only an exact-case search over the whole table: its keys
  // compare as bytes, and a range would hide records. Its key must list
  // exactly the located fields: a wider key (NAME+CITY for NAME) would be
  // searched with blanks in the fields nobody asked for and miss records.
  GSobjIndexTag* tag = nullptr;
  if (!IsInsensitive && RecNum == 0 && !(order && order->GetRangeActive())) {
    std::string wanted;
    for (const std::string& n : names) wanted += n + ";";
    auto fits = [&](GSobjIndexTag* t) {
      return t && key_field_list(t->GetIndexExpression()) == wanted;
    };
    if (fits(order)) tag = order;
    for (int i = 1; !tag; ++i) {
      GSobjIndexTag* t = gsIndexPointer(i);
      if (!t) break;
      if (!t->Conditional && fits(t)) tag = t;
    }
  }

  bool found = false;
  int32_t found_record = 0;
  if (tag) {
    TgsVariant key;
    {
      RecordBufferScope scope(*this, values.data());
      tag->SolveExpression(key);
    }
    if (IsPartial && key.TypeVar == gsvtText) key.TrimR();
    const bool exact = gsvExactMatch, near = gsvFindNear;
    gsvExactMatch = !IsPartial;
    gsvFindNear = false;
    try {
      if (tag != order) {
        if (order) order->TagClose();
        IndexMaster = tag;
        tag->TagOpen(GSsetTagOpen::FirstKey);
      }
      found = find_key(key);
      found_record = RecNumber;
    } catch (...) {
      gsvExactMatch = exact;
      gsvFindNear = near;
      if (tag != order) {
        tag->TagClose();
        IndexMaster = order;
        if (order) order->TagOpen(GSsetTagOpen::RootOnly);
      }
      throw;
    }
    gsvExactMatch = exact;
    gsvFindNear = near;
    if (tag != order) {
      tag->TagClose();
      IndexMaster = order;
      if (order) order->TagOpen(GSsetTagOpen::RootOnly);
    }
  } else {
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
    const bool ranged = order && order->GetRangeActive();
    const bool cache_on = CacheRead;
    if (!ranged) {
      IndexMaster = nullptr;
      gsSetDBFCache(true);
    }
    try {
      if (RecNum > 0 && RecNum <= NumRecs) {
        gsGetRec(RecNum);
        gsGetRec(recNext);
      } else {
        gsGetRec(recFirst);
      }
      for (; !File_EOF && !File_TOF; gsGetRec(recNext)) {
        if (matches()) {
          found = true;
          found_record = RecNumber;
          break;
        }
      }
    } catch (...) {
      IndexMaster = order;
      gsSetDBFCache(cache_on);
      throw;
    }
    IndexMaster = order;
    gsSetDBFCache(cache_on);
  }
  if (found) {
    gsGetRec(found_record);
  } else if (start > 0 && start <= NumRecs) {
    gsGetRec(start);
  }
  return found;
}

void GSO_dBHandler::gsBuildKey(const std::vector<platform::Variant>& values, int count,
                               TgsVariant& key, TgsExpHandler& handler) {
  const std::vector<std::string> names = split_fields(handler.EnumerateType(17));
  const size_t n = std::min({values.size(), names.size(), static_cast<size_t>(std::max(count, 0))});
  std::string fields;
  std::vector<platform::Variant> texts;
  for (size_t i = 0; i < n; ++i) {
    fields += names[i] + ";";
    const platform::Variant& v = values[i];
    if (v.Type() == platform::VarType::varBoolean)
      texts.emplace_back(std::string(v.AsBoolean() ? "T" : "F"));
    else
      texts.emplace_back(v.IsNull() ? std::string() : v.AsString());
  }
  std::vector<char> scratch(static_cast<size_t>(RecLen) + 1, ' ');
  gsStuffABuffer(scratch.data(), fields, platform::Variant::FromArray(std::move(texts)));
  RecordBufferScope scope(*this, scratch.data());
  key.Clear();
  handler.ExpressionAsVariant(key);
}

int32_t GSO_dBHandler::gsSearchDBF(const std::string& s, uint16_t& FNum, int32_t& fromrec,
                                   int32_t torec) {
  if (FNum > NumFields || s.empty()) return 0;
  const bool no_case = (SearchMode & 1) != 0;
  const bool wild = (SearchMode & 4) != 0;
  bool starts = (SearchMode & 2) != 0;
  bool anywhere = (SearchMode & 32) == 0;
  bool may_go_on = true;
  std::string text = s;
  if (wild) {
    starts = false;
    anywhere = text.front() == '*';
    if (anywhere) text.erase(0, 1);
    may_go_on = !text.empty() && text.back() == '*';
    if (may_go_on) text.pop_back();
    if (text.empty()) return 0;
  }
  if (no_case) text = gsUpperCase(text);
  // The text as a number: blanks around it allowed, nothing else.
  std::string digits = rtrim(s);
  digits.erase(0, std::min(digits.find_first_not_of(' '), digits.size()));
  double number = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  const bool is_number =
      !digits.empty() && parsed.ec == std::errc() && parsed.ptr == digits.data() + digits.size();
  int32_t day = 0;
  if (s[0] >= '0' && s[0] <= '9') {
    try {
      day = gsDateGlobal().CTOD(s);
    } catch (const platform::Exception&) {
      day = 0;  // not a date: date fields never match
    }
  }
  const bool truth = kLogicalTrueLetters.find(s[0]) != std::string_view::npos;

  const uint16_t only = FNum;
  auto match_field = [&](int n) -> int32_t {
    switch (gsFieldType(n)) {
      case 'C': {
        std::string field = gsFieldGetN(n);
        if (field.size() < text.size()) return 0;
        if (no_case) field = gsUpperCase(field);
        if (wild)
          for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '?') field[i] = '?';
        if (starts) return field.compare(0, text.size(), text) == 0 ? 1 : 0;
        int32_t pos = 0;
        if (wild) {
          // "?" stands for any one character wherever the match starts.
          const std::string raw = no_case ? gsUpperCase(gsFieldGetN(n)) : gsFieldGetN(n);
          for (size_t at = 0; at + text.size() <= raw.size() && pos == 0; ++at) {
            bool ok = true;
            for (size_t i = 0; i < text.size() && ok; ++i)
              ok = text[i] == '?' || raw[at + i] == text[i];
            if (ok) pos = static_cast<int32_t>(at) + 1;
            if (!anywhere) break;
          }
        } else {
          const size_t at = field.find(text);
          pos = at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1;
        }
        if (pos == 0 || (pos != 1 && !anywhere)) return 0;
        if (!may_go_on &&
            static_cast<size_t>(pos - 1) + text.size() != rtrim(gsFieldGetN(n)).size())
          return 0;
        return pos;
      }
      case 'D':
        return day > 0 && gsDateGetN(n) == day ? 1 : 0;
      case 'F':
      case 'N':
        try {
          return is_number && gsNumberGetN(n) == number ? 1 : 0;
        } catch (const ECorvaneError&) {
          return 0;
        }
      case 'L':
        if (only == 0) return 0;
        return gsLogicGetN(n) == truth ? 1 : 0;
      case 'M': {
        const std::string memo = memo_text(n);
        const int32_t at =
            no_case
                ? gsSearchBMNoCase(text.data(), memo.data(), 0, static_cast<int32_t>(memo.size()),
                                   static_cast<int32_t>(text.size()))
                : gsSearchBM(text.data(), memo.data(), 0, static_cast<int32_t>(memo.size()),
                             static_cast<int32_t>(text.size()));
        return at < 0 ? 0 : std::min<int32_t>(at + 1, 65535);
      }
      default:
        return 0;
    }
  };

  gsStatusUpdate(-1, 21, NumRecs);
  const int32_t start = RecNumber;
  GSobjIndexTag* const order = IndexMaster;
  const bool cache_on = CacheRead;
  const dbFileState state = dState;
  int32_t checked = 0, result = 0, at_record = 0;
  auto restore = [&] {
    dState = state == dbIndex ? dbIndex : dbBrowse;
    IndexMaster = order;
    gsSetDBFCache(cache_on);
  };
  try {
    if ((SearchMode & 8) == 0 && UseDeletedRec) dState = dbIndex;
    if ((SearchMode & 16) == 0) IndexMaster = nullptr;
    if (!IndexMaster) gsSetDBFCache(true);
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
        result = match_field(n);
      }
      if (result != 0) {
        at_record = RecNumber;
        break;
      }
      gsStatusUpdate(21, checked, 0);
      gsGetRec(recNext);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  if (result != 0) {
    fromrec = at_record;
    gsGetRec(at_record);
  } else if (start > 0 && start <= NumRecs) {
    gsGetRec(start);
  }
  gsStatusUpdate(0, checked, 0);
  return result;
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
