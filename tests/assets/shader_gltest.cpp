// Shader programs on llvmpipe: the assembled source, include lines, compile and link
// failures, uniforms and samplers, binding, sharing, and the engine's own shaders.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/vertex_array.h"
#include "foundation/abstract_file_system.h"
#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "math/tvec.h"
#include "platform/engine_error.h"
#include "scene/render_boundary.h"
#include "scene/world.h"
#include "support/boundaries.h"
#include "support/temp_dir.h"
#include "texture_test_support.h"

namespace gh {
namespace {

using test::CountOf;
using test::GetInt;
using test::Printed;

// Counts glUseProgramObjectARB calls by standing in for the entry point.
int useProgramCalls = 0;
PFNGLUSEPROGRAMOBJECTARBPROC realUseProgram = nullptr;
void GLAPIENTRY CountingUseProgram(GLhandleARB program) {
  ++useProgramCalls;
  realUseProgram(program);
}

class ShaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::OpenTestWindow();
    saved_ = {MaxBatchSize, InstancingSupported, ShaderModel4Supported};
    SetShader(nullptr);
  }
  void TearDown() override {
    SetShader(nullptr);
    MaxBatchSize = saved_[0];
    InstancingSupported = saved_[1];
    ShaderModel4Supported = saved_[2];
    GCCollect();
  }
  std::string Write(const std::string& name, const std::string& text) { return AbstractPath(dir.Write(name, text)); }
  static float UniformFloat(TShader* s, const char* name) {
    GLfloat v[16] = {};
    glGetUniformfvARB(GLhandleARB(s->reference->program),
                      glGetUniformLocationARB(GLhandleARB(s->reference->program), name), v);
    return v[0];
  }
  test::TempDir dir{"ghshader"};
  std::array<int, 3> saved_{};
};

constexpr const char* kVert = "void main() { gl_Position = ftransform(); }\n";
constexpr const char* kFrag = "uniform float level;\nvoid main() { gl_FragColor = vec4(level); }\n";

TEST_F(ShaderTest, HeaderAndIncludesAssembleTheSource) {
  MaxBatchSize = 64;
  InstancingSupported = 1;
  ShaderModel4Supported = 1;
  EXPECT_EQ(ShaderHeader("#define VX_GLOW\n", 120),
            "#version 120\n#define VX_GLOW\n#define VX_MAX_PASS_SIZE 64\n#define VX_INSTANCED\n#define VX_SM4 \n");
  EXPECT_EQ(ShaderHeader("", 0), "#define VX_MAX_PASS_SIZE 64\n#define VX_INSTANCED\n#define VX_SM4 \n");
  InstancingSupported = 0;
  EXPECT_EQ(ShaderHeader("#define A\n", 0), "#define A\n#define VX_MAX_PASS_SIZE 64\n");

  dir.Write("lib/Common.glsl", "float common() { return 1.0; }");
  dir.Write("lib/inner.glsl", "// inner\r\nINCLUDE Common.GLSL\n");
  dir.Write("lib/Sub/Deep.glsl", "deep");
  const std::string top = Write("lib/top.vert",
                                "  InClUdE  \"Inner.glsl\" trailing words\n"
                                "include\n"
                                "#include \"x\"\n"
                                "include sub\\deep.glsl\n"
                                "last");
  EXPECT_EQ(LoadShaderSource(top),
            "// inner\nfloat common() { return 1.0; }\n\n\ninclude\n#include \"x\"\ndeep\n\nlast\n");
  EXPECT_EQ(shaderincludefailed, 0);

  // A missing include and a file that includes itself fail the file.
  const std::string missing = Write("missing.vert", "include \"nothere.glsl\"\nvoid main() {}\n");
  const std::string self = Write("self.vert", "include \"self.vert\"\n");
  for (const std::string& path : {missing, self}) {
    Ref<TShader> s;
    const std::string out = Printed([&] { s = LoadShader(path, "", "", 120); });
    EXPECT_FALSE(s) << path;
    EXPECT_NE(out.find("Warning: Failed to load vertex shader file \"" + path + "\".\n"), std::string::npos) << out;
    EXPECT_EQ(shaderincludefailed, 0);
  }
  // A chain of 16 includes below the file loads; 17 fail it, with the limit named.
  for (int i = 0; i < 17; ++i)
    dir.Write("deep" + std::to_string(i) + ".glsl", "include \"deep" + std::to_string(i + 1) + ".glsl\"\n");
  dir.Write("deep17.glsl", "void main() { gl_Position = vec4(0.0); }\n");
  const std::string deepOk = AbstractPath(dir / "deep1.glsl"), deep = AbstractPath(dir / "deep0.glsl");
  for (const auto& [path, loads] : {std::pair{deepOk, true}, std::pair{deep, false}}) {
    Ref<TShader> s;
    const std::string out = Printed([&] { s = LoadShader(path, "", "", 120); });
    EXPECT_EQ(bool(s), loads) << out;
    const std::string said = "Warning: Includes of vertex shader file \"" + path + "\" nest deeper than 16 levels.\n";
    EXPECT_EQ(out.find(said) != std::string::npos, !loads) << out;
    EXPECT_EQ(out.find("Failed to load"), std::string::npos) << out;
    EXPECT_EQ(shaderincludefailed, 0);
  }
}

