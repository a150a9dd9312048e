// Textures on a real GL context (Mesa llvmpipe under Xvfb): creation and formats,
// binding state, handles and the cache, pixels in and out, saving and loading files.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "assets/dds_writer.h"
#include "assets/texture.h"
#include "assets/texture_commands.h"
#include "assets/texture_loading.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "foundation/global_variables.h"
#include "platform/engine_error.h"
#include "platform/gl_caps.h"
#include "platform/pixmap.h"
#include "support/temp_dir.h"
#include "texture_test_support.h"
#include "tools/dds_fixture.h"

namespace gh {
namespace {

using test::CountOf;
using test::LevelParameter;
using test::Printed;
using test::TexelsOf;
using test::TexParameter;
using tools::DDSFixtureSpec;
using tools::DDSKind;

// Every GL test shares one window and starts from the texture quality, anisotropy and trilinear
// settings of 1, 1 and 0.
class TextureTest : public ::testing::Test {
protected:
  // A test that changes these settings puts them back only at its end, and a failed ASSERT returns
  // before that, so they are reset here.
  void SetUp() override {
    test::OpenTestWindow();
    texturequality = 1;
    textureanisotropy = 1;
    texturetrilinear = 0;
  }
  void TearDown() override {
    // The vendor override from VendorDependentFormats is reset to 0. GCCollect then frees the
    // textures whose handles the finished test dropped.
    SetGPUVendorForTesting(0);
    GCCollect();
  }
  // The folder-relative file is returned as an abstract path, which is what LoadTexture's warnings
  // and Name() echo back.
  std::string Write(const std::string& name, const std::string& bytes) {
    return AbstractPath(dir.Write(name, bytes));
  }
  test::TempDir dir{"ghtex"};
};

TEST_F(TextureTest, CreateTextureFormatTable) {
  struct Case {
    int code, internal;
  } cases[] = {{1, GL_LUMINANCE8},
               {2, GL_ALPHA8},
               {3, GL_RGB8},
               {4, GL_RGBA8},
               {5, GL_DEPTH_COMPONENT24},
               {6, GL_RGBA16F_ARB},
               {7, GL_LUMINANCE32F_ARB},
               {8, GL_RGBA32F_ARB},
               {9, GL_R11F_G11F_B10F_EXT},
               {10, GL_DEPTH_COMPONENT32},
               {11, GL_LUMINANCE32F_ARB}};
  ASSERT_EQ(GLExtensionSupported("GL_EXT_packed_float"), 1);
  for (const Case& c : cases) {
    // Codes 7 and 11 both land on GL_LUMINANCE32F_ARB with this driver's defaults. Code 9 needs
    // GL_EXT_packed_float, hence the assertion before the loop.
    Ref<TTexture> t = CreateTexture(6, 5, c.code);
    ASSERT_TRUE(t) << c.code;
    EXPECT_EQ(t->reference->format, c.internal) << c.code;
    EXPECT_EQ(t->Format(0), c.internal) << c.code;
    EXPECT_EQ(t->Target(), GL_TEXTURE_2D);
    EXPECT_EQ(t->Width(), 6);
    // Height(3) still answers 5, although level 3 of a 6 x 5 chain would be 1 high.
    EXPECT_EQ(t->Height(3), 5);
    EXPECT_EQ(t->reference->leformat, c.code);
    // A new texture has one level, so filter 2 must leave a plain GL_LINEAR minification that
    // needs no mipmaps.
    EXPECT_EQ(t->reference->filter, 2);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 6);
  }
  // A height of 1 gives a 1D texture; the anisotropy test relies on 255 x 1 taking this path.
  Ref<TTexture> line = CreateTexture(256, 1, 4);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->Target(), GL_TEXTURE_1D);
  EXPECT_EQ(line->Format(0), GL_RGBA8);
  // Sizes of 0 or less, or above the maximum, give Null without a message.
  const int max = GLMaxTextureSize();
  for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 4}, {max + 1, 4}, {4, max + 1}})
    EXPECT_EQ(Printed([&] { EXPECT_FALSE(CreateTexture(w, h, 4)) << w << "x" << h; }), "");
  // Codes 0 and 12 lie just outside 1 to 11. They throw EngineError instead of returning Null,
  // which a script sees as an error it can catch.
  EXPECT_THROW(CreateTexture(4, 4, 12), EngineError);
  EXPECT_THROW(CreateTexture(4, 4, 0), EngineError);
}

