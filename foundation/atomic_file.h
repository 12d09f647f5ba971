// Replacing a file's content so that a failure at any moment leaves either
// the old content or the new one, never a mixture or a truncated file.
#pragma once

#include <string>
#include <string_view>

#include "platform/exception.h"

namespace foundation {

// The platform's error for a file that cannot be created or written.
class EFCreateError : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// Writes `bytes` to a new temporary file in the target's folder, flushes it
// to disk, renames it over `file_name` and syncs the folder so the rename
// survives a crash. An existing file keeps its permissions. Throws
// EFCreateError "Cannot create file \"%s\". %s" when any step fails: up to
// the rename the target is untouched and the temporary file removed; when
// only the folder sync fails the new content is in place but not known to
// be durable, and the save is reported as failed. Every step goes through
// the platform's file layer and its fault seam.
void write_file_atomically(const std::string& file_name, std::string_view bytes);

}  // namespace foundation
