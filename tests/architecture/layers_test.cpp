// The layer order made checkable: every source folder has its place in the order
// (cmake/Engine.cmake), no file includes a folder above its own, the map in
// ARCHITECTURE.md names the same order and every folder, only the engine start-up
// connects a boundary's answers, and no new hook installer appears.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

const std::vector<std::string>& Layers() {
  static const std::vector<std::string> layers = Split(GH_LAYERS, ',');
  return layers;
}

int Rank(const std::string& folder) {
  const auto& layers = Layers();
  auto it = std::find(layers.begin(), layers.end(), folder);
  return it == layers.end() ? -1 : static_cast<int>(it - layers.begin());
}

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c";
}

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

// Every file of the tree that holds code, layers or not (tests/, bench/, tools/), by its
// path from the source root.
std::vector<std::string> AllSourceFiles() {
  std::vector<std::string> files;
  for (const auto& top : fs::directory_iterator(GH_SOURCE_DIR)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0) continue;
    for (const auto& f : fs::recursive_directory_iterator(top.path()))
      if (f.is_regular_file() && IsSource(f.path()))
        files.push_back(fs::relative(f.path(), GH_SOURCE_DIR).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Match {
  std::string where;  // "path:line: text"
  std::string name;   // the pattern's first group
};

// The lines of a file that match, comment lines left out.
std::vector<Match> Matches(const std::string& file, const std::regex& pattern) {
  std::vector<Match> found;
  std::ifstream in(fs::path(GH_SOURCE_DIR) / file);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const size_t text = line.find_first_not_of(" \t");
    if (text == std::string::npos || line.compare(text, 2, "//") == 0) continue;
    std::smatch m;
    if (std::regex_search(line, m, pattern))
      found.push_back({file + ":" + std::to_string(number) + ": " + line, m.size() > 1 ? m[1].str() : ""});
  }
  return found;
}

std::string Listed(const std::vector<std::string>& lines) {
  std::string list;
  for (const std::string& l : lines) list += "\n  " + l;
  return list;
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
    for (const Match& m : Matches(file, call))
      if (!std::regex_search(m.where.substr(m.where.find(": ") + 2), definition)) calls.push_back(m.where);
  }
  EXPECT_TRUE(calls.empty()) << calls.size() << " calls connect answers outside engine/:" << Listed(calls);
}

TEST(Layers, NoSubsystemInstallsHooks) {
  // Every upward call goes through a boundary connected in engine/: a function named
  // Install… that fills in a table of a lower layer's is the old way back.
  const std::regex installer(R"(\b(?:void|int|bool)\s+(Install[A-Z]\w*)\s*\()");
  std::vector<std::string> installers;
  for (const std::string& file : AllSourceFiles())
    for (const Match& m : Matches(file, installer)) installers.push_back(m.where);
  EXPECT_TRUE(installers.empty()) << "hook installers: a lower layer declares a boundary instead (ARCHITECTURE.md):"
                                  << Listed(installers);
}

}  // namespace
