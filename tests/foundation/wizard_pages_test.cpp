/*
 * Drives the wizard page list from a small XML description and a property object. Conditions in
 * "if" attributes are compared with the published properties, and the pages that qualify become a
 * flat list of entries and sub-entries. The same wizard element is evaluated twice with different
 * property values, which shows that the list follows the state at the time of the call.
 */
#include "foundation/wizard_pages.h"

#include <gtest/gtest.h>

#include "tests/foundation/xml_test_support.h"
#include "tests/support/error_of.h"

namespace foundation {
namespace {

// Publishes one enumeration, one string and one set through getter and setter lambdas. They
// capture this, so a test can change a field directly and the next condition sees it.
class ExportProperties : public TCustomProperties {
 public:
  enum class Mode { mdFast, mdFull };
  Mode mode = Mode::mdFull;
  std::string title = "Report";
  // Bits 0 and 2 are set, which are ptHeader and ptFooter by their place in the name list below.
  int64_t parts = 0b101;

 protected:
  void PublishedProperties(std::vector<TPropInfo>& Props) override {
    // The base list comes first; the conditions on KeepFolderStructure and FileCount hold through
    // it, as neither is added here.
    TCustomProperties::PublishedProperties(Props);
    Props.push_back(EnumProp(
        "Mode", {"mdFast", "mdFull"}, [this] { return static_cast<int64_t>(mode); },
        [this](int64_t v) { mode = static_cast<Mode>(v); }));
    Props.push_back(StringProp(
        "Title", TTypeKind::tkWString, [this] { return title; },
        [this](std::string_view v) { title = v; }));
    Props.push_back(SetProp(
        "Parts", {"ptHeader", "ptBody", "ptFooter"}, [this] { return parts; },
        [this](int64_t v) { parts = v; }));
  }
};

TEST(WizardPagesTest, Conditions) {
  ExportProperties props;
  struct Case {
    const char* condition;
    bool holds;
  } cases[] = {
      {"", true},
      {"Mode=mdFull", true},
      {"mode=MDFULL", true},
      {"Mode=mdFast", false},
      {"Mode<>mdFast", true},
      {"Mode<>mdFull", false},
      {"Title=report", true},
      {"Title>Report", true},  // any of < = > splits; only "<>" negates
      {"Parts=ptHeader,ptFooter", true},
      {"KeepFolderStructure=True", true},
      {"FileCount=0", true},
      {"Missing=x", false},
      {"Missing<>x", false},  // an unreadable property never holds
      {"Title=", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(WizardConditionHolds(props, c.condition), c.holds);
  }
}

TEST(WizardPagesTest, PageListWithSubEntries) {
  const auto root = xml_test::parse(R"(<wizard caption="Export to [converter]">
    <page caption="Source" class="TSourcePage"/>
    <category if="Mode=mdFull">
      <page caption="Options\General" class="TGeneralPage"/>
      <category if="Title<>Report"><page caption="Hidden" class="THidden"/></category>
      <page caption="Target" class="TTargetPage"/>
      <page caption="Options\Layout" class="TLayoutPage"/>
    </category>
    <page caption="Fast" class="TFastPage" if="Mode=mdFast"/>
    <!-- <page caption="Commented" class="TX"/> -->
  </wizard>)");
  const TxmlNode* wizard = FindWizardElement(root.get());
  ASSERT_NE(wizard, nullptr);
  // A wizard element passed in is returned itself.
  EXPECT_EQ(FindWizardElement(wizard), wizard);
  ExportProperties props;
  props.DefaultExt = "csv";
  EXPECT_EQ(WizardCaption(*wizard, props), "Export to csv");

  // "Options\General" and "Options\Layout" share one "Options" entry without a page, and Layout
  // moves up under it although Target stands between them in the XML. "Hidden" drops out because
  // the title is "Report".
  const std::vector<TWizardPageEntry> entries = BuildWizardPageList(*wizard, props);
  struct Expected {
    const char* caption;
    bool sub;
    bool has_subs;
    const char* page_class;  // nullptr: no page of its own
  } expected[] = {
      {"Source", false, false, "TSourcePage"},  {"Options", false, true, nullptr},
      {"General", true, false, "TGeneralPage"}, {"Layout", true, false, "TLayoutPage"},
      {"Target", false, false, "TTargetPage"},
  };
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].caption);
    EXPECT_EQ(entries[i].Caption, expected[i].caption);
    EXPECT_EQ(entries[i].SubEntry, expected[i].sub);
    EXPECT_EQ(entries[i].HasSubEntries, expected[i].has_subs);
    EXPECT_EQ(entries[i].Page ? entries[i].Page->GetValues("class") : "",
              expected[i].page_class ? expected[i].page_class : "");
  }

  // The category now fails as a whole and takes its pages with it, so just Source and Fast remain.
  props.mode = ExportProperties::Mode::mdFast;
  const std::vector<TWizardPageEntry> fast = BuildWizardPageList(*wizard, props);
  ASSERT_EQ(fast.size(), 2u);
  EXPECT_EQ(fast[1].Caption, "Fast");
}

TEST(WizardPagesTest, NoPageQualifies) {
  ExportProperties props;
  const auto root = xml_test::parse(R"(<x><wizard><page caption="A" if="Mode=mdFast"/></wizard></x>)");
  // The search goes no deeper than the children of the given node: from the root the wizard is two
  // levels down, from "x" it is one.
  EXPECT_EQ(FindWizardElement(root.get()), nullptr);
  const TxmlNode* wizard = FindWizardElement(root->FindNode("x"));
  ASSERT_NE(wizard, nullptr);
  // An empty page list is reported as an error instead of being returned.
  EXPECT_EQ(testing_support::error_of([&] { BuildWizardPageList(*wizard, props); }),
            "Pages not defined");
}

}  // namespace
}  // namespace foundation