TEST_F(TextureTest, VendorDependentFormats) {
  const int saved = ShaderModel4Supported;
  struct Case {
    int vendor, sm4, code, internal;
  } cases[] = {{1, 1, 7, GL_LUMINANCE16F_ARB},  {1, 0, 7, GL_RGBA32F_ARB},  {2, 1, 7, GL_LUMINANCE32F_ARB},
               {1, 1, 11, GL_LUMINANCE32F_ARB}, {1, 0, 11, GL_RGBA32F_ARB}, {2, 0, 11, GL_LUMINANCE32F_ARB}};
  // Vendor 1 with shader model 4 gets a 16-bit luminance format for code 7 but keeps 32-bit for
  // code 11. Without it, both codes become RGBA32F. Vendor 2 keeps LUMINANCE32F either way.
  for (const Case& c : cases) {
    SetGPUVendorForTesting(c.vendor);
    ShaderModel4Supported = c.sm4;
    Ref<TTexture> t = CreateTexture(4, 4, c.code);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Format(0), c.internal) << c.vendor << " " << c.sm4 << " " << c.code;
  }
  ShaderModel4Supported = saved;
  // Mipmaps: glGenerateMipmap, or GL_GENERATE_MIPMAP on vendor class 2.
  for (int vendor : {3, 2}) {
    SetGPUVendorForTesting(vendor);
    Ref<TTexture> t = CreateTexture(8, 8, 4);
    t->GenMipMaps();
    EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), vendor == 3 ? 1 : 0) << vendor;
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP), vendor == 2 ? 1 : 0) << vendor;
  }
}

TEST_F(TextureTest, BindAppliesFilterWrapsAndAnisotropy) {
  Ref<TTexture> t = CreateTexture(4, 4, 4);
  // SetFilter writes the bound texture's parameters at once. TFilter only changes what the next
  // Bind applies, which is why the minification filter changes only after Bind(0).
  t->SetFilter(1);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  TFilter(1);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);  // until the next Bind
  t->Bind(0);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  TFilter(0);
  t->SetFilter(3);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  t->SetFilter(0);  // leaves the filters as they are
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  // Each flag chooses clamp-to-edge for 1 and repeat for 0, for S, T and R in that order.
  t->Clamp(1, 0, 1);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_REPEAT);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R), GL_CLAMP_TO_EDGE);
  // A unit other than 0 is used for the bind and unit 0 is active again afterwards.
  t->Bind(5);
  // Bind leaves unit 0 active, so the test selects unit 5 itself to read that unit's binding and
  // then selects 0 again.
  EXPECT_EQ(test::GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  glActiveTexture(GL_TEXTURE5);
  EXPECT_EQ(test::GetInt(GL_TEXTURE_BINDING_2D), t->Index());
  glActiveTexture(GL_TEXTURE0);
  BindTexture(nullptr, 5);
  glActiveTexture(GL_TEXTURE5);
  EXPECT_EQ(test::GetInt(GL_TEXTURE_BINDING_2D), 0);
  glActiveTexture(GL_TEXTURE0);

  ASSERT_EQ(AFilterSupported(), 1);
  ASSERT_EQ(MaxAFilter(), 16);
  // 16 equals the reported maximum and is accepted, while 0 is raised to 1.
  AFilter(16);
  EXPECT_EQ(textureanisotropy, 16);
  AFilter(0);
  EXPECT_EQ(textureanisotropy, 1);
  AFilter(4);
  // The value set by AFilter(4) reaches the texture only through this Bind.
  t->Bind(0);
  GLfloat anisotropy = 0;
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
  EXPECT_EQ(anisotropy, 4);
  // The lowered maximum of 8 makes AFilter(16) a no-op. The override is set back to 0 before
  // AFilter(1) restores the default.
  SetMaxAFilterForTesting(8);
  AFilter(16);  // above this GPU's maximum: unchanged
  EXPECT_EQ(textureanisotropy, 4);
  SetMaxAFilterForTesting(0);
  AFilter(1);
  // MaxTextureUnits reports the GL count of image units, capped at 32.
  EXPECT_EQ(MaxTextureUnits(), std::min(32, GLMaxTextureImageUnits()));
  EXPECT_EQ(MaxTextureSize(), GLMaxTextureSize());
}

