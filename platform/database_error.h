// EDatabaseError: the failure of a dataset operation (state, field, bookmark
// and record errors of the dataset layer and of every dataset built on it).
// The message is the whole payload, as with every platform exception.
#pragma once

#include <string>

#include "platform/exception.h"

namespace platform {

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// Throws EDatabaseError with `message`.
[[noreturn]] inline void DatabaseError(const std::string& message) {
  throw EDatabaseError(message);
}

}  // namespace platform
