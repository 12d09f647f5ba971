// The message of the failure an action throws, for tests that check the
// exact text a user would see.
#pragma once

#include <functional>
#include <string>

#include "platform/exception.h"

namespace testing_support {

// Runs action and returns what() of the E it throws, or "<no error>" when it
// throws nothing. Anything else it throws goes on to the caller, so a test
// naming a narrower E also checks the kind of failure.
template <typename E = platform::Exception>
std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace testing_support
