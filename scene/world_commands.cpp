/*
 * Script-facing world commands. Most of them forward to the world held in currentworld and return
 * 0 when there is none. Module settings such as physics quality, model detail and the triangle
 * counters live in globals that the world passes share. A nil object argument raises a script
 * error before the world is consulted.
 */
#include "scene/world_commands.h"

#include <GL/glew.h>

#include "foundation/engine_globals.h"
#include "math/tplane.h"
#include "math/tvec.h"
#include "platform/engine_error.h"
#include "platform/gl_caps.h"
#include "platform/message_box.h"
#include "scene/world.h"

namespace gh {

// The world that every forwarding command acts on; only SetWorld replaces it.
Ref<TWorld> currentworld;
int physicsquality = 1;
float worldtimescale = 1.0f;
int modeldetail = 0;
// Read and reset by TrisRendered, which divides by 3.
int trisrendered = 0;
int shadowtrisrendered = 0;
// Taken from the render boundary at the start of each TWorld::Render.
int frameshadowquality = 0;

int SetWorld(TWorld* world) {
  currentworld = world;
  // The GL call needs a started renderer. Without one, GL is left alone and the world only becomes
  // current.
  if (world && RendererStarted) {
    const Vec3f a = world->AmbientLight->Value();
    // Alpha is fixed at 1; only red, green and blue come from the world's ambient vector.
    const GLfloat colour[4] = {a.x, a.y, a.z, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, colour);
  }
  return 0;
}

TWorld* CurrentWorld() { return currentworld.get(); }

int FreeWorld(TWorld* world) {
  if (!world) ScriptInputError("FreeWorld: argument 1 is nil or not a TWorld.");
  return world->Free();
}

int ClearWorld() { return currentworld ? currentworld->Clear() : 0; }

int UpdateWorld(float step) { return currentworld ? currentworld->Update(step) : 0; }

int RenderWorld(int elements) { return currentworld ? currentworld->Render(elements) : 0; }

int RenderLights(Object* buffer) { return currentworld ? currentworld->RenderLights(buffer) : 0; }

int SetWorldSize(TVec3* size) {
  if (!size) ScriptInputError("SetWorldSize: argument 1 is nil or not a Vec3.");
  return currentworld ? currentworld->SetSize(size) : 0;
}

int SetWorldCullRange(float nearRange, float mediumRange, float farRange) {
  return currentworld ? currentworld->SetCullRange(nearRange, mediumRange, farRange) : 0;
}

int SetWorldGravity(TVec3* gravity) {
  if (!gravity) ScriptInputError("SetWorldGravity: argument 1 is nil or not a Vec3.");
  // A new vector is built from the value, so the world does not share the script's vector object.
  if (currentworld) currentworld->gravity = New<TVec3>(gravity->Value());
  return 0;
}

int AmbientLight(Object* colour) {
  Vec3f c;
  // A Vec3 is tried first; for a TVec4 the w component is ignored.
  if (auto* v3 = DownCast<TVec3>(colour)) {
    c = v3->Value();
  } else if (auto* v4 = DownCast<TVec4>(colour)) {
    c = {v4->x, v4->y, v4->z};
  } else {
    ScriptInputError("AmbientLight: argument 1 is nil or not a Vec3 or TVec4.");
  }
  if (currentworld) currentworld->AmbientLight->Set(c);
  return 0;
}

int SceneGraphMode(int mode) {
  if (currentworld) currentworld->usescenegraph = mode;
  return 0;
}

int SetFluidDensity(float density) {
  if (currentworld) currentworld->fluiddensity = density;
  return 0;
}

int SetFluidViscosity(float linear, float angular) {
  if (!currentworld) return 0;
  currentworld->fluidLinearViscosity = linear;
  currentworld->fluidAngularViscosity = angular == -1.0f ? linear : angular;
  return 0;
}

int PausePhysics(int flag) { return currentworld ? currentworld->PausePhysics(flag) : 0; }

int PhysicsPaused() { return currentworld ? currentworld->physicsPaused : 0; }

int ResetPhysics() { return currentworld ? currentworld->ResetPhysics() : 0; }

int SetPhysicsQuality(int quality) {
  physicsquality = quality;
  return 0;
}

int ModelDetail(int level) {
  modeldetail = level;
  return 0;
}

int GetModelDetail() { return modeldetail; }

int TrisRendered(int kind) {
  // A counter of 301 returns 100 and is zeroed, so the remainder of 1 is dropped.
  int* counter = kind == 0 ? &trisrendered : (kind == 1 ? &shadowtrisrendered : nullptr);
  if (!counter) return 0;
  const int n = *counter / 3;
  *counter = 0;
  return n;
}

int ShaderModel4() { return ShaderModel4Supported ? 1 : 0; }

int GetShaderModel() { return ShaderModel4Supported ? 4 : 3; }

int GetGraphicsVendor() { return GPUVendor(); }

int MakeFPSGame() {
  OpenURL("https://gearhaven.example/videos/first-person-game");
  return 0;
}

int SetWorldWaterPlane(const float* plane, float amplitude) {
  TWorld* w = currentworld.get();
  if (!w) return 0;
  if (plane) {
    // The plane object is made once and then overwritten in place, so later calls reuse it.
    if (!w->fluidplane) w->fluidplane = New<TPlane>();
    w->fluidplane->Set(Planef{plane[0], plane[1], plane[2], plane[3]});
  } else {
    // Dropping the plane leaves the world with no fluid surface; the amplitude below is still
    // stored.
    w->fluidplane = nullptr;
  }
  w->fluidwaveamplitude = amplitude;
  return 0;
}

int WorldRenderTicks(TWorld* world) { return world ? world->renderticks : 0; }

}  // namespace gh
