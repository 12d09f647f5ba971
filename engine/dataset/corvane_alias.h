// The process-wide alias list of the table datasets: database names mapped
// to folders as "alias=folder" lines. It is filled from the "Alias" section
// of the alias file "corvane.cfg" in the folder standing in for the Windows
// directory (platform::windows_dir) the first time it is used, extended by
// add_alias and by every new database name, and never written back.
//
// Names are compared without regard to ASCII letter case. A name holding a
// path separator is always a folder: it is never looked up as an alias.
//
// Main thread only; the list is not locked.
#pragma once

#include <string>

#include "platform/string_list.h"

namespace engine {

// The database name that stands for the folder of the running program.
inline constexpr const char* kDefaultDirectory = "Default Directory";

// The alias file's path: windows_dir() + "/corvane.cfg".
std::string alias_file_path();

// The list, loaded from the alias file on first use (a missing file or
// section gives an empty list). Throws platform::Exception when the file exists but cannot be read.
platform::TStringList& alias_list();
// Drops the list and loads it again from the alias file (for a changed
// $TABULON_WINDIR).
void reload_alias_list();

// Adds alias=path, the alias upper-cased and trimmed, the path trimmed.
// Throws EDatabaseError "Alias %s already assigned" when an alias of that
// name (letter case ignored) is listed.
void add_alias(const std::string& alias, const std::string& path);

// The folder an alias names; empty when the list has no such alias.
std::string alias_folder(const std::string& alias);

// A database name as stored: unchanged for "Default Directory"; otherwise
// without one trailing separator, and listed as an alias of itself when the
// list has no entry of that name.
std::string register_database_name(const std::string& name);

// The folder of a database name, ending with "/" (empty for an empty name,
// so that a table name is taken as it stands): the running program's
// folder for "Default Directory" (letter case ignored); a name with a path
// separator as it stands; else the alias's folder, or the name taken as a
// folder when no alias has it.
std::string resolve_database_folder(const std::string& name);

// The folder of the running program, ending with "/".
std::string program_folder();

}  // namespace engine
