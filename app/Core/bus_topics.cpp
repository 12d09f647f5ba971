/*
 * Packs a page request into a bus array and reads it back by position, so both functions must keep
 * the same order.
 */
#include "app/Core/bus_topics.h"

#include "app/Core/assertion.h"

namespace app {

BusVariant FrameRequestData(const std::string& Name, IDataItemPtr Item,
                            foundation::TxmlNode* Node) {
  return BusVariant::Array({Name, InterfaceToVariant(std::move(Item)), ObjectToVariant(Node)});
}

TFrameRequest ReadFrameRequest(const BusVariant& Data, const std::source_location& Where) {
  // The size test runs before any indexing.
  ShellAssert(Data.IsArray() && Data.Elements().size() == 3, "Data must be array", Where);
  const auto& e = Data.Elements();
  return {e[0].AsString(), VariantToInterface<IDataItem>(e[1]),
          VariantToObject<foundation::TxmlNode>(e[2])};
}

}  // namespace app
