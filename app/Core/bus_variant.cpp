/*
 * Words the kind of value a BusVariant holds, for error messages.
 */
#include "app/Core/bus_variant.h"

namespace app {

std::string BusVariant::KindName() const {
  struct Namer {
    std::string operator()(std::monostate) const { return "Null"; }
    std::string operator()(bool) const { return "a Boolean"; }
    std::string operator()(int64_t) const { return "an integer"; }
    std::string operator()(double) const { return "a double"; }
    std::string operator()(const std::string&) const { return "a text"; }
    // The std::any keeps the static pointer type, so even a null TxmlNode* is reported with its
    // type. The object itself is not touched.
    std::string operator()(const Reference& r) const {
      return "a reference to " + DemangledName(r.Value().type());
    }
    std::string operator()(const std::vector<BusVariant>&) const { return "an array"; }
  };
  return std::visit(Namer{}, value_);
}

}  // namespace app
