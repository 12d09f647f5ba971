#include "foundation/lang.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace foundation {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// A language file with messages split over two sections, as translators
// append new ones at the end.
const char kFrench[] = R"(<?xml version="1.0"?>
<Messages>
  <Item Name="Hello" value="Bonjour"/>
  <Item Name="TwoLines" value="un/ndeux\ntrois"/>
  <Item Name="Rows" value="%d lignes dans %s, %x %5.2f%% %*d"/>
  <Item Name="Swapped" value="%1:s avant %0:s"/>
</Messages>
<Common>
  <Item Name="Name" value="Nom"/>
</Common>
<Messages>
  <Item Name="Later" value="Plus tard"/>
</Messages>
)";

class LangTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path() const { return dir.path().string() + "/"; }
};

TEST_F(LangTest, MessagesWithoutALanguage) {
  struct Case {
    const char* id;
    const char* def;
    const char* message;    // GetMessage on a fresh translator
    const char* message_w;  // GetMessageW on a fresh translator
  } cases[] = {
      {"Greeting", "Hi/nthere", "Hi\r\nthere", "Hi/nthere"},
      {"Greeting", "Hi\\nthere", "Hi\r\nthere", "Hi\\nthere"},
      {"Greeting", "", "Greeting", "Greeting"},
      {"a/nb", "", "a\r\nb", "a/nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " / " + c.def);
    TLang fresh(path());
    EXPECT_EQ(fresh.GetMessageW(c.id, c.def), c.message_w);
    EXPECT_EQ(TLang(path()).GetMessage(c.id, c.def), c.message);
  }
  TLang lang(path());
  EXPECT_FALSE(lang.IsLanguageLoaded());
  EXPECT_EQ(lang.LangXML(), nullptr);
  EXPECT_EQ(lang.Charset(), 0);
}

TEST_F(LangTest, MessagesFromALanguageFile) {
  write_file(path() + "French.XML", kFrench);
  TLang lang(path());
  lang.SetLanguage("French");
  ASSERT_TRUE(lang.IsLanguageLoaded());
  EXPECT_EQ(lang.Language(), "French");
  EXPECT_FALSE(lang.English());
  EXPECT_EQ(lang.Charset(), kDefaultCharset);
  EXPECT_EQ(lang.Encoding(), "");

  struct Case {
    const char* id;
    const char* def;
    const char* text;
  } cases[] = {
      {"Hello", "Hi", "Bonjour"},
      {"HELLO", "", "Bonjour"},        // identifiers ignore ASCII case
      {"&Hello", "", "Bonjour"},       // and accelerator marks
      {"TwoLines", "", "un\r\ndeux\r\ntrois"},
      {"Later", "", "Plus tard"},      // from the second "Messages" section
      {"Missing", "Def/nault", "Def\r\nault"},
      {"Missing2", "", "Missing2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(lang.GetMessage(c.id, c.def), c.text);
  }
  EXPECT_EQ(lang.GetMessageW("TwoLines", "x"), "un\r\ndeux\r\ntrois");
  EXPECT_EQ(lang.GetMessageW("Missing3", "Def/n"), "Def/n");

  // A second section right after the first is read as well.
  write_file(path() + "Dutch.XML", R"(<Messages><Item Name="A" value="1"/></Messages>
<Messages><Item Name="B" value="2"/></Messages>)");
  lang.SetLanguage("Dutch");
  EXPECT_EQ(lang.GetMessage("A", ""), "1");
  EXPECT_EQ(lang.GetMessage("B", ""), "2");
}

TEST_F(LangTest, MissingLanguageFileFallsBackToEnglish) {
  write_file(path() + "English.XML", R"(<Messages><Item Name="Hello" value="Hello!"/></Messages>)");
  TLang lang(path());
  lang.SetLanguage("Klingon");
  EXPECT_EQ(lang.Language(), "English");
  EXPECT_TRUE(lang.English());
  EXPECT_EQ(lang.GetMessage("Hello", "x"), "Hello!");

  TLang without_english((dir.path() / "nowhere").string() + "/");
  without_english.SetLanguage("Klingon");
  EXPECT_EQ(without_english.Language(), "English");
  EXPECT_EQ(without_english.LangXML(), nullptr);
  EXPECT_EQ(without_english.GetMessage("Hello", "Default"), "Default");
}

TEST_F(LangTest, LanguageChangeEmptiesTheCache) {
  write_file(path() + "French.XML", kFrench);
  TLang lang(path());
  EXPECT_EQ(lang.GetMessage("Hello", "Hi"), "Hi");  // remembered as the default
  EXPECT_EQ(lang.GetMessage("Hello", "Other"), "Hi");
  lang.SetLanguage("French");
  EXPECT_EQ(lang.GetMessage("Hello", "Hi"), "Bonjour");
  lang.SetLanguage("English");  // no file: nothing loaded, nothing remembered
  EXPECT_EQ(lang.LangXML(), nullptr);
  EXPECT_EQ(lang.GetMessage("Hello", "Hi"), "Hi");
}

// A miss of GetMessageW once left a marker in the cache, which every later
// GetMessage for that identifier returned in place of its own default.
TEST_F(LangTest, AMissIsNotRemembered) {
  for (const bool loaded : {false, true}) {
    SCOPED_TRACE(loaded ? "with a language file" : "without a language file");
    write_file(path() + "French.XML", kFrench);
    TLang lang(path());
    if (loaded) lang.SetLanguage("French");
    EXPECT_EQ(lang.GetMessageW("Nowhere", "First"), "First");
    EXPECT_EQ(lang.GetMessage("Nowhere", "Second/n"), "Second\r\n");
    EXPECT_EQ(lang.GetMessageW("Elsewhere", ""), "Elsewhere");
    EXPECT_EQ(lang.GetMessageW("Elsewhere", "Third"), "Third");
    EXPECT_EQ(lang.GetMessage("Elsewhere", "Fourth"), "Fourth");
  }
}

// A translation is data: its directives are only ever filled with texts the
// caller formatted, so a file with too many, mistyped or starred directives
// can neither raise nor read values that were never passed.
TEST_F(LangTest, TranslationsAreFilledNeverFormatted) {
  write_file(path() + "French.XML", kFrench);
  TLang lang(path());
  lang.SetLanguage("French");
  const std::vector<std::string> two{"12", "clients.dbf"};
  EXPECT_EQ(lang.GetMessageFmt("Rows", "%d rows in %s", two),
            "12 lignes dans clients.dbf, %x %5.2f% %*d");
  EXPECT_EQ(lang.GetMessageFmt("Swapped", "", two), "clients.dbf avant 12");
  EXPECT_EQ(lang.GetMessageFmt("Rows", "", {}), "%d lignes dans %s, %x %5.2f%% %*d");
  EXPECT_EQ(lang.GetMessageFmt("Missing", "%s of %d", std::vector<std::string>{"a"}), "a of %d");
}

TEST_F(LangTest, FormLookups) {
  write_file(path() + "French.XML", R"(<Common><Item Name="name" value="Nom"/></Common>
<Forms><Form Name="MainForm" Caption="Principal"/></Forms>)");
  TLang lang(path());
  EXPECT_EQ(lang.FormsNode(), nullptr);
  EXPECT_EQ(lang.CommonText("Name:"), std::nullopt);
  lang.SetLanguage("French");
  ASSERT_NE(lang.FindForm("mainform"), nullptr);
  EXPECT_EQ(lang.FindForm("mainform")->GetValues("Caption"), "Principal");
  EXPECT_EQ(lang.FindForm("Other"), nullptr);

  struct Case {
    const char* text;
    std::optional<std::string> translated;
  } cases[] = {
      {"Name:", "Nom:"}, {"NAME", "Nom"}, {"Name...", "Nom..."}, {"&Name.:", "Nom.:"},
      {"Names", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lang.CommonText(c.text), c.translated);
  }

  // A file without a "Forms" section gets one in memory.
  write_file(path() + "German.XML", R"(<Messages/>)");
  lang.SetLanguage("German");
  TxmlNode* forms = lang.FormsNode();
  ASSERT_NE(forms, nullptr);
  EXPECT_EQ(forms->Name(), "Forms");
  EXPECT_EQ(lang.FormsNode(), forms);
}

}  // namespace
}  // namespace foundation
