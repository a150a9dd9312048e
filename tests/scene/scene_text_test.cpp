// The text form of scene files: what the reader hands on for each kind of line, the
// header rule, user data, and damaged files (cut anywhere, lying lengths, deep nesting,
// random bytes), which give what precedes the damage and a warning naming the file.
#include "scene/scene_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "tests/assets/assets_fixtures.h"
#include "tools/scene_file_writer.h"

namespace gh::test {
namespace {

using tools::SceneFileWriter;

// Everything the reader delivers, written out: keys as k=v; blocks as
// cls{k=v|...|ud:<bytes>|nested...}.
class Recorder : public SceneTextVisitor {
public:
  void Begin() override { out += "<"; }
  void SceneKey(const std::string& key, const std::string& value) override { out += "[" + key + "=" + value + "]"; }
  void Block(const SceneBlock& block) override { Describe(block); }

  std::string out;

private:
  void Describe(const SceneBlock& b) {
    out += b.cls + "{";
    for (const auto& [k, v] : b.keys) out += k + "=" + v + "|";
    if (b.hasUserData) out += "ud:" + b.userdata + "|";
    for (const SceneBlock& n : b.blocks) Describe(n);
    out += "}";
  }
};

struct Read {
  bool ok;
  std::string out;
};

Read ReadText(const std::string& bytes) {
  Recorder r;
  const bool ok = ReadSceneText(bytes, "level.vxs", r);
  return {ok, r.out};
}

TEST(SceneText, TheHeaderIsTheTagAndTwoParts) {
  struct Case {
    const char* header;
    bool accepted;
  } cases[] = {
      {"VXS_1_2", true}, {"VXS__", true},      {"VXS_1_2\r", true},  // the carriage return is dropped
      {"VXS_1", false},  {"VXS_1_2_3", false}, {"vxs_1_2", false},  {" VXS_1_2", false}, {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadText(std::string(c.header) + "\nname=x\n").ok, c.accepted) << c.header;
  }
  EXPECT_FALSE(ReadText("").ok);
  EXPECT_EQ(ReadText("VXS_1_2").out, "<");
}

// The reader of a file stops once its first bytes cannot begin a header: what the check
// refuses the header refuses too, and it keeps no more than its place between pieces.
TEST(SceneText, TheOpeningCheckRefusesAsSoonAsTheHeaderCannotMatch) {
  struct Case {
    std::vector<std::string> pieces;
    bool possible;
  } cases[] = {
      {{"VXS_1_2\n"}, true},
      {{"V", "X", "S", "_"}, true},
      {{"\r\rV", "\rXS_"}, true},
      {{"VX"}, true},
      {{""}, true},
      {{"VXS\n"}, false},
      {{"vxs_"}, false},
      {{" VXS_"}, false},
      {{"VX", "Y"}, false},
      {{std::string("\0VXS_", 5)}, false},
  };
  for (const Case& c : cases) {
    SceneOpeningCheck check;
    bool possible = true;
    std::string joined;
    for (const std::string& piece : c.pieces) {
      possible = check.Possible(piece);
      joined += piece;
    }
    EXPECT_EQ(possible, c.possible) << joined;
    if (!c.possible) {
      EXPECT_FALSE(ReadText(joined + "_1\nname=x\n").ok) << joined;
    }
  }
}

TEST(SceneText, TopLevelLines) {
  SceneFileWriter w;
  w.Line("  name   =   level one   // the first level")
      .Line("")
      .Line("// only a comment")
      .Line("a=b=c")
      .Line("=empty key")
      .Line("   Model   extra words {")
      .Line("}")
      .Line("tail");
  EXPECT_EQ(ReadText(w.Bytes()).out, "<[name=level one][a=b][=empty key]model{}tail{}");
}

TEST(SceneText, BlockLinesKeepTheirSpacesAndLoseTheirQuotes) {
  SceneFileWriter w;
  w.Open("model")
      .Line("  Path = \"crate.gmf\" ")
      .Line("id=one=two")
      .QuotedKey("Name", "Big \"Crate\"")
      .Line("// not a comment here=1")
      .Line("{")
      .Line("model{")  // one word: no block
      .Line("position=1,2,3")
      .Line("position=4,5,6")
      .Close();
  const std::string expected =
      "<model{path = crate.gmf|id=one|\"name\"=Big Crate|// not a comment here=1|position=1,2,3|position=4,5,6|}";
  EXPECT_EQ(ReadText(w.Bytes()).out, expected);
  // The last of two equal keys is the value.
  struct Last : SceneTextVisitor {
    std::string value;
    void SceneKey(const std::string&, const std::string&) override {}
    void Block(const SceneBlock& b) override { value = b.Value("position"); }
  } last;
  ReadSceneText(w.Bytes(), "level.vxs", last);
  EXPECT_EQ(last.value, "4,5,6");
}

TEST(SceneText, UserDataIsRawBytesAfterTheLine) {
  const std::string bytes("\x01\n\r\0}\nuserdata:", 13);
  std::string zeroLength = SceneFileWriter().Open("model").UserData("").Key("a", "1").Close().Bytes();
  EXPECT_EQ(ReadText(zeroLength).out, "<model{a=1|}");
  std::string data = SceneFileWriter().Open("model").UserData(bytes).Key("b", "2").Close().Bytes();
  EXPECT_EQ(ReadText(data).out, "<model{b=2|ud:" + bytes + "|}");
  // The same with carriage returns at every line end.
  std::string crlf = SceneFileWriter().Crlf().Open("model").UserData(bytes).Key("b", "2").Close().Bytes();
  EXPECT_EQ(ReadText(crlf).out, "<model{b=2|ud:" + bytes + "|}");
}

TEST(SceneText, NestedBlocksAndTheEndOfTheData) {
  SceneFileWriter w;
  w.Open("group").Open("model").Key("path", "a").Open("light").Open("model").Key("path", "b").Close().Close().Close();
  w.Open("model").Key("path", "c");  // the end of the data closes every open block
  EXPECT_EQ(ReadText(w.Bytes()).out, "<group{model{path=a|light{model{path=b|}}}model{path=c|}}");
  // A line of a megabyte is read whole.
  const std::string value(1 << 20, 'v');
  EXPECT_EQ(ReadText(SceneFileWriter().Open("model").Key("long", value).Close().Bytes()).out,
            "<model{long=" + value + "|}");
  // A zero byte ends the text, in a line, between lines or inside a block: nothing after
  // it is read (user data that holds zeros is read by its length, above).
  EXPECT_EQ(ReadText(std::string("VXS_1_0\na=1\0b=2\n", 16)).out, "<[a=1]");
  EXPECT_EQ(ReadText(std::string("VXS_1_0\na=1\n  \0\nb=2\n", 20)).out, "<[a=1]");
  const std::string block = SceneFileWriter().Open("model").Key("a", "1").Bytes();
  EXPECT_EQ(ReadText(block + std::string(1, '\0') + "b=2\n}\nk=v\n").out, "<model{a=1|}");
}

TEST(SceneText, DamageEndsTheReadWithAWarningNamingTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string delivered;
    const char* warning;
  } cases[] = {
      {"negative length",
       SceneFileWriter().Key("k", "v").Open("model").Key("a", "1").UserData(-1, "xyz").Key("b", "2").Bytes(),
       "<[k=v]model{a=1|}", "Warning: Bad user data in scene file \"level.vxs\"."},
      {"length past the end",
       SceneFileWriter().Open("model").Open("model").UserData(100, "short").Close().Close().Key("k", "v").Bytes(),
       "<model{model{}}", "Warning: Bad user data in scene file \"level.vxs\"."},
      {"length cut short", SceneFileWriter().Open("model").Line("userdata:").Bytes() + "\x01\x00", "<model{}",
       "Warning: Bad user data in scene file \"level.vxs\"."},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(ReadText(c.bytes).out, c.delivered) << c.name;
    EXPECT_EQ(log.Count(c.warning), 1) << c.name;
  }
}

TEST(SceneText, NestingHasABound) {
  std::string deep = "VXS_1_0\n";
  for (int i = 0; i < 200000; ++i) deep += "model {\n";
  LogCapture log;
  Read r = ReadText(deep);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(log.Count("Warning: Scene blocks nested too deep in \"level.vxs\"."), 1);
  // The blocks up to the bound are delivered.
  size_t blocks = 0;
  for (size_t at = r.out.find("model{"); at != std::string::npos; at = r.out.find("model{", at + 1)) ++blocks;
  EXPECT_EQ(blocks, size_t(kMaxSceneNesting));
}

TEST(SceneText, EveryCutOfAFileReadsItsBeginning) {
  SceneFileWriter w;
  w.Key("name", "cut").Open("group").Model("a.gmf", "1,2,3").UserData(std::string("\n\0\xff", 3)).Close();
  w.Open("terrain").Key("resolution", "64").Close().Close();
  const std::string whole = w.Bytes();
  const std::string full = ReadText(whole).out;
  for (size_t n = 0; n <= whole.size(); ++n) {
    LogCapture log;
    Read r = ReadText(whole.substr(0, n));
    if (n < 8) continue;  // the header line itself
    EXPECT_TRUE(r.ok) << n;
    // A cut at the end of a line reads the lines before it, closing the open blocks.
    auto noBraces = [](std::string t) {
      t.erase(std::remove(t.begin(), t.end(), '}'), t.end());
      return t;
    };
    if (whole[n - 1] == '\n') {
      EXPECT_EQ(noBraces(full).rfind(noBraces(r.out), 0), 0u) << n << ": " << r.out;
    }
  }
  // Random bytes after the whole file: what precedes them is read as it was, and
  // whatever is warned of names the file.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string junk = whole;
    for (int i = 0; i < 300; ++i) junk.push_back(char(random() % 256));
    LogCapture log;
    Read r = ReadText(junk);
    EXPECT_TRUE(r.ok) << round;
    EXPECT_EQ(r.out.rfind(full, 0), 0u) << round << ": " << r.out;
    EXPECT_EQ(log.Count("\"level.vxs\""), log.Count("Warning: ")) << round;
  }
}

