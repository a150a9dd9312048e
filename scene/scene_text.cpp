#include "scene/scene_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/log.h"
#include "platform/text.h"

namespace gh {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view TrimView(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// The first word of a trimmed line, and whether a second one follows.
std::string_view FirstWord(std::string_view t, bool* more = nullptr) {
  size_t n = 0;
  while (n < t.size() && !IsBlank(t[n])) ++n;
  if (more) *more = TrimView(t.substr(n)).size() > 0;
  return t.substr(0, n);
}

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

class Reader {
public:
  Reader(std::string_view bytes, const std::string& path, SceneTextVisitor& visitor)
      : p_(bytes.data()), end_(bytes.data() + bytes.size()), path_(path), visitor_(visitor) {}

  bool Read() {
    std::string_view header;
    if (!NextLine(header) || !HeaderMatches(header)) return false;
    visitor_.Begin();
    std::string_view line;
    while (!stopped_ && NextLine(line)) {
      std::string_view t = TrimView(line);
      if (t.empty()) continue;
      const size_t comment = t.find("//");
      if (comment != std::string_view::npos) t = t.substr(0, comment);
      const size_t eq = t.find('=');
      if (eq != std::string_view::npos) {
        std::string_view rest = t.substr(eq + 1);
        rest = rest.substr(0, rest.find('='));
        visitor_.SceneKey(std::string(TrimView(t.substr(0, eq))), std::string(TrimView(rest)));
        continue;
      }
      std::string_view word = FirstWord(TrimView(t));
      if (word.empty()) continue;
      SceneBlock block;
      block.cls = Lowered(word);
      ReadBlock(block, 1);
      visitor_.Block(block);
    }
    return true;
  }

private:
  static bool HeaderMatches(std::string_view line) {
    const size_t a = line.find('_');
    if (a == std::string_view::npos || line.substr(0, a) != "VXS") return false;
    const size_t b = line.find('_', a + 1);
    return b != std::string_view::npos && line.find('_', b + 1) == std::string_view::npos;
  }

  // The next line without its end and without carriage returns; false at the end.
  bool NextLine(std::string_view& line) {
    if (p_ >= end_) return false;
    const char* start = p_;
    const char* stop = static_cast<const char*>(std::memchr(start, '\n', size_t(end_ - start)));
    if (!stop) stop = end_;
    if (const void* zero = std::memchr(start, 0, size_t(stop - start))) stop = static_cast<const char*>(zero);
    p_ = stop < end_ ? stop + 1 : end_;
    line = std::string_view(start, size_t(stop - start));
    if (line.find('\r') != std::string_view::npos) {
      scratch_.clear();
      for (char c : line)
        if (c != '\r') scratch_.push_back(c);
      line = scratch_;
    }
    return true;
  }

  void Stop(const char* what) {
    AppLog(std::string(what) + "\"" + path_ + "\".", kLogWarning);
    stopped_ = true;
  }

  void ReadBlock(SceneBlock& block, int depth) {
    std::string_view line;
    while (!stopped_ && NextLine(line)) {
      const std::string_view t = TrimView(line);
      if (t == "}") return;
      const size_t eq = t.find('=');
      if (eq != std::string_view::npos) {
        std::string_view rest = t.substr(eq + 1);
        rest = rest.substr(0, rest.find('='));
        std::string value(rest);
        if (rest.find('"') != std::string_view::npos)
          value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
        if (block.keys.empty()) block.keys.reserve(8);
        block.keys.emplace_back(Lowered(t.substr(0, eq)), std::move(value));
      } else if (EqualsIgnoreCase(t, "userdata:")) {
        ReadUserData(block);
      } else if (t.find('{') != std::string_view::npos) {
        bool more = false;
        std::string_view word = FirstWord(t, &more);
        if (!more) continue;
        if (depth >= kMaxSceneNesting) return Stop("Scene blocks nested too deep in ");
        SceneBlock nested;
        nested.cls = Lowered(word);
        ReadBlock(nested, depth + 1);
        block.blocks.push_back(std::move(nested));
      }
    }
  }

  void ReadUserData(SceneBlock& block) {
    if (end_ - p_ < 4) return Stop("Bad user data in scene file ");
    const auto* b = reinterpret_cast<const unsigned char*>(p_);
    const int32_t n = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                           uint32_t(b[3]) << 24);
    p_ += 4;
    if (n < 0 || n > end_ - p_) return Stop("Bad user data in scene file ");
    if (n == 0) {
      block.hasUserData = false;
      block.userdata.clear();
      return;
    }
    block.hasUserData = true;
    block.userdata.assign(p_, size_t(n));
    p_ += n;
  }

  const char* p_;
  const char* end_;
  const std::string& path_;
  SceneTextVisitor& visitor_;
  std::string scratch_;
  bool stopped_ = false;
};

}  // namespace

const std::string& SceneBlock::Value(std::string_view key) const {
  static const std::string empty;
  // The last of a repeated key holds.
  auto last = std::find_if(keys.rbegin(), keys.rend(), [key](const auto& k) { return k.first == key; });
  return last == keys.rend() ? empty : last->second;
}

bool SceneBlock::Has(std::string_view key) const {
  return std::any_of(keys.begin(), keys.end(), [key](const auto& k) { return k.first == key; });
}

bool ReadSceneText(std::string_view bytes, const std::string& path, SceneTextVisitor& visitor) {
  return Reader(bytes, path, visitor).Read();
}

bool SceneOpeningCheck::Possible(std::string_view more) {
  constexpr std::string_view kOpening = "VXS_";
  for (size_t i = 0; i < more.size() && !refused_ && matched_ < kOpening.size(); ++i) {
    const char c = more[i];
    if (c == '\r') continue;
    // A line that ends before its opening, or an opening of other letters.
    refused_ = c == '\n' || c == '\0' || c != kOpening[matched_];
    ++matched_;
  }
  return !refused_;
}

}  // namespace gh
