// Materials on llvmpipe: the GL state Enable leaves and Disable restores, textures by
// unit and tag, ".mat" files with textures and their default shaders, and quads drawn
// with every mesh shader the engine ships.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "assets/material.h"
#include "assets/material_commands.h"
#include "assets/material_file.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/texture.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "foundation/global_variables.h"
#include "math/tvec.h"
#include "platform/gl_caps.h"
#include "platform/pixmap.h"
#include "support/temp_dir.h"
#include "texture_test_support.h"
#include "tools/dds_fixture.h"

namespace gh {
namespace {

using test::GetInt;
using test::Printed;
using test::TexParameter;

// Queries the live context, so each check shows what Enable or Disable actually left in place.
bool Enabled(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

// Reads the fixed-function current colour set by glColor4f; the tests compare all four components
// exactly.
std::array<float, 4> CurrentColor() {
  std::array<float, 4> c{};
  glGetFloatv(GL_CURRENT_COLOR, c.data());
  return c;
}

// Each test starts from a known GL state: culling and depth test on, depth writes on, blending off
// with a pass-through blend function, and a grey current colour. Any change a material's Enable or
// Disable makes therefore stands out against this baseline.
class MaterialTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Comes before the GL calls below, which need a current context.
    test::OpenTestWindow();
    // Lets "abstract::" shader names such as abstract::mesh.vert resolve to the engine's shipped
    // shaders.
    RegisterAbstractPath(GH_SOURCE_DIR "/data/app/Shaders");
    // The flag decides whether StatesAreSetAndRestored can query per-buffer colour write masks.
    DrawBuffers2Supported = GLExtensionSupported("GL_EXT_draw_buffers2");  // as the renderer start-up finds it
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // BlendModes expects this same pair for its mode 5, so that case only shows that blending was
    // switched on.
    glBlendFunc(GL_ONE, GL_ZERO);
    // A grey no material sets, so the tests can tell whether Enable set the colour or left it
    // alone.
    glColor4f(0.2f, 0.2f, 0.2f, 0.2f);
  }
  void TearDown() override {
    // Unbinds any shader a test left and collects, so references the test released are deleted
    // before the next test.
    SetShader(nullptr);
    glDisable(GL_DEPTH_TEST);
    GCCollect();
  }
  // A 2 x 2 texture of one colour.
  static Ref<TTexture> Solid(uint32_t argb) {
    Ref<TPixmap> p = CreatePixmap(2, 2, PF_RGBA8888);
    p->ClearPixels(int(argb));
    Ref<TTexture> t = CreateTexture(2, 2, 4);
    // Uploads the pixmap at offset 0,0, filling the whole 2 x 2 texture.
    t->SetPixels(p.get(), 0, 0);
    return t;
  }
  // Holds the .mat and .dds files that MatFilesLoadTexturesAndDefaultShaders writes and registers.
  test::TempDir dir{"ghmaterial"};
};

TEST_F(MaterialTest, ANewMaterialSetsOnlyItsColourAndTextures) {
  Ref<TMaterial> m = CreateMaterial();
  Ref<TTexture> t = Solid(0xFFFFFFFF);
  // With nothing bound beforehand, the binding check can only pass if Enable bound the texture.
  glBindTexture(GL_TEXTURE_2D, 0);
  m->SetTexture(t.get(), 0);
  // Expected: the colour turns white and the texture is bound on unit 0 with repeat wrapping. The
  // active unit is left at 0, and culling and depth test stay as the fixture set them.
  m->Enable();
  EXPECT_EQ(CurrentColor(), (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_TRUE(Enabled(GL_CULL_FACE));
  EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
  EXPECT_FALSE(Enabled(GL_BLEND));
  EXPECT_FALSE(Enabled(GL_POLYGON_OFFSET_FILL));
  EXPECT_FALSE(Enabled(GL_POLYGON_STIPPLE));
  EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), t->Index());
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  // Disable leaves the colour white; it does not bring back the fixture's grey.
  m->Disable();
  EXPECT_EQ(CurrentColor(), (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_TRUE(Enabled(GL_CULL_FACE));
  GLint depthWrite = 0;
  glGetIntegerv(GL_DEPTH_WRITEMASK, &depthWrite);
  EXPECT_EQ(depthWrite, GL_TRUE);
  // A handle without a reference leaves every state as it found it, also the ones a
  // material's Enable and Disable always set.
  Ref<TMaterial> empty = New<TMaterial>();
  // Non-default colour, depth writes, culling and active unit, so an empty handle that touched any
  // of them would show it.
  glColor4f(0.2f, 0.2f, 0.2f, 0.2f);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glActiveTexture(GL_TEXTURE3);
  empty->Enable();
  empty->Disable();
  EXPECT_EQ(CurrentColor(), (std::array<float, 4>{0.2f, 0.2f, 0.2f, 0.2f}));
  glGetIntegerv(GL_DEPTH_WRITEMASK, &depthWrite);
  EXPECT_EQ(depthWrite, GL_FALSE);
  EXPECT_FALSE(Enabled(GL_CULL_FACE));
  EXPECT_EQ(GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
  // Puts back the fixture's state for TearDown and the remaining check.
  glActiveTexture(GL_TEXTURE0);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  // With no reference, GetKey returns the default it is given.
  EXPECT_EQ(empty->GetKey("a", "b"), "b");
}

TEST_F(MaterialTest, StatesAreSetAndRestored) {
  Ref<TMaterial> m = CreateMaterial();
  // Each field below is turned away from its default; Enable reads them from the reference.
  TMaterialReference& r = *m->reference;
  r.depthmask = 0;
  r.cullface = 0;
  r.depthtest = 0;
  // Overlay shows up as polygon offset fill with factor -1 and units -10.
  r.overlay = 1;
  r.stipple = 1;
  // Index 3 is a draw buffer: only buffer 3's write mask goes off, and buffer 0 keeps writing.
  r.colormask[3] = 0;
  // These are copied into the shaderbumpscale, shaderspecular and shadergloss globals on Enable.
  r.bumpscale = 3;
  r.specular = 4;
  r.gloss = 0.9f;
  const float colour[4] = {0.5f, 0.25f, 1, 0.75f};
  SetMaterialColor(m.get(), colour);
  // Static so the captureless lambdas, which convert to plain function pointers, can still count
  // their calls.
  static int enables = 0, disables = 0;
  // The counts show that the slot 1 callback runs on Enable and the slot 3 callback on Disable.
  SetMaterialCallback(
      m.get(), [](TMaterial*, Object*) { return ++enables; }, 1);
  SetMaterialCallback(
      m.get(), [](TMaterial*, Object*) { return ++disables; }, 3);
  SetMaterialCallback(
      m.get(), [](TMaterial*, Object*) { return 0; }, 9);
  // glPolygonStipple reads its pattern through the unpack state, so these odd values check that
  // setting the stipple leaves them as they were.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  m->Enable();
  EXPECT_EQ(enables, 1);
  GLint depthWrite = 1;
  glGetIntegerv(GL_DEPTH_WRITEMASK, &depthWrite);
  EXPECT_EQ(depthWrite, GL_FALSE);
  EXPECT_FALSE(Enabled(GL_CULL_FACE));
  EXPECT_FALSE(Enabled(GL_DEPTH_TEST));
  EXPECT_TRUE(Enabled(GL_POLYGON_OFFSET_FILL));
  GLfloat offset[2] = {};
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offset[0]);
  glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offset[1]);
  EXPECT_EQ(offset[0], -1);
  EXPECT_EQ(offset[1], -10);
  EXPECT_TRUE(Enabled(GL_POLYGON_STIPPLE));
  GLubyte pattern[128] = {};
  // glGetPolygonStipple writes through the pack state; with 4-byte rows and alignment 4 the 128
  // bytes come back tightly packed.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetPolygonStipple(pattern);
  // 32 rows of 4 bytes; even and odd rows carry the two alternating values, so neighbouring rows
  // differ.
  for (int row = 0; row < 32; ++row)
    for (int b = 0; b < 4; ++b) ASSERT_EQ(pattern[row * 4 + b], row % 2 == 0 ? 0x55 : 0xAA) << row;
  EXPECT_EQ(GetInt(GL_UNPACK_ALIGNMENT), 1);
  EXPECT_EQ(GetInt(GL_UNPACK_ROW_LENGTH), 7);
  // Back to the GL defaults, so later uploads are not read with these odd settings.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  EXPECT_EQ(CurrentColor(), (std::array<float, 4>{0.5f, 0.25f, 1, 0.75f}));
  // Per-buffer write masks can only be queried through EXT_draw_buffers2, so without it these
  // checks are skipped.
  if (DrawBuffers2Supported) {
    GLboolean mask[4] = {};
    glGetBooleanIndexedvEXT(GL_COLOR_WRITEMASK, 3, mask);
    EXPECT_EQ(mask[0], GL_FALSE);
    glGetBooleanIndexedvEXT(GL_COLOR_WRITEMASK, 0, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
  }
  EXPECT_EQ(shaderbumpscale, 3);
  EXPECT_EQ(shaderspecular, 4);
  EXPECT_EQ(shadergloss, 0.9f);
  // Disable should undo every state above and run the slot 3 callback once.
  m->Disable();
  EXPECT_EQ(disables, 1);
  glGetIntegerv(GL_DEPTH_WRITEMASK, &depthWrite);
  EXPECT_EQ(depthWrite, GL_TRUE);
  EXPECT_TRUE(Enabled(GL_CULL_FACE));
  EXPECT_TRUE(Enabled(GL_DEPTH_TEST));
  EXPECT_FALSE(Enabled(GL_POLYGON_OFFSET_FILL));
  EXPECT_FALSE(Enabled(GL_POLYGON_STIPPLE));
  if (DrawBuffers2Supported) {
    GLboolean mask[4] = {};
    glGetBooleanIndexedvEXT(GL_COLOR_WRITEMASK, 3, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
  }
  // Bump scale and specular return to 1 on Disable, but gloss does not.
  EXPECT_EQ(shaderbumpscale, 1);
  EXPECT_EQ(shaderspecular, 1);
  EXPECT_EQ(shadergloss, 0.9f);  // gloss keeps the last material's value
  // Disable left the global at 0.9, so it is set back to 0.5 for later tests.
  shadergloss = 0.5f;
}

// Modes 1 to 5 each map to one source and destination pair; every mode turns blending on, and
// Disable turns it off.
TEST_F(MaterialTest, BlendModes) {
  struct Case {
    int mode;
    GLenum src, dst;
  } cases[] = {{1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
               {2, GL_ONE, GL_ONE},
               {3, GL_ZERO, GL_SRC_COLOR},
               {4, GL_DST_COLOR, GL_SRC_COLOR},
               {5, GL_ONE, GL_ZERO}};
  for (const Case& c : cases) {
    // Reset before each case, so each expected pair comes from that material alone.
    glBlendFunc(GL_ONE, GL_ZERO);
    Ref<TMaterial> m = CreateMaterial();
    m->reference->blendmode = c.mode;
    m->Enable();
    EXPECT_TRUE(Enabled(GL_BLEND)) << c.mode;
    EXPECT_EQ(GetInt(GL_BLEND_SRC), int(c.src)) << c.mode;
    EXPECT_EQ(GetInt(GL_BLEND_DST), int(c.dst)) << c.mode;
    m->Disable();
    EXPECT_FALSE(Enabled(GL_BLEND)) << c.mode;
  }
}

TEST_F(MaterialTest, WrapsByUnitTagsAndClamps) {
  // A texture clamped on s only keeps repeat on t and r through a material that does
  // not clamp it; a material clamping t clamps it while enabled.
  Ref<TTexture> t = Solid(0xFF00FF00);
  // Clamps s only; t and r keep repeat.
  t->Clamp(1, 0, 0);
  Ref<TMaterial> m = CreateMaterial();
  m->SetTexture(t.get(), 2);
  // Unit 2, t axis: a clamp that holds only while the material is enabled.
  m->reference->clampMode[2][1] = 1;
  m->Enable();
  // Texture parameter queries act on the active unit's binding, so unit 2 must be selected first.
  glActiveTexture(GL_TEXTURE2);
  EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), t->Index());
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R), GL_REPEAT);
  glActiveTexture(GL_TEXTURE0);
  m->Disable();
  // After Disable, t is back to repeat, while s keeps the texture's own clamp.
  glActiveTexture(GL_TEXTURE2);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_REPEAT);
  EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R), GL_REPEAT);
  glActiveTexture(GL_TEXTURE0);

  // A tag names a global object holding the texture; one that is no texture, or no
  // object, leaves the unit alone.
  Ref<TTexture> tagged = Solid(0xFFFF0000);
  // Tags are resolved by name when Enable runs, so this object must be set beforehand.
  SetGlobalObject("materialtest", tagged.get());
  Ref<TMaterial> n = CreateMaterial();
  n->reference->texturetag[3] = "materialtest";
  // Names no object; the unit should stay untouched and Enable should not fail.
  n->reference->texturetag[4] = "nothing by that name";
  n->Enable();
  glActiveTexture(GL_TEXTURE3);
  EXPECT_EQ(GetInt(GL_TEXTURE_BINDING_2D), tagged->Index());
  glActiveTexture(GL_TEXTURE0);
  n->Disable();
  // SetMaterialTexture keeps the tag (Disable goes on restoring the tagged texture);
  // SetTexture clears it.
  SetMaterialTexture(n.get(), t.get(), 3);
  // The tag survives and the texture is stored too, so Disable still restores the tagged texture.
  EXPECT_EQ(n->reference->texturetag[3], "materialtest");
  EXPECT_EQ(GetMaterialTexture(n.get(), 3), t.get());
  // SetTexture empties the tag.
  n->SetTexture(t.get(), 3);
  EXPECT_EQ(n->reference->texturetag[3], "");
  // Units outside 0 to 31 are ignored.
  n->SetTexture(t.get(), 32);
  SetMaterialTexture(n.get(), t.get(), -1);
  EXPECT_EQ(n->GetTexture(32), nullptr);
  // Clears the name so no later test resolves it.
  SetGlobalObject("materialtest", nullptr);

  // Keys, names and the last handle.
  n->SetKey("Surface", "stone");
  EXPECT_EQ(GetMaterialKey(n.get(), "Surface", "x"), "stone");
  // Setting a key to the empty string makes it read as unset, so GetKey then returns its default.
  SetMaterialKey(n.get(), "Surface", "");
  EXPECT_EQ(n->GetKey("Surface", "default"), "default");
  // A material from CreateMaterial has no name.
  EXPECT_EQ(MaterialName(n.get()), "");
}

