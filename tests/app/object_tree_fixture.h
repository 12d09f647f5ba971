// A project data module over a temporary folder, with the program's own
// definition file and a folder of DBF tables made by the engine: CUSTOMER
// (ID, NAME, BORN; a production index with the tags NAME and IDD, unique),
// "empty" (no records, no index) and orders (NO, CUST; no index). Tests of
// the object tree, the tree pane and the file-system pane start from it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/project_data.h"
#include "engine/dataset/corvane_dataset.h"
#include "engine/table/gso_dbfbuild.h"
#include "foundation/xml_node.h"
#include "tests/support/temp_dir.h"

namespace app {

class ObjectTreeFixture : public ::testing::Test {
 protected:
  ObjectTreeFixture() {
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "bin/XML");
    fs::copy_file(fs::path(TABULON_SOURCE_DIR) / "resources/XML/DBF.xml",
                  dir.path() / "bin/XML/DBF.xml");
    fs::create_directories(folder());
    make_table("CUSTOMER.dbf", {"ID;N;10;0", "NAME;C;30;0", "BORN;D;8;0"},
               {{"1", "Ann"}, {"2", "Bob"}});
    make_tag("CUSTOMER.dbf", "CUSTOMER.mdx", "NAME", "NAME", false);
    make_tag("CUSTOMER.dbf", "CUSTOMER.mdx", "IDD", "ID", true);
    make_table("empty.dbf", {"A;C;5;0"}, {});
    make_table("orders.dbf", {"NO;N;6;0", "CUST;N;10;0"}, {{"1", "2"}});
    start();
  }

  // (Re)creates the project data module over the same folders.
  void start() {
    project.reset();
    project = TProjectData::Create<TDBFProjectData>(
        {"Tabulon", (dir.path() / "bin").string() + "/", (dir.path() / "config").string()});
  }

  // The folder of tables.
  std::string folder() const { return (dir.path() / "data").string(); }
  std::string servers_file() const { return project->DataPath() + "servers.xml"; }

  // Appends a "server" element to servers.xml in memory.
  foundation::TxmlNode* add_server(const std::string& path, const std::string& cls = "DBF") {
    foundation::TxmlNode* servers = project->Servers()->OpenNode("servers");
    foundation::TxmlNode* server = servers->Add("server");
    server->SetValues("class", cls);
    server->SetValues("server", path);
    return server;
  }
  // The definition node of databases.
  foundation::TxmlNode* server_scheme() const {
    return project->XML()->FindNode("tree")->FindNodeByAttr("node", "class", "server");
  }

  void make_table(const std::string& name, const std::vector<std::string>& fields,
                  const std::vector<std::vector<std::string>>& rows) {
    engine::CreateDBFFromList(folder() + "/" + name, "", engine::gsDBFTypes::DBaseIV, fields);
    engine::TCorvaneDataSet ds;
    ds.SetDatabaseName(folder());
    ds.SetTableName(name);
    ds.Open();
    for (const auto& row : rows) {
      ds.Append();
      for (size_t i = 0; i < row.size(); ++i) ds.Fields()[static_cast<int>(i)].SetAsString(row[i]);
      ds.Post();
    }
    ds.Close();
  }
  void make_tag(const std::string& table, const std::string& file, const std::string& tag,
                const std::string& key, bool unique) {
    engine::TCorvaneDataSet ds;
    ds.SetDatabaseName(folder());
    ds.SetTableName(table);
    ds.Open();
    ds.IndexOn(file, tag, key, "",
               unique ? engine::TgsIndexUnique::Unique : engine::TgsIndexUnique::Duplicates,
               engine::TgsSortStatus::Ascending);
    ds.Close();
  }

  testing_support::TempDir dir;
  std::unique_ptr<TDBFProjectData> project;
};

}  // namespace app
