// The layer order made checkable: every source folder has its place in the order
// (cmake/Engine.cmake), no file includes a folder above its own, the map in
// ARCHITECTURE.md names the same order and every folder, and only the engine start-up
// connects a boundary's answers. ways_up_test.cpp checks the callbacks set from above.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/architecture/source_tree.h"

namespace {

using namespace arch;

// The top-level folders of the source tree that hold sources.
std::vector<std::string> SourceFolders() {
  const std::set<std::string> notLayers = [] {
    auto v = Split(GH_NOT_LAYERS, ',');
    return std::set<std::string>(v.begin(), v.end());
  }();
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(GH_SOURCE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0 || notLayers.count(name)) continue;
    for (const auto& f : fs::recursive_directory_iterator(entry.path())) {
      if (f.is_regular_file() && IsSource(f.path())) {
        found.push_back(name);
        break;
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(Layers, EverySourceFolderHasItsPlaceInTheOrder) {
  for (const std::string& folder : SourceFolders())
    EXPECT_GE(Rank(folder), 0) << folder << "/ holds sources but is not in GH_LAYERS (cmake/Engine.cmake)";
}

TEST(Layers, NoIncludeReachesAHigherLayer) {
  // #include "folder/...": the folder named must be at or below the including file's.
  const std::regex include(R"(^\s*#\s*include\s*"([^/"]+)/[^"]*")");
  std::vector<std::string> upward;
  for (const std::string& folder : SourceFolders()) {
    const int own = Rank(folder);
    if (own < 0) continue;  // reported by the test above
    for (const auto& f : fs::recursive_directory_iterator(fs::path(GH_SOURCE_DIR) / folder)) {
      if (!f.is_regular_file() || !IsSource(f.path())) continue;
      std::ifstream in(f.path());
      int number = 0;
      for (std::string line; std::getline(in, line);) {
        ++number;
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1];
        const int rank = Rank(target);
        // A path into a folder that is no layer (tests/, tools/) is upward too.
        const bool ownTree = fs::is_directory(fs::path(GH_SOURCE_DIR) / target);
        if ((ownTree && rank < 0) || rank > own)
          upward.push_back(fs::relative(f.path(), GH_SOURCE_DIR).string() + ":" + std::to_string(number) + ": " +
                           line);
      }
    }
  }
  std::string list;
  for (const std::string& u : upward) list += "\n  " + u;
  EXPECT_TRUE(upward.empty()) << upward.size() << " includes reach a higher layer (order, bottom first: " << GH_LAYERS
                              << "):" << list;
}

TEST(Layers, TheMapNamesTheOrderAndEveryFolder) {
  std::ifstream in(fs::path(GH_SOURCE_DIR) / "ARCHITECTURE.md");
  ASSERT_TRUE(in) << "ARCHITECTURE.md is missing";
  const std::string map((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The order is written as one line "platform < math < ... < app".
  std::string expected;
  for (const std::string& layer : Layers()) expected += (expected.empty() ? "" : " < ") + layer;
  EXPECT_NE(map.find(expected), std::string::npos) << "ARCHITECTURE.md does not give the order " << expected;
  for (const std::string& layer : Layers())
    EXPECT_NE(map.find("| " + layer + "/ |"), std::string::npos)
        << "ARCHITECTURE.md has no row for " << layer << "/ in its table of folders";
  // The map leads to nowhere that is gone: every folder path it names in backticks
  // exists (files still to come are named without a path).
  const std::regex named(R"(`([a-z_]+/[A-Za-z0-9_./]*)`)");
  for (auto it = std::sregex_iterator(map.begin(), map.end(), named); it != std::sregex_iterator(); ++it) {
    const std::string path = (*it)[1];
    EXPECT_TRUE(fs::exists(fs::path(GH_SOURCE_DIR) / path)) << "ARCHITECTURE.md names " << path;
  }
}

// The code lines of a file that match, as "path:line: text".
std::vector<std::string> Matches(const std::string& file, const std::regex& pattern) {
  std::vector<std::string> found;
  ForEachCodeLine(file, [&](int number, const std::string& line) {
    if (std::regex_search(line, pattern)) found.push_back(file + ":" + std::to_string(number) + ": " + line);
  });
  return found;
}

TEST(Layers, OnlyTheStartUpConnectsAnswersToABoundary) {
  // Which layer answers is the engine's decision (ConnectBoundaries); tests swap answers
  // for a scope through tests/support, and a benchmark may connect what it measures.
  const std::regex call(R"(\b\w+Boundary::Set\s*\()");
  const std::regex definition(R"(^\s*void\s+\w+Boundary::Set\s*\()");
  const std::vector<std::string> allowed = {"engine/", "tests/support/", "bench/"};
  std::vector<std::string> calls;
  for (const std::string& file : AllSourceFiles()) {
    if (std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) { return file.rfind(a, 0) == 0; }))
      continue;
    for (const std::string& where : Matches(file, call))
      if (!std::regex_search(where.substr(where.find(": ") + 2), definition)) calls.push_back(where);
  }
  EXPECT_TRUE(calls.empty()) << calls.size() << " calls connect answers outside engine/:" << Listed(calls);
}

}  // namespace
