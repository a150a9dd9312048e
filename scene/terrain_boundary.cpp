/*
 * Keeps the connected TerrainBoundary, falling back to a default instance; Set with null restores
 * it.
 */
#include "scene/terrain_boundary.h"

namespace gh {

namespace {

TerrainBoundary defaults;
TerrainBoundary* current = &defaults;

}  // namespace

TerrainBoundary& TerrainBoundary::Get() { return *current; }

void TerrainBoundary::Set(TerrainBoundary* answers) { current = answers ? answers : &defaults; }

}  // namespace gh
