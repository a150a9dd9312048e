// The data the framework's renderer loads by abstract name, as the build makes it in
// the application folder: every post-filter variant and effect shader compiles with
// the defines the renderer gives, the water, underwater, default and sky materials
// load with their shaders, and the animated textures, the wobble and noise maps and
// the underwater sound read.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

#include "assets/material.h"
#include "assets/material_file.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "audio/audio_sample.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "render/renderer_math.h"
#include "tests/render/render_gl_support.h"

namespace gh {
namespace {

class FrameworkData : public ::testing::Test {
protected:
  void SetUp() override {
    test::OpenRenderWindow(32, 32);
    for (const char* folder : {"/Shaders", "/Effects", "/Materials"})
      RegisterAbstractPath(std::string(GH_APP_DIR) + folder);
  }
  void TearDown() override {
    SetShader(nullptr);
    GCCollect();
  }

  // Compiles and binds; the program must link.
  static void ExpectCompiles(const std::string& vert, const std::string& frag, const std::string& defines) {
    SCOPED_TRACE(frag + " " + defines);
    Ref<TShader> shader = LoadShader(vert, frag, defines, 120);
    ASSERT_TRUE(shader);
    SetShader(shader.get());
    ASSERT_EQ(currentshader.get(), shader.get());
    EXPECT_NE(shader->reference->program, 0);
    SetShader(nullptr);
  }
};

TEST_F(FrameworkData, EveryPostFilterVariantCompiles) {
  const std::string grading = "#define VX_CONTRAST\n#define VX_SATURATION\n#define VX_BRIGHTNESS\n";
  for (int mask = 0; mask < 32; ++mask)
    ExpectCompiles("abstract::postfilter.vert",
                   PostFilterFragmentFile(mask & 16, mask & 8, mask & 4, mask & 2, mask & 1), grading);
}

TEST_F(FrameworkData, EveryEffectShaderCompiles) {
  const std::string vert = "abstract::postfilter.vert";
  for (const char* frag : {"clearcolor", "bloomblurx", "bloomblury", "irisadjustmentblend", "ssao", "ssrt",
                           "dofblurx", "dofblury", "postfilter_godrays", "postfilter_distancefog_wobble"})
    ExpectCompiles(vert, std::string("abstract::") + frag + ".frag", "");
  ExpectCompiles(vert, "abstract::dofblurx.frag", "#define DOFMODE 1\n");
  ExpectCompiles(vert, "abstract::dofblury.frag", "#define DOFMODE 1\n");
  ExpectCompiles("abstract::edge_antialiasing.vert", "abstract::edge_antialiasing.frag", "");
}

TEST_F(FrameworkData, MaterialsLoadWithTheirShaders) {
  for (const char* name : {"water.mat", "underwater.mat", "sky.mat"}) {
    SCOPED_TRACE(name);
    Ref<TMaterial> material = LoadMaterial(std::string("abstract::") + name);
    ASSERT_TRUE(material);
    TShader* shader = material->GetShader(0);
    ASSERT_TRUE(shader);
    SetShader(shader);
    EXPECT_EQ(currentshader.get(), shader);
    SetShader(nullptr);
  }
  EXPECT_TRUE(LoadMaterial("abstract::default.mat"));
}

TEST_F(FrameworkData, TexturesAndSoundRead) {
  for (int frame = 0; frame < kAnimationFrames; ++frame) {
    for (const std::string& file : {CausticsFrameFile(frame), WaterFrameFile(frame)}) {
      Ref<TTexture> texture = LoadTexture(file);
      ASSERT_TRUE(texture) << file;
      EXPECT_EQ(texture->Width(), 64) << file;
    }
  }
  for (const char* file : {"abstract::wobbledot3.dds", "abstract::noise.dds"}) EXPECT_TRUE(LoadTexture(file)) << file;
  std::string why;
  Ref<TAudioSample> sample = LoadAudioSample("abstract::underwater.ogg", &why);
  ASSERT_TRUE(sample) << why;
  EXPECT_GT(sample->length, 22050);
}

}  // namespace
}  // namespace gh
