// Connection settings: the password scrambler, the "server" element of the
// database list and its round trip through servers.xml, Assign, Valid and
// the keyword lists.
#include "app/Core/db_connect_properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/Core/dbf_connect_properties.h"
#include "foundation/xml_node.h"
#include "platform/exception.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

using foundation::TxmlNode;
using testing_support::error_of;
using testing_support::TempDir;

// The counter is an int because a char could not reach 256 and the loop would not end. The result
// is 256 bytes starting with NUL, so callers must keep it in a std::string, which knows its length
// apart from its content.
std::string every_byte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Counts separators and adds one, so "a;b" gives 2. An empty list still gives 1, and a trailing
// ';' would count a word too many, which is why the keyword test also looks at the last character.
int count_words(const std::string& list) {
  int words = 1;
  for (char c : list) words += c == ';';
  return words;
}

TEST(PasswordScrambler, KeysAndRoundTrips) {
  // The start key 571028 is 0x08B694: the first byte is xor-ed with 0xB6.
  EXPECT_EQ(ScrambleString(std::string(1, '\0')), "\xB6");
  // The expected value is built with an explicit length, since a literal holding a lone NUL would
  // turn into an empty string.
  EXPECT_EQ(UnscrambleString("\xB6"), std::string(1, '\0'));
  // The key moves on with the scrambled byte: the second byte's mask
  // depends on the first byte, so equal bytes scramble differently.
  const std::string twice = ScrambleString("aa");
  EXPECT_NE(twice[0], twice[1]);
  EXPECT_EQ(ScrambleString(""), "");
  const std::string bytes = every_byte();
  EXPECT_EQ(UnscrambleString(ScrambleString(bytes)), bytes);
  // The same byte stands at both ends of a three-byte text, so it is scrambled once under the
  // start key and once after the key has moved on twice.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(UnscrambleString(ScrambleString(one + "x" + one)), one + "x" + one) << b;
  }
}

TEST(PasswordScrambler, HexTextReadsBackAndRefusesWhatIsNotHex) {
  // The length 4 is passed because the literal begins with NUL and would otherwise read as empty.
  // ToHex writes two upper-case digits per byte, while FromHex takes either case.
  EXPECT_EQ(ToHex(std::string("\x00\x0f\xa0\xff", 4)), "000FA0FF");
  EXPECT_EQ(FromHex("000fA0Ff"), std::string("\x00\x0f\xa0\xff", 4));
  EXPECT_EQ(FromHex(ToHex(every_byte())), every_byte());
  EXPECT_EQ(FromHex(""), "");
  // These cover an odd number of digits ("0", "abc"), letters beyond F ("0G", "zz") and a leading
  // blank, which is not skipped. The message repeats the whole text, not just the bad character.
  for (const char* bad : {"0", "0G", "abc", "zz", " 00"})
    EXPECT_EQ(error_of([&] { FromHex(bad); }), std::string("Invalid hexadecimal text: ") + bad);
}

// The settings are filled beforehand to show that Load replaces them: an absent attribute clears
// the old value instead of leaving it.
TEST(ConnectProperties, AServerElementWithoutAttributesLoadsEmptySettings) {
  TDBFConnectProperties props;
  props.SetLogin("old");
  props.SetPassword("old");
  props.SetWinAuthentication(true);
  TxmlNode server;
  server.SetValues("server", "/data/shop");
  props.Load(server);
  EXPECT_EQ(props.Server(), "/data/shop");
  EXPECT_EQ(props.Database(), "/data/shop");
  EXPECT_EQ(props.Login(), "");
  EXPECT_EQ(props.Password(), "");
  EXPECT_FALSE(props.WinAuthentication());
}

// A number other than zero is true and so is the word "true" in either case; other words, "yes"
// among them, and an empty text are false.
TEST(ConnectProperties, WinauthReadsNumbersAndTrue) {
  const struct {
    const char* text;
    bool value;
  } cases[] = {{"1", true}, {"0", false}, {"2", true}, {"true", true},
               {"TRUE", true}, {"false", false}, {"", false}, {"yes", false}};
  // A new object for each case keeps the flag of the case before from hiding a value that Load
  // failed to set.
  for (const auto& c : cases) {
    TDBFConnectProperties props;
    TxmlNode server;
    server.SetValues("winauth", c.text);
    props.Load(server);
    EXPECT_EQ(props.WinAuthentication(), c.value) << c.text;
  }
}

TEST(ConnectProperties, SaveWritesTheAttributesThatLoadReads) {
  TDBFConnectProperties props;
  props.SetServer("/data/Bücher €");
  props.SetLogin("ann");
  props.SetPassword("pw");
  props.SetWinAuthentication(true);
  TxmlNode server;
  props.Save(server);
  EXPECT_EQ(server.GetValues("server"), "/data/Bücher €");
  EXPECT_EQ(server.GetValues("login"), "ann");
  EXPECT_EQ(server.GetValues("winauth"), "1");
  // The password is scrambled first and then turned into hex, because scrambled bytes can be ones
  // that XML text cannot hold.
  EXPECT_EQ(server.GetValues("password"), ToHex(ScrambleString("pw")));

  // The same element is saved to again, so Save has to blank the password written above. Leaving
  // the attribute alone would keep the old password in the file.
  props.SetStorePassword(false);
  props.Save(server);
  EXPECT_EQ(server.GetValues("password"), "");
  props.SetWinAuthentication(false);
  props.Save(server);
  EXPECT_EQ(server.GetValues("winauth"), "0");
}

