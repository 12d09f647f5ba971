// The error of an index outside a list ("List index out of bounds (%d)").
#pragma once

#include <string>

#include "platform/exception.h"

namespace foundation {

class EListError : public platform::Exception {
 public:
  using platform::Exception::Exception;
  static EListError out_of_bounds(int index) {
    return EListError("List index out of bounds (" + std::to_string(index) + ")");
  }
};

}  // namespace foundation
