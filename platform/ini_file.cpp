/*
 * Keeps the file in memory as a list of lines, each with its raw text beside the section, key and
 * value parsed from it. The constructor fills the list once; lookups scan it from the top, and
 * writers change it and then rewrite the whole file from the raw texts. Each writer copies the
 * list first and puts the copy back when the save throws, so memory never runs ahead of the disk.
 * Changes made to the file by others after construction are not seen.
 */
#include "platform/ini_file.h"

#include <stdio.h>
#include <unistd.h>

#include "platform/exception.h"
#include "platform/file.h"
#include "platform/number_text.h"
#include "platform/temp_file.h"

namespace platform {
namespace {

// Only a to z are folded, so "Path" equals "PATH", while bytes outside ASCII must match exactly.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A carriage return is dropped at the end only, so that one left by a Windows line ending does
  // not become part of a value.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// "a.ini" gives ".", "/a.ini" gives "/" and "/etc/a.ini" gives "/etc". The temporary file must lie
// in this folder because a rename cannot cross file systems.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  File file;
  if (!file.open(path_, FileAccess::ReadOnly, FileShare::DenyNone)) return;
  const int64_t size = file.size();
  if (size <= 0) return;
  std::string text(static_cast<size_t>(size), '\0');
  const int64_t n = file.read_at(text.data(), text.size(), 0);
  // Cut to the bytes really read; a failed read leaves an empty text.
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  TStringList raw;
  raw.SetText(text);
  std::string section;
  for (int i = 0; i < raw.Count(); ++i) {
    // Every line is kept, also one that parses to nothing, since save() writes the raw texts back.
    // Lines above the first header belong to the section "".
    Line line{raw[i], section, {}, {}, false};
    const std::string t = trimmed(raw[i]);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      section = trimmed(std::string_view(t).substr(1, t.size() - 2));
      line.section = section;
      line.header = true;
    } else if (!t.empty() && t.front() != ';') {
      const size_t eq = t.find('=');
      // The first "=" splits the line: "a = b=c" gives key "a" and value "b=c". A line that starts
      // with "=" has no key and stays plain text.
      if (eq != std::string::npos && eq > 0) {
        line.key = trimmed(std::string_view(t).substr(0, eq));
        line.value = trimmed(std::string_view(t).substr(eq + 1));
      }
    }
    lines_.push_back(std::move(line));
  }
}

int TIniFile::find_key(const std::string& section, const std::string& key) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    if (!l.header && !l.key.empty() && same_name(l.section, section) && same_name(l.key, key))
      return static_cast<int>(i);
  }
  return -1;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& fallback) const {
  const int i = find_key(section, key);
  return i < 0 ? fallback : lines_[static_cast<size_t>(i)].value;
}

int64_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int64_t fallback) const {
  const int i = find_key(section, key);
  if (i < 0) return fallback;
  // A number outside the 64-bit range also gives the fallback, as does "12x"; no part of the text
  // is used.
  return text_to_int(lines_[static_cast<size_t>(i)].value).value_or(fallback);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  std::vector<Line> saved = lines_;
  const int i = find_key(section, key);
  const std::string text = key + "=" + value;
  if (i >= 0) {
    Line& l = lines_[static_cast<size_t>(i)];
    l.text = text;
    l.value = value;
  } else {
    // After the section's last key line, or a new section at the end.
    int last = -1;
    // Comments and blank lines do not count, so a new key goes before the blank line that ends a
    // section. With "[A]", "x=1", "", "[B]" and section A, last is 1 and the key is inserted at
    // index 2.
    for (size_t j = 0; j < lines_.size(); ++j) {
      const Line& l = lines_[j];
      if (same_name(l.section, section) && (l.header || !l.key.empty())) last = static_cast<int>(j);
    }
    Line line{text, section, key, value, false};
    if (last < 0) {
      lines_.push_back({"[" + section + "]", section, {}, {}, true});
      lines_.push_back(std::move(line));
    } else {
      lines_.insert(lines_.begin() + last + 1, std::move(line));
    }
  }
  try {
    save();
  } catch (...) {
    lines_ = std::move(saved);
    throw;
  }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int64_t value) {
  WriteString(section, key, int_to_text(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& section) const {
  // Only a header counts: keys above the first header do not make the section "" exist.
  for (const Line& l : lines_)
    if (l.header && same_name(l.section, section)) return true;
  return false;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return find_key(section, key) >= 0;
}

void TIniFile::ReadSections(TStringList& out) const {
  out.Clear();
  for (const Line& l : lines_)
    if (l.header && out.IndexOf(l.section) < 0) out.Add(l.section);
}

void TIniFile::ReadSection(const std::string& section, TStringList& out) const {
  out.Clear();
  for (const Line& l : lines_)
    if (!l.header && !l.key.empty() && same_name(l.section, section) && out.IndexOf(l.key) < 0)
      out.Add(l.key);
}

// Unlike ReadSection, this lists repeated keys each time. The text is rebuilt from the parsed
// parts, so "a = 1" comes out as "a=1".
void TIniFile::ReadSectionValues(const std::string& section, TStringList& out) const {
  out.Clear();
  for (const Line& l : lines_)
    if (!l.header && !l.key.empty() && same_name(l.section, section))
      out.Add(l.key + "=" + l.value);
}

void TIniFile::EraseSection(const std::string& section) {
  std::vector<Line> saved = lines_;
  // Comments and blank lines carry their section's name too and go with it, as do further blocks
  // under the same name.
  std::erase_if(lines_, [&](const Line& l) { return same_name(l.section, section); });
  // Nothing matched, so the file is not rewritten.
  if (lines_.size() == saved.size()) return;
  try {
    save();
  } catch (...) {
    lines_ = std::move(saved);
    throw;
  }
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
  const int i = find_key(section, key);
  if (i < 0) return;
  std::vector<Line> saved = lines_;
  // Only the first match goes; a later line with the same key then becomes the one that is read.
  lines_.erase(lines_.begin() + i);
  try {
    save();
  } catch (...) {
    lines_ = std::move(saved);
    throw;
  }
}

// Written beside the target and renamed over it, so a failed save leaves the
// old file whole.
void TIniFile::save() const {
  std::string text;
  for (const Line& l : lines_) text += l.text + "\n";
  std::string temp;
  try {
    temp = create_temp_file(folder_of(path_), "~ini");
  } catch (const Exception&) {
    // The message names the ini file, not the temporary one the caller knows nothing of.
    throw Exception("Unable to write to " + path_);
  }
  File file;
  // A short write counts as a failure, and the rename is tried only after all three steps
  // succeeded.
  bool ok = file.open(temp, FileAccess::ReadWrite, FileShare::Exclusive) &&
            file.write_at(text.data(), text.size(), 0) == static_cast<int64_t>(text.size()) &&
            file.flush();
  file.close();
  if (!ok || ::rename(temp.c_str(), path_.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw Exception("Unable to write to " + path_);
  }
}

}  // namespace platform