TEST_F(MaterialTest, MatFilesLoadTexturesAndDefaultShaders) {
  // One DDS built from the default spec is written under three names in two folders, so the lookup
  // order decides which file a material gets.
  const std::string dds = tools::MakeDDSFixture(tools::DDSFixtureSpec{});
  dir.Write("mats/local.dds", dds);
  dir.Write("elsewhere/local.dds", dds);
  dir.Write("elsewhere/only.dds", dds);
  // Registering the root lets abstract:: names find files in its subfolders too, as only.dds in
  // elsewhere/ shows.
  RegisterAbstractPath(dir.path().string());
  const std::string diffuse = AbstractPath(dir.Write("mats/diffuse.mat", "texture0=abstract::local.dds\n"));
  const std::string bump = AbstractPath(dir.Write("mats/bump.mat",
                                                  "texture0=local.dds\ntexture1=abstract::only.dds\n"));
  const std::string plain = AbstractPath(dir.Write("mats/plain.mat", "color=1,0,0\n"));
  // Holds both a texture that exists nowhere and a shader line that does not resolve.
  const std::string missing = AbstractPath(dir.Write("mats/missing.mat",
                                                     "texture0=gone.dds\nshader=abstract::nothing.vert,\n"));

  Ref<TMaterial> d;
  std::string out = Printed([&] { d = LoadMaterial(diffuse, 0); });
  ASSERT_TRUE(d) << out;
  // The bare name in the material's own folder wins over the abstract name.
  EXPECT_EQ(d->GetTexture(0)->Name(), AbstractPath(dir / "mats/local.dds"));
  // A single texture and no shader line give the mesh_diffuse shaders; adding texture1 gives the
  // bumpmap ones, and a material without textures gets no shader.
  EXPECT_NE(d->GetShader(0)->reference->vertpath.find("mesh_diffuse.vert"), std::string::npos);
  EXPECT_EQ(d->GetName(), diffuse);
  // One handle holds one count; the second load returns the same reference and prints nothing.
  EXPECT_EQ(d->reference->refcount, 1);
  Ref<TMaterial> again;
  EXPECT_EQ(Printed([&] { again = LoadMaterial(diffuse, 0); }), "");
  EXPECT_EQ(again->reference, d->reference);

  Ref<TMaterial> b = LoadMaterial(bump, 0);
  EXPECT_EQ(b->GetTexture(1)->Name(), AbstractPath(dir / "elsewhere/only.dds"));
  EXPECT_NE(b->GetShader(0)->reference->fragpath.find("mesh_diffuse_bumpmap.frag"), std::string::npos);
  EXPECT_FALSE(LoadMaterial(plain, 0)->GetShader(0));

  // A texture that is nowhere: both attempts warn, then the material's own line; a
  // shader line that does not resolve is an error.
  EXPECT_THROW(Printed([&] { LoadMaterial(missing, 0); }), EngineError);
  const std::string noShader = AbstractPath(dir.Write("mats/noshader.mat", "texture0=gone.dds\n"));
  // Without the shader line the load succeeds, and the missing texture only produces the two
  // warnings checked below.
  out = Printed([&] { EXPECT_TRUE(LoadMaterial(noShader, 0)); });
  EXPECT_NE(out.find("Warning: Failed to load texture \"gone.dds\": Path not found.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Warning: Failed to load texture \"gone.dds\".\n"), std::string::npos) << out;

  // Messages of LoadMaterial itself.
  EXPECT_EQ(Printed([] { EXPECT_FALSE(LoadMaterial("", 0)); }), "");
  EXPECT_EQ(Printed([] { LoadMaterial("abstract::none.mat", 0); }),
            "Warning: Failed to load material \"abstract::none.mat\": Path not found.\n");
  // Flag 1 silences the path-not-found warning, but the no-loader warning below is still printed
  // with that flag.
  EXPECT_EQ(Printed([] { LoadMaterial("abstract::none.mat", 1); }), "");
  const std::string txt = AbstractPath(dir.Write("mats/x.txt", ""));
  EXPECT_EQ(Printed([&] { LoadMaterial(txt, 1); }),
            "Warning: Failed to load material \"" + txt + "\": No loader available for extension.\n");

  // The last handle frees the reference; the collector logs its deletion.
  out = Printed([&] {
    // Dropping both handles before collecting lets the reference be deleted; Find no longer sees
    // it afterwards.
    d = again = nullptr;
    GCCollect();
  });
  EXPECT_EQ(TMaterialReference::Find(diffuse), nullptr);
  EXPECT_NE(out.find("Deleting material reference \"" + diffuse + "\"\n"), std::string::npos) << out;
}

