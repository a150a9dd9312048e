// Shader source files with their include lines expanded.
#include <string>
#include <vector>

#include "assets/shader.h"
#include "foundation/abstract_file_system.h"
#include "foundation/log.h"
#include "platform/filesystem.h"
#include "platform/stream_factory.h"
#include "platform/text.h"

namespace gh {

int shaderincludefailed = 0;

namespace {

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

[[noreturn]] void RefuseLargeSource(const std::string& path) {
  AppLogScriptError("Shader source \"" + path + "\" is larger than " + std::to_string(kMaxShaderSource) + " bytes.");
}

// total: the bytes of the whole expanded source so far, which includes may multiply.
std::string Expand(const std::string& file, std::vector<std::string>& chain, size_t& total) {
  const std::string path = AbstractPath(file);
  // A file already being expanded fails like a file that cannot be opened: it would
  // never end. One past the depth limit fails with a reason of its own.
  if (int(chain.size()) > kMaxIncludeDepth) {
    shaderincludefailed = kIncludeTooDeep;
    return {};
  }
  bool repeated = false;
  for (const std::string& p : chain) repeated = repeated || (!path.empty() && p == path);
  Ref<TStream> stream;
  if (!repeated) stream = ReadStream(path);
  if (!stream) {
    if (!shaderincludefailed) shaderincludefailed = kIncludeMissing;
    return {};
  }
  // Refused before a byte is read: a compiler given megabytes of source may never end.
  if (stream->Size() > int64_t(kMaxShaderSource - total)) RefuseLargeSource(chain.empty() ? path : chain.front());
  chain.push_back(path);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string result;
  try {
    while (!stream->Eof()) {
      const int64_t start = stream->Pos();
      const std::string line = stream->ReadLine();
      // The text counts as the file holds it: the line end given to a last line that had
      // none is not the file's. Without positions, a line followed by more has its end.
      const int64_t end = stream->Pos();
      const bool hadEnd = start >= 0 && end >= start ? end - start > int64_t(line.size()) : !stream->Eof();
      const std::vector<std::string> words = Words(ToLower(line), 2);
      if (words.size() >= 2 && words[0] == "include") {
        std::string name = ReplaceAll(words[1], "\"", "");
        if (name.find(':') == std::string::npos && !folder.empty()) name.insert(0, folder + "/");
        const size_t before = total;
        const std::string included = Expand(name, chain, total);
        total = before + included.size() + (hadEnd ? 1 : 0);
        result += included;
        result += "\n";
      } else {
        total += line.size() + (hadEnd ? 1 : 0);
        result += line;
        result += "\n";
      }
      if (total > kMaxShaderSource) RefuseLargeSource(chain.front());
    }
  } catch (const StreamReadError&) {
    // A read that failed part-way: the text is incomplete.
    if (!shaderincludefailed) shaderincludefailed = kIncludeMissing;
  }
  stream->Close();
  chain.pop_back();
  return result;
}

}  // namespace

std::string LoadShaderSource(const std::string& path) {
  std::vector<std::string> chain;
  size_t total = 0;
  return Expand(path, chain, total);
}

}  // namespace gh
