#include "app/shell_classes.h"

#include <string_view>

#include "app/Core/class_manager.h"
#include "app/Core/data_producers.h"
#include "app/Core/dbf_server_data_item.h"
#include "app/Core/sql_edit_frame.h"
#include "app/Core/view_items.h"
#include "app/files_frame.h"
#include "app/tree_frame.h"

namespace app {

namespace {

struct NamedClass {
  std::string_view name;
  std::string_view class_name;
};

// Names whose classes are still to be built. Each stands in the registry as
// a placeholder until its class arrives; the class then takes its line out of
// this table and is registered by RegisterNamedClass<T>(name) below.
constexpr NamedClass kPendingClasses[] = {
    {"ObjectAction", "TActionFrame"},
    {"TableData", "TTableDataFrame"},
    {"TableIndexes", "TTableIndexesFrame"},
    {"TableTriggers", "TTableTriggersFrame"},
    {"TableForeignKeys", "TTableForeignKeysFrame"},
    {"TableDDL", "TTableDDLFrame"},
    {"ViewDDL", "TViewDDLFrame"},
    {"TableColumns", "TTableColumnsFrame"},
    {"ViewColumns", "TViewColumnsFrame"},
};

}  // namespace

void RegisterShellClasses() {
  // The object tree: producers of its levels, the folder view and the item
  // of a DBF folder.
  RegisterDataProducers();
  RegisterViewLinks();
  RegisterNamedClass<TDBFServerDataItem>("dbf");
  // The panes of the main window.
  RegisterNamedClass<TTreeFrame>(kTreePaneName);
  RegisterNamedClass<TFilesFrame>(kFilesPaneName);
  RegisterNamedClass<TSQLEditFrame>("SQLEditor");
  for (const NamedClass& entry : kPendingClasses)
    RegisterPlaceholderClass(entry.name, entry.class_name);
}

}  // namespace app
