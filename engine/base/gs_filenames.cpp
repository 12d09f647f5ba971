/*
 * Takes file names apart, finds existing files whatever the case of their names, and creates
 * temporary files. The extension functions share one rule: only a dot after the last separator
 * starts an extension. Temporary names come from the clock and are not unique by themselves;
 * gsCreateTempFile relies on the creation of the file to settle whether a name is free.
 */
#include "engine/base/gs_filenames.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/base/gs_errors.h"
#include "platform/clock.h"
#include "platform/temp_file.h"

namespace engine {
namespace {

// The colon counts as well, so the name in "C:people.dbf" starts after the drive.
constexpr std::string_view kSeparators = "/\\:";

size_t name_start(std::string_view path) {
  const size_t sep = path.find_last_of(kSeparators);
  return sep == std::string_view::npos ? 0 : sep + 1;
}

// Folds only A to Z; other bytes, accented letters included, must match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Writes the lowest digit first, so 46 gives "A1". The value must not be negative, since its
// remainder would index before the digits.
void append_base36(std::string& out, int64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  do {
    out += kDigits[value % 36];
    value /= 36;
  } while (value > 0);
}

// The added 10000 and 10 hours keep both numbers at a fixed width, two and five digits, so the
// name is always eight characters. For 25 December d is 11225: remainder 19 gives "T" and quotient
// 431 gives "ZB".
std::string name_of(const platform::LocalTime& now) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const int64_t d = now.month * 100 + now.day + 10000;
  const int64_t t =
      (now.hour + 10) * int64_t{1000000} + now.minute * 10000 + now.second * 100 + now.millisecond;
  std::string name(1, kLetters[d % 26]);
  append_base36(name, d / 26);
  append_base36(name, t);
  return name;
}

}  // namespace

// In "data.v1/people" the dot belongs to the folder, so there is no extension.
size_t gs_extension_pos(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < name_start(name)) return std::string_view::npos;
  return dot;
}

std::string gsDefaultExt(std::string_view name, std::string_view ext) {
  if (gs_extension_pos(name) != std::string_view::npos) return std::string(name);
  return std::string(name) + std::string(ext);
}

// With no extension the position is npos and the whole name is kept. No dot is added, so ext must
// bring its own.
std::string gs_change_ext(std::string_view name, std::string_view ext) {
  return std::string(name.substr(0, gs_extension_pos(name))) + std::string(ext);
}

std::string gsBaseName(std::string_view path) {
  std::string_view name = path.substr(name_start(path));
  return std::string(name.substr(0, gs_extension_pos(name)));
}

// The buffer must have room for length + 1 bytes; text already that long is left uncut.
void gsPadRight(char* buffer, char fill, int32_t length) {
  if (!buffer || length < 0) return;
  const size_t have = std::strlen(buffer);
  if (have >= static_cast<size_t>(length)) return;
  std::memset(buffer + have, fill, static_cast<size_t>(length) - have);
  buffer[length] = '\0';
}

// Waits for the clock to move on when the name equals the last one given. That last name is shared
// without a lock, so calls must not overlap.
std::string gsTempName() {
  static std::string previous;
  std::string name = name_of(platform::local_now());
  while (name == previous) name = name_of(platform::local_now());
  previous = name;
  return name;
}

std::string gsFindFileNoCase(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  const fs::path p(path);
  const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  const std::string wanted = p.filename().string();
  std::string found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    // Among several matches the smallest in byte order wins, whatever order the folder is listed
    // in.
    if (equal_ignoring_ascii_case(candidate, wanted) && (found.empty() || candidate < found))
      found = candidate;
  }
  if (found.empty()) return path;
  return p.has_parent_path() ? (folder / found).string() : found;
}

std::string gsCreateTempFile(const std::string& folder, std::string_view ext) {
  const std::filesystem::path dir(folder.empty() ? "." : folder);
  for (;;) {
    const std::string path = (dir / (gsTempName() + std::string(ext))).string();
    int error = 0;
    if (platform::create_new_file(path, &error)) return path;
    // A name already taken leads to another try with a new one; any other failure would repeat
    // forever, so it is raised.
    if (error != EEXIST) gsRaiseError(GSMsg::CreateError, {path});
  }
}

}  // namespace engine
