#pragma once
// What a mesh asks of the shadow-casting point and spot lights whose shadow maps hold
// it. The lights (entities of the renderer) implement this beside TEntity; a mesh finds
// them among the entities of the world and reaches them through a dynamic cast.
#include "platform/map.h"

namespace gh {

class TMesh;

class MeshLight {
public:
  virtual ~MeshLight() = default;

  // Whether the light's volume reaches the mesh.
  virtual int AffectsMesh(TMesh* mesh) = 0;
  // The mesh changed for this light: its shadow map is drawn again.
  virtual int Refresh(TMesh* mesh) = 0;
  // The light's affectedMeshes: the meshes in its shadow maps, each keyed by itself.
  virtual TMap* AffectedMeshes() = 0;
};

}  // namespace gh