// ---- Drawing with the engine's mesh shaders -------------------------------------

constexpr int kSize = 64;

// Reads one RGBA pixel from the back buffer, whose origin is bottom-left; alignment 1 suits the
// single 4-byte pixel, and alpha is dropped.
std::array<int, 3> PixelAt(int x, int y) {
  unsigned char p[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

// A tolerance of 2 per channel absorbs rounding between float colours and 8-bit pixels.
void ExpectNear(std::array<int, 3> got, std::array<int, 3> want, const std::string& what) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 2) << what << " channel " << c;
}

// The identity with a colour in its fourth row (elements 3, 7, 11, 15), moved by dx.
std::array<float, 16> Instance(float dx, std::array<float, 4> colour) {
  // The colour fills the fourth row, and dx sits at element 12, the x translation in column-major
  // order.
  return {1, 0, 0, colour[0], 0, 1, 0, colour[1], 0, 0, 1, colour[2], dx, 0, 0, colour[3]};
}

// A 64 x 64 viewport with identity matrices, so quad coordinates are clip coordinates; depth,
// culling, stipple and blending are off and the buffer starts black.
class MeshShaderTest : public MaterialTest {
protected:
  void SetUp() override {
    MaterialTest::SetUp();
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_POLYGON_STIPPLE);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Spans x0 to x1 across the full height. Texture unit 0 maps -1..1 to 0..1, and units 2 and 3
  // get fixed vectors along x and y at every corner.
  static void Quad(float x0, float x1) {
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    const float corners[4][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, 1}};
    for (const auto& c : corners) {
      glMultiTexCoord2f(GL_TEXTURE0, (c[0] + 1) / 2, (c[1] + 1) / 2);
      glMultiTexCoord3f(GL_TEXTURE2, 1, 0, 0);
      glMultiTexCoord3f(GL_TEXTURE3, 0, 1, 0);
      glVertex3f(c[0], c[1], 0);
    }
    glEnd();
  }
};

