// The project data module: where the shell's files live and the objects that
// every window reaches through ProjectData() and Bus(). It owns the message
// bus, the definition file (read once, never written), the database list
// servers.xml and the layout store desktop.xml, and holds the image lists of
// the tree and of the SQL editor.
//
// Files: the definition file "<scheme>.xml" lies in the folder "XML/" next
// to the executable (or, for an installed program, in ../share/tabulon/XML/);
// servers.xml and desktop.xml lie in the per-user data folder
// "<application data>/Orvelle/<AppName>/", created at start when missing.
// servers.xml is written only by SaveServers, desktop.xml only by the main
// window when it closes.
//
// One module exists while the program runs; ProjectData() and Bus() are
// valid from its creation to its destruction. Main thread only.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "app/Core/image_list.h"
#include "app/Core/message_bus.h"
#include "foundation/xml_ini.h"
#include "foundation/xml_node.h"

namespace app {

// What the module takes from its surroundings; tests give their own folders.
struct TProjectDataEnv {
  // The product name: names the data folder and is the fallback scheme.
  std::string AppName;
  // The executable's folder, with a trailing "/".
  std::string ExeDir;
  // The per-user application-data folder.
  std::string AppDataDir;

  // AppName with the executable's folder and the user's application-data
  // folder (the temporary folder when there is none).
  static TProjectDataEnv FromSystem(std::string AppName);
};

class TProjectData {
 public:
  // Creates a module of class T and runs its creation: see DataModuleCreate.
  // Throws EAssertionFailed "Assertion failure" when the module has no
  // scheme name.
  template <class T>
  static std::unique_ptr<T> Create(const TProjectDataEnv& Env) {
    std::unique_ptr<T> module(new T(Env));
    module->DataModuleCreate();
    return module;
  }
  virtual ~TProjectData();
  TProjectData(const TProjectData&) = delete;
  TProjectData& operator=(const TProjectData&) = delete;

  // The root of the definition file (an empty root when it is missing).
  foundation::TxmlNode* XML() const { return FXML.get(); }
  // The root of servers.xml: a "servers" element with one "server" each.
  foundation::TxmlNode* Servers() const { return FServers.get(); }
  const foundation::IXMLIniPtr& DesktopIni() const { return FDesktopIni; }
  // The definition folder, with a trailing "/".
  const std::string& XMLPath() const { return FXMLPath; }
  // The per-user data folder, with a trailing "/".
  const std::string& DataPath() const { return FDataPath; }
  IMessageBus* MessageBus() const { return FBus.get(); }

  // Writes Servers() to DataPath() + "servers.xml". A list that was damaged
  // at start is first kept beside it as "servers.xml.damaged". Throws
  // EFCreateError when the file cannot be written.
  void SaveServers();
  // The "class" attribute of new "server" entries.
  virtual std::string DefaultServerClass() const { return XMLScheme; }
  // The index in ilTree of the image named exactly Name, or -1.
  int ImageIndexOf(std::string_view Name) const { return FilTree->IndexOf(Name); }

  // Images of the object tree and of the tabs, by name.
  const TImageList& ilTree() const { return *FilTree; }
  // Images of the SQL editor page, by name.
  const TImageList& ilSQLEdit() const { return *FilSQLEdit; }

  // The scheme: the definition file's name without ".xml".
  std::string XMLScheme;

 protected:
  explicit TProjectData(TProjectDataEnv Env);
  // Sets XMLScheme.
  virtual void InitXMLScheme() = 0;

 private:
  void DataModuleCreate();
  void create();
  void DataModuleDestroy() noexcept;
  std::string definition_folder() const;
  void load_definition();
  void load_servers();
  void open_desktop();

  TProjectDataEnv FEnv;
  std::unique_ptr<TImageList> FilSQLEdit;
  std::unique_ptr<TImageList> FilTree;
  std::unique_ptr<TMessageBus> FBus;
  std::unique_ptr<foundation::TxmlNode> FXML;
  std::unique_ptr<foundation::TxmlNode> FServers;
  foundation::IXMLIniPtr FDesktopIni;
  std::string FXMLPath;
  std::string FDataPath;
  // servers.xml existed but could not be used at start.
  bool FServersDamaged = false;
  // Holds the layout when desktop.xml could not be read, so the store works
  // without overwriting the file.
  std::stringstream FDesktopFallback;
};

// Products whose databases are files or folders.
class TFileProjectData : public TProjectData {
 public:
  // The accepted file extensions, ";"-separated, without dots.
  virtual std::string FileFilter() const = 0;
  // Whether a database is a folder rather than one file.
  virtual bool ServerIsFolder() const { return false; }
  // Whether Folder needs checking before it is added.
  virtual bool CheckServerFolder(const std::string& Folder) const {
    (void)Folder;
    return false;
  }

 protected:
  using TProjectData::TProjectData;
};

// The module of this program: folders of DBF tables.
class TDBFProjectData : public TFileProjectData {
 public:
  std::string FileFilter() const override { return "dbf"; }
  bool ServerIsFolder() const override { return true; }

 protected:
  friend class TProjectData;
  using TFileProjectData::TFileProjectData;
  void InitXMLScheme() override { XMLScheme = "DBF"; }
};

// The module while one exists, else nullptr.
TProjectData* ProjectData();
// The module's bus while one exists, else nullptr.
IMessageBus* Bus();

}  // namespace app