// AFilter is for surface textures: a texture one texel wide or high (a driver faulted
// compiling the sampler of one drawn anisotropically) and a render target get none.
TEST_F(TextureTest, OnlySurfaceTexturesAreFilteredAnisotropically) {
  // Format 7 is used for every case. 64 x 2 shows that two texels high already gets the full 8,
  // and passtexture set to true marks the render target.
  AFilter(8);
  struct Case {
    int width, height;
    bool renderTarget;
    GLenum target;
    float anisotropy;
  } cases[] = {{255, 1, false, GL_TEXTURE_1D, 1},
               {1, 64, false, GL_TEXTURE_2D, 1},
               {64, 2, false, GL_TEXTURE_2D, 8},
               {64, 64, false, GL_TEXTURE_2D, 8},
               {64, 64, true, GL_TEXTURE_2D, 1}};
  for (const Case& c : cases) {
    Ref<TTexture> t = CreateTexture(c.width, c.height, 7);
    ASSERT_TRUE(t);
    t->reference->passtexture = c.renderTarget;
    t->Bind(0);
    GLfloat anisotropy = 0;
    // The 255 x 1 case was bound as 1D, so its parameter must be read from GL_TEXTURE_1D.
    glGetTexParameterfv(c.target, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(anisotropy, c.anisotropy) << c.width << " x " << c.height << (c.renderTarget ? " target" : "");
  }
  AFilter(1);
}

TEST_F(TextureTest, HandlesCountAndTheLastOneFreesTheTexture) {
  Ref<TTexture> a = CreateTexture(4, 4, 4);
  Ref<TTextureReference> r = a->reference;
  // Instance adds a strong handle on the same reference, giving a count of 2.
  Ref<TTexture> b = r->Instance();
  EXPECT_EQ(r->refcount, 2);
  Ref<TTexture> weak = New<TTexture>();
  weak->reference = r;
  weak->isweakreference = 1;
  weak->Free();  // does not lower the count
  EXPECT_EQ(r->refcount, 2);
  // Freeing a empties that handle only; b keeps the GL texture alive.
  a->Free();
  EXPECT_EQ(a->IsValid(), 0);
  EXPECT_EQ(b->IsValid(), 1);
  // The GL name is kept before the collector zeroes _index, so glIsTexture can prove that the
  // texture was deleted.
  const GLuint name = GLuint(r->_index);
  b = nullptr;  // destroyed by the collector, which frees the reference
  GCCollect();
  EXPECT_EQ(r->refcount, 0);
  EXPECT_EQ(r->_index, 0);
  EXPECT_EQ(glIsTexture(name), GL_FALSE);
  // A weak handle on a reference with no strong handle left frees it.
  Ref<TTexture> c = CreateTexture(4, 4, 4);
  Ref<TTexture> w2 = New<TTexture>();
  w2->reference = c->reference;
  w2->isweakreference = 1;
  Ref<TTextureReference> r2 = c->reference;
  // c still points at the reference but is no longer counted. When w2 is freed it finds a count of
  // 0 and deletes the texture.
  --r2->refcount;
  w2->Free();
  EXPECT_EQ(r2->_index, 0);
  // A handle without a reference answers nothing.
  Ref<TTexture> empty = New<TTexture>();
  // The same answers come from NewTTexture in a script.
  EXPECT_EQ(empty->IsValid(), 0);
  EXPECT_EQ(empty->Bind(3), 0);
  EXPECT_EQ(empty->Name(), "");
  EXPECT_FALSE(empty->GetPixels());
  EXPECT_EQ(empty->Save(dir / "x.png"), 0);
}

TEST_F(TextureTest, PixelsRoundTripAnyWidthAndRestoreThePixelStore) {
  // These unusual store values are set before any upload or read-back. Width 5 in RGB888 makes
  // 15-byte rows, which fit neither alignment. A row length of 3 would make rows overlap if the
  // code used the caller's values.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
  const struct {
    int in, out;
  } formats[] = {{PF_I8, PF_I8},
                 {PF_A8, PF_A8},
                 {PF_BGR888, PF_RGB888},
                 {PF_RGB888, PF_RGB888},
                 {PF_BGRA8888, PF_RGBA8888},
                 {PF_RGBA8888, PF_RGBA8888}};
  for (const auto& f : formats) {
    for (int width : {1, 3, 5, 7}) {
      Ref<TPixmap> p = CreatePixmap(width, 3, f.in);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x) {
          const int v = 10 + 40 * x + 7 * y;
          // For I8 all three channels carry v, so the single channel keeps it. The other formats
          // get distinct R, G and B, and an alpha that changes by row.
          p->WritePixel(x, y, f.in == PF_I8 ? MakeARGB(v, v, v, 255) : MakeARGB(v, 255 - v, v / 2, 128 + y));
        }
      // SetPixels resizes the 2 x 2 texture to the pixmap's size, as Width() then shows.
      Ref<TTexture> t = CreateTexture(2, 2, 4);
      t->SetPixels(p.get(), 0, 0);
      EXPECT_EQ(t->Width(), width);
      Ref<TPixmap> back = t->GetPixels(0, 0);
      ASSERT_TRUE(back);
      // BGR and BGRA come back as RGB and RGBA. Each expected pixel is therefore converted to the
      // output format before the comparison.
      ASSERT_EQ(back->format, f.out) << f.in;
      ASSERT_EQ(back->width, width);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(back->ReadPixel(x, y), ConvertPixmap(p.get(), f.out)->ReadPixel(x, y))
              << "format " << f.in << " width " << width << " at " << x << "," << y;
    }
  }
  EXPECT_EQ(test::GetInt(GL_UNPACK_ALIGNMENT), 1);
  EXPECT_EQ(test::GetInt(GL_PACK_ALIGNMENT), 8);
  EXPECT_EQ(test::GetInt(GL_UNPACK_ROW_LENGTH), 3);
  // The context outlives this test, and TexelsOf sets only the pack state, so both values go back
  // to the GL defaults of 4 and 0.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

TEST_F(TextureTest, ReadBackOfLevelsDepthAndUnreadableFormats) {
  // A level is read at its own size.
  Ref<TTexture> t = CreateTexture(8, 4, 4);
  t->GenMipMaps();
  // The first argument is the level: level 1 of 8 x 4 is 4 x 2.
  Ref<TPixmap> level1 = t->GetPixels(1, 0);
  ASSERT_TRUE(level1);
  EXPECT_EQ(level1->width, 4);
  EXPECT_EQ(level1->height, 2);
  // Depth reads as grey.
  Ref<TTexture> depth = CreateTexture(3, 2, 5);
  std::vector<float> values = {0, 0.5f, 1, 1, 0.5f, 0};
  // Row 0 gets 0, 0.5 and 1, which must read back as black, a grey near 128 and white in an RGB888
  // pixmap.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, 2, GL_DEPTH_COMPONENT, GL_FLOAT, values.data());
  Ref<TPixmap> grey = depth->GetPixels(0, 0);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->format, PF_RGB888);
  EXPECT_EQ(uint32_t(grey->ReadPixel(0, 0)), 0xFF000000u);
  EXPECT_EQ(uint32_t(grey->ReadPixel(2, 0)), 0xFFFFFFFFu);
  EXPECT_NEAR(grey->ReadPixel(1, 0) & 255, 128, 1);
  // Float formats have no 8-bit read-back: Null, and Save writes nothing.
  Ref<TTexture> floats = CreateTexture(4, 4, 8);
  EXPECT_FALSE(floats->GetPixels(0, 0));
  EXPECT_EQ(floats->Save(dir / "f.png"), 0);
  // An empty temporary path fails this check, instead of the test looking for f.png in the working
  // directory.
  EXPECT_FALSE(dir.path().empty() || std::filesystem::exists(dir.path() / "f.png"));
  // The texture is readable, but .xyz has no writer.
  EXPECT_EQ(t->Save(dir / "t.xyz"), 0);
}