TEST_F(MeshShaderTest, EachShippedShaderDrawsAQuadWithAMaterial) {
  struct Case {
    const char* vert;
    const char* frag;
    int textures;
    std::array<int, 3> want;
  } cases[] = {
      {"abstract::mesh.vert", "abstract::mesh.frag", 1, {128, 128, 64}},
      {"abstract::mesh_shadow.vert", "", 0, {255, 128, 64}},
      {"abstract::mesh_diffuse.vert", "abstract::mesh_diffuse.frag", 1, {128, 128, 64}},
      {"abstract::mesh_diffuse_bumpmap.vert", "abstract::mesh_diffuse_bumpmap.frag", 2, {128, 128, 64}},
  };
  // ARGB FF80FFFF gives red 0.5 and full green and blue. Times the colour (1, 0.5, 0.25) that
  // yields about 128, 128 and 64. The shadow shader uses no texture and gives 255, 128, 64.
  Ref<TTexture> diffuse = Solid(0xFF80FFFF);
  Ref<TTexture> normals = Solid(0xFF8080FF);
  for (const Case& c : cases) {
    glClear(GL_COLOR_BUFFER_BIT);
    Ref<TMaterial> m = CreateMaterial();
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    m->SetColor(colour);
    if (c.textures > 0) m->SetTexture(diffuse.get(), 0);
    if (c.textures > 1) m->SetTexture(normals.get(), 1);
    Ref<TShader> s;
    // GLSL version 120; the loader's output is captured and dropped.
    Printed([&] { s = LoadShader(c.vert, c.frag, "", 120); });
    ASSERT_TRUE(s) << c.vert;
    m->SetShader(s.get(), 0);
    m->Enable();
    // Binds the material's slot 0 shader for the draw.
    SetShader(m->GetShader(0));
    const std::array<float, 16> identity = Instance(0, {1, 1, 1, 1});
    // One instance with the identity matrix and white in the fourth row, so the colour comes from
    // the material and texture alone.
    s->reference->uniform_instancematrix->SetMat4(identity.data(), 1);
    Quad(-1, 1);
    SetShader(nullptr);
    m->Disable();
    // Both the centre and a pixel near the top-left corner are checked, so the quad has to cover
    // the whole view.
    ExpectNear(PixelAt(32, 32), c.want, c.vert);
    ExpectNear(PixelAt(1, 62), c.want, c.vert);
  }
}

