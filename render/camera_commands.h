#pragma once
// The camera commands of the script command set, and the module switches they set.
#include "platform/object.h"

namespace gh {

class TCamera;
class TEntity;
class TPlane;
class TVec3;
class TVec4;

// A camera in the current world, attached to parent (keeping its local values) when
// parent is not Null.
Ref<TCamera> CreateCamera(TEntity* parent);
// The third number has no effect.
int CameraRange(TCamera* camera, float nearRange, float farRange, float unused);
int CameraProjMode(TCamera* camera, int mode);
int CameraClearColor(TCamera* camera, TVec4* colour);
int CameraZoom(TCamera* camera, float zoom);
// Screen to world (ToWorld) and world to screen (FromWorld), as the names have it.
Ref<TVec3> CameraProject(TCamera* camera, TVec3* point);
Ref<TVec3> CameraUnproject(TCamera* camera, TVec3* point);
int CameraClearMode(TCamera* camera, int mode);
// Slots 0 to 11; other indices do nothing.
int SetCameraClipPlane(TCamera* camera, int index, TPlane* plane);
// A change discards every occlusion query of the current world's queried entities.
int OcclusionCulling(int mode);
int DebugPhysics(int flag);
int DebugEntities(int flag);
int DebugLights(int flag);
int DebugSceneGraph(int flag);
// 1 when the entity is culled or occluded for the camera.
int EntityCulled(TEntity* entity, TCamera* camera);

}  // namespace gh
