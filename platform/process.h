// The running program and the desktop's way of opening documents.
#pragma once

#include <string>

namespace platform {

// The folder of the running executable with a trailing "/"; "./" when the
// system does not tell.
std::string executable_dir();

// Opens `file` (a document or a link) with the desktop's opener
// (xdg-open), started in `folder` when not empty, without waiting for it.
// 0 when the opener started, else the errno-style code of what failed.
int open_document(const std::string& file, const std::string& folder);

}  // namespace platform
