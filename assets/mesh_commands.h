#pragma once
// The mesh commands scripts make and edit meshes with. Every command but CreateMesh and
// CreateSurface needs a mesh; a freed one is a script error where the command would
// reach its world.
#include <string>

#include "platform/object.h"

namespace gh {

class Object;
class TEntity;
class TMaterial;
class TMesh;
class TSurface;
class TVec2;
class TVec3;

// A new mesh in the current world, attached to parent (keeping local values) when given.
Ref<TMesh> CreateMesh(TEntity* parent);
// A new surface of the mesh painted with material (no preferred-name change); with no
// mesh, a surface that belongs to no mesh.
Ref<TSurface> CreateSurface(TMesh* mesh, TMaterial* material);
int CountSurfaces(TMesh* mesh);
// 1-based; a script error outside 1..CountSurfaces.
TSurface* GetSurface(TMesh* mesh, int index);
TSurface* FindSurface(TMesh* mesh, TMaterial* material);
int UpdateMesh(TMesh* mesh);
int FlipMesh(TMesh* mesh);
// The path the mesh was loaded from; empty for a mesh made in code.
std::string MeshName(TMesh* mesh);
int BoxMapMesh(TMesh* mesh, TVec2* scale, TVec3* offset);
int TranslateMesh(TMesh* mesh, TVec3* v);
int RotateMesh(TMesh* mesh, TVec3* v);
int ScaleMesh(TMesh* mesh, TVec3* v);
// Every surface of source into the one surface of target keyed by source's own entity
// material (made when missing).
int AddMesh(TMesh* source, TMesh* target);
// A mesh of at most 32 triangles of the surface inside the box of half size radius
// around position (the surface's own coordinates), box-mapped; Null when object is no
// surface or nothing lies in the box. count is not used.
Ref<TMesh> CreateDecal(Object* object, TVec3* position, float radius, int count);

}  // namespace gh