// Uniform colours survive every writer exactly (DXT included: one 565 colour).
TEST_F(TextureTest, SaveWritesEachFormatAndDDSLoadsBack) {
  Ref<TPixmap> p = CreatePixmap(6, 5, PF_RGBA8888);
  p->ClearPixels(int(tools::FixtureExpand565(tools::FixtureTo565(0xFF4080C0u))));
  Ref<TTexture> t = CreateTexture(6, 5, 4);
  t->SetPixels(p.get(), 0, 0);
  // "PNG" shows that the extension is matched without regard to case. Alpha is masked off before
  // the comparison, and only jpg gets a tolerance of 3 per channel.
  for (const char* ext : {"png", "PNG", "bmp", "tga", "jpg"}) {
    const std::string path = dir / (std::string("saved.") + ext);
    ASSERT_EQ(t->Save(path), 1) << ext;
    Ref<TPixmap> back = LoadPixmap(path);
    ASSERT_TRUE(back) << ext;
    EXPECT_EQ(back->width, 6);
    EXPECT_EQ(back->height, 5);
    const uint32_t want = uint32_t(p->ReadPixel(2, 3)) & 0xFFFFFF, got = uint32_t(back->ReadPixel(2, 3)) & 0xFFFFFF;
    for (int shift : {0, 8, 16})
      EXPECT_NEAR(int((got >> shift) & 255), int((want >> shift) & 255), ext[0] == 'j' ? 3 : 0) << ext;
  }
  // SaveTexture writes DXT5 with a mipmap chain. The 6 x 5 image is stored 8 wide, so the chain
  // runs 8, 4, 2 and 1, and level 3 is 1 wide.
  ASSERT_EQ(SaveTexture(t.get(), dir / "saved.dds"), 1);
  Ref<TTexture> loaded = LoadTexture(dir / "saved.dds", 0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Width(), 8);  // the writer rounds sizes up to multiples of 4
  EXPECT_EQ(loaded->Format(0), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
  Ref<TPixmap> back = loaded->GetPixels(0, 0);
  ASSERT_TRUE(back);
  // Both pixels lie inside the 6 x 5 image; the padding columns 6 and 7 are not compared.
  EXPECT_EQ(back->ReadPixel(3, 2), p->ReadPixel(3, 2));
  EXPECT_EQ(back->ReadPixel(5, 4), p->ReadPixel(5, 4));
  EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 1);  // the mipmap chain came along
}

