#pragma once
// The loaders of the engine's file formats, registered by the engine start-up:
// DDS textures under "dds"; raw height fields under "raw", "r16" and "r32" (one loader
// object under the three keys); GMF meshes under "gmf"; material files under "mat".
// Each loader's Load hands the path to its format's reader.
#include "assets/loader_registry.h"

namespace gh {

class TDDSTextureLoader : public TTextureLoader {
  GH_OBJECT(TDDSTextureLoader, TTextureLoader)
public:
  Ref<TTextureReference> Load(const std::string& path, int flags = 0) override;  // LoadDDSTexture
};

class TRAWTextureLoader : public TTextureLoader {
  GH_OBJECT(TRAWTextureLoader, TTextureLoader)
public:
  Ref<TTextureReference> Load(const std::string& path, int flags = 0) override;  // LoadRAWTexture
};

class TGMFMeshLoader : public TMeshLoader {
  GH_OBJECT(TGMFMeshLoader, TMeshLoader)
public:
  Ref<TMesh> Load(const std::string& path) override;  // LoadGMFMesh
};

class TMatMaterialLoader : public TMaterialLoader {
  GH_OBJECT(TMatMaterialLoader, TMaterialLoader)
public:
  Ref<TMaterialReference> Load(const std::string& path, int flags = 0) override;  // LoadMaterialMat
};

}  // namespace gh
