// File names of tables, memo files and index files, and the engine's
// temporary names. An extension is the part from the last "." that comes
// after the last folder separator ("/", and "\" or ":" as tables written on
// other systems name them); a name without such a dot has none.
//
// Linux names are case-sensitive, the names a table's companion files were
// written under are not: gsFindFileNoCase looks a name up exactly first and
// then case-insensitively in its folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// `name` unchanged when it has an extension, else with `ext` (dot included)
// added.
std::string gsDefaultExt(std::string_view name, std::string_view ext);
// The file name without folder and without its extension.
std::string gsBaseName(std::string_view path);
// Fills the NUL-terminated string in `buffer` with `fill` up to `length`
// characters and terminates it; a longer string is left as it is.
// REQUIRES: `buffer` holds at least length + 1 bytes.
void gsPadRight(char* buffer, char fill, int32_t length);
// An 8-character name from the current date and time, never the same as the
// previous one this process got. The name alone is no promise that no such
// file exists: create files with gsCreateTempFile.
std::string gsTempName();

// Our own helpers.

// Position of the extension's dot, or npos.
size_t gs_extension_pos(std::string_view name);
// `name` with its extension (if any) replaced by `ext` (dot included).
std::string gs_change_ext(std::string_view name, std::string_view ext);
// `path` when that file exists; else the one file of its folder whose name
// equals its name ignoring the case of ASCII letters (the smallest in byte
// order when several do); else `path` unchanged.
std::string gsFindFileNoCase(const std::string& path);
// Creates a new empty file "<folder>/<gsTempName()><ext>" exclusively,
// trying fresh names while the name is taken, and returns its path. Throws
// ECorvaneError "Could not create file %s" when the folder refuses.
std::string gsCreateTempFile(const std::string& folder, std::string_view ext);

}  // namespace engine
