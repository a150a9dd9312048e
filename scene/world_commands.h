#pragma once
// World-module commands and settings that live outside any world. Most commands act on
// the current world and do nothing without one.
#include <string>

#include "platform/object.h"

namespace gh {

class TBuffer;
class TWorld;
class TVec3;

// CreateWorld loads the libraries of layers above the scene graph: it is in
// physics/world_creation.h.
// Makes the world current and gives GL light 0 its ambient colour; Null makes no world
// current and leaves the light alone.
int SetWorld(TWorld* world);
// The current world, or Null.
TWorld* CurrentWorld();
int FreeWorld(TWorld* world);
int ClearWorld();
int UpdateWorld(float step);
int RenderWorld(int elements);
int RenderLights(Object* buffer);
int SetWorldSize(TVec3* size);
int SetWorldCullRange(float nearRange, float mediumRange, float farRange);
int SetWorldGravity(TVec3* gravity);
// The first three components of a Vec3 or a TVec4 as red, green and blue.
int AmbientLight(Object* colour);
int SceneGraphMode(int mode);
int SetFluidDensity(float density);
// An angular viscosity of exactly -1 takes the linear one.
int SetFluidViscosity(float linear, float angular);
int PausePhysics(int flag);
int PhysicsPaused();
int ResetPhysics();
// Solver quality of new worlds and of every later world update.
int SetPhysicsQuality(int quality);
int ModelDetail(int level);
int GetModelDetail();
// kind 0: the counter of draws outside shadow maps / 3, kind 1: the shadow-map counter
// / 3; the counter read is reset. Any other kind: 0.
int TrisRendered(int kind);
int ShaderModel4();
int GetShaderModel();
int GetGraphicsVendor();
// Opens the engine's introduction video in the desktop's browser.
int MakeFPSGame();

// The water surface of the current world (a, b, c, d of the plane equation), or none
// when plane is null; amplitude is the height of its waves.
int SetWorldWaterPlane(const float* plane, float amplitude);
int WorldRenderTicks(TWorld* world);

}  // namespace gh
