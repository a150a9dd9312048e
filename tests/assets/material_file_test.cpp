// The ".mat" reader on texts without textures or shaders (no GL needed): how lines are
// cut, how numbers read, and which fields each key sets.
#include "assets/material_file.h"

#include <gtest/gtest.h>

#include <string>

#include "assets/material.h"
#include "math/tvec.h"
#include "platform/engine_error.h"
#include "support/temp_dir.h"

namespace gh {
namespace {

// All reads share one static folder and overwrite m.mat, so each result comes from the text just
// written.
Ref<TMaterialReference> Read(const std::string& text) {
  static test::TempDir dir("ghmat");
  return LoadMaterialMat(dir.Write("m.mat", text));
}

// Keys are trimmed and lower-cased, and quotes around a value are dropped. A value ends at a
// second "=", and "//" starts a comment even inside a path, so "zip::a.pak//b.dds" is cut to
// "zip::a.pak". A line holding only a comment, or no "=", is not parsed.
TEST(MaterialFile, LinesAndNumbers) {
  struct Case {
    const char* line;
    bool parsed;
    const char* key;
    const char* value;
  } cases[] = {
      {"  Gloss = 0.75 // shiny", true, "gloss", "0.75"},
      {"texture0=\"abstract::a.dds\"", true, "texture0", "abstract::a.dds"},
      {"color = 1,2 = 3", true, "color", "1,2"},
      {"// only a comment", false, "", ""},
      {"no equals sign", false, "", ""},
      {"key=", true, "key", ""},
      {"texture0=zip::a.pak//b.dds", true, "texture0", "zip::a.pak"},
      {"\t MyKey =\"Some Value\"\r", true, "mykey", "Some Value"},
  };
  for (const Case& c : cases) {
    std::string key, value;
    ASSERT_EQ(ParseMaterialLine(c.line, &key, &value), c.parsed) << c.line;
    if (!c.parsed) continue;
    EXPECT_EQ(key, c.key) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
  // MaterialInt reads a leading decimal with an optional sign, "$" for hex and "%" for binary. A
  // bad digit right after the prefix, or a space after the sign, gives 0, and 4294967297, which is
  // 2^32 + 1, wraps to 1.
  const std::pair<const char*, int> ints[] = {{"  42abc", 42}, {"-7", -7}, {"$0A", 10},       {"$ff", 255},
                                              {"%101", 5},     {"", 0},    {"x1", 0},         {"+3", 3},
                                              {"%2", 0},       {"$", 0},   {"4294967297", 1}, {"- 5", 0}};
  for (const auto& [text, value] : ints) EXPECT_EQ(MaterialInt(text), value) << text;
  // MaterialFloat stops at the first character that is not part of a number, and text without a
  // number reads as 0.
  EXPECT_EQ(MaterialFloat("0.25x"), 0.25f);
  EXPECT_EQ(MaterialFloat("nonsense"), 0.0f);
  EXPECT_EQ(StripProtocolPrefix("abstract::x.dds"), "x.dds");
  EXPECT_EQ(StripProtocolPrefix("x.dds"), "x.dds");
}

TEST(MaterialFile, KeysSetTheirFields) {
  // Sets each key at least once, clamp2 and blend twice, and adds lines that must be ignored or
  // kept only as plain keys.
  Ref<TMaterialReference> r = Read(
      "gloss=0.75 // shiny\n"
      "bumpscale=2\r\n"
      "specular=\n"
      "stipple=%1\n"
      "overlay=1\nalphatest=1\ndepthmask=0\ndepthtest=0\nzsort=1\nlighting=0\n"
      "collisiontype=$0A\nusenormals=0\ncastshadows=0\ncullface=0\ninvisible=1\n"
      "clamp0=1,1\n"
      "clamp1=1,0,1,1\n"
      "clamp2=1\nclamp2=,1\n"
      "colormask=1,1,1\n"
      "color=0.5,0.25,1\n"
      "blend=MOD2X\n"
      "blend=5\n"
      "MyKey=\"Some Value\"\n"
      "line without equals\n"
      "texture2=tag::GBuffer0\n"
      "texture3=TAG::light\n"
      "clamp12=1\n");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gloss, 0.75f);
  EXPECT_EQ(r->bumpscale, 2.0f);
  EXPECT_EQ(r->specular, 0.0f);  // an empty value reads as 0
  EXPECT_EQ(r->stipple, 1);
  EXPECT_EQ(r->overlay, 1);
  EXPECT_EQ(r->alphatest, 1);
  EXPECT_EQ(r->depthmask, 0);
  EXPECT_EQ(r->depthtest, 0);
  EXPECT_EQ(r->zsort, 1);
  EXPECT_EQ(r->lighting, 0);
  EXPECT_EQ(r->collisionType, 10);
  EXPECT_EQ(r->usenormals, 0);
  EXPECT_EQ(r->castshadows, 0);
  EXPECT_EQ(r->cullface, 0);
  EXPECT_EQ(r->invisible, 1);
  // clamp0=1,1 leaves the third flag 0. clamp2=1 followed by clamp2=,1 gives {0, 1, 0}, so a later
  // line replaces all three flags and an empty piece reads as 0.
  EXPECT_EQ((std::vector<int>{r->clampMode[0][0], r->clampMode[0][1], r->clampMode[0][2]}),
            (std::vector<int>{1, 1, 0}));
  EXPECT_EQ((std::vector<int>{r->clampMode[1][0], r->clampMode[1][1], r->clampMode[1][2]}),
            (std::vector<int>{1, 0, 1}));
  EXPECT_EQ((std::vector<int>{r->clampMode[2][0], r->clampMode[2][1], r->clampMode[2][2]}),
            (std::vector<int>{0, 1, 0}));
  EXPECT_EQ((std::vector<int>{r->colormask[0], r->colormask[1], r->colormask[2], r->colormask[3]}),
            (std::vector<int>{1, 1, 1, 0}));
  ASSERT_TRUE(r->color);
  EXPECT_EQ(r->color->x, 0.5f);
  EXPECT_EQ(r->color->y, 0.25f);
  EXPECT_EQ(r->color->z, 1.0f);
  EXPECT_EQ(r->color->w, 1.0f);  // three values leave alpha
  // MOD2X sets blend mode 4, and the later "blend=5" leaves it as it is.
  EXPECT_EQ(r->blendmode, 4);    // "5" changes nothing
  EXPECT_EQ(r->keys["mykey"], "Some Value");
  EXPECT_EQ(r->keys.count("line without equals"), 0u);
  EXPECT_EQ(r->keys.count("clamp12"), 1u);  // only slots 0 to 9 come from files
  // A "tag::" prefix, in any case, is stripped and stored as the slot's tag, and no texture is
  // loaded for that slot.
  EXPECT_EQ(r->texturetag[2], "GBuffer0");
  EXPECT_EQ(r->texturetag[3], "light");
  EXPECT_FALSE(r->texture[2]);
  EXPECT_FALSE(r->shader);  // no textures, no shader line: no shader
  EXPECT_TRUE(r->name.empty());
  EXPECT_EQ(r->refcount, 0);

  // An empty file gives the defaults: gloss 0.5, no collision type (-1), depth writes on, opaque
  // blending and full alpha.
  Ref<TMaterialReference> defaults = Read("");
  EXPECT_EQ(defaults->gloss, 0.5f);
  EXPECT_EQ(defaults->collisionType, -1);
  EXPECT_EQ(defaults->depthmask, 1);
  EXPECT_EQ(defaults->blendmode, 0);
  EXPECT_EQ(defaults->color->w, 1.0f);

  // A fourth colour value sets alpha, and "color=9,9" with only two values changes nothing.
  // "Alpha" reads as 1 in any case, "light" as 2, and "3" as a number.
  Ref<TMaterialReference> colours = Read("color=1,0,0,0.5\ncolor=9,9\nblend=Alpha\n");
  EXPECT_EQ(colours->color->x, 1.0f);
  EXPECT_EQ(colours->color->w, 0.5f);  // fewer than three values change nothing
  EXPECT_EQ(colours->blendmode, 1);
  EXPECT_EQ(Read("blend=light\n")->blendmode, 2);
  EXPECT_EQ(Read("blend=3\n")->blendmode, 3);
  EXPECT_FALSE(LoadMaterialMat("/no/such/file.mat"));
}

TEST(MaterialFile, AnyBytesRead) {
  using namespace std::string_literals;
  // The zero bytes end "gloss=1", so zsort=1 is read as a line of its own.
  std::string bytes = "gloss=1\0\0zsort=1\n"s;  // a zero byte ends a line too
  bytes += std::string(60000, 'x') + "=1\n";    // a long line, within the file's limit
  // None of these lines may stop the reader: bytes that are not text, lines that are only "=", six
  // values for clamp9 of which the third sets flag 2, empty colour pieces that read as 0, and a
  // collision type too large for an int.
  bytes += "\xff\xfe=\x80\n=\n==\nclamp9=1,1,1,1,1,1\ncolor=,,,\n";
  bytes += "collisiontype=99999999999999999999\n";
  Ref<TMaterialReference> r = Read(bytes);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->gloss, 1.0f);
  EXPECT_EQ(r->zsort, 1);
  EXPECT_EQ(r->clampMode[9][2], 1);
  EXPECT_EQ(r->color->x, 0.0f);
}

// A material is a dozen lines: a file beyond the limit is refused. The limit is on the
// file's bytes, whatever its line ends: a last line without one, or carriage returns.
TEST(MaterialFile, AFileBeyondTheLimitRaises) {
  // filled repeats line while one more line plus last still fits below kMaxMaterialFile. It then
  // pads with a line of '/', so the text is exactly kMaxMaterialFile bytes and ends with last.
  auto filled = [](const std::string& line, const std::string& last) {
    std::string text;
    while (text.size() + line.size() + last.size() < kMaxMaterialFile) text += line;
    text += std::string(kMaxMaterialFile - text.size() - last.size() - 1, '/') + "\n";
    return text + last;
  };
  const std::string plain = filled("gloss=0.25\n", ""), open = filled("gloss=0.25\n", "gloss=0.5");
  const std::string crlf = filled("gloss=0.25\r\n", "gloss=0.5\r\n");
  // Each refused text is its accepted base plus one byte: a final newline, a digit on the open
  // last line, or a carriage return.
  const struct {
    std::string text;
    float gloss;  // 0: refused
  } cases[] = {
      {plain, 0.25f}, {open, 0.5f}, {crlf, 0.5f}, {plain + "\n", 0}, {open + "5", 0}, {crlf + "\r", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    if (c.gloss == 0) {
      // A file beyond the limit throws ScriptError instead of returning Null.
      EXPECT_THROW(Read(c.text), ScriptError);
      continue;
    }
    // Each accepted text is exactly at the limit, which shows the limit itself is allowed.
    ASSERT_EQ(c.text.size(), kMaxMaterialFile);
    Ref<TMaterialReference> r = Read(c.text);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->gloss, c.gloss);
  }
}

}  // namespace
}  // namespace gh
