/*
 * A table of application titles is run through WebSiteAddress, ContactAddress and MakerLinks, and
 * the three answers of a row must belong to the same maker.
 */
#include "foundation/maker_links.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

TEST(MakerLinksTest, LinksByApplicationTitle) {
  struct Case {
    const char* title;
    const char* site;
    const char* mail;
    const char* host;
  } cases[] = {
      {"Tabulon", "http://www.orvelle.example.invalid/Tabulon/",
       "mailto:support@orvelle.example.invalid?subject=Tabulon", "www.orvelle.example.invalid"},
      {"Morvaunt Tabulon", "http://www.morvaunt.example.invalid/Tabulon",
       "mailto:support@morvaunt.example.invalid?subject=Tabulon", "www.morvaunt.example.invalid"},
      {"morvaunt Tabulon", "http://www.orvelle.example.invalid/Tabulon/",  // the case counts
       "mailto:support@orvelle.example.invalid?subject=Tabulon", "www.orvelle.example.invalid"},
      {"", "http://www.orvelle.example.invalid/Tabulon/",
       "mailto:support@orvelle.example.invalid?subject=Tabulon", "www.orvelle.example.invalid"},
  };
  // The second argument stays "Tabulon" in each row, so the title alone decides the domain. An
  // empty title gets the same links as the plain "Tabulon" one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(WebSiteAddress(c.title, "Tabulon"), c.site);
    EXPECT_EQ(ContactAddress(c.title, "Tabulon"), c.mail);
    EXPECT_EQ(MakerLinks(c.title).WebHost, c.host);
  }
}

}  // namespace
}  // namespace foundation
