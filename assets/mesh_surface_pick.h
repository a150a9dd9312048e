#pragma once
// The part of a pick that the scene graph asks of the assets (AssetAnswers::PickMesh):
// the surfaces of a mesh with the collision-type rules (a surface's type is its
// material's when that is 0 or more, else the mesh's).
namespace gh {

class TEntity;

// The mesh branch of a pick: each surface in order against the segment brought into the
// mesh's space, shortened at each hit. 0 ends the pick (first-hit mode).
int PickMeshSurfaces(TEntity* mesh);

}  // namespace gh
