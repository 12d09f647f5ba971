/*
 * Describes an object's settings as a list of named getters and setters, and uses that list to
 * save and load them as text. PublishedProperties builds the descriptors, persisted() filters them
 * once and keeps the result, and SaveToIni and LoadFromIni walk it through text_of and
 * assign_text. The destination is handled beside this: SetDestination also updates a folder shared
 * by the whole process, which InitDestination takes as its first choice for the next job. That
 * shared value has no lock.
 */
#include "foundation/custom_properties.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "foundation/file_utils.h"
#include "foundation/special_folders.h"
#include "foundation/unicode_text.h"
#include "foundation/word_utils.h"
#include "platform/delphi_format.h"

namespace foundation {
namespace {

// The one process-wide value the property objects share.
std::optional<std::string>& last_destination_folder() {
  // No value means that no destination was set yet, while an empty string means that the last one
  // had no folder part. InitDestination tells the two apart.
  static std::optional<std::string> folder;
  return folder;
}

[[noreturn]] void invalid_element(std::string_view text) {
  throw platform::Exception("Invalid property element: " + std::string(text));
}

// The ordinal is the position of the name in EnumNames, compared without regard to ASCII case. An
// unknown name throws.
int64_t ordinal_of(const TPropInfo& prop, std::string_view name) {
  for (size_t i = 0; i < prop.EnumNames.size(); ++i)
    if (equals_ascii_fold(prop.EnumNames[i], name)) return static_cast<int64_t>(i);
  invalid_element(name);
}

// Bit i stands for EnumNames[i]: with the names A, B, C the value 5 (bits 0 and 2) gives "A,C".
// Bits that have no name are left out.
std::string set_text(const TPropInfo& prop, int64_t bits) {
  std::string text;
  for (size_t i = 0; i < prop.EnumNames.size() && i < 64; ++i) {
    // The shift is done on the unsigned value, so bit 63 needs no special care.
    if ((static_cast<uint64_t>(bits) >> i & 1) == 0) continue;
    if (!text.empty()) text += ',';
    text += prop.EnumNames[i];
  }
  return text;
}

// The reverse of set_text, which also takes surrounding brackets and spaces between names: "[A,
// C]" gives 1 | 4 = 5. A repeated name changes nothing, and an unknown one throws from ordinal_of.
int64_t set_bits(const TPropInfo& prop, std::string_view text) {
  if (text.starts_with('[') && text.ends_with(']')) text = text.substr(1, text.size() - 2);
  const CharSet comma(", ");
  uint64_t bits = 0;
  for (int i = 1, n = CountWords(text, comma); i <= n; ++i)
    bits |= uint64_t{1} << ordinal_of(prop, GetWordN(text, i, comma));
  return static_cast<int64_t>(bits);
}

// The value as SaveToIni writes it.
std::string text_of(const TPropInfo& prop) {
  switch (prop.Kind) {
    case TTypeKind::tkSet: {
      const std::string text = set_text(prop, prop.get_ordinal());
      // LoadFromIni skips empty text, so an empty set needs a visible marker to be restored as
      // empty. The "<#0>" marker below does the same for strings.
      return text.empty() ? "<empty>" : text;
    }
    case TTypeKind::tkString: {
      const std::string text = prop.get_text();
      return text.empty() ? "<#0>" : text;
    }
    case TTypeKind::tkEnumeration: {
      const int64_t ordinal = prop.get_ordinal();
      // The range check guards the index; an ordinal without a name is written as a number.
      return ordinal >= 0 && ordinal < static_cast<int64_t>(prop.EnumNames.size())
                 ? prop.EnumNames[ordinal]
                 : std::to_string(ordinal);
    }
    case TTypeKind::tkInteger:
    case TTypeKind::tkInt64:
      return std::to_string(prop.get_ordinal());
    default:
      // Object properties have no getter and give empty text, which a load then skips.
      return prop.get_text ? prop.get_text() : std::string();
  }
}

// Assigns the text LoadFromIni read.
void assign_text(const TPropInfo& prop, std::string_view text) {
  switch (prop.Kind) {
    case TTypeKind::tkSet:
      prop.set_ordinal(equals_ascii_fold(text, "<empty>") ? 0 : set_bits(prop, text));
      break;
    case TTypeKind::tkString:
      prop.set_text(equals_ascii_fold(text, "<#0>") ? std::string_view() : text);
      break;
    case TTypeKind::tkEnumeration:
      prop.set_ordinal(ordinal_of(prop, text));
      break;
    case TTypeKind::tkInteger:
      prop.set_ordinal(platform::StrToInt(text));
      break;
    case TTypeKind::tkInt64:
      prop.set_ordinal(platform::StrToInt64(text));
      break;
    case TTypeKind::tkClass:
      break;  // objects are never set from text
    default:
      if (prop.set_text) prop.set_text(text);
  }
}

TPropInfo named(std::string name, TTypeKind kind) {
  TPropInfo prop;
  prop.Name = std::move(name);
  prop.Kind = kind;
  return prop;
}

bool writable(const TPropInfo& prop) {
  return prop.set_ordinal != nullptr || prop.set_text != nullptr;
}

}  // namespace

std::string LastDestinationFolder() { return last_destination_folder().value_or(""); }

void ResetLastDestinationFolder() { last_destination_folder().reset(); }

TCustomProperties::TCustomProperties(bool CreateCmd)
    : FIgnoreProps("filecount;converttype;destination;converttypecmd;nogui;"),
      FCreateCmd(CreateCmd) {}

TPropInfo TCustomProperties::BoolProp(std::string Name, std::function<bool()> get,
                                      std::function<void(bool)> set) {
  // A bool is an enumeration with False at 0 and True at 1. A null setter must stay null: wrapped
  // in a lambda, it would make a read-only property look writable.
  return EnumProp(
      std::move(Name), {"False", "True"}, [get] { return int64_t{get() ? 1 : 0}; },
      set ? std::function<void(int64_t)>([set](int64_t v) { set(v != 0); }) : nullptr);
}

TPropInfo TCustomProperties::IntProp(std::string Name, std::function<int64_t()> get,
                                     std::function<void(int64_t)> set) {
  TPropInfo prop = named(std::move(Name), TTypeKind::tkInteger);
  prop.get_ordinal = std::move(get);
  prop.set_ordinal = std::move(set);
  return prop;
}

TPropInfo TCustomProperties::EnumProp(std::string Name, std::vector<std::string> names,
                                      std::function<int64_t()> get,
                                      std::function<void(int64_t)> set) {
  // Enumerations and sets reuse the integer descriptor's ordinal accessors; just the kind and the
  // names differ.
  TPropInfo prop = IntProp(std::move(Name), std::move(get), std::move(set));
  prop.Kind = TTypeKind::tkEnumeration;
  prop.EnumNames = std::move(names);
  return prop;
}

TPropInfo TCustomProperties::SetProp(std::string Name, std::vector<std::string> names,
                                     std::function<int64_t()> get,
                                     std::function<void(int64_t)> set) {
  TPropInfo prop = EnumProp(std::move(Name), std::move(names), std::move(get), std::move(set));
  prop.Kind = TTypeKind::tkSet;
  return prop;
}

TPropInfo TCustomProperties::StringProp(std::string Name, TTypeKind kind,
                                        std::function<std::string()> get,
                                        std::function<void(std::string_view)> set) {
  TPropInfo prop = named(std::move(Name), kind);
  prop.get_text = std::move(get);
  prop.set_text = std::move(set);
  return prop;
}

TPropInfo TCustomProperties::ObjectProp(std::string Name) {
  return named(std::move(Name), TTypeKind::tkClass);
}

// The order of the calls is the order in which values are saved and loaded. The lambdas capture
// `this`, so a descriptor must not outlive its object.
void TCustomProperties::PublishedProperties(std::vector<TPropInfo>& Props) {
  Props.push_back(IntProp(
      "FileCount", [this] { return int64_t{FileCount()}; }, nullptr));
  // The setter goes through SetDestination, so assigning this property also moves the shared last
  // folder.
  Props.push_back(StringProp(
      "Destination", TTypeKind::tkWString, [this] { return FDestination; },
      [this](std::string_view v) { SetDestination(v); }));
  Props.push_back(BoolProp(
      "KeepFolderStructure", [this] { return FKeepFolderStructure; },
      [this](bool v) { FKeepFolderStructure = v; }));
  // The names must stay in the order of TCheckFileMode, since the ordinal is cast straight to it.
  Props.push_back(EnumProp(
      "CheckFileMode", {"cfmAsk", "cfmOverwrite", "cfmRename", "cfmSkip", "cfmCancel"},
      [this] { return static_cast<int64_t>(FCheckFileMode); },
      [this](int64_t v) { FCheckFileMode = static_cast<TCheckFileMode>(v); }));
  Props.push_back(BoolProp(
      "DeleteOriginals", [this] { return FDeleteOriginals; },
      [this](bool v) { FDeleteOriginals = v; }));
  Props.push_back(BoolProp(
      "NoGUI", [this] { return FNoGUI; }, [this](bool v) { FNoGUI = v; }));
  // Works as a command: writing it selects a ConvertType value, and reading it gives an empty
  // string.
  Props.push_back(StringProp(
      "ConvertTypeCmd", TTypeKind::tkString, [this] { return ConvertTypeCmd(); },
      [this](std::string_view v) { SetConvertTypeStr(v); }));
  Props.push_back(StringProp(
      "JournalFileName", TTypeKind::tkWString, [this] { return FJournalFileName; },
      [this](std::string_view v) { FJournalFileName = v; }));
}

// The list is built on first use, when the virtual PublishedProperties reaches the descendant's
// version. A name added to FIgnoreProps after that has no effect.
const std::vector<TPropInfo>& TCustomProperties::persisted() {
  if (prop_list_built_) return FPropList;
  std::vector<TPropInfo> all;
  PublishedProperties(all);
  for (TPropInfo& prop : all) {
    const std::string lower = ascii_lower(prop.Name);
    // The ";" keeps a name that is only the beginning of a listed one from matching: "convert;" is
    // not found in "converttype;". Of the base properties, KeepFolderStructure, CheckFileMode,
    // DeleteOriginals and JournalFileName remain.
    if (FIgnoreProps.find(lower + ";") != std::string::npos) continue;
    if (lower.starts_with("cmd") || lower.starts_with("wizard")) continue;
    FPropList.push_back(std::move(prop));
  }
  prop_list_built_ = true;
  return FPropList;
}

std::vector<std::string> TCustomProperties::PropList() {
  std::vector<std::string> names;
  for (const TPropInfo& prop : persisted()) names.push_back(prop.Name);
  return names;
}

void TCustomProperties::SaveToIni(IXMLIni& Ini) {
  for (const TPropInfo& prop : persisted()) Ini.WriteString(prop.Name, text_of(prop));
}

// Values are assigned one by one, so an exception leaves the earlier properties already changed
// and the later ones as they were.
void TCustomProperties::LoadFromIni(IXMLIni& Ini) {
  for (const TPropInfo& prop : persisted()) {
    const std::string text = Ini.ReadString(prop.Name, "");
    if (text.empty() || !writable(prop)) continue;
    assign_text(prop, text);
  }
}

void TCustomProperties::SetDestination(std::string_view Value) {
  FDestination = Value;
  std::error_code ec;
  // The error code overload makes a path that cannot be examined count as no folder instead of
  // throwing.
  if (!Value.empty() && std::filesystem::is_directory(std::string(Value), ec)) {
    last_destination_folder() = IncludeTrailingDelimiter(Value);
  } else {
    // "/out/a.txt" gives "/out/", and a bare "a.txt" gives an empty string that still counts as
    // set. The colon covers a drive prefix such as "C:".
    const size_t last = Value.find_last_of("\\/:");
    last_destination_folder() =
        last == std::string_view::npos ? std::string() : std::string(Value.substr(0, last + 1));
  }
}

std::string TCustomProperties::GetDefaultFolder() {
  std::string folder;
  return GetSpecialFolder(CSIDL_PERSONAL, folder) ? folder : "/";
}

// Picks a folder in order of preference: the last one used, the file list's base path if it can be
// written to, then the default folder. With exactly one file the result is a full file name;
// otherwise it is just the folder.
void TCustomProperties::InitDestination() {
  std::string folder;
  if (last_destination_folder().has_value()) {
    folder = *last_destination_folder();
  } else if (!FList.BasePath().empty() && !IsFolderReadOnly(FList.BasePath())) {
    folder = FList.BasePath();
  } else {
    folder = IncludeTrailingDelimiter(GetDefaultFolder());
  }
  if (FList.Count() != 1) {
    SetDestination(folder);
    return;
  }
  std::string entry = FList.Get(0);
  const size_t slash = entry.find_last_of("\\/");
  const size_t dot = entry.rfind('.');
  // The dot must come after the last slash: "sub/data.dbf" becomes "sub/data", while "v1.2/data"
  // keeps its folder name whole.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) entry.resize(dot);
  SetDestination(folder + entry + "." + DefaultExt);
}

void TCustomProperties::SetConvertTypeStr(std::string_view Value) {
  // A fresh list is needed because ConvertType is among the ignored names and so is absent from
  // persisted().
  std::vector<TPropInfo> all;
  PublishedProperties(all);
  const auto convert_type = std::find_if(all.begin(), all.end(), [](const TPropInfo& p) {
    return p.Kind == TTypeKind::tkEnumeration && equals_ascii_fold(p.Name, "ConvertType");
  });
  if (convert_type == all.end()) return;
  // "to_csv" becomes "tocsv", which matches the end of a value named "ctToCsv".
  const std::string wanted = ascii_lower(ReplaceEvery(Value, "_", ""));
  for (size_t i = 0; i < convert_type->EnumNames.size(); ++i) {
    const std::string name = ascii_lower(convert_type->EnumNames[i]);
    // An empty request matches nothing and reaches the exception, where a plain search would have
    // found it in the first name.
    const size_t at = wanted.empty() ? std::string::npos : name.find(wanted);
    if (at != std::string::npos && at + wanted.size() == name.size()) {
      convert_type->set_ordinal(static_cast<int64_t>(i));
      return;
    }
  }
  throw platform::Exception("Invalid convert method: " + std::string(Value));
}

}  // namespace foundation
