// Shader source files with their include lines expanded.
#include <string>
#include <vector>

#include "assets/shader.h"
#include "foundation/abstract_file_system.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "platform/text.h"

namespace gh {

int shaderincludefailed = 0;

namespace {

constexpr int kMaxIncludeDepth = 16;

// The words of a line, split at runs of characters with codes up to 32.
std::vector<std::string> Words(const std::string& line, size_t most) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size() && words.size() < most) {
    while (i < line.size() && uint8_t(line[i]) <= 32) ++i;
    size_t start = i;
    while (i < line.size() && uint8_t(line[i]) > 32) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string Expand(const std::string& file, std::vector<std::string>& chain) {
  const std::string path = AbstractPath(file);
  // A file already being expanded, or one past the depth limit, fails like a file that
  // cannot be opened: it would never end.
  bool repeated = false;
  for (const std::string& p : chain) repeated = repeated || (!path.empty() && p == path);
  // A plain path must name a regular file: a device or a pipe could read for ever.
  std::string protocol, rest;
  const bool plainFile = SplitProtocol(path, protocol, rest) || FileType(path) == kFileRegular;
  Ref<TStream> stream;
  if (!repeated && plainFile && int(chain.size()) <= kMaxIncludeDepth) stream = ReadStream(path);
  if (!stream) {
    shaderincludefailed = 1;
    return {};
  }
  chain.push_back(path);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string result;
  try {
    while (!stream->Eof()) {
      const std::string line = stream->ReadLine();
      const std::vector<std::string> words = Words(ToLower(line), 2);
      if (words.size() >= 2 && words[0] == "include") {
        std::string name = ReplaceAll(words[1], "\"", "");
        if (name.find(':') == std::string::npos && !folder.empty()) name.insert(0, folder + "/");
        result += Expand(name, chain);
        result += "\n";
      } else {
        result += line;
        result += "\n";
      }
    }
  } catch (const EngineError&) {
    shaderincludefailed = 1;  // a read that failed part-way: the text is incomplete
  }
  stream->Close();
  chain.pop_back();
  return result;
}

}  // namespace

std::string LoadShaderSource(const std::string& path) {
  std::vector<std::string> chain;
  return Expand(path, chain);
}

}  // namespace gh
