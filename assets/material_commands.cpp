/*
 * Gives scripts null-tolerant material commands: each checks the handle and forwards to the
 * TMaterial method, answering 0, "" or Null for a null handle. Texture and callback setters write
 * into the shared reference directly, so a change shows in every handle of that reference.
 */
#include "assets/material_commands.h"

#include "assets/shader.h"
#include "assets/texture.h"

namespace gh {

// The reference has no name, so it never enters the cache; the handle's count alone keeps it
// alive.
Ref<TMaterial> CreateMaterial() { return New<TMaterialReference>()->Instance(); }

std::string MaterialName(TMaterial* material) { return material ? material->GetName() : std::string(); }

int SetMaterialTexture(TMaterial* material, TTexture* texture, int index) {
  if (material && material->reference && index >= 0 && index < TMaterialReference::maxTextures)
    material->reference->texture[index] = texture;
  return 0;
}

TTexture* GetMaterialTexture(TMaterial* material, int index) {
  return material ? material->GetTexture(index) : nullptr;
}

int SetMaterialKey(TMaterial* material, const std::string& key, const std::string& value) {
  return material ? material->SetKey(key, value) : 0;
}

std::string GetMaterialKey(TMaterial* material, const std::string& key, const std::string& defaultValue) {
  return material ? material->GetKey(key, defaultValue) : defaultValue;
}

int SetMaterialShader(TMaterial* material, TShader* shader, int flag) {
  return material ? material->SetShader(shader, flag) : 0;
}

TShader* GetMaterialShader(TMaterial* material, int flag) { return material ? material->GetShader(flag) : nullptr; }

int SetMaterialColor(TMaterial* material, const float* rgba) { return material ? material->SetColor(rgba) : 0; }

// The answer is 0 in every case, including a null handle or an unknown kind.
int SetMaterialCallback(TMaterial* material, MaterialCallback callback, int kind) {
  if (!material || !material->reference) return 0;
  TMaterialReference& r = *material->reference;
  switch (kind) {
    case 1: r.EnableCallback = callback; break;
    case 2: r.DrawCallback = callback; break;
    case 3: r.DisableCallback = callback; break;
    default: break;
  }
  return 0;
}

}  // namespace gh