// A stream that hands out at most `step` bytes a read, and counts what it gave.
class TrickleStream : public TStream {
public:
  TrickleStream(std::string bytes, int64_t step) : bytes_(std::move(bytes)), step_(step) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::min({count, step_, int64_t(bytes_.size()) - given});
    std::memcpy(buffer, bytes_.data() + given, size_t(n));
    given += n;
    return n;
  }
  int64_t given = 0;

private:
  std::string bytes_;
  int64_t step_;
};

// Read from a stream, a text gives what the same bytes in memory give, wherever the
// stream's reads cut it; a first line that cannot begin a header is read no further.
TEST(SceneText, AStreamReadsAsMemoryWhereverItsReadsEnd) {
  SceneFileWriter level;
  level.Crlf().Key("name", "x").Line("  \t").Open("group").Model("a.gmf", "1,2,3");
  level.UserData(std::string("\n\0\r\xff}", 5)).Close();
  level.Line(std::string("b=1\0\0\0  c = 2", 14)).Close();
  const std::string whole = level.Bytes();
  const std::string cases[] = {
      whole,
      whole.substr(0, whole.size() - 9),
      SceneFileWriter().Open("model").UserData(100, "short").Bytes(),
      "VXS_1\nx=1\n",
      std::string(100, ' '),
      "VXS_1_2",
      std::string("VX\rS_1_2\r\nname=v\0", 18),
  };
  for (const std::string& bytes : cases) {
    Read memory;
    int memoryWarnings = 0;
    {
      LogCapture log;
      memory = ReadText(bytes);
      memoryWarnings = log.Count("Warning: ");
    }
    for (const int64_t step : {1, 2, 3, 7, 64}) {
      LogCapture log;
      Recorder r;
      Ref<TrickleStream> s = New<TrickleStream>(bytes, step);
      EXPECT_EQ(ReadSceneText(s.get(), "level.vxs", r), memory.ok) << step << ": " << bytes;
      EXPECT_EQ(r.out, memory.out) << step << ": " << bytes;
      EXPECT_EQ(log.Count("Warning: "), memoryWarnings) << step << ": " << bytes;
    }
  }
  Recorder r;
  Ref<TrickleStream> notAScene = New<TrickleStream>("VXY" + std::string(1 << 20, 'a'), 3);
  EXPECT_FALSE(ReadSceneText(notAScene.get(), "level.vxs", r));
  EXPECT_LE(notAScene->given, 6);
}

}  // namespace
}  // namespace gh::test
