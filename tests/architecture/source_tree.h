#pragma once
// The source tree as the architecture checks read it: the layer order (GH_LAYERS from
// cmake/Engine.cmake), each file's layer, and a file's code lines without comments.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace arch {

namespace fs = std::filesystem;

inline std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

inline const std::vector<std::string>& Layers() {
  static const std::vector<std::string> layers = Split(GH_LAYERS, ',');
  return layers;
}

// The folder's place in the order, bottom first; -1 for a folder that is no layer.
inline int Rank(const std::string& folder) {
  const auto& layers = Layers();
  auto it = std::find(layers.begin(), layers.end(), folder);
  return it == layers.end() ? -1 : static_cast<int>(it - layers.begin());
}

// The top folder of a path from the source root.
inline std::string TopFolder(const std::string& file) { return file.substr(0, file.find('/')); }

inline bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c";
}

inline bool IsHeader(const std::string& file) {
  const std::string ext = fs::path(file).extension().string();
  return ext == ".h" || ext == ".hpp";
}

// Every file of the tree that holds code, layers or not (tests/, bench/, tools/), by its
// path from the source root.
inline std::vector<std::string> AllSourceFiles() {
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

// The line without a trailing // comment (a "//" inside a string literal stays).
inline std::string WithoutComment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && line[i] == '/' && line[i + 1] == '/') {
      return line.substr(0, i);
    }
  }
  return line;
}

// Calls `each` with every line of the file that holds code, by number from 1, its
// comments taken off (line comments and block comments that open a line).
inline void ForEachCodeLine(const std::string& file, const std::function<void(int, const std::string&)>& each) {
  std::ifstream in(fs::path(GH_SOURCE_DIR) / file);
  int number = 0;
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const size_t text = line.find_first_not_of(" \t");
    if (inBlock || (text != std::string::npos && line.compare(text, 2, "/*") == 0)) {
      inBlock = line.find("*/") == std::string::npos;
      continue;
    }
    const std::string code = WithoutComment(line);
    if (code.find_first_not_of(" \t") != std::string::npos) each(number, code);
  }
}

inline std::string Listed(const std::vector<std::string>& lines) {
  std::string list;
  for (const std::string& l : lines) list += "\n  " + l;
  return list;
}

}  // namespace arch