// servers.xml written and read again: a folder named in several scripts and
// a password of every byte value, NUL and bytes that are no UTF-8 included,
// come back exactly.
TEST(ConnectProperties, ServersXmlRoundTripsFolderNamesAndEveryPasswordByte) {
  const TempDir dir;
  const std::string folder = "/srv/Dätä Ünïcödé/Таблицы/表格 €";
  // With 512 bytes, each byte value is scrambled at two places in the text.
  const std::string password = every_byte() + every_byte();
  {
    // The writing side lives in its own block, so what is loaded below can come from the file
    // alone.
    TDBFConnectProperties props;
    props.SetServer(folder);
    props.SetPassword(password);
    props.SetLogin("Zoë");
    TxmlNode root;
    TxmlNode* servers = root.Add("servers");
    TxmlNode* server = servers->Add("server");
    server->SetValues("class", "DBF");
    props.Save(*server);
    root.SaveToFile(dir.file("servers.xml"));
  }
  const std::unique_ptr<TxmlNode> root = foundation::LoadXMLFile(dir.file("servers.xml"));
  const TxmlNode* server = root->FindNode("servers")->FindNode("server");
  ASSERT_NE(server, nullptr);
  TDBFConnectProperties loaded;
  loaded.Load(*server);
  EXPECT_EQ(loaded.Server(), folder);
  EXPECT_EQ(loaded.Login(), "Zoë");
  EXPECT_EQ(loaded.Password(), password);

  // The copy is taken from the loaded object, so Assign too is tried with NUL bytes and non-ASCII
  // names.
  TDBFConnectProperties copy;
  copy.Assign(loaded);
  EXPECT_EQ(copy.Server(), folder);
  EXPECT_EQ(copy.Database(), folder);
  EXPECT_EQ(copy.Password(), password);
  EXPECT_EQ(copy.Login(), "Zoë");
}

// "secret" is not hex, so Load throws, and the server must still be "/old". This holds only if the
// password is decoded before the first setting is stored.
TEST(ConnectProperties, AStoredPasswordThatIsNotHexIsRefusedAndChangesNothing) {
  TDBFConnectProperties props;
  props.SetServer("/old");
  TxmlNode server;
  server.SetValues("server", "/new");
  server.SetValues("password", "secret");
  EXPECT_EQ(error_of([&] { props.Load(server); }), "Invalid hexadecimal text: secret");
  EXPECT_EQ(props.Server(), "/old");
  // Without StorePassword the attribute is the password itself.
  props.SetStorePassword(false);
  props.Load(server);
  EXPECT_EQ(props.Password(), "secret");
  EXPECT_EQ(props.Server(), "/new");
}

// A new object stores its password, as the Save test shows, so the two sides differ here. Assign
// must hand over the plain password and not go through the stored form.
TEST(ConnectProperties, AssignCopiesThePasswordWhateverEitherSideStores) {
  TDBFConnectProperties source;
  source.SetStorePassword(false);
  source.SetPassword("kept");
  source.SetServer("/a");
  TDBFConnectProperties copy;
  copy.Assign(source);
  EXPECT_EQ(copy.Password(), "kept");
  EXPECT_EQ(copy.Server(), "/a");
}

// A server alone is not enough. With it, either a login or Windows authentication will do, and
// clearing the login shows that the second works by itself.
TEST(ConnectProperties, ValidNeedsAServerAndALoginOrTheSystemAccount) {
  TDBFConnectProperties props;
  EXPECT_FALSE(props.Valid());
  props.SetServer("/data");
  EXPECT_FALSE(props.Valid());
  props.SetLogin("ann");
  EXPECT_TRUE(props.Valid());
  props.SetLogin("");
  props.SetWinAuthentication(true);
  EXPECT_TRUE(props.Valid());
}

TEST(ConnectProperties, PublishedPropertiesReadAndWriteTheSettings) {
  TDBFConnectProperties props;
  std::vector<std::string> names;
  // The entries are const, yet set_text and set_ordinal write through to props, which the checks
  // after the loop read back.
  for (const foundation::TPropInfo& prop : props.GetPropInfos()) {
    names.push_back(prop.Name);
    if (prop.Name == "Database") prop.set_text("/via/database");
    if (prop.Name == "ServerVersion") prop.set_ordinal(12);
  }
  // Looks for each name without regard to order, so further published properties do not break the
  // test.
  for (const char* name : {"Server", "Database", "ServerVersion", "Login", "Password",
                           "WinAuthentication", "StorePassword"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  // A file database's database is its path.
  EXPECT_EQ(props.Server(), "/via/database");
  EXPECT_EQ(props.ServerVersion(), 12);
}

TEST(ConnectProperties, KeywordLists) {
  // The qualified call skips the override of the DBF class, which makes the general list reachable
  // from an object that can be created.
  struct General : TDBFConnectProperties {
    std::string Keywords() const override { return TDBConnectProperties::Keywords(); }
  };
  const std::string general = General().Keywords();
  EXPECT_EQ(count_words(general), 34);
  EXPECT_NE(general.back(), ';');
  EXPECT_EQ(general.substr(0, 8), "all;and;");
  const std::string dbf = TDBFConnectProperties().Keywords();
  // The count catches a word added or lost in the middle of the list, which the checks of its two
  // ends would miss.
  EXPECT_EQ(count_words(dbf), 101);
  EXPECT_NE(dbf.back(), ';');
  EXPECT_EQ(dbf.substr(0, 11), "top;select;");
  EXPECT_EQ(dbf.substr(dbf.size() - 9), ";range;to");
}

}  // namespace
}  // namespace app