// ---- DDS files ------------------------------------------------------------------

uint32_t LevelColour(int face, int level) {
  // Channels the 565 form keeps exactly: red steps by 32 per level, green by 64 per face.
  const uint32_t r = 255 - 32u * uint32_t(level), g = 64u * uint32_t(face) + 3 * uint32_t(face != 0);
  // Face 1 at level 2 gives red 255 - 64 = 191 and green 64 + 3 = 67. Face 5 would give green 323,
  // which is held at 255.
  return 0xFF000000u | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | 0x40;
}

// BGR stores no alpha and reads opaque. DXT1 and DXT1A read opaque 565 colours here. DXT3 keeps
// the top 4 bits of alpha: 0x7F >> 4 = 7, times 17 gives 119. DXT5 keeps the alpha byte as
// written.
uint32_t Expected(DDSKind kind, uint32_t argb) {
  if (kind == DDSKind::BGR) return argb | 0xFF000000u;
  if (kind == DDSKind::BGRA) return argb;
  const uint16_t c = tools::FixtureTo565(argb);
  if (kind == DDSKind::DXT1 || kind == DDSKind::DXT1A) return tools::FixtureExpand565(c, 255);
  const uint32_t a = kind == DDSKind::DXT3 ? ((argb >> 28) * 17) : (argb >> 24);
  return tools::FixtureExpand565(c, a);
}

