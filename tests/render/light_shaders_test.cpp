// The light shader table without GL: which files and defines each variant asks for,
// that a slot is loaded once, and that a failed load is tried again.
#include "render/light_shaders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "assets/shader.h"
#include "platform/engine_error.h"

namespace gh {
namespace {

// One loader call as the stub saw it, kept so the tests can compare the exact vertex path,
// fragment path, define text and version the table passed.
struct Request {
  std::string vertex, fragment, defines;
  int version;
};
// Every call the stub received, in order; the tests count its entries to tell a real load from a
// slot that was served without one.
std::vector<Request> requests;
// When set, the stub reports a missing fragment file instead of returning a shader, and the tests
// expect the table to answer nullptr for that variant.
bool failing = false;

// The request is logged before the failure check, so a failed load still counts in requests; this
// is how the retry test sees two failed loads of one slot.
Ref<TShader> Recording(const std::string& v, const std::string& f, const std::string& d, int version) {
  requests.push_back({v, f, d, version});
  if (failing) ScriptInputError("Error: Shader file \"" + f + "\" not found.");
  return New<TShader>();
}

class LightShaderTable : public ::testing::Test {
protected:
  // The table is cleared before the stub is installed, so no slot filled by an earlier test is
  // served without a logged request.
  void SetUp() override {
    requests.clear();
    failing = false;
    ClearLightShaders();
    SetLightShaderLoader(Recording);
  }
  void TearDown() override {
    ClearLightShaders();
    SetLightShaderLoader(nullptr);
  }
};

// Each case fixes all nine variant fields and the whole define string, so any change in define
// order or spelling fails. The first field picks the program pair: 1 uses lightvolume with
// pointlight, 2 postfilter with directionallight, 3 lightvolume with spotlight.
TEST_F(LightShaderTable, EachVariantAsksForItsFilesAndDefinesInTheFixedOrder) {
  struct {
    LightShaderVariant v;
    const char* vertex;
    const char* fragment;
    const char* defines;
  } cases[] = {
      {{1, 0, 0, 0, 0, 0, 1, 0, 0},
       "abstract::lightvolume.vert",
       "abstract::pointlight.frag",
       "#define VX_INVERSESQUAREFALLOFF\n#define VX_SHADOWQUALITY 0\n"},
      {{2, 3, 1, 1, 1, 0, 0, 1, 1},
       "abstract::postfilter.vert",
       "abstract::directionallight.frag",
       "#define VX_SHADOWQUALITY 3\n#define VX_SPECULAR\n#define VX_WRITEDEPTH\n#define VX_LIGHTTEXTURE\n"
       "#define VX_WRITEBACKGROUND\n#define VX_GLOW\n"},
      {{3, 2, 0, 0, 0, 1, 1, 1, 0},
       "abstract::lightvolume.vert",
       "abstract::spotlight.frag",
       "#define VX_INVERSESQUAREFALLOFF\n#define VX_CUBESHADOWMAP\n#define VX_SHADOWQUALITY 2\n"
       "#define VX_WRITEBACKGROUND\n"},
      // Any non-zero switch is on.
      {{3, 1, 7, 0, 0, 0, 0, 0, -1},
       "abstract::lightvolume.vert",
       "abstract::spotlight.frag",
       "#define VX_SHADOWQUALITY 1\n#define VX_SPECULAR\n#define VX_GLOW\n"},
  };
  for (const auto& c : cases) {
    // Only the log is cleared, not the table, so each case must name a slot no earlier case
    // filled, or the single-request check fails.
    requests.clear();
    ASSERT_NE(GetLightShader(c.v), nullptr);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].vertex, c.vertex);
    EXPECT_EQ(requests[0].fragment, c.fragment);
    EXPECT_EQ(requests[0].defines, c.defines);
    EXPECT_EQ(requests[0].version, 120);
  }
}

// The kinds 1 to 3, the qualities 0 to 3 and the 128 switch patterns give 3 × 4 × 128 = 1536
// variants, each checked to fall inside the table.
TEST_F(LightShaderTable, TheSlotsCoverAllCombinationsOnceAndOutsideValuesHaveNone) {
  std::set<int> slots;
  for (int kind = 1; kind <= 3; ++kind)
    for (int q = 0; q <= 3; ++q)
      for (int bits = 0; bits < 128; ++bits) {
        // The switch fields get 0 or the bit's own value (up to 64), not just 1.
        const LightShaderVariant v{kind, q, bits & 64, bits & 32, bits & 16, bits & 8, bits & 4, bits & 2, bits & 1};
        const int slot = LightShaderSlot(v);
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, kLightShaderSlots);
        slots.insert(slot);
      }
  // 1536 distinct slots means no two variants share a slot.
  EXPECT_EQ(int(slots.size()), 1536);
  // A kind outside 1 to 3 or a quality outside 0 to 3 gives slot -1 and a null shader, and the
  // empty log checked next shows the loader is never called.
  for (const LightShaderVariant& bad :
       {LightShaderVariant{0, 0}, LightShaderVariant{4, 0}, LightShaderVariant{1, -1}, LightShaderVariant{1, 4}}) {
    EXPECT_EQ(LightShaderSlot(bad), -1);
    EXPECT_EQ(GetLightShader(bad), nullptr);
  }
  EXPECT_TRUE(requests.empty());
}

// Repeating the same nine arguments returns the cached pointer with no new request. A failed load
// leaves its slot empty, so each later call loads it again: the log grows 1, 2, 3, and the fourth
// request succeeds once failing is cleared.
TEST_F(LightShaderTable, ASlotIsLoadedOnceAndAFailedLoadIsTriedAgain) {
  TShader* first = GetLightShader(1, 2, 1, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(GetLightShader(1, 2, 1, 0, 0, 0, 0, 1, 0), first);
  EXPECT_EQ(requests.size(), 1u);

  failing = true;
  EXPECT_EQ(GetLightShader(2, 0, 0, 0, 1, 0, 0, 1, 0), nullptr);
  EXPECT_EQ(GetLightShader(2, 0, 0, 0, 1, 0, 0, 1, 0), nullptr);
  EXPECT_EQ(requests.size(), 3u) << "an empty slot is loaded again at its next use";
  failing = false;
  EXPECT_NE(GetLightShader(2, 0, 0, 0, 1, 0, 0, 1, 0), nullptr);
  EXPECT_EQ(requests.size(), 4u);
}

// The argument acts as a glow switch: 0 loads the program with no defines, and any non-zero value
// (5, then 1) shares one glow program, so only two requests are made.
TEST_F(LightShaderTable, TheAmbientProgramsDifferOnlyByGlow) {
  TShader* off = GetAmbientShader(0);
  TShader* on = GetAmbientShader(5);
  ASSERT_NE(off, nullptr);
  ASSERT_NE(on, nullptr);
  EXPECT_NE(off, on);
  EXPECT_EQ(GetAmbientShader(1), on);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].vertex, "abstract::postfilter.vert");
  EXPECT_EQ(requests[0].fragment, "abstract::ambientlight.frag");
  EXPECT_EQ(requests[0].defines, "");
  EXPECT_EQ(requests[1].defines, "#define VX_GLOW\n");
  EXPECT_EQ(requests[1].version, 120);
}

}  // namespace
}  // namespace gh
