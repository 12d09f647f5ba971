// The layers' rules, checked on the sources themselves: operating-system
// calls live in platform/ only (engine/, sql/ and foundation/ include no
// system header, so every file access goes through platform::File and the
// fault seam sees it), includes point only downward, and no Qt below the
// shell and foundation/gui/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
  std::string file;  // relative to the source tree
  int line;
  std::string target;  // as written, with its <> or ""
};

std::vector<Include> includes_of(const std::string& folder) {
  std::vector<Include> out;
  const fs::path root(TABULON_SOURCE_DIR);
  const std::regex include(R"(^\s*#\s*include\s*([<"][^>"]+[>"]))");
  for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int n = 1; std::getline(in, text); ++n) {
      std::smatch m;
      if (std::regex_search(text, m, include))
        out.push_back({fs::relative(entry.path(), root).string(), n, m[1].str()});
    }
  }
  return out;
}

std::string where(const Include& inc) {
  return inc.file + ":" + std::to_string(inc.line) + " " + inc.target + "\n";
}

TEST(Layering, SystemHeadersOnlyInPlatform) {
  const std::regex system_header(
      R"(<(unistd|fcntl|poll|dirent|dlfcn|spawn|termios|pwd|grp|signal|sys/[a-z_/]+)\.h>|<fstream>)");
  std::string found;
  for (const char* folder : {"engine", "sql", "foundation"})
    for (const Include& inc : includes_of(folder))
      if (std::regex_match(inc.target, system_header)) found += where(inc);
  EXPECT_EQ(found, "") << "operating-system calls belong behind platform/";
}

TEST(Layering, IncludesPointDownwardAndQtStaysInTheShell) {
  // The folders each layer may include from.
  const std::vector<std::pair<std::string, std::set<std::string>>> layers = {
      {"platform", {"platform"}},
      {"engine", {"engine", "platform"}},
      {"sql", {"sql", "engine", "platform"}},
      {"foundation", {"foundation", "engine", "platform"}},
  };
  const std::regex project(R"("([a-z_]+)/.*")");
  std::string upward, qt;
  for (const auto& [folder, allowed] : layers) {
    for (const Include& inc : includes_of(folder)) {
      std::smatch m;
      if (std::regex_match(inc.target, m, project) && !allowed.count(m[1].str()))
        upward += where(inc);
      const bool gui = inc.file.find("/gui/") != std::string::npos;
      if (!gui && inc.target.rfind("<Q", 0) == 0) qt += where(inc);
    }
  }
  EXPECT_EQ(upward, "");
  EXPECT_EQ(qt, "");
}

}  // namespace
