/*
 * Builds the message of a failed check and throws it as an exception.
 */
#include "app/Core/assertion.h"

#include <string_view>

namespace app {

std::string AssertionMessage(const std::string& Message, const std::source_location& Where) {
  std::string_view file = Where.file_name();
  const size_t slash = file.find_last_of("/\\");
  // Either separator counts: "C:\src\tree.cpp" has its last at index 6, so seven characters go and
  // "tree.cpp" remains.
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  return Message + " (" + std::string(file) + ", line " + std::to_string(Where.line()) + ")";
}

void ShellAssertFailed(const std::string& Message, const std::source_location& Where) {
  throw EAssertionFailed(AssertionMessage(Message, Where));
}

}  // namespace app
