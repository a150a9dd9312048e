/*
 * Gives each lower-layer boundary a pointer to a function-local static answers object of the layer
 * above. Each static is built on the first call and keeps one address, so repeated calls hand Set
 * the same objects.
 */
#include "engine/engine_boundaries.h"

#include "assets/asset_answers.h"
#include "physics/physics_answers.h"
#include "render/render_answers.h"
#include "scene/asset_boundary.h"
#include "scene/physics_boundary.h"
#include "scene/render_boundary.h"
#include "scene/script_boundary.h"
#include "scene/terrain_boundary.h"
#include "script/script_answers.h"
#include "terrain/terrain_answers.h"

namespace gh {

void ConnectPhysicsAnswers() {
  static PhysicsAnswers physics;
  PhysicsBoundary::Set(&physics);
}

void ConnectScriptAnswers() {
  static ScriptAnswers scripts;
  ScriptBoundary::Set(&scripts);
}

// Physics and script go through their own connectors, so each of those answers objects exists only
// once.
void ConnectBoundaries() {
  ConnectPhysicsAnswers();
  ConnectScriptAnswers();
  static TerrainAnswers terrain;
  TerrainBoundary::Set(&terrain);
  static RenderAnswers render;
  RenderBoundary::Set(&render);
  static AssetAnswers assets;
  AssetBoundary::Set(&assets);
}

}  // namespace gh
