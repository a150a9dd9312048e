// Shaders and materials from a running application's script: the commands and
// methods, a ".mat" file with a texture beside it and the default shaders from the
// application's Shaders folder, and the failures a script meets.
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "tools/dds_fixture.h"

namespace gh {
namespace {

// The script checks each result with assert. A failed assert stops the script before it prints
// "materials done", which the log must show first.
TEST(MaterialApp, ShaderAndMaterialCommandsFromAScript) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  app.Write("materials/stone.dds", tools::MakeDDSFixture(tools::DDSFixtureSpec{}));
  // stone.mat names a texture in its own folder, a mixed-case key and a blend mode. The script
  // expects a shader on it without any shader line.
  app.Write("materials/stone.mat", "texture0=stone.dds\nMyKey=\"Some Value\"\nblend=alpha\n");
  // broken.vert includes a file that does not exist, so LoadShader on it gives nil and logs a
  // warning about the vertex shader file.
  app.Write("shaders2/broken.vert", "include \"missing.glsl\"\nvoid main() {}\n");
  // plain.frag uses every uniform the script sets, float through mat4, in its output. Only
  // "absent" is then missing from the shader.
  app.Write("shaders2/plain.frag",
            "uniform float level;\nuniform vec2 v2;\nuniform vec3 v3;\nuniform vec4 v4;\n"
            "uniform mat3 m3;\nuniform mat4 m4;\nuniform int n;\n"
            "void main() { gl_FragColor = vec4(level + float(n) + v2.x + v3.x + v4.x + m3[0][0]"
            " + m4[0][0]); }\n");
  // Setting a key to "" removes it, and slot 40 holds no texture. A nil shader or a nil vector
  // passes without failing, while setting "absent" twice warns.
  app.WriteStart(R"(
    local m = CreateMaterial()
    assert(MaterialName(m) == "" and m:GetName() == "")
    SetMaterialKey(m, "Kind", "stone")
    assert(GetMaterialKey(m, "Kind", "x") == "stone" and m:GetKey("none", "d") == "d")
    m:SetKey("Kind", "")
    assert(m:GetKey("Kind", "gone") == "gone")
    local t = CreateTexture(4, 4, 4)
    SetMaterialTexture(m, t, 0)
    assert(GetMaterialTexture(m, 0) == t and m:GetTexture(0) == t)
    m:SetTexture(nil, 0)
    assert(m:GetTexture(0) == nil and GetMaterialTexture(m, 40) == nil)
    local s = LoadShader("abstract::mesh.vert", "abstract::plain.frag", "", 120)
    assert(s ~= nil and LoadShader("abstract::mesh.vert", "abstract::plain.frag", "", 120) ~= nil)
    SetMaterialShader(m, s, 0)
    assert(GetMaterialShader(m, 0) == s and m:GetShader(1) == nil)
    m:SetShader(s, 1)
    assert(m:GetShader(1) == s)
    SetShader(s)
    assert(GetShader() == s)
    SetShaderFloat(s, "level", 0.5); SetShaderInt(s, "n", 1)
    SetShaderVec2(s, "v2", Vec2(1, 2)); SetShaderVec3(s, "v3", Vec3(1, 2, 3)); SetShaderVec4(s, "v4", Vec4(1, 2, 3, 4))
    SetShaderMat3(s, "m3", NewTMat3()); SetShaderMat4(s, "m4", NewTMat4())
    SetShaderFloat(nil, "level", 1); SetShaderVec3(s, "v3", nil)
    SetShaderFloat(s, "absent", 1); SetShaderFloat(s, "absent", 2)
    SetShader(nil)
    assert(GetShader() == nil)
    local stone = LoadMaterial("abstract::stone.mat")
    assert(string.find(stone:GetName(), "stone.mat", 1, true) and stone:GetKey("mykey", "") == "Some Value")
    assert(string.find(stone:GetTexture(0):Name(), "materials/stone.dds", 1, true))
    assert(stone:GetShader(0) ~= nil)
    assert(LoadMaterialMat("abstract::stone.mat") ~= nil)
    assert(LoadMaterial("") == nil and LoadMaterial("abstract::none.mat", 1) == nil)
    assert(LoadShader("abstract::broken.vert", "", "", 120) == nil)
    local e = NewTMaterial()
    assert(e:GetName() == "" and e:GetTexture(0) == nil and e:GetShader(0) == nil and MaterialName(e) == "")
    Print("materials done")
    -- A shader file that is not there is a Lua error, and the script goes on.
    local ok, message = pcall(LoadShader, "abstract::nothing.vert", "", "", 120)
    Print("caught " .. tostring(not ok) .. ": " .. tostring(message))
  )");
  test::AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  // The pcall line shows that a missing shader file raises a Lua error, which the script catches,
  // prints and goes on from.
  EXPECT_TRUE(r.LogHasInOrder({"materials done", "Error: Shader file \"abstract::nothing.vert\" not found.",
                               "caught true: Error: Shader file \"abstract::nothing.vert\" not found."}))
      << r;
  EXPECT_TRUE(r.LogHas("Warning: Uniform \"absent\" does not exist in shader.")) << r;
  EXPECT_NE(r.log.find("Warning: Failed to load vertex shader file \""), std::string::npos) << r;
  EXPECT_NE(r.log.find("Loading material \""), std::string::npos) << r;
}

}  // namespace
}  // namespace gh