TEST_F(MeshShaderTest, InstancesAndBonesPlaceTheGeometry) {
  ASSERT_TRUE(InstancingSupported || GLExtensionSupported("GL_ARB_draw_instanced"));
  // These globals are forced below and restored at the end, so later tests see the real values.
  const int saved[3] = {InstancingSupported, MaxBatchSize, ShaderModel4Supported};
  InstancingSupported = 1;
  MaxBatchSize = 32;
  Ref<TShader> s;
  Printed([&] { s = LoadShader("abstract::mesh.vert", "abstract::mesh.frag", "", 120); });
  ASSERT_TRUE(s);
  SetShader(s.get());
  glColor4f(1, 1, 1, 1);
  // mesh.frag multiplies by the diffuse texture: white, as batches bind without one.
  Ref<TTexture> whiteTexture = Solid(0xFFFFFFFF);
  whiteTexture->Bind(0);
  // Two instances of a quad over the left half: the second moved right, each with its
  // own colour.
  std::array<float, 32> matrices{};
  // The quad spans x -1 to 0, pixels 0 to 31; moved by 1 it covers pixels 32 to 63, so pixel 16
  // tests the red instance and pixel 48 the blue one.
  const std::array<float, 16> left = Instance(0, {1, 0, 0, 1}), right = Instance(1, {0, 0, 1, 1});
  std::memcpy(matrices.data(), left.data(), sizeof left);
  std::memcpy(matrices.data() + 16, right.data(), sizeof right);
  s->reference->uniform_instancematrix->SetMat4(matrices.data(), 2);
  const float quad[8] = {-1, -1, 0, -1, 0, 1, -1, 1};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, quad);
  glNormal3f(0, 0, 1);
  // Draws the four vertices twice, once for each of the two matrices set above.
  glDrawArraysInstancedARB(GL_QUADS, 0, 4, 2);
  glDisableClientState(GL_VERTEX_ARRAY);
  ExpectNear(PixelAt(16, 32), {255, 0, 0}, "first instance");
  ExpectNear(PixelAt(48, 32), {0, 0, 255}, "second instance");

  // Skinning: bone 0 moves the vertex right by 1; the weights come in gl_Color.
  glClear(GL_COLOR_BUFFER_BIT);
  Ref<TTexture> bones = CreateTexture(64, 64, 8);
  bones->SetFilter(3);
  // Column-major, with x translation 1 at element 12; it is uploaded as four RGBA float texels in
  // row 0 of the bone texture.
  std::array<float, 16> bone = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 1, GL_RGBA, GL_FLOAT, bone.data());
  bones->Bind(10);
  whiteTexture->Bind(0);  // making the bone texture bound it on unit 0
  // A non-zero bone count turns skinning on; it is set back to 0 after the draw so later draws are
  // not skinned.
  s->reference->uniform_bonecount->SetFloat(64);
  const std::array<float, 16> white = Instance(0, {1, 1, 1, 1});
  s->reference->uniform_instancematrix->SetMat4(white.data(), 1);
  // Every vertex uses bone 0, and the colour's red gives that bone weight 1. The whole quad moves
  // right by 1, leaving the left half black.
  glVertexAttrib4fARB(GLuint(s->reference->attribute_boneindices->index), 0, 0, 0, 0);
  glColor4f(1, 0, 0, 0);
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) glVertex2f(quad[2 * i], quad[2 * i + 1]);
  glEnd();
  s->reference->uniform_bonecount->SetFloat(0);
  ExpectNear(PixelAt(16, 32), {0, 0, 0}, "left of the bone");
  ExpectNear(PixelAt(48, 32), {255, 255, 255}, "moved by the bone");
  SetShader(nullptr);
  BindTextureReference(*bones->reference, 10);
  glColor4f(1, 1, 1, 1);
  // Restores the globals saved at the start.
  InstancingSupported = saved[0];
  MaxBatchSize = saved[1];
  ShaderModel4Supported = saved[2];
}

}  // namespace
}  // namespace gh
