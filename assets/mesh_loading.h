#pragma once
// Loading meshes by path. LoadMesh resolves the path through the abstract file system;
// the first load of a resolved path reads the file, through the mesh loader of its
// extension, into the hidden loading world, where it stays as the master of a
// TMeshReference; every load of that path returns a copy of the master in the current
// world. ".fbx" and ".dae" paths are converted to ".gmf" first by the converter programs,
// which this platform does not have: their conversions fail.
//
// Messages (warnings unless noted): "Failed to load mesh "<caller's path>": Path not
// found." (not when quiet); "Failed to load mesh "<resolved>": No loader available for
// extension."; "Loading mesh "<resolved>"..." (plain); "Failed to load mesh
// "<resolved>": Mesh loader failed.".
#include <string>

#include "platform/object.h"

namespace gh {

class TEntity;
class TMesh;
class TWorld;

// Load flags: kLoadQuiet (assets/cached_loading.h: no "Path not found."), and raw (no
// cache, no loading world: the loader's own mesh in the current world).
inline constexpr int kMeshLoadRaw = 2;

// The hidden world that holds the masters of loaded meshes and models: made by the first
// load, current only during a load, never updated or rendered.
extern Ref<TWorld> loadingworld;

// Makes the loading world current, creating it first when needed; returns the world that
// was current (to hand to LeaveLoadingWorld). Null loading world when it cannot be made.
Ref<TWorld> EnterLoadingWorld();
void LeaveLoadingWorld(const Ref<TWorld>& previous);

Ref<TMesh> LoadMesh(const std::string& path, TEntity* parent, int flags);

// Run the converters to GMF: 1 when a usable ".gmf" file exists beside the input
// afterwards. A ".gmf" newer than its source is used as it is; otherwise the converter
// is needed, and without one (this platform) nothing is deleted and the result is 0.
int ConvertFBXToGMF(const std::string& path);
int ConvertDAEToGMF(const std::string& path);

}  // namespace gh
