// Unique temporary files: a new, empty file named <prefix><random> in a
// folder, created exclusively so that no two callers (or processes) can get
// the same name.
#pragma once

#include <string>

namespace platform {

// Creates the file and returns its full path; throws platform::Exception
// "Could not create temporary file in %s" when the folder is not writable.
std::string create_temp_file(const std::string& folder, const std::string& prefix = "~qd");
// The same without throwing: false with the errno-style code in *error.
bool try_create_temp_file(const std::string& folder, const std::string& prefix, std::string& path,
                          int* error = nullptr);

// Creates the empty file `path` only when no file of that name exists (an
// atomic check, so two callers never both get it). False with errno-style
// code in *error otherwise (EEXIST when the name is taken).
bool create_new_file(const std::string& path, int* error = nullptr);

}  // namespace platform
