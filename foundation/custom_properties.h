// Property objects: settings kept as published properties that can be
// listed, saved to and loaded from the current key of a settings store by
// name, together with a job's file list and destination.
//
// A class publishes its properties by overriding PublishedProperties, adding
// its own after those of its base, in declaration order. The persisted ones
// are chosen once per object, at the first save or load. Objects are used
// from one thread; the last destination folder is one value for the process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_list.h"
#include "foundation/xml_ini.h"

namespace foundation {

// The kinds of property values, as the platform's run-time type information names them.
enum class TTypeKind {
  tkUnknown,
  tkInteger,
  tkEnumeration,
  tkFloat,
  tkString,  // an 8-bit string
  tkSet,
  tkClass,
  tkWString,  // a UTF-16 string
  tkInt64,
};

// One published property: its name, kind, value names (enumerations and
// sets) and how its value reads and writes as text or as a number.
struct TPropInfo {
  std::string Name;
  TTypeKind Kind = TTypeKind::tkUnknown;
  std::vector<std::string> EnumNames;
  std::function<int64_t()> get_ordinal;            // integers, enumerations, sets
  std::function<void(int64_t)> set_ordinal;        // null when read-only
  std::function<std::string()> get_text;           // strings and floats
  std::function<void(std::string_view)> set_text;  // null when read-only
};

enum class TCheckFileMode { cfmAsk, cfmOverwrite, cfmRename, cfmSkip, cfmCancel };

class TCustomProperties {
 public:
  // Create: the defaults; CreateCmd: the same for a command-line job.
  explicit TCustomProperties(bool CreateCmd = false);
  virtual ~TCustomProperties() = default;
  TCustomProperties(const TCustomProperties&) = delete;
  TCustomProperties& operator=(const TCustomProperties&) = delete;

  // Writes every persisted property as a value of Ini's current key.
  // Throws what the store throws (no open key: ESafecallException).
  virtual void SaveToIni(IXMLIni& Ini);
  // Reads them back; an empty value leaves a property unchanged. Throws what
  // the store throws, platform::EConvertError for a number that is not one,
  // and platform::Exception "Invalid property element: %s" for an unknown
  // enumeration or set name.
  virtual void LoadFromIni(IXMLIni& Ini);
  // Destination from the last destination folder and the file list.
  virtual void InitDestination();
  // The user's documents folder, or "/" when it cannot be had.
  virtual std::string GetDefaultFolder();
  // Sets the published enumeration "ConvertType" (when there is one) to the
  // first value whose lower-case name ends with Value in lower case without
  // "_". Throws platform::Exception "Invalid convert method: " + Value when
  // no value does.
  virtual void SetConvertTypeStr(std::string_view Value);
  virtual bool CanStart() { return true; }

  // Published properties.
  int FileCount() const { return FList.Count(); }
  const std::string& Destination() const { return FDestination; }
  // Stores Value; the last destination folder becomes Value (an existing
  // folder) with a trailing delimiter, or else the folder part of Value.
  void SetDestination(std::string_view Value);
  bool KeepFolderStructure() const { return FKeepFolderStructure; }
  void SetKeepFolderStructure(bool Value) { FKeepFolderStructure = Value; }
  TCheckFileMode CheckFileMode() const { return FCheckFileMode; }
  void SetCheckFileMode(TCheckFileMode Value) { FCheckFileMode = Value; }
  bool DeleteOriginals() const { return FDeleteOriginals; }
  void SetDeleteOriginals(bool Value) { FDeleteOriginals = Value; }
  bool NoGUI() const { return FNoGUI; }
  void SetNoGUI(bool Value) { FNoGUI = Value; }
  std::string ConvertTypeCmd() const { return {}; }
  void SetConvertTypeCmd(std::string_view Value) { SetConvertTypeStr(Value); }
  const std::string& JournalFileName() const { return FJournalFileName; }
  void SetJournalFileName(std::string_view Value) { FJournalFileName = Value; }

  TFileList& List() { return FList; }
  bool IsCreateCmd() const { return FCreateCmd; }
  // The names of the persisted properties, in order.
  std::vector<std::string> PropList();
  // Every published property, persisted or not, in declaration order: what
  // editors of the object (the wizard's pages) read and write.
  std::vector<TPropInfo> GetPropInfos() {
    std::vector<TPropInfo> all;
    PublishedProperties(all);
    return all;
  }

  // The extension of output files, without the dot.
  std::string DefaultExt;

 protected:
  // Appends this class's published properties after those of its base.
  virtual void PublishedProperties(std::vector<TPropInfo>& Props);

  // Descriptors for descendants' PublishedProperties.
  static TPropInfo BoolProp(std::string Name, std::function<bool()> get,
                            std::function<void(bool)> set);
  static TPropInfo IntProp(std::string Name, std::function<int64_t()> get,
                           std::function<void(int64_t)> set);
  static TPropInfo EnumProp(std::string Name, std::vector<std::string> names,
                            std::function<int64_t()> get, std::function<void(int64_t)> set);
  static TPropInfo SetProp(std::string Name, std::vector<std::string> names,
                           std::function<int64_t()> get, std::function<void(int64_t)> set);
  static TPropInfo StringProp(std::string Name, TTypeKind kind, std::function<std::string()> get,
                              std::function<void(std::string_view)> set);
  static TPropInfo ObjectProp(std::string Name);

  // Names never persisted, each lower-case and followed by ";".
  std::string FIgnoreProps;

 private:
  const std::vector<TPropInfo>& persisted();

  bool FCreateCmd = false;
  TFileList FList;
  std::string FDestination;
  bool FKeepFolderStructure = true;
  bool FDeleteOriginals = false;
  TCheckFileMode FCheckFileMode = TCheckFileMode::cfmAsk;
  bool FNoGUI = false;
  std::string FJournalFileName;
  std::vector<TPropInfo> FPropList;
  bool prop_list_built_ = false;
};

// The last destination folder of the process; empty when none was set.
std::string LastDestinationFolder();
// Forgets it (for tests).
void ResetLastDestinationFolder();

}  // namespace foundation
