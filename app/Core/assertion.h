// Checks on data that the shell reads by name: the definition file, the
// database list and the messages on the bus name classes, actions and pages
// that must exist. A failed check raises EAssertionFailed, whose message ends
// with the source file and line of the check, like "Action table not defined
// (action_frame.cpp, line 88)". It is an ordinary exception: the event that
// met it ends and the application's handler shows the message, so a bad file
// in the user's folder never stops the program.
#pragma once

#include <source_location>
#include <string>

#include "platform/exception.h"

namespace app {

class EAssertionFailed : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// "<Message> (<file name>, line <n>)" for the given place in the source.
std::string AssertionMessage(const std::string& Message, const std::source_location& Where);

// Throws EAssertionFailed with AssertionMessage(Message, Where) unless Condition.
inline void ShellAssert(bool Condition, const std::string& Message,
                        const std::source_location& Where = std::source_location::current()) {
  if (!Condition) throw EAssertionFailed(AssertionMessage(Message, Where));
}

// Throws EAssertionFailed with AssertionMessage(Message, Where).
[[noreturn]] void ShellAssertFailed(
    const std::string& Message,
    const std::source_location& Where = std::source_location::current());

}  // namespace app
