// The maker's web site and mail addresses behind the help menu and the about
// dialog, and the second brand's, used instead when the application title
// holds the brand word "Morvaunt". The addresses are placeholders under the
// reserved domain example.invalid.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

struct TMakerLinks {
  std::string_view SiteAddress;  // the web site, with a trailing "/"
  std::string_view WebHost;      // the host shown in the about dialog
  std::string_view Support;      // the support mail address
  std::string_view Authors;      // the authors' mail address shown in the about dialog
};

// Whether Title holds the brand word (letter case counts).
bool HasBrandWord(std::string_view Title);
// The second brand's links when Title holds the brand word, else the maker's.
const TMakerLinks& MakerLinks(std::string_view Title);

// The web site's page of the product: the maker's site + Product + "/", or
// the second brand's site + Product.
std::string WebSiteAddress(std::string_view Title, std::string_view Product);
// "mailto:" + the support address + "?subject=" + Product.
std::string ContactAddress(std::string_view Title, std::string_view Product);

}  // namespace foundation
