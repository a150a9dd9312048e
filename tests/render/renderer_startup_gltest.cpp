// The renderer start-up against made-up drivers (requirement checks, capability flags,
// log lines) and against the real one under the test display.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assets/surface.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "platform/engine_error.h"
#include "platform/gl_caps.h"
#include "platform/window.h"
#include "render/renderer_startup.h"
#include "scene/world.h"
#include "script/lua_state.h"
#include "support/temp_dir.h"
#include "tests/render/render_gl_support.h"

namespace gh {
namespace {

// What a start-up records of the driver, and the projection stack it pushes on: the
// made-up drivers' go with the suite, so that the tests after it draw with the real
// driver's.
struct RecordedStartUp {
  int shaderModel4 = ShaderModel4Supported, instancing = InstancingSupported, drawBuffers2 = DrawBuffers2Supported,
      instancingMode = InstancingMode, maxBatchSize = MaxBatchSize;
  GLint projectionDepth = 0;

  RecordedStartUp() { glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projectionDepth); }
  void Restore() const {
    ShaderModel4Supported = shaderModel4;
    InstancingSupported = instancing;
    DrawBuffers2Supported = drawBuffers2;
    InstancingMode = instancingMode;
    MaxBatchSize = maxBatchSize;
    glMatrixMode(GL_PROJECTION);
    for (GLint depth = 0; glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth), depth > projectionDepth;) glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  }
};

class RendererStartupTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The engine first, as every test starts it: a Lua state made before would lack
    // its binding for the tests after this suite.
    test::OpenRenderWindow(320, 240);
    InitScripting(0);
    // The start-up loads the query shader and makes its box in the current world.
    RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
    world = New<TWorld>();
    recorded.emplace();
  }
  static void TearDownTestSuite() {
    if (recorded) recorded->Restore();
    recorded.reset();
    world = nullptr;
    currentworld = nullptr;
  }
  static inline Ref<TWorld> world;
  static inline std::optional<RecordedStartUp> recorded;
};

struct Driver {
  const char* glsl;
  int units, instancing, vendorClass;
  int expectResult;  // 1 complete, 0 stopped at the units, -1 GLSL error
  int expectBatch;
  const char* lastLine;  // the start of the last line logged
};

