// Readable names of C++ types, for messages about classes and payloads.
#pragma once

#include <string>
#include <typeinfo>

namespace app {

// The demangled name, namespaces included ("foundation::TxmlNode*").
std::string DemangledName(const std::type_info& type);

}  // namespace app
