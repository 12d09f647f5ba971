/*
 * Checks how an object's published properties travel to and from an XML store, how a destination
 * path is derived from a file list, how that list finds its base path and expands folders, and how
 * control classes map to property names. Saving and loading work on the key that is open in the
 * store, so a test opens one first. The last destination folder is kept outside the properties
 * object and outlives it, so the destination test resets it at its start and end.
 */
#include "foundation/custom_properties.h"

#include <gtest/gtest.h>

#include "foundation/file_utils.h"
#include "foundation/property_manager.h"
#include "foundation/special_folders.h"
#include "tests/support/temp_dir.h"

namespace foundation {
namespace {

using testing_support::TempDir;

// A descendant with one property of every kind the persistence treats apart.
class ExportProperties : public TCustomProperties {
 public:
  int ConvertType = 0;
  // One bit per name in the order given to SetProp: soHeader is bit 0, soQuote bit 1, soTrim bit
  // 2. The default 0b01 is therefore soHeader alone.
  int64_t Options = 0b01;
  std::string Separator = ";";
  // Type, CmdLine and ConvertType are published below but left out of the stored properties, so
  // this value must survive a load.
  std::string Type = "kept";
  int Width = 3;
  std::string CmdLine = "x";

 protected:
  // Adds to the four properties of the base class, whose call must stay first to keep them at the
  // front of the list. The accessors capture this, so they must not be used after the object is
  // gone.
  void PublishedProperties(std::vector<TPropInfo>& Props) override {
    TCustomProperties::PublishedProperties(Props);
    Props.push_back(EnumProp(
        "ConvertType", {"ctDbfToCsv", "ctDbfToXml", "ctHtml"}, [this] { return ConvertType; },
        [this](int64_t v) { ConvertType = static_cast<int>(v); }));
    Props.push_back(SetProp(
        "Options", {"soHeader", "soQuote", "soTrim"}, [this] { return Options; },
        [this](int64_t v) { Options = v; }));
    Props.push_back(StringProp(
        "Separator", TTypeKind::tkString, [this] { return Separator; },
        [this](std::string_view v) { Separator = v; }));
    Props.push_back(StringProp(
        "Type", TTypeKind::tkString, [this] { return Type; },
        [this](std::string_view v) { Type = v; }));
    Props.push_back(IntProp(
        "Width", [this] { return Width; }, [this](int64_t v) { Width = static_cast<int>(v); }));
    Props.push_back(StringProp(
        "CmdLine", TTypeKind::tkString, [this] { return CmdLine; },
        [this](std::string_view v) { CmdLine = v; }));
    // Has a name but no accessors. It still counts in PropList(), and loading the text "Arial" for
    // it raises nothing.
    Props.push_back(ObjectProp("Font"));
  }
};

// Returns a store with the key "job" created and open, ready for SaveToIni and LoadFromIni. The
// check is an EXPECT because ASSERT macros need a function that returns void.
IXMLIniPtr open_store(const TempDir& dir) {
  auto ini = CreateXMLIni(dir.file("props.xml"));
  EXPECT_TRUE(ini->OpenKey("job", true, -1));
  return ini;
}

TEST(CustomProperties, AFreshObjectSavesItsDefaults) {
  TempDir dir;
  auto ini = open_store(dir);
  TCustomProperties props;
  EXPECT_EQ(props.PropList(), (std::vector<std::string>{"KeepFolderStructure", "CheckFileMode",
                                                        "DeleteOriginals", "JournalFileName"}));
  props.SaveToIni(*ini);
  // Properties become attributes of the open key's element in publishing order: booleans as True
  // or False, an enum by its name.
  EXPECT_EQ(ini->GetCurrent()->GetAttr()->GetText(),
            "KeepFolderStructure=\"True\" CheckFileMode=\"cfmAsk\" DeleteOriginals=\"False\" "
            "JournalFileName=\"\"");
  EXPECT_FALSE(props.IsCreateCmd());
  EXPECT_TRUE(TCustomProperties(true).IsCreateCmd());

  ini->OpenKey("", false, -1);
  EXPECT_THROW(props.SaveToIni(*ini), ESafecallException);  // no open key
}

TEST(CustomProperties, LoadingTextForms) {
  TempDir dir;
  auto ini = open_store(dir);
  ExportProperties saved;
  // An empty set and an empty string need markers in the store, "<empty>" and "<#0>", because a
  // plain empty value is ignored on loading.
  saved.Options = 0;
  saved.Separator.clear();
  saved.SetCheckFileMode(TCheckFileMode::cfmRename);
  saved.SaveToIni(*ini);
  // Four from the base class plus Options, Separator, Width and Font.
  EXPECT_EQ(saved.PropList().size(), 8u);  // no Type, CmdLine, ConvertType
  EXPECT_EQ(ini->ReadString("Options", ""), "<empty>");
  EXPECT_EQ(ini->ReadString("Separator", ""), "<#0>");
  EXPECT_EQ(ini->ReadString("CheckFileMode", ""), "cfmRename");
  EXPECT_EQ(ini->ReadString("Type", "absent"), "absent");

  ExportProperties loaded;
  // Set names are read in either case: soQuote is 0b010 and soTrim 0b100, together 0b110, and the
  // default soHeader bit is replaced, not kept.
  ini->WriteString("Options", "soQuote,SOTRIM");
  ini->WriteString("KeepFolderStructure", "");
  ini->WriteString("Width", "12");
  ini->WriteString("Font", "Arial");
  loaded.LoadFromIni(*ini);
  EXPECT_EQ(loaded.Options, 0b110);
  EXPECT_EQ(loaded.Separator, "");
  EXPECT_TRUE(loaded.KeepFolderStructure());  // an empty value changes nothing
  EXPECT_EQ(loaded.CheckFileMode(), TCheckFileMode::cfmRename);
  EXPECT_EQ(loaded.Width, 12);
  EXPECT_EQ(loaded.Type, "kept");

  ini->WriteString("Options", "<EMPTY>");
  loaded.LoadFromIni(*ini);
  EXPECT_EQ(loaded.Options, 0);
  ini->WriteString("CheckFileMode", "cfmNever");
  EXPECT_THROW(loaded.LoadFromIni(*ini), platform::Exception);
  // Puts back a valid enum name, so that the next exception can only come from the Width text.
  ini->WriteString("CheckFileMode", "cfmSkip");
  ini->WriteString("Width", "many");
  EXPECT_THROW(loaded.LoadFromIni(*ini), platform::Exception);
}

TEST(CustomProperties, ConvertTypeByTheEndOfItsName) {
  ExportProperties props;
  // The text is compared with the end of each enum name, ignoring case: "XML" ends ctDbfToXml,
  // which is index 1.
  props.SetConvertTypeStr("XML");
  EXPECT_EQ(props.ConvertType, 1);
  // The command form also drops underscores, so "h_t_m_l" is read as html and finds ctHtml, index
  // 2.
  props.SetConvertTypeCmd("h_t_m_l");
  EXPECT_EQ(props.ConvertType, 2);
  props.SetConvertTypeStr("ToCsv");
  EXPECT_EQ(props.ConvertType, 0);
  try {
    // The percent signs must come back unchanged in the message, which shows that the user's text
    // is not itself treated as a format.
    props.SetConvertTypeStr("%s%n");
    FAIL();
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid convert method: %s%n");
  }
  EXPECT_THROW(props.SetConvertTypeStr("Dbf"), platform::Exception);  // not at the end
  TCustomProperties plain;
  plain.SetConvertTypeStr("anything");  // no ConvertType: nothing happens
}

TEST(CustomProperties, Destinations) {
  TempDir dir;
  const std::string folder = dir.path().string();
  ResetLastDestinationFolder();
  TCustomProperties props;
  props.DefaultExt = "csv";
  props.List().Add(folder + "/data/table.dbf");
  props.List().FindBasePath();
  EXPECT_EQ(props.List().BasePath(), folder + "/data/");
  // The base path does not exist, so it is not writable: the documents folder.
  props.InitDestination();
  std::string documents;
  ASSERT_TRUE(GetSpecialFolder(CSIDL_PERSONAL, documents));
  EXPECT_EQ(props.Destination(), IncludeTrailingDelimiter(documents) + "table.csv");

  ResetLastDestinationFolder();
  // Now the base path exists and can be written, so it is chosen in place of the documents folder.
  std::filesystem::create_directory(dir.path() / "data");
  props.InitDestination();
  EXPECT_EQ(props.Destination(), folder + "/data/table.csv");
  EXPECT_EQ(LastDestinationFolder(), folder + "/data/");

  props.SetDestination(folder);  // an existing folder
  EXPECT_EQ(LastDestinationFolder(), folder + "/");
  // The remembered folder set just above wins over the base path: the result is the temporary
  // folder, not its data subfolder.
  props.List().Add("second.dbf");
  props.InitDestination();  // two entries: the folder itself
  EXPECT_EQ(props.Destination(), folder + "/");
  ResetLastDestinationFolder();
}

TEST(FileList, EntriesAndBasePath) {
  TFileList list;
  list.Add("/Data/Sales/a.dbf");
  list.Add("/data/sales/2024/b.dbf");
  list.Add("/data/sales/2024/");
  // The common folder is found ignoring case and keeps the first entry's spelling. The entries are
  // then cut to the part after it: a.dbf, 2024/b.dbf and 2024/.
  list.FindBasePath();
  EXPECT_EQ(list.BasePath(), "/Data/Sales/");
  EXPECT_EQ(list.Get(1), "2024/b.dbf");
  EXPECT_EQ(list.FullPath(0), "/Data/Sales/a.dbf");
  // The part after BasePath is compared ignoring case, so B.DBF still finds entry 1.
  EXPECT_EQ(list.IndexOF("/Data/Sales/2024/B.DBF"), 1);
  EXPECT_EQ(list.IndexOF("/data/sales/a.dbf"), -1);  // outside BasePath (case counts there)
  EXPECT_EQ(list.IndexOF("/Other/a.dbf"), -1);
  list.Move(0, 2);
  EXPECT_EQ(list.Get(2), "a.dbf");
  // Index 5 is past the end, so the move is ignored and the order stays 2024/b.dbf, 2024/, a.dbf.
  list.Move(0, 5);
  EXPECT_EQ(list.Get(0), "2024/b.dbf");
  list.RemoveFolders();
  EXPECT_EQ(list.Count(), 2);

  int cleared = 0;
  int marker = 0;
  list.SetObjects(0, &marker);
  // Clear calls the handler once for each entry, even one with no object attached: 10 for the
  // marker plus 1 for the other entry makes 11.
  list.SetOnClearInfo([&](TFileList*, void* info) { cleared += info == &marker ? 10 : 1; });
  list.Clear();
  EXPECT_EQ(cleared, 11);
  EXPECT_EQ(list.BasePath(), "");
  EXPECT_EQ(list.Count(), 0);
}

// Builds a small tree and expands its root folder with a dbf filter. The link sub/loop points back
// to the root, so a walk that followed links would list files again under sub/loop.
class FileListExpand : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path().string() + "/";
    std::filesystem::create_directories(dir_.path() / "sub" / "deep");
    for (const char* name : {"a.dbf", "b.txt", "sub/c.DBF", "sub/deep/d.dbf"})
      testing_support::write_file(dir_.file(name), "x");
    std::filesystem::create_directory_symlink(dir_.path(), dir_.path() / "sub" / "loop");
    filter_.LoadFileMask("dbf");
  }

