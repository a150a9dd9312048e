/*
 * Script-facing camera commands. Each checks its arguments, reporting a Null camera or value
 * through ScriptInputError, then either forwards to a TCamera method or writes a camera field. The
 * remaining functions set the engine-wide occlusion and debug switches that the camera pass reads.
 */
#include "render/camera_commands.h"

#include "foundation/engine_globals.h"
#include "math/tvec.h"
#include "render/camera.h"
#include "scene/world.h"

namespace gh {

namespace {

// Names the command in the error for a Null camera, then hands the camera back as a reference so
// that callers can chain on it directly.
TCamera& Required(TCamera* camera, const char* command) {
  if (!camera) ScriptInputError(std::string(command) + ": the camera is Null");
  return *camera;
}

}  // namespace

Ref<TCamera> CreateCamera(TEntity* parent) {
  // The parent is checked before the camera is made.
  RequireLiveParent(parent, "CreateCamera");
  Ref<TCamera> camera = New<TCamera>();
  if (parent) camera->SetParent(parent, 0);
  return camera;
}

int CameraRange(TCamera* camera, float nearRange, float farRange, float) {
  return Required(camera, "CameraRange").SetViewRange(nearRange, farRange);
}

int CameraProjMode(TCamera* camera, int mode) {
  Required(camera, "CameraProjMode").projMode = mode;
  return 0;
}

int CameraClearColor(TCamera* camera, TVec4* colour) {
  if (!colour) ScriptInputError("CameraClearColor: the colour is Null");
  // A new TVec4 is built from the colour's value, so later changes to the script's vector do not
  // reach the camera.
  Required(camera, "CameraClearColor").clscolor = New<TVec4>(colour->Value());
  return 0;
}

int CameraZoom(TCamera* camera, float zoom) { return Required(camera, "CameraZoom").SetZoom(zoom); }

Ref<TVec3> CameraProject(TCamera* camera, TVec3* point) { return Required(camera, "CameraProject").ToWorld(point); }

Ref<TVec3> CameraUnproject(TCamera* camera, TVec3* point) {
  return Required(camera, "CameraUnproject").FromWorld(point);
}

int CameraClearMode(TCamera* camera, int mode) {
  Required(camera, "CameraClearMode").clsmode = mode;
  return 0;
}

int SetCameraClipPlane(TCamera* camera, int index, TPlane* plane) {
  return Required(camera, "SetCameraClipPlane").SetClipPlane(index, plane);
}

int OcclusionCulling(int mode) {
  // An unchanged mode returns at once, so repeating the call keeps the existing queries.
  if (mode == occlusioncullingenabled) return 0;
  occlusioncullingenabled = mode;
  // Without a current world or its queried-entity list, the mode still changes but no queries are
  // cleared.
  if (TWorld* w = currentworld.get(); w && w->queriedentities) {
    for (Object* o : *w->queriedentities)
      if (auto* e = DownCast<TEntity>(o)) e->ClearQueries(nullptr);
  }
  return 0;
}

int DebugPhysics(int flag) {
  debugphysics = flag;
  return 0;
}

int DebugEntities(int flag) {
  debugentities = flag;
  return 0;
}

int DebugLights(int flag) {
  debuglights = flag;
  return 0;
}

int DebugSceneGraph(int flag) {
  debugscenegraph = flag;
  return 0;
}

int EntityCulled(TEntity* entity, TCamera* camera) {
  if (!entity) ScriptInputError("EntityCulled: the entity is Null");
  Required(camera, "EntityCulled");
  return entity->Culled_(camera);
}

}  // namespace gh
