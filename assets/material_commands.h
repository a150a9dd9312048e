#pragma once
// The material commands (LoadMaterial and LoadMaterialMat are in
// assets/material_file.h). A material argument may be a handle without a reference:
// such calls answer 0, "" or Null.
#include <string>

#include "assets/material.h"
#include "platform/object.h"

namespace gh {

class TShader;
class TTexture;

// A handle on a new, unnamed reference (not cached).
Ref<TMaterial> CreateMaterial();
std::string MaterialName(TMaterial* material);
// Stores the texture of a unit without clearing the unit's tag (so Disable goes on
// restoring the tagged texture's wrap modes). Units outside 0 to 31 are ignored.
int SetMaterialTexture(TMaterial* material, TTexture* texture, int index);
TTexture* GetMaterialTexture(TMaterial* material, int index);
int SetMaterialKey(TMaterial* material, const std::string& key, const std::string& value);
std::string GetMaterialKey(TMaterial* material, const std::string& key, const std::string& defaultValue);
int SetMaterialShader(TMaterial* material, TShader* shader, int flag);
TShader* GetMaterialShader(TMaterial* material, int flag);
int SetMaterialColor(TMaterial* material, const float* rgba);
// kind 1 sets the enable callback, 2 the draw callback, 3 the disable callback; other
// kinds do nothing.
int SetMaterialCallback(TMaterial* material, MaterialCallback callback, int kind);

}  // namespace gh
