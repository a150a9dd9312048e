/*
 * Keeps one process-wide table of light and ambient programs and fills it on demand.
 * GetLightShader turns a variant into a slot with LightShaderSlot. On an empty slot it calls Load
 * with the kind's two files and the defines built by LightShaderDefines. Load uses the loader set
 * by SetLightShaderLoader if there is one, otherwise LoadShader. The warned bits live beside the
 * programs, so an empty slot is retried on every call but logs only once. ClearLightShaders
 * empties programs and warned bits together.
 */
#include "render/light_shaders.h"

#include <array>
#include <bitset>

#include "assets/shader.h"
#include "foundation/log.h"
#include "platform/engine_error.h"

namespace gh {

namespace {

constexpr int kGLSLVersion = 120;

// Null means Load falls through to LoadShader.
LightShaderLoader loader = nullptr;

struct Table {
  std::array<Ref<TShader>, kLightShaderSlots> light;
  std::array<Ref<TShader>, 2> ambient;
  std::bitset<kLightShaderSlots> warned;
  std::bitset<2> ambientWarned;
};

Table& TheTable() {
  // Made on the first call and never deleted here, so the programs it holds are not released
  // during static destruction.
  static auto* table = new Table();
  return *table;
}

// Folds each switch to one bit, so a switch value of 5 counts as on and takes the same slot as 1.
int On(int value) { return value != 0 ? 1 : 0; }

// A variant's files that are missing or do not compile raise an error in LoadShader;
// the pass goes on without the variant.
Ref<TShader> Load(const std::string& vertex, const std::string& fragment, const std::string& defines,
                  bool& warnedBefore, const std::string& what) {
  Ref<TShader> shader;
  try {
    // Only ScriptError is caught and turned into an empty result; any other exception leaves this
    // function and the slot stays empty.
    shader = loader ? loader(vertex, fragment, defines, kGLSLVersion)
                    : LoadShader(vertex, fragment, defines, kGLSLVersion);
  } catch (const ScriptError&) {
    shader = nullptr;
  }
  // warnedBefore is the caller's copy of the slot's bit, and the caller writes it back after the
  // call.
  if (!shader && !warnedBefore) {
    AppLog("Failed to load " + what + " shader \"" + fragment + "\"; lights that need it are not drawn.",
           kLogWarning);
    warnedBefore = true;
  }
  return shader;
}

}  // namespace

int LightShaderSlot(const LightShaderVariant& v) {
  // Checked first because any kind or quality outside these ranges would index past the 1536-entry
  // table.
  if (v.kind < 1 || v.kind > 3 || v.quality < 0 || v.quality > 3) return -1;
  // Kind and quality give a base from 0 to 11, then each switch is appended as a binary digit,
  // specular first and glow last. Example: kind 2, quality 1, specular and glow on, all others
  // off: 5, then 11, 22, 44, 88, 176, 352, 705. The largest possible slot is 11 * 128 + 127 =
  // 1535.
  int slot = (v.kind - 1) * 4 + v.quality;
  for (int s :
       {v.specular, v.lightTexture, v.writeDepth, v.cubeShadowMap, v.inverseSquareFalloff, v.writeBackground, v.glow})
    slot = slot * 2 + On(s);
  return slot;
}

std::string LightShaderDefines(const LightShaderVariant& v) {
  std::string d;
  if (v.inverseSquareFalloff) d += "#define VX_INVERSESQUAREFALLOFF\n";
  if (v.cubeShadowMap) d += "#define VX_CUBESHADOWMAP\n";
  // The quality line is always written, even for quality 0, so every fragment program sees
  // VX_SHADOWQUALITY.
  d += "#define VX_SHADOWQUALITY " + std::to_string(v.quality) + "\n";
  if (v.specular) d += "#define VX_SPECULAR\n";
  if (v.writeDepth) d += "#define VX_WRITEDEPTH\n";
  if (v.lightTexture) d += "#define VX_LIGHTTEXTURE\n";
  if (v.writeBackground) d += "#define VX_WRITEBACKGROUND\n";
  if (v.glow) d += "#define VX_GLOW\n";
  return d;
}

const char* LightVertexFile(int kind) {
  switch (kind) {
    case kLightKindPoint:
    case kLightKindSpot: return "abstract::lightvolume.vert";
    case kLightKindDirectional: return "abstract::postfilter.vert";
    default: return "";
  }
}

const char* LightFragmentFile(int kind) {
  switch (kind) {
    case kLightKindPoint: return "abstract::pointlight.frag";
    case kLightKindDirectional: return "abstract::directionallight.frag";
    case kLightKindSpot: return "abstract::spotlight.frag";
    default: return "";
  }
}

TShader* GetLightShader(const LightShaderVariant& v) {
  const int slot = LightShaderSlot(v);
  if (slot < 0) return nullptr;
  Table& table = TheTable();
  // A reference into the table, so a successful load stays cached and an empty result is tried
  // again on the next call.
  Ref<TShader>& entry = table.light[size_t(slot)];
  if (!entry) {
    // Copied into a plain bool because Load takes bool& and a bitset element cannot bind to it.
    bool warned = table.warned[size_t(slot)];
    entry = Load(LightVertexFile(v.kind), LightFragmentFile(v.kind), LightShaderDefines(v), warned, "light");
    table.warned[size_t(slot)] = warned;
  }
  return entry.get();
}

TShader* GetLightShader(int kind, int quality, int specular, int lightTexture, int writeDepth, int cubeShadowMap,
                        int inverseSquareFalloff, int writeBackground, int glow) {
  return GetLightShader(LightShaderVariant{kind, quality, specular, lightTexture, writeDepth, cubeShadowMap,
                                           inverseSquareFalloff, writeBackground, glow});
}

TShader* GetAmbientShader(int glow) {
  Table& table = TheTable();
  // Any non-zero glow selects entry 1.
  const size_t i = size_t(On(glow));
  Ref<TShader>& entry = table.ambient[i];
  if (!entry) {
    bool warned = table.ambientWarned[i];
    // Ambient programs get only the glow define and no quality line.
    entry = Load("abstract::postfilter.vert", "abstract::ambientlight.frag", i ? "#define VX_GLOW\n" : "", warned,
                 "ambient light");
    table.ambientWarned[i] = warned;
  }
  return entry.get();
}

void SetLightShaderLoader(LightShaderLoader l) { loader = l; }

void ClearLightShaders() {
  Table& table = TheTable();
  for (Ref<TShader>& s : table.light) s = nullptr;
  for (Ref<TShader>& s : table.ambient) s = nullptr;
  // Resetting the bits lets a failed load warn again after the table is cleared.
  table.warned.reset();
  table.ambientWarned.reset();
}

}  // namespace gh