  std::vector<std::string> expand(TExpandListOptions options,
                                  const TExpandProgressEvent& progress) {
    TFileList list;
    list.Add(root_);
    list.Expand(&filter_, options, progress);
    std::vector<std::string> out;
    // Cuts the root off each path, so the root folder itself shows up as an empty string. Sorting
    // afterwards removes the dependence on directory order.
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i).substr(root_.size()));
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir_;
  std::string root_;
  TWideStringHash filter_;
};

TEST_F(FileListExpand, RecursiveWalkTakesFilteredFiles) {
  using O = TExpandListOptionsType;
  EXPECT_EQ(expand({O::eloRecursive}, nullptr),
            (std::vector<std::string>{"a.dbf", "sub/c.DBF", "sub/deep/d.dbf"}));
  EXPECT_EQ(expand({}, nullptr), (std::vector<std::string>{"a.dbf"}));
  // Without eloRecursive the folder sub/ is listed but not entered.
  EXPECT_EQ(expand({O::eloAddFolders}, nullptr), (std::vector<std::string>{"", "a.dbf", "sub/"}));
  // Skipping a folder through the progress event.
  EXPECT_EQ(
      expand({O::eloRecursive}, [](TFileList*, const std::string& path, bool& allow,
                                   bool&) { allow = path.find("deep") == std::string::npos; }),
      (std::vector<std::string>{"a.dbf", "sub/c.DBF"}));
  // A cancel stops the walk; the folder entry is still removed.
  int offered = 0;
  // The second offer sets cancel, and offered staying at 2 shows that the walk asks nothing more
  // after it.
  const auto result = expand({O::eloRecursive}, [&](TFileList*, const std::string&, bool&,
                                                    bool& cancel) { cancel = ++offered == 2; });
  EXPECT_EQ(offered, 2);
  EXPECT_TRUE(result.empty());  // the path offered with the cancel is not taken
}

TEST(PropertyManager, ControlClassesToProperties) {
  TPropertyManager& manager = PropertyManager();
  EXPECT_EQ(manager.Count(), 5);  // the edit line is stored once
  EXPECT_EQ(manager.GetPropName("tspTBXcheckbox"), "Checked");
  EXPECT_EQ(manager.GetPropName("TSpTBXRadioGroup", TTypeKind::tkInteger), "ItemIndex");
  EXPECT_EQ(manager.GetPropName("TUnknown"), "");
  TPropertyManager own;
  own.RegisterProperty("TGrid", "Row", TTypeKind::tkInteger);
  own.RegisterProperty("TGrid", "Cells", TTypeKind::tkString);
  // The type picks among several properties of one class. With no match, as for tkFloat below, the
  // first one registered is returned.
  EXPECT_EQ(own.GetPropName("TGrid", TTypeKind::tkString), "Cells");
  EXPECT_EQ(own.GetPropName("TGrid", TTypeKind::tkFloat), "Row");
}

}  // namespace
}  // namespace foundation
