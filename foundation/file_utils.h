// File and folder functions: the program folder, the data and temporary
// folders, listing a folder, shortcut targets, opening documents, trailing
// delimiters and a writable-folder probe.
//
// Paths are native UTF-8 paths. Texts written with Windows delimiters ("\")
// keep them: a delimiter is either "\" or "/", and a delimiter is added in the
// style the path already uses ("/" when it uses none). None of the functions
// keeps state; all run on the caller's thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// The executable's folder with a trailing "/".
std::string GetExeDir();
// The extension of the last path component without the dot, in lower case;
// empty when it has none.
std::string LowerExtNoDot(std::string_view FileName);

// Appends to List, as folder + "/" + name, the entries of Folder whose names
// begin with Prefix (letter case ignored), "." and ".." excluded, in the order
// the file system returns them:
// - a folder when AddFolders; with Recursive its own entries follow (listed
//   with AddFolders off, so only the first level's folders are listed);
//   folders reached through a symbolic link are listed but not entered, so a
//   link loop cannot make the walk endless;
// - a file when ExtList is empty or its extension is a word of ExtList (words
//   separated by ";", letter case ignored).
// An unreadable folder adds nothing.
void FindFiles(std::string_view Folder, std::vector<std::string>& List, bool Recursive,
               bool AddFolders, std::string_view ExtList, std::string_view Prefix);

// Empty stays empty; a path ending in "\" or "/" is unchanged; a path that
// holds "\" and no "/" gets "\"; any other gets "/".
std::string IncludeTrailingDelimiter(std::string_view Path);
// A path shorter than two characters or not ending in a delimiter, or a drive
// root such as C:\, is unchanged; otherwise the last character is removed.
std::string ExcludeTrailingDelimiter(std::string_view Path);
// Path up to and including its last "\" or "/"; empty when it has neither.
std::string ExtractPathAny(std::string_view Path);

// Asks the desktop to open FileName (a document, a folder, a web address or a
// mail link) with its default program, in Directory when that is not empty.
// Parameters and ShowCmd have no meaning for the desktop opener and are ignored.
// Returns a value above 32 when the opener was started.
// Throws platform::Exception "System Error.  Code: %d.\n%s" when it could not
// be started.
int ShellExec(std::string_view FileName, std::string_view Parameters, std::string_view Directory,
              int ShowCmd);

// The target of a shortcut (a symbolic link), as an absolute path when the
// link is relative; empty when the file is not a link or cannot be read.
std::string GetShortcutTarget(std::string_view LinkFile);

// The user's temporary folder with a trailing "/".
std::string GetTempDir();
// The per-user application-data folder without a trailing delimiter (the
// temporary folder when there is none).
std::string GetAppDataDir();
// Whether a file or folder of that name exists; one trailing delimiter is
// removed first.
bool PathExists(std::string_view Path);
// True when a probe file cannot be created and written in Folder. The probe,
// "Tmp$$$" and the tick count, is removed in every case.
bool IsFolderReadOnly(std::string_view Folder);

}  // namespace foundation