// A compiler given megabytes of source may never end: a source beyond the limit, counted
// with its includes put in, raises before anything is compiled.
TEST_F(ShaderTest, SourcesBeyondTheLimitRaiseIncludesCounted) {
  const size_t line = 1000;  // bytes per line, its line feed included
  auto lines = [&](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += std::string(line - 1, '/') + "\n";
    return text;
  };
  const size_t full = kMaxShaderSource / line;  // whole lines that fit
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  } cases[] = {
      {"fits.vert", lines(full) + std::string(kMaxShaderSource - full * line - 1, '/') + "\n", false},
      {"over.vert", lines(full) + std::string(kMaxShaderSource - full * line, '/') + "\n", true},
      // Exactly the limit, the last line without a line end, and one byte more.
      {"fits-unended.vert", lines(full) + std::string(kMaxShaderSource - full * line, '/'), false},
      {"over-unended.vert", lines(full) + std::string(kMaxShaderSource - full * line + 1, '/'), true},
      {"twice.vert", "include half.glsl\ninclude half.glsl\n", true},  // each include fits, both do not
      {"once.vert", "include half.glsl\n", false},
      // The file's own size fits, and so does its include: its own lines after it do not.
      {"include-then-over.vert", "include most.glsl\n" + lines(4), true},
      {"include-then-fits.vert", "include most.glsl\n" + lines(1), false},
  };
  dir.Write("half.glsl", lines(full / 2 + 1));
  dir.Write("most.glsl", lines(full - 3));
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.text);
    if (!c.refused) {
      // (a last line without its end is given one)
      EXPECT_LE(LoadShaderSource(path).size(), kMaxShaderSource + 1) << c.name;
      continue;
    }
    std::string message;
    Printed([&] {
      try {
        LoadShaderSource(path);
      } catch (const ScriptError& e) {
        message = e.Message();
      }
    });
    EXPECT_EQ(message, "Error: Shader source \"" + path + "\" is larger than 262144 bytes.") << c.name;
    EXPECT_THROW(Printed([&] { LoadShader(path, "", "", 120); }), ScriptError) << c.name;
  }
}

TEST_F(ShaderTest, CompileAndLinkFailuresRaiseAndRebindTheEarlierProgram) {
  Ref<TShader> good = LoadShader(Write("good.vert", kVert), Write("good.frag", kFrag), "", 120);
  ASSERT_TRUE(good);
  SetShader(good.get());
  const std::string badFrag = Write("bad.frag", "void main() { gl_FragColor = oops; }\n");
  try {
    Printed([&] { LoadShader(AbstractPath(dir / "good.vert"), badFrag, "#define X\n", 120); });
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {  // the caller's bad file: a Lua error in a script call
    const std::string m = e.what();
    EXPECT_EQ(m.rfind("Error: Failed to compile fragment shader object.\n", 0), 0u) << m;
    EXPECT_NE(m.find("oops"), std::string::npos) << m;
    EXPECT_NE(m.find("\n\nSource:\n#version 120\n#define X\n"), std::string::npos) << m;
  }
  EXPECT_EQ(GetShader(), good.get());
  EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), good->reference->program);
  // Varyings that do not match fail the link.
  const std::string v = Write("link.vert",
                              "varying vec3 a;\nvoid main() { a = vec3(1.0); gl_Position = ftransform(); }\n");
  const std::string f = Write("link.frag", "varying vec4 b;\nvoid main() { gl_FragColor = b; }\n");
  try {
    Printed([&] { LoadShader(v, f, "", 120); });
    ADD_FAILURE() << "no error";
  } catch (const ScriptError& e) {  // the caller's bad file: a Lua error in a script call
    const std::string m = e.what();
    EXPECT_EQ(m.rfind("Error: Failed to link shader program.\n", 0), 0u) << m;
    EXPECT_NE(m.find("\n\nVert source:\n#version 120\n"), std::string::npos) << m;
    EXPECT_NE(m.find("\n\nFrag source:\n#version 120\n"), std::string::npos) << m;
  }
  EXPECT_EQ(GetShader(), good.get());
  EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), good->reference->program);
  // A name that does not resolve is an error too; no name at all is no program.
  EXPECT_THROW(LoadShader("abstract::no_such_file.vert", "", "", 120), ScriptError);
  EXPECT_FALSE(LoadShader("", "", "", 120));
  EXPECT_EQ(GetShader(), good.get());
}

