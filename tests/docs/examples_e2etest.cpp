// Every script of docs/examples runs as the start.lua of an application folder of its
// own, ends by itself and prints a line with the number it is about, which must lie in
// the range the example's scene gives.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <regex>
#include <set>
#include <string>

#include "support/app_runner.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

struct Example {
  const char* file;
  const char* line;  // a regular expression whose first group is the number
  double low, high;
};

const Example kExamples[] = {
    // A 1 m box lying on a floor at y = 0 has its centre half a metre up.
    {"falling_box.lua", R"(came to rest at a height of ([-0-9.]+) m)", 0.45, 0.55},
    // The floor in the crate's shadow gets the ambient light only.
    {"lit_scene.lua", R"(in the shadow is ([-0-9.]+)% as bright)", 5, 80},
    {"text_overlay.lua", R"(title is ([-0-9]+) pixels wide)", 60, 400},
    // A 1 m crate resting on the ground.
    {"terrain_body.lua", R"(rests ([-0-9.]+) m above the ground)", 0.4, 0.6},
    // Three boxes each hit something at least once.
    {"collision_sound.lua", R"(([0-9]+) knocks heard)", 3, 100},
    // 3 m/s for up to four seconds, less its start and the frame-to-frame chords.
    {"walking_character.lua", R"(walked ([-0-9.]+) m)", 3, 13},
};

// Test names and failure messages name the example by its file.
void PrintTo(const Example& e, std::ostream* os) { *os << e.file; }

fs::path ExamplesFolder() { return fs::path(GH_SOURCE_DIR) / "docs" / "examples"; }

TEST(Examples, EveryExampleFileHasItsCheck) {
  std::set<std::string> files, checked;
  for (const auto& entry : fs::directory_iterator(ExamplesFolder()))
    if (entry.path().extension() == ".lua") files.insert(entry.path().filename().string());
  for (const Example& e : kExamples) checked.insert(e.file);
  EXPECT_EQ(files, checked);
}

class ExampleRun : public testing::TestWithParam<Example> {};

TEST_P(ExampleRun, EndsByItselfAndPrintsItsNumber) {
  GH_REQUIRE_DISPLAY();
  const Example& e = GetParam();
  test::AppFolder app;
  app.WriteStart(ReadFile(ExamplesFolder() / e.file));
  const test::AppResult r = app.Run();
  ASSERT_FALSE(r.timedOut) << r;
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_EQ(r.log.find("Lua error"), std::string::npos) << r;
  std::smatch m;
  const std::regex line(e.line);
  ASSERT_TRUE(std::regex_search(r.log, m, line)) << "no line matching " << e.line << "\n" << r;
  const double value = std::stod(m[1].str());
  EXPECT_GE(value, e.low) << m[0];
  EXPECT_LE(value, e.high) << m[0];
}

INSTANTIATE_TEST_SUITE_P(Docs, ExampleRun, testing::ValuesIn(kExamples),
                         [](const testing::TestParamInfo<Example>& info) {
                           // falling_box.lua: FallingBox
                           std::string name;
                           bool upper = true;
                           for (char c : fs::path(info.param.file).stem().string()) {
                             if (c == '_') {
                               upper = true;
                             } else {
                               name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
                               upper = false;
                             }
                           }
                           return name;
                         });

}  // namespace
}  // namespace gh
