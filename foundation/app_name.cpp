#include "foundation/app_name.h"

namespace foundation {

std::string AppName;

}  // namespace foundation