TEST_F(ShaderTest, SamplersUniformsAndTheirValues) {
  const std::string frag = Write("samplers.frag",
                                 "uniform sampler2D texture0, texture5, texture31, texture32;\n"
                                 "uniform float apptime, bumpscale, specular, gloss, rnd, bufferaspect;\n"
                                 "uniform vec4 ambientlight;\nuniform vec2 buffersize, camerarange;\n"
                                 "uniform mat4 cameramat4;\n"
                                 "void main() { gl_FragColor = texture2D(texture0, vec2(0.0)) + texture2D(texture5, "
                                 "vec2(0.0)) + texture2D(texture31, vec2(0.0)) + texture2D(texture32, vec2(0.0)) + "
                                 "vec4(apptime + bumpscale + specular + gloss + rnd + bufferaspect) + ambientlight + "
                                 "vec4(buffersize, camerarange) + cameramat4[3]; }\n");
  SetAppTime(250);
  shaderbumpscale = 2;
  shaderspecular = 3;
  shadergloss = 0.25f;
  struct BufferAndCamera : RenderBoundary {
    bool CurrentBufferSize(int* w, int* h) override {
      *w = 320;
      *h = 200;
      return true;
    }
    bool CurrentCameraValues(ShaderCameraValues* c) override {
      *c = ShaderCameraValues{};
      c->range[0] = 0.5f;
      c->range[1] = 900;
      c->mat4[14] = 7;
      return true;
    }
  } standIn;
  test::UseAnswers<RenderBoundary> use(standIn);
  Ref<TShader> s = LoadShader(Write("samplers.vert", kVert), frag, "", 120);
  ASSERT_TRUE(s);
  const GLhandleARB p = GLhandleARB(s->reference->program);
  auto sampler = [&](const char* n) {
    GLint v = -1;
    glGetUniformivARB(p, glGetUniformLocationARB(p, n), &v);
    return v;
  };
  EXPECT_EQ(sampler("texture0"), 0);
  EXPECT_EQ(sampler("texture5"), 5);
  EXPECT_EQ(sampler("texture31"), 31);
  EXPECT_EQ(sampler("texture32"), 0);  // not one of the engine's 32 units
  EXPECT_EQ(UniformFloat(s.get(), "apptime"), 250);
  EXPECT_EQ(UniformFloat(s.get(), "bumpscale"), 2);
  EXPECT_EQ(UniformFloat(s.get(), "specular"), 3);
  EXPECT_EQ(UniformFloat(s.get(), "gloss"), 0.25f);
  EXPECT_EQ(UniformFloat(s.get(), "bufferaspect"), 1.6f);
  const float r = UniformFloat(s.get(), "rnd");
  EXPECT_TRUE(r >= 0 && r < 1) << r;
  GLfloat v[16] = {};
  glGetUniformfvARB(p, glGetUniformLocationARB(p, "buffersize"), v);
  EXPECT_EQ(v[0], 320);
  EXPECT_EQ(v[1], 200);
  glGetUniformfvARB(p, glGetUniformLocationARB(p, "camerarange"), v);
  EXPECT_EQ(v[1], 900);
  glGetUniformfvARB(p, glGetUniformLocationARB(p, "cameramat4"), v);
  EXPECT_EQ(v[14], 7);
  EXPECT_TRUE(s->reference->uniform_apptime);
  EXPECT_FALSE(s->reference->uniform_instancematrix);  // the program lacks it

  // A new enable writes the current values; the ambient light comes from the world
  // (whose construction may start the renderer, which loads the query shader).
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  Ref<TWorld> world = New<TWorld>();
  world->AmbientLight = Vec3(0.1f, 0.2f, 0.3f);
  shadergloss = 0.75f;
  SetShader(s.get());
  EXPECT_EQ(UniformFloat(s.get(), "gloss"), 0.75f);
  glGetUniformfvARB(p, glGetUniformLocationARB(p, "ambientlight"), v);
  EXPECT_FLOAT_EQ(v[2], 0.3f);
  EXPECT_EQ(v[3], 1);
  SetShader(nullptr);
  world->Free();
  shaderbumpscale = shaderspecular = 1;
  shadergloss = 0.5f;
}

