// TIniFile: a small reader/writer of Windows-style ini files
// ("[Section]" lines and "key=value" lines; ';' starts a comment line).
// Section and key names compare case-insensitively (ASCII); the first of
// repeated keys wins on read. The file is read when the object is created
// (a missing file is an empty one) and every write goes through to disk at
// once, as the platform's profile functions do. Comments and the order of
// untouched lines are kept. Not thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/string_list.h"

namespace platform {

class TIniFile {
 public:
  explicit TIniFile(std::string path);
  const std::string& FileName() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  // A value that is not a whole decimal integer gives `fallback`.
  int64_t ReadInteger(const std::string& section, const std::string& key, int64_t fallback) const;
  // "0" is false, any other integer true; anything else gives `fallback`.
  bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

  // Each writer throws platform::Exception "Unable to write to %s" when the
  // file cannot be saved (the file on disk is then unchanged).
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int64_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  void ReadSections(TStringList& out) const;  // section names in file order
  void ReadSection(const std::string& section, TStringList& out) const;        // key names
  void ReadSectionValues(const std::string& section, TStringList& out) const;  // "key=value"
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

 private:
  struct Line {
    std::string text;     // the line as it stands in the file
    std::string section;  // the section it belongs to
    std::string key;      // empty unless a key line
    std::string value;
    bool header = false;
  };
  int find_key(const std::string& section, const std::string& key) const;
  void save() const;

  std::string path_;
  std::vector<Line> lines_;
};

}  // namespace platform