TEST_F(RendererStartupTest, ChecksRequirementsAndRecordsCapabilities) {
  // The start folder's script counts its runs; it runs only when the start-up completes.
  test::TempDir folder;
  folder.Write("a.lua", "runs = (runs or 0) + 1");
  const Driver drivers[] = {
      {"1.20", 16, 0, 3, 1, 1, "Invoking script \""},
      {"1.20 NVIDIA via Cg compiler", 16, 1, 1, 1, 64, "Invoking script \""},
      {"4.50", 32, 1, 2, 1, 32, "Invoking script \""},
      {"4.50", 15, 1, 1, 0, 1, "DrawBuffers2 supported: 1"},
      {"1.10", 32, 1, 3, -1, 1,
       "Error: GLSL 1.20 is not supported.  Please update your graphics "
       "drivers or replace your hardware."},
      {"", 32, 1, 3, -1, 1, nullptr},
  };
  for (const Driver& d : drivers) {
    SCOPED_TRACE(std::string(d.glsl) + " / " + std::to_string(d.units));
    MaxBatchSize = 1;
    GLDriverInfo info;
    info.version = "2.1 Test";
    info.glslVersion = d.glsl;
    info.renderer = "Test renderer";
    info.vendor = "Test vendor";
    info.textureUnits = d.units;
    info.instancing = d.instancing;
    info.drawBuffers2 = 1;
    info.vendorClass = d.vendorClass;
    ::testing::internal::CaptureStdout();
    int result = -1;
    std::string error;
    int runsBefore = GlobalLuaState->GetInt("runs");
    try {
      result = StartRenderer(info, folder.path().string());
    } catch (const EngineError& e) {
      error = e.what();
    }
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, d.expectResult);
    EXPECT_EQ(GlobalLuaState->GetInt("runs") - runsBefore, d.expectResult == 1 ? 1 : 0);
    EXPECT_EQ(out.rfind("Vexmoor Engine 2.5\nInitializing Renderer...\nOpenGL Version: 2.1 Test\n"
                        "GLSL Version: " +
                            std::string(d.glsl) +
                            "\nRender device: Test renderer\n"
                            "Vendor: Test vendor\n",
                        0),
              0u);
    if (d.lastLine) {
      std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
      EXPECT_EQ(last.rfind(d.lastLine, 0), 0u) << last;
    }
    if (d.expectResult == -1) {
      EXPECT_EQ(error.rfind("Error: GLSL 1.20 is not supported.", 0), 0u);
      continue;
    }
    EXPECT_EQ(MaxBatchSize, d.expectBatch);
    // Past the units: the query shader, and the query box of positions and indices only,
    // which outlived the cube it was taken from.
    if (d.expectResult == 1) {
      ASSERT_TRUE(QueryShader);
      ASSERT_TRUE(QueryBoxSurface);
      EXPECT_TRUE(QueryBoxSurface->vertexarray && QueryBoxSurface->indicearray);
      EXPECT_FALSE(QueryBoxSurface->normalarray || QueryBoxSurface->texcoordarray[0] || QueryBoxSurface->colorarray ||
                   QueryBoxSurface->tangentarray || QueryBoxSurface->binormalarray);
      EXPECT_EQ(QueryBoxSurface->CountIndices(), 36);
      EXPECT_EQ(world->meshes->Count(), 0);
    }
    EXPECT_EQ(out.find("Max batch size:") != std::string::npos, d.expectResult == 1 && d.instancing);
  }
}

TEST_F(RendererStartupTest, TheSoftwareDriverMeetsTheRequirements) {
  GLDriverInfo info = ReadGLDriverInfo();
  EXPECT_GE(LeadingVersionNumber(info.glslVersion), 1.2);
  EXPECT_GE(info.textureUnits, 16);
  EXPECT_FALSE(info.renderer.empty());
  EXPECT_EQ(info.vendorClass, VendorClassFor(info.vendor));
  EXPECT_EQ(GLExtensionSupported("GL_ARB_draw_instanced"), info.instancing);
  EXPECT_EQ(GLExtensionSupported("GL_no_such_extension_here"), 0);
  EXPECT_GT(GLMaxTextureSize(), 0);
}

TEST(GLCaps, VendorClassesAndVersionNumbers) {
  EXPECT_EQ(VendorClassFor("NVIDIA Corporation"), 1);
  EXPECT_EQ(VendorClassFor("ati technologies inc."), 2);
  EXPECT_EQ(VendorClassFor("ATI Technologies with nVidia inside"), 1);
  EXPECT_EQ(VendorClassFor("Mesa/X.org"), 3);
  EXPECT_EQ(VendorClassFor(""), 3);
  EXPECT_DOUBLE_EQ(LeadingVersionNumber("1.20"), 1.2);
  EXPECT_DOUBLE_EQ(LeadingVersionNumber("1.20 NVIDIA via Cg compiler"), 1.2);
  EXPECT_DOUBLE_EQ(LeadingVersionNumber("4.50"), 4.5);
  EXPECT_DOUBLE_EQ(LeadingVersionNumber("OpenGL ES GLSL ES 3.20"), 0.0);
  EXPECT_DOUBLE_EQ(LeadingVersionNumber(""), 0.0);
  EXPECT_EQ(GLErrorName(0), "");
  EXPECT_EQ(GLErrorName(0x502), "GL_INVALID_OPERATION");
  EXPECT_EQ(GLErrorName(1286), "GL_UNKNOWN_ERROR 1286");
}

}  // namespace
}  // namespace gh
