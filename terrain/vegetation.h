#pragma once
// The vegetation of a terrain by layer index (0 to 31): setting a layer's model, adding
// and generating instances, and the layers' settings. Engine entry points only: the
// scene loader sets models, nothing else in the engine calls them, and no script
// command reaches them. A layer index outside 0..31, or a terrain without its quad tree
// (not initialised, or freed), is a script error naming the function.
#include <string>

#include "math/box.h"
#include "math/matrix.h"
#include "platform/object.h"

namespace gh {

class TCamera;
class TQuadTree;
class TTerrain;

// Sets (or, with an empty path, deletes) the model of a layer: 1 on success, 0 when the
// path is empty or does not load (the layer then stays as it was).
int SetVegetationModel(TTerrain* terrain, const std::string& path, int layer);
// One instance with no minimum distance (refused silently without a model or for a
// matrix that is not finite).
int AddVegetationInstance(TTerrain* terrain, const Mat4f& matrix, int layer);
// Fills the layer over the terrain's grid with the shared random generator (its order
// of draws fixes the result for a seed); align non-zero stands each instance on the
// terrain's normal. Instances already there stay. A layer without a model or with a
// density that is not above 0 gets none.
int GenerateVegetation(TTerrain* terrain, int layer, int align);

int SetVegetationDensity(TTerrain* terrain, float value, int layer);
float GetVegetationDensity(TTerrain* terrain, int layer);
int GetVegetationCastShadows(TTerrain* terrain, int layer);
int SetVegetationRandomTilt(TTerrain* terrain, float value, int layer);
float GetVegetationRandomTilt(TTerrain* terrain, int layer);
// Stores the value truncated toward zero.
int SetVegetationRandomRotation(TTerrain* terrain, float value, int layer);
int GetVegetationRandomRotation(TTerrain* terrain, int layer);
int SetVegetationRandomScale(TTerrain* terrain, float value, int layer);
float GetVegetationRandomScale(TTerrain* terrain, int layer);
int SetVegetationLODDistance(TTerrain* terrain, float value, int layer);
float GetVegetationLODDistance(TTerrain* terrain, int layer);
// Writes the field only: nodes keep their cached view distances (TQuadTree's
// SetLayerViewDistance makes them follow).
int SetVegetationViewRange(TTerrain* terrain, float value, int layer);
float GetVegetationViewRange(TTerrain* terrain, int layer);
int SetVegetationAlignToTerrain(TTerrain* terrain, int value, int layer);
int GetVegetationAlignToTerrain(TTerrain* terrain, int layer);

// Sets or deletes a layer's model (see SetVegetationModel).
int LoadVegetationLayerModel(TQuadTree* tree, const std::string& path, int layer);
// Half the largest of the box's width, height and depth (after updating it).
float LargestHalfExtent(AABBf box);
// (StripProtocolPrefix, which the layers' functions share with the materials, is in
// assets/material_file.h.)

// A pick's part of the terrain's vegetation: the root of its quad tree against the pick
// state's segment, type and radius; the tree records its own hits.
void PickTerrainVegetation(TTerrain* terrain);

// The camera pass's part of the terrain's vegetation: the quad tree's walk for the
// camera, then each layer's levels (a light draws only the layers that cast shadows)
// and, for a camera that is no light, the billboards.
void DrawTerrainVegetation(TTerrain* terrain, TCamera* camera);

}  // namespace gh
