// The base of every failure the system raises: a message and nothing else,
// like the platform's base exception that the engines were written against.
// Every subsystem derives its own classes from it; the GUI catches it at each
// user action and shows what().
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  const std::string Message() const { return what(); }
};

// The silent abort: the operation stops after its handler has already told
// the user (a syntax error shown by the query's event, say); callers end
// what they do and show nothing.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation aborted") {}
};

}  // namespace platform
