#pragma once
// The shaders of the deferred light pass: one program per light kind, shadow quality
// and switch combination, kept in a table of 3 x 4 x 2^7 = 1536 slots that is indexed,
// never searched, so a steady frame only binds. Each slot is loaded on first use from
// the kind's two files with the combination's defines; a load that fails leaves the
// slot empty (one warning per slot) and is tried again at the next use. The two
// ambient programs (glow off and on) are kept the same way.
#include <string>

#include "platform/object.h"

namespace gh {

class TShader;

// Light kinds, as a light's `style` holds them.
enum LightKind { kLightKindPoint = 1, kLightKindDirectional = 2, kLightKindSpot = 3 };

inline constexpr int kLightShaderSlots = 3 * 4 * 2 * 2 * 2 * 2 * 2 * 2 * 2;

// The switches of one variant, in the order of the table's index.
struct LightShaderVariant {
  int kind = kLightKindPoint;  // 1 to 3
  int quality = 0;             // 0 to 3
  int specular = 0, lightTexture = 0, writeDepth = 0, cubeShadowMap = 0, inverseSquareFalloff = 0,
      writeBackground = 0, glow = 0;  // any non-zero value is on
};

// The variant's slot, or -1 for a kind outside 1 to 3 or a quality outside 0 to 3.
int LightShaderSlot(const LightShaderVariant& v);
// The define block the variant is compiled with: complete lines in a fixed order.
std::string LightShaderDefines(const LightShaderVariant& v);
// The vertex and fragment file of a kind ("abstract::" names); "" for another kind.
const char* LightVertexFile(int kind);
const char* LightFragmentFile(int kind);

// The cached program of the variant, loaded on first use; Null when the variant is
// outside the table or its files do not load.
TShader* GetLightShader(int kind, int quality, int specular, int lightTexture, int writeDepth, int cubeShadowMap,
                        int inverseSquareFalloff, int writeBackground, int glow);
TShader* GetLightShader(const LightShaderVariant& v);
// The ambient program, for glow off (0) or on.
TShader* GetAmbientShader(int glow);

// Tests watch what the table asks for: the loader it calls on a miss (Null restores
// LoadShader), and emptying every slot.
using LightShaderLoader = Ref<TShader> (*)(const std::string& vertex, const std::string& fragment,
                                           const std::string& defines, int version);
void SetLightShaderLoader(LightShaderLoader loader);
void ClearLightShaders();

}  // namespace gh
