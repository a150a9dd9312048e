#pragma once
// Materials: how a surface is drawn. A TMaterial is a small handle on a shared
// TMaterialReference that holds up to 32 textures (each with per-axis clamping, or the
// name of a global object that holds the texture), the shader and shadow shader, a
// colour, render states (depth, culling, blending, stippling, polygon offset, colour
// masks), shading values and free-form keys. References loaded from ".mat" files are
// cached by resolved path (LoadMaterial, assets/material_file.h); CreateMaterial makes
// unnamed, uncached ones.
//
// Enable applies the material's GL state before a surface is drawn; Disable undoes it
// afterwards (what it changed, plus: colour writes on for every draw buffer, texture
// unit 0 active, GL colour white). Drawing code calls them around each surface.
//
// Counting: every handle counts on its reference; the last handle's destruction frees
// it (textures released, cache entry removed), and the collector later destroys the
// reference, logging "Deleting material reference "<name>"" for a named one. A handle
// without a reference (NewTMaterial in a script) answers 0, "" or Null.
#include <map>
#include <string>

#include "platform/object.h"

namespace gh {

class TMaterial;
class TShader;
class TTexture;
class TVec4;

// A native callback of a material: Enable and Disable call theirs with the handle (and
// no entity); the draw code decides what it passes to the draw callback.
using MaterialCallback = int (*)(TMaterial* material, Object* entity);

class TMaterialReference : public Object {
  GH_OBJECT(TMaterialReference, Object)

public:
  static constexpr int maxTextures = 32;

  TMaterialReference();
  ~TMaterialReference() override;

  int refcount = 0;  // live handles
  std::map<std::string, std::string> keys;
  Ref<TTexture> texture[maxTextures];
  // The name of a global object holding the unit's texture instead (textures made
  // later, such as render buffers); resolved at each Enable and Disable.
  std::string texturetag[maxTextures];
  int clampMode[maxTextures][3] = {};  // per unit: s, t, r (1 clamps to the edge)
  Ref<TShader> shader, shadowshader;
  std::string name;  // the resolved path it was loaded from: its key in the cache
  int depthmask = 1;
  int colormask[4] = {1, 1, 1, 1};  // per draw buffer: 0 turns colour writes off
  int alphatest = 0;
  int usenormals = 1;
  int depthtest = 1;
  int cullface = 1;
  int blendmode = 0;  // 0 none, 1 alpha, 2 light (add), 3 shade (multiply), 4 mod2x
  Ref<TVec4> color;   // (1, 1, 1, 1)
  int collisionType = -1;
  int lighting = 1;
  int castshadows = 1;
  int zsort = 0;
  int overlay = 0;
  int invisible = 0;
  float bumpscale = 1.0f;
  float specular = 1.0f;
  float gloss = 0.5f;
  int stipple = 0;
  MaterialCallback DrawCallback = nullptr;
  MaterialCallback EnableCallback = nullptr;
  MaterialCallback DisableCallback = nullptr;

  // Drops keys, colour, shaders and textures and leaves the cache.
  int Free();
  Ref<TMaterial> Instance();
  // The cached reference of a name (exact), or Null.
  static TMaterialReference* Find(const std::string& name);
};

class TMaterial : public Object {
  GH_OBJECT(TMaterial, Object)

public:
  ~TMaterial() override;

  Ref<TMaterialReference> reference;

  // An empty value removes the key. Keys keep their case.
  int SetKey(const std::string& key, const std::string& value);
  // The value, or defaultValue when the key is absent.
  std::string GetKey(const std::string& key, const std::string& defaultValue);
  // Sets the shadow shader when flag is non-zero, else the shader.
  int SetShader(TShader* shader, int flag);
  TShader* GetShader(int flag);
  int SetColor(const float* rgba);
  // Stores the texture of a unit (0 to 31; others are ignored) and clears its tag.
  int SetTexture(TTexture* texture, int index);
  TTexture* GetTexture(int index);
  int Enable();
  int Disable();
  std::string GetName();
};

// The material reference cache: resolved path -> reference.
std::map<std::string, Ref<TMaterialReference>>& MaterialReferenceMap();

// A one-pixel checkerboard polygon stipple (32 rows of 32 bits), filled at start-up.
void FillStippleMask();

}  // namespace gh