TEST_F(TextureTest, DDSLevelsLoadWithTheirFormatAndTexels) {
  struct Case {
    DDSKind kind;
    uint32_t w, h, mips;
    int internal;
  } cases[] = {
      {DDSKind::BGR, 5, 3, 1, GL_RGB8},
      {DDSKind::BGRA, 16, 8, 5, GL_RGBA8},
      {DDSKind::DXT1, 16, 16, 5, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
      {DDSKind::DXT1A, 16, 16, 5, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
      {DDSKind::DXT3, 16, 8, 5, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
      {DDSKind::DXT5, 8, 8, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
  };
  int n = 0;
  for (const Case& c : cases) {
    DDSFixtureSpec s;
    s.kind = c.kind;
    s.width = c.w;
    s.height = c.h;
    s.mipCount = c.mips;
    // Level 1 gets alpha 0x7F, so it shows how each kind treats partial alpha. The uncompressed
    // kinds use a per-texel pattern, so texel positions are checked as well.
    s.colour = [](int face, int level) { return LevelColour(face, level) & (level == 1 ? 0x7FFFFFFFu : ~0u); };
    // x * 0x10 + y * 0x1000 flips low bits of blue and green, so that no two texels of a row or
    // column are equal.
    s.pixel = [](int, int level, int x, int y) { return LevelColour(0, level) ^ uint32_t(x * 0x10 + y * 0x1000); };
    if (c.kind != DDSKind::BGR && c.kind != DDSKind::BGRA) s.pixel = nullptr;
    const std::string path = Write("level" + std::to_string(n++) + ".dds", tools::MakeDDSFixture(s));
    Ref<TTexture> t = LoadTexture(path, 0);
    ASSERT_TRUE(t) << path;
    EXPECT_EQ(t->Target(), GL_TEXTURE_2D);
    EXPECT_EQ(t->Width(), int(c.w));
    EXPECT_EQ(t->Height(), int(c.h));
    EXPECT_EQ(t->Format(0), c.internal);
    // Files with more than one level get filter 0, and single-level files get the 2 that
    // CreateTexture uses.
    EXPECT_EQ(t->reference->filter, c.mips == 1 ? 2 : 0);
    EXPECT_EQ(t->Name(), path);
    uint32_t w = c.w, h = c.h;
    for (int level = 0; level < int(c.mips); ++level) {
      const std::vector<uint32_t> texels = TexelsOf(GL_TEXTURE_2D, level, int(w), int(h));
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          uint32_t want = s.pixel ? s.pixel(0, level, int(x), int(y)) : s.colour(0, level);
          want = Expected(c.kind, want);
          // On DXT1A, level 1's halved alpha reads back as 0 with black colour.
          if (c.kind == DDSKind::DXT1A && level == 1) want = 0;  // transparent black
          ASSERT_EQ(texels[y * w + x], want) << path << " level " << level << " at " << x << "," << y;
        }
      // Each level halves and stops at 1: 16 x 8 goes to 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
}

// Green differs per face and red per level, so the first and last texel of each face and level
// show that each was uploaded to its own place. Wrapping is clamped without a call to Clamp.
TEST_F(TextureTest, DDSCubeMapsLoadFaceByFaceAndStayClamped) {
  for (DDSKind kind : {DDSKind::DXT5, DDSKind::BGRA}) {
    DDSFixtureSpec s;
    s.kind = kind;
    s.width = s.height = 8;
    s.mipCount = 2;
    s.cube = true;
    s.colour = LevelColour;
    const std::string path = Write(kind == DDSKind::DXT5 ? "cube5.dds" : "cubea.dds", tools::MakeDDSFixture(s));
    Ref<TTexture> t = LoadTexture(path, 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Target(), GL_TEXTURE_CUBE_MAP);
    t->Bind(0);
    EXPECT_EQ(TexParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(TexParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    for (int face = 0; face < 6; ++face)
      for (int level = 0; level < 2; ++level) {
        const int side = 8 >> level;
        const std::vector<uint32_t> texels = TexelsOf(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, side,
                                                      side);
        EXPECT_EQ(texels[0], Expected(kind, LevelColour(face, level))) << face << " " << level;
        EXPECT_EQ(texels.back(), Expected(kind, LevelColour(face, level))) << face << " " << level;
      }
  }
}

// At quality 2 the 1024 file opens at 512, with level 9 as its 1-wide end and the colour of the
// file's level 1 at the new level 0. Quality 3 turns the 128 file into 64.
TEST_F(TextureTest, TextureQualityDropsTopLevels) {
  DDSFixtureSpec s;
  s.kind = DDSKind::DXT5;
  s.width = s.height = 1024;
  s.mipCount = 11;
  s.colour = LevelColour;
  const std::string big = Write("big.dds", tools::MakeDDSFixture(s));
  s.kind = DDSKind::BGRA;
  s.width = s.height = 128;
  s.mipCount = 8;
  const std::string small = Write("small.dds", tools::MakeDDSFixture(s));
  SetTextureQuality(2);
  Ref<TTexture> t = LoadTexture(big, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Width(), 512);
  EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 512);
  EXPECT_EQ(LevelParameter(GL_TEXTURE_2D, 9, GL_TEXTURE_WIDTH), 1);
  EXPECT_EQ(TexelsOf(GL_TEXTURE_2D, 0, 512, 512)[0], Expected(DDSKind::DXT5, LevelColour(0, 1)));
  SetTextureQuality(3);
  Ref<TTexture> u = LoadTexture(small, 0);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Width(), 64);
  // BGRA keeps colours exactly, so LevelColour is compared without Expected.
  EXPECT_EQ(TexelsOf(GL_TEXTURE_2D, 0, 64, 64)[0], LevelColour(0, 1));
  SetTextureQuality(1);
}

// A refused file prints exactly one warning with flag 0. With flag 1 it prints only the loading
// line.
TEST_F(TextureTest, RefusedAndDamagedFilesGiveNullAndTheirWarnings) {
  const std::string good = tools::MakeDDSFixture([] {
    DDSFixtureSpec s;
    s.kind = DDSKind::DXT1;
    s.width = s.height = 8;
    s.mipCount = 4;
    return s;
  }());
  DDSFixtureSpec volume;
  volume.extraCaps2 = 0x200000;
  DDSFixtureSpec flat;
  flat.height = 1;
  DDSFixtureSpec ati;
  ati.kind = DDSKind::DXT5;
  ati.fourCC = "ATI2";
  DDSFixtureSpec noNegY;
  noNegY.cube = true;
  noNegY.faceFlags = 0xFC00 & ~0x2000u;
  DDSFixtureSpec wide;
  wide.kind = DDSKind::DXT1;
  // levels = 0 with a width one above the maximum checks the size limit on a file that is
  // otherwise plain.
  wide.width = uint32_t(GLMaxTextureSize()) + 1;
  wide.levels = 0;
  const std::pair<const char*, std::string> refused[] = {
      {"volume.dds", tools::MakeDDSFixture(volume)}, {"flat.dds", tools::MakeDDSFixture(flat)},
      {"ati.dds", tools::MakeDDSFixture(ati)},       {"noneg.dds", tools::MakeDDSFixture(noNegY)},
      {"wide.dds", tools::MakeDDSFixture(wide)},     {"short.dds", "DDS"},
      {"magic.dds", "XDS " + good.substr(4)},        {"empty.r16", ""},
      {"odd.r16", std::string(131070, '\0')},
  };
  for (const auto& [name, bytes] : refused) {
    const std::string path = Write(name, bytes);
    Ref<TTexture> t;
    const std::string out = Printed([&] { t = LoadTexture(path, 0); });
    EXPECT_FALSE(t) << name;
    EXPECT_NE(out.find("Warning: Failed to load texture \"" + path + "\".\n"), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "Warning"), 1u) << out;
    EXPECT_EQ(Printed([&] { LoadTexture(path, 1); }), "Loading texture \"" + path + "\"...\n") << name;
  }
  // The whole file loaded just before its cut copy: what a reader keeps from the last
  // load must not fill in the cut bytes.
  EXPECT_TRUE(LoadTexture(Write("whole.dds", good), 1));
  const std::pair<const char*, std::string> damaged[] = {
      {"cut.dds", good.substr(0, good.size() - 3)},
      {"header.dds", good.substr(0, 100)},
  };
  for (const auto& [name, bytes] : damaged) {
    const std::string path = Write(name, bytes);
    const std::string out = Printed([&] { EXPECT_FALSE(LoadTexture(path, 0)); });
    EXPECT_NE(out.find("Warning: Damaged texture file \"" + path + "\": "), std::string::npos) << out;
    EXPECT_NE(out.find("Warning: Failed to load texture \"" + path + "\"."), std::string::npos) << out;
    EXPECT_EQ(Printed([&] { LoadTexture(path, 1); }), "Loading texture \"" + path + "\"...\n") << name;
  }
  // For a copy 3 bytes short, the warning ends with the offset of the file's last 8 bytes, then 8,
  // then the copy's length.
  EXPECT_NE(Printed([&] {
              LoadTexture(Write("cut2.dds", good.substr(0, good.size() - 3)), 0);
            }).find(": " + std::to_string(good.size() - 8) + ", 8, " + std::to_string(good.size() - 3) + "\n"),
            std::string::npos);
  // Missing paths report the caller's path; an extension without a loader warns even
  // when quiet.
  EXPECT_EQ(Printed([&] { LoadTexture("abstract::nothing_here.dds", 0); }),
            "Warning: Failed to load texture \"abstract::nothing_here.dds\": Path not found.\n");
  // With flag 1 a missing path prints nothing at all. Below, a file with no loader for its
  // extension still warns.
  EXPECT_EQ(Printed([&] { LoadTexture("abstract::nothing_here.dds", 1); }), "");
  const std::string png = Write("image.png", "x");
  EXPECT_EQ(Printed([&] { LoadTexture(png, 1); }),
            "Warning: Failed to load texture \"" + png + "\": No loader available for extension.\n");
}

// The second load of the same path prints nothing and shares the first reference. Registering that
// reference as a global object lets the test show that freeing it clears the entry too.
TEST_F(TextureTest, CacheSharesReferencesUntilTheLastHandleGoes) {
  const std::string path = Write("shared.dds", tools::MakeDDSFixture(DDSFixtureSpec{}));
  Ref<TTexture> a, b;
  std::string out = Printed([&] { a = LoadTexture(path, 0); });
  EXPECT_EQ(out, "Loading texture \"" + path + "\"...\n");
  out = Printed([&] { b = LoadTexture(path, 0); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(a->reference, b->reference);
  EXPECT_EQ(a->reference->refcount, 2);
  EXPECT_EQ(TTextureReference::Find(path), a->reference.get());
  SetGlobalObject(path, a->reference.get());
  a->Free();
  out = Printed([&] {
    b->Free();
    GCCollect();
  });
  EXPECT_EQ(TTextureReference::Find(path), nullptr);
  EXPECT_EQ(GetGlobalObject(path), nullptr);
  a = b = nullptr;
  // The deletion line may appear at either collection, but it must appear once in all.
  out += Printed([] { GCCollect(); });
  EXPECT_EQ(out, "Deleting texture reference \"" + path + "\"\n");
  // The reference is no longer cached, so loading prints the loading line again.
  EXPECT_EQ(Printed([&] { a = LoadTexture(path, 0); }), "Loading texture \"" + path + "\"...\n");
}

TEST_F(TextureTest, RawHeightFieldsLoadAsOneFloatChannel) {
  // 256 x 256 samples of 2 bytes make 131072 bytes.
  const std::string r16 = Write("height.r16",
                                tools::MakeRawFixture(256, false, [](int x, int y) { return x + 256 * y; }));
  ASSERT_EQ(std::filesystem::file_size(dir.path() / "height.r16"), 131072u);
  Ref<TTexture> t = LoadTexture(r16, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Width(), 256);
  EXPECT_EQ(t->Height(), 256);
  EXPECT_EQ(t->Format(0), GL_LUMINANCE32F_ARB);
  EXPECT_EQ(t->reference->filter, 2);
  std::vector<float> values(256 * 256);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_FLOAT, values.data());
  // Texel (3, 2) holds 3 + 512 = 515, stored as 515 / 65535, so scaling it back gives 515.
  EXPECT_FLOAT_EQ(values[3 + 256 * 2] * 65535.0f, 3 + 256 * 2);
  EXPECT_FLOAT_EQ(values[255 + 256 * 255] * 65535.0f, 65535);
  const std::string r32 = Write("height.r32",
                                tools::MakeRawFixture(64, true, [](int x, int y) { return x * 0.5 - y; }));
  Ref<TTexture> f = LoadTexture(r32, 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Width(), 64);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_FLOAT, values.data());
  // The r32 file keeps floats as written: 5 * 0.5 - 7 = -4.5.
  EXPECT_FLOAT_EQ(values[5 + 64 * 7], 2.5f - 7);
  const std::string raw = Write("height.raw", tools::MakeRawFixture(2, false, [](int, int) { return 1; }));
  EXPECT_TRUE(LoadTexture(raw, 0));
}

// The readers with the GL upload behind them, over mutated fixtures (run under the
// sanitizers too): a file cut short is refused, and a texture that loads was handed to
// GL whole, at the size it records, without a GL error.
TEST_F(TextureTest, ReadersSurviveSeededMutations) {
  // The fixed seed makes each run replay the same 300 rounds. The seeds cover every kind but
  // DXT1A, with BGRA as a 16 x 16 cube.
  std::mt19937 random(99);
  std::vector<std::string> seeds;
  for (DDSKind k : {DDSKind::BGR, DDSKind::BGRA, DDSKind::DXT1, DDSKind::DXT3, DDSKind::DXT5}) {
    DDSFixtureSpec s;
    s.kind = k;
    s.cube = k == DDSKind::BGRA;
    s.width = 16;
    s.height = s.cube ? 16 : 8;
    s.mipCount = 5;
    seeds.push_back(tools::MakeDDSFixture(s));
  }
  int loaded = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string& seed = seeds[random() % seeds.size()];
    std::string bytes = seed;
    if (random() % 2) {
      // The new length ranges from 0 to the full size. Only strictly shorter copies must be
      // refused.
      bytes.resize(random() % (bytes.size() + 1));
    } else {
      // A third of the values are any 32 bits, and the rest are below 70. Index k from 0 to 30
      // overwrites bytes 4 + 4k to 7 + 4k, from byte 4 up to byte 127, leaving the 4-byte magic
      // untouched.
      const uint32_t v = random() % 3 == 0 ? uint32_t(random()) : uint32_t(random() % 70);
      std::memcpy(&bytes[4 + 4 * (random() % 31)], &v, 4);
    }
    const std::string path = dir.Write("m.dds", bytes);
    // A clean error state before the load ties any GL error after it to this load. The captured
    // output only silences the warnings.
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    testing::internal::CaptureStdout();
    Ref<TTextureReference> r = LoadDDSTexture(path, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "round " << round;
    if (bytes.size() < seed.size()) {
      EXPECT_FALSE(r) << "round " << round << ": cut to " << bytes.size();
    }
    if (!r) continue;
    ++loaded;
    const GLenum target = GLenum(r->_target);
    glBindTexture(target, GLuint(r->_index));
    // Level sizes of a cube are kept per face, so +X stands for level 0.
    const GLenum level0 = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target;
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(level0, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(level0, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, r->_width) << "round " << round;
    EXPECT_EQ(height, r->_height) << "round " << round;
    glBindTexture(target, 0);
  }
  // More than 10 loaded files are required so the size checks after continue really ran.
  EXPECT_GT(loaded, 10) << "mutations that keep a loadable file";
  GCCollect();
}

}  // namespace
}  // namespace gh
