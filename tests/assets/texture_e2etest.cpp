// The texture commands and TTexture from a running application's script: creating,
// reading and writing pixels, saving and loading, settings, and bad input that a
// script can catch.
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "tools/dds_fixture.h"

namespace gh {
namespace {

// The first load of the cut copy below leaves no handle, so only the log lines that follow the run
// show how it was refused.
TEST(TextureApp, CommandsAndMethodsFromAScript) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  tools::DDSFixtureSpec cut;
  cut.kind = tools::DDSKind::DXT1;
  cut.width = cut.height = 8;
  cut.mipCount = 4;
  std::string bytes = tools::MakeDDSFixture(cut);
  // Dropping the last byte leaves 183 bytes while the final 8-byte block still starts at 176, and
  // those are the three numbers the damaged-file warning prints.
  app.Write("textures/cut.dds", bytes.substr(0, bytes.size() - 1));
  app.Write("textures/ok.dds", tools::MakeDDSFixture(tools::DDSFixtureSpec{}));
  // The script checks shapes a later test also checks in GL: a 4 x 1 texture takes a different
  // target from 5 x 3, and a size of 0 gives nil. Saving the 5 x 3 texture as DDS rounds it up to
  // 8 wide. A .txt name has no writer, so Save returns 0. Loading abstract::ok.dds gives the saved
  // name with only the file part changed. Format 99 raises an error that pcall catches. A handle
  // from NewTTexture answers zeros and empty names.
  app.WriteStart(R"(
    local t = CreateTexture(5, 3, 4)
    assert(TextureWidth(t) == 5 and TextureHeight(t) == 3 and t:Width(0) == 5 and t:Height(0) == 3)
    assert(TextureFormat(t) == 4 and t:IsValid() == 1 and t:Index() > 0 and t:Target() == 3553)
    assert(t.isweakreference == 0 and t.reference ~= nil)
    local p = t:GetPixels(0, 0)
    assert(p ~= nil)
    assert(t:SetPixels(p, 0, 0) == 0)
    assert(CreateTexture(4, 1, 3):Target() == 3552)
    assert(CreateTexture(0, 4, 4) == nil)
    assert(CreateCubemap(8, 8):Target() == 34067)
    TextureFilter(t, 3); ClampTexture(t, 1, 0, 1); TFilter(1); TFilter(0)
    assert(AFilterSupported() == 1 and MaxAFilter() >= 1)
    AFilter(2); AFilter(1)
    BindTexture(t, 2); BindTexture(nil, 2); t:Bind(0); t:GenMipMaps(); t:SetFilter(1); t:Clamp(0, 0, 0)
    assert(MaxTextureUnits() >= 16 and MaxTextureSize() >= 1024)
    assert(SaveTexture(t, "saved.dds") == 1 and t:Save("saved.png") == 1 and t:Save("saved.txt") == 0)
    local loaded = LoadTexture("saved.dds")
    assert(loaded:Width(0) == 8 and string.find(TextureName(loaded), "saved.dds", 1, true))
    assert(LoadTexture("abstract::ok.dds", 0):Name() == loaded:Name():gsub("saved.dds", "textures/ok.dds"))
    SetTextureQuality(2); SetTextureQuality(1)
    assert(LoadTexture("abstract::cut.dds") == nil)
    assert(LoadTexture("abstract::missing.dds", 1) == nil)
    local ok, err = pcall(CreateTexture, 4, 4, 99)
    assert(not ok and string.find(err, "Invalid texture format specified.", 1, true), err)
    local empty = NewTTexture()
    assert(empty:IsValid() == 0 and empty:Width(0) == 0 and empty:Name() == "" and TextureName(empty) == "")
    assert(empty:GetPixels(0, 0) == nil and empty:Save("x.png") == 0)
    ok, err = pcall(TextureName, nil)
    assert(not ok)
    Print("textures done")
  )");
  // The quiet load of missing.dds must leave its name out of the log, while the cut file logs its
  // damage even though the script only sees nil.
  test::AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("textures done")) << r;
  EXPECT_NE(r.log.find("Warning: Damaged texture file"), std::string::npos) << r;
  EXPECT_NE(r.log.find("cut.dds\": 176, 8, 183"), std::string::npos) << r;
  EXPECT_EQ(r.log.find("missing.dds"), std::string::npos) << r;
}

// Anisotropic filtering on a texture one texel high once led the GL driver's shader
// compiler into a fault at the end of the 2D batch.
TEST(TextureApp, TexturesOneTexelHighOrWideDrawUnderAnisotropicFiltering) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // AFilter(5) is still in force when the 255 x 1 float texture and the 1 x 64 texture are drawn.
  // Flip(0) then ends the 2D batch, and the program must still reach Print and exit with 0.
  app.WriteStart(R"(
    AFilter(5)
    local t = CreateTexture(255, 1, 7)
    assert(pcall(function() return t:Draw(8, 7, 0) end))
    t:Draw(0, 0, 255, 8)
    CreateTexture(1, 64, 4):Draw(0, 8, 8, 64)
    Flip(0)
    Print("drawn")
  )");
  test::AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("drawn")) << r;
}

}  // namespace
}  // namespace gh
