#include "app/shell_classes.h"

#include "app/Core/action_frame.h"
#include "app/Core/class_manager.h"
#include "app/Core/data_producers.h"
#include "app/Core/dbf_server_data_item.h"
#include "app/Core/sql_edit_frame.h"
#include "app/Core/table_pages.h"
#include "app/Core/view_items.h"
#include "app/files_frame.h"
#include "app/tree_frame.h"

namespace app {

void RegisterShellClasses() {
  // The object tree: producers of its levels, the folder view and the item
  // of a DBF folder.
  RegisterDataProducers();
  RegisterViewLinks();
  RegisterNamedClass<TDBFServerDataItem>("dbf");
  // The panes of the main window.
  RegisterNamedClass<TTreeFrame>(kTreePaneName);
  RegisterNamedClass<TFilesFrame>(kFilesPaneName);
  // The pages of the tabs.
  RegisterNamedClass<TSQLEditFrame>("SQLEditor");
  RegisterNamedClass<TActionFrame>("ObjectAction");
  RegisterTablePages();
}

}  // namespace app
