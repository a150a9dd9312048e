#include "scene/scene_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/log.h"
#include "platform/stream.h"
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

// The bytes of a scene, from memory or pulled from a stream a piece at a time, handed
// out as lines and raw runs. Only a line in progress and the user data being read are
// held, so a file's length costs time, not memory.
class SceneInput {
public:
  explicit SceneInput(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  explicit SceneInput(TStream* stream) : stream_(stream) {}

  // Drops bytes up to code 32: blank lines, and the blanks that begin a line, which the
  // reader trims anyway. A zero byte ends the text.
  void SkipBlanks() {
    do {
      while (p_ < end_ && IsBlank(*p_)) {
        if (*p_ == 0) return EndText();
        ++p_;
      }
    } while (p_ == end_ && Refill());
  }

  // The next line without its end and without carriage returns; false at the end. With
  // `opening`, the line is given up as soon as the check says it cannot begin a header.
  bool NextLine(std::string_view& line, SceneOpeningCheck* opening = nullptr) {
    if (p_ == end_ && !Refill()) return false;
    held_.clear();
    bool pieces = false;
    for (;;) {
      const char* start = p_;
      while (p_ < end_ && *p_ != '\n' && *p_ != 0) ++p_;
      const std::string_view piece(start, size_t(p_ - start));
      const bool ended = p_ < end_;
      // A zero byte ends the line and the text: what follows it is never read.
      if (ended && *p_ == 0) {
        held_.append(piece);
        line = held_;
        EndText();
        break;
      }
      if (ended) ++p_;
      if (opening && !opening->Possible(ended ? std::string_view(start, piece.size() + 1) : piece)) {
        held_.append(piece);  // no header: the rest of the line is not wanted
        line = held_;
        return true;
      }
      if (!pieces && (ended || !stream_)) {
        line = piece;  // the whole line lies in the data at hand
        break;
      }
      held_.append(piece);
      pieces = true;
      if (ended || !Refill()) {
        line = held_;
        break;
      }
    }
    if (line.find('\r') != std::string_view::npos) {
      scratch_.clear();
      for (char c : line)
        if (c != '\r') scratch_.push_back(c);
      line = scratch_;
    }
    return true;
  }

  // Appends the next n bytes to out; false when the data ends first (what there was is
  // appended). Memory grows with the bytes really there, not with n.
  bool Take(size_t n, std::string& out) {
    while (n > 0) {
      if (p_ == end_ && !Refill()) return false;
      const size_t step = std::min(n, size_t(end_ - p_));
      out.append(p_, step);
      p_ += step;
      n -= step;
    }
    return true;
  }

private:
  // No more bytes: the line or run at hand holds the last of the text.
  void EndText() {
    stream_ = nullptr;
    p_ = end_ = nullptr;
  }

  // More bytes at p_; false at the end of the data. What p_ passed is gone.
  bool Refill() {
    if (!stream_) return false;
    if (buffer_.empty()) buffer_.resize(kPiece);
    const int64_t n = stream_->Read(buffer_.data(), int64_t(buffer_.size()));
    if (n <= 0) {
      stream_ = nullptr;
      p_ = end_ = nullptr;
      return false;
    }
    p_ = buffer_.data();
    end_ = p_ + n;
    return true;
  }

  static constexpr size_t kPiece = 65536;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  TStream* stream_ = nullptr;
  std::string buffer_;
  std::string held_;     // a line that spans pieces
  std::string scratch_;  // a line without its carriage returns
};

class Reader {
public:
  Reader(SceneInput& input, const std::string& path, SceneTextVisitor& visitor)
      : in_(input), path_(path), visitor_(visitor) {}

  bool Read() {
    std::string_view header;
    SceneOpeningCheck opening;
    if (!in_.NextLine(header, &opening) || !HeaderMatches(header)) return false;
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

  // Every line after the header is trimmed before it is used: blank lines and leading
  // blanks are dropped on the way.
  bool NextLine(std::string_view& line) {
    in_.SkipBlanks();
    return in_.NextLine(line);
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
    std::string length;
    if (!in_.Take(4, length)) return Stop("Bad user data in scene file ");
    const auto* b = reinterpret_cast<const unsigned char*>(length.data());
    const int32_t n = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                           uint32_t(b[3]) << 24);
    block.hasUserData = false;
    block.userdata.clear();
    if (n < 0) return Stop("Bad user data in scene file ");
    if (n == 0) return;
    if (!in_.Take(size_t(n), block.userdata)) {
      block.userdata.clear();
      return Stop("Bad user data in scene file ");
    }
    block.hasUserData = true;
  }

  SceneInput& in_;
  const std::string& path_;
  SceneTextVisitor& visitor_;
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
  SceneInput input(bytes);
  return Reader(input, path, visitor).Read();
}

bool ReadSceneText(TStream* stream, const std::string& path, SceneTextVisitor& visitor) {
  SceneInput input(stream);
  return Reader(input, path, visitor).Read();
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
