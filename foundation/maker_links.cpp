/*
 * Picks one of two fixed link sets by whether the application title holds the brand word, and
 * builds the product page and mail link from it. Both builders go through MakerLinks, so they
 * agree for the same title.
 */
#include "foundation/maker_links.h"

namespace foundation {
namespace {

constexpr TMakerLinks kMaker{"http://www.orvelle.example.invalid/", "www.orvelle.example.invalid",
                             "support@orvelle.example.invalid", "authors@orvelle.example.invalid"};
constexpr TMakerLinks kBrand{"http://www.morvaunt.example.invalid/", "www.morvaunt.example.invalid",
                             "support@morvaunt.example.invalid",
                             "authors@morvaunt.example.invalid"};

}  // namespace

bool HasBrandWord(std::string_view Title) { return Title.find("Morvaunt") != std::string_view::npos; }

const TMakerLinks& MakerLinks(std::string_view Title) {
  return HasBrandWord(Title) ? kBrand : kMaker;
}

std::string WebSiteAddress(std::string_view Title, std::string_view Product) {
  std::string address = std::string(MakerLinks(Title).SiteAddress) + std::string(Product);
  // The two sites end differently: product "abc" gives "abc/" on the maker's site and plain "abc"
  // on the brand's.
  if (!HasBrandWord(Title)) address += '/';
  return address;
}

std::string ContactAddress(std::string_view Title, std::string_view Product) {
  return "mailto:" + std::string(MakerLinks(Title).Support) + "?subject=" + std::string(Product);
}

}  // namespace foundation
