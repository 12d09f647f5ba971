// The failure of a conversion between text and numbers or dates, and of a
// format that does not fit its arguments: the platform's conversion error that
// callers above may catch by class (the expression tree reads a text as a
// date-time only when reading it as a number failed with this class).
#pragma once

#include "platform/exception.h"

namespace platform {

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace platform
