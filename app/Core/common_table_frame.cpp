/*
 * Gives a page inside an object page that page's connection and object name, found by climbing the
 * parent widgets.
 */
#include "app/Core/common_table_frame.h"

#include "app/Core/action_frame.h"
#include "app/Core/assertion.h"

namespace app {

TCommonTableFrame::TCommonTableFrame(QWidget* Owner) : QWidget(Owner) {}

TActionFrame* TCommonTableFrame::owner_frame() {
  // The first owner found is kept, so a page later moved under another object page would still
  // answer for the old one.
  if (FOwnerFrame == nullptr) {
    for (QWidget* w = parentWidget(); w != nullptr && FOwnerFrame == nullptr; w = w->parentWidget())
      FOwnerFrame = qobject_cast<TActionFrame*>(w);
    ShellAssert(FOwnerFrame != nullptr, "Owner frame is invalid");
  }
  return FOwnerFrame;
}

TDBConnectProperties* TCommonTableFrame::Properties() { return owner_frame()->Properties(); }

std::string TCommonTableFrame::TableName() { return owner_frame()->ObjectName(); }

}  // namespace app