TEST_F(ShaderTest, SettersByNameBindingAndSharing) {
  const std::string vert = Write("share.vert", kVert), frag = Write("share.frag", kFrag);
  RegisterAbstractPath(dir.path().string());
  Ref<TShader> a = LoadShader(vert, frag, "", 120);
  Ref<TShader> b;
  // The abstract name and the full path resolve alike: the same key, no second load.
  EXPECT_EQ(Printed([&] { b = LoadShader("abstract::share.vert", frag, "", 120); }), "");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->reference, b->reference);
  EXPECT_EQ(a->reference->refcount, 2);
  EXPECT_NE(LoadShader(vert, frag, "#define OTHER\n", 120)->reference, a->reference);
  EXPECT_NE(LoadShader(vert, frag, "", 0)->reference, a->reference);

  // A setter on a program that is not bound leaves the binding as it was.
  Ref<TShader> other = LoadShader(vert, Write("other.frag", "void main() { gl_FragColor = vec4(1.0); }\n"), "", 120);
  SetShader(other.get());
  SetShaderFloat(a.get(), "level", 0.5f);
  EXPECT_EQ(GetInt(GL_CURRENT_PROGRAM), other->reference->program);
  EXPECT_EQ(GetShader(), other.get());
  EXPECT_EQ(UniformFloat(a.get(), "level"), 0.5f);
  // A missing name warns once.
  std::string out = Printed([&] {
    SetShaderInt(a.get(), "nothing", 1);
    SetShaderInt(a.get(), "nothing", 2);
  });
  EXPECT_EQ(out, "Warning: Uniform \"nothing\" does not exist in shader.\n");

  // SetShader(nil) with nothing bound makes no GL call; the same program binds nothing.
  realUseProgram = glUseProgramObjectARB;
  glUseProgramObjectARB = CountingUseProgram;
  SetShader(nullptr);
  useProgramCalls = 0;
  SetShader(nullptr);
  EXPECT_EQ(useProgramCalls, 0);
  SetShader(a.get());
  SetShader(b.get());
  EXPECT_EQ(useProgramCalls, 1);
  EXPECT_EQ(GetShader(), b.get());
  glUseProgramObjectARB = realUseProgram;
  SetShader(nullptr);

  // The last handle drops the program.
  const std::string key = a->reference->name;
  const int program = a->reference->program;
  other = nullptr;
  a = nullptr;
  GCCollect();
  EXPECT_TRUE(shadercache().count(key));
  b = nullptr;
  out = Printed([] { GCCollect(); });
  EXPECT_EQ(out, "Deleting shader \"" + key + "\".\n");
  EXPECT_FALSE(shadercache().count(key));
  EXPECT_EQ(glIsProgram(GLuint(program)), GL_FALSE);
  EXPECT_NE(Printed([&] { a = LoadShader(vert, frag, "", 120); }).find("Loading shader"), std::string::npos);
}

// Every shader the engine ships compiles and links, with and without instancing.
TEST_F(ShaderTest, TheEngineShadersBuild) {
  RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
  const std::pair<const char*, const char*> programs[] = {
      {"abstract::query.vert", ""},
      {"abstract::mesh.vert", "abstract::mesh.frag"},
      {"abstract::mesh_shadow.vert", ""},
      {"abstract::mesh_diffuse.vert", "abstract::mesh_diffuse.frag"},
      {"abstract::mesh_diffuse_bumpmap.vert", "abstract::mesh_diffuse_bumpmap.frag"},
      {"abstract::guide.vert", "abstract::guide.frag"},
  };
  for (int instancing : {1, 0}) {
    InstancingSupported = instancing;
    ShaderModel4Supported = 1;
    MaxBatchSize = instancing ? 32 : 1;
    for (const auto& [vert, frag] : programs) {
      Ref<TShader> s;
      EXPECT_NO_THROW(Printed([&] { s = LoadShader(vert, frag, "", 120); })) << vert;
      ASSERT_TRUE(s) << vert;
      EXPECT_EQ(s->reference->compiled, 1);
      if (std::string(vert).rfind("abstract::mesh", 0) == 0) {
        EXPECT_TRUE(s->reference->uniform_instancematrix) << vert;
        ASSERT_TRUE(s->reference->attribute_boneindices) << vert;
        // The vertex arrays find the bound program's bone-index attribute.
        SetShader(s.get());
        EXPECT_EQ(CurrentBoneIndexAttribute(), s->reference->attribute_boneindices->index);
        SetShader(nullptr);
        EXPECT_EQ(CurrentBoneIndexAttribute(), -1);
      }
    }
    GCCollect();
  }
}

}  // namespace
}  // namespace gh
