#pragma once
// What the layers below the renderer (the scene graph and the assets) ask of it: its
// start-up, the cameras, shadow quality and light pass of a world's render, particle
// steps, occlusion
// queries and the shaders and box around them, the current camera's and render
// buffer's values for the engine uniforms, a texture drawn as a 2D image and a camera's
// screen point in the world. render/render_answers.h answers it; the engine start-up
// connects the answers (engine/engine_boundaries.cpp). Until then the defaults answer
// "no renderer": nothing renders, draws or is queried.
#include "math/box.h"
#include "math/vector.h"
#include "platform/object.h"
#include "scene/occlusion_query.h"

namespace gh {

class TEntity;
class TTexture;
class TWorld;

// What the current camera gives the per-enable uniforms of a shader.
struct ShaderCameraValues {
  float range[2];  // near, far
  float zoom;
  float position[3];  // translation of the camera's matrix
  float mat3[9];      // the camera's matrix reduced to 3 x 3
  float mat4[16];     // the camera's matrix
  float inverseMat4[16];
  float modelViewProjection[16];
};

class RenderBoundary {
public:
  // The answers connected now; the defaults while none are.
  static RenderBoundary& Get();
  // Connects answers (nullptr: the defaults again). They must outlive their use.
  static void Set(RenderBoundary* answers);

  virtual ~RenderBoundary() = default;

  // ---- A world's construction and update ----------------------------------------------
  // The renderer start-up, run by every world construction (the GL part once per
  // process, once the window is open).
  virtual int StartRenderer() { return 0; }
  // The light-volume meshes of the deferred light pass (once per process).
  virtual void InitQuerySurfaces() {}
  // One particle step of every emitter of the current world; once per physics step.
  virtual void UpdateEmitters() {}

  // ---- A world's render ----------------------------------------------------------------
  // Whether an entity of the world's cameras list renders (a camera that is no light,
  // has a projection mode and is not hidden), and its render.
  virtual bool CameraRenders(TEntity* /*camera*/) { return false; }
  virtual void RenderCamera(TEntity* /*camera*/) {}
  // The size of the current render buffer; false while none is current (or it has no
  // size), and the sizes are then left as they are.
  virtual bool CurrentBufferSize(int* /*width*/, int* /*height*/) { return false; }
  // The current camera's values; false while no camera is current.
  virtual bool CurrentCameraValues(ShaderCameraValues* /*values*/) { return false; }
  // The renderer's shadow-quality setting, latched at the start of each render (0: no
  // shadows).
  virtual int ShadowQuality() { return 0; }
  // TWorld.RenderLights: the deferred light pass of the world, reading the G-buffer
  // into the current buffer. A buffer that is no TBuffer is a script error.
  virtual int RenderLights(TWorld* /*world*/, Object* /*buffer*/) { return 0; }

  // ---- What the scene graph draws -------------------------------------------------------
  // A new occlusion query (TQuery.New); Null without a renderer to issue queries.
  virtual Ref<OcclusionQuery> NewQuery() { return nullptr; }
  // Makes the occlusion-query shader current (on) or clears the shader (off).
  virtual void UseQueryShader(bool /*on*/) {}
  // Draws the renderer's unit cube surface placed on the box (translated to its centre,
  // scaled by its size): forQuery uses the surface's DrawMid, otherwise its Draw.
  virtual void DrawBoxSurface(const AABBf& /*box*/, bool /*forQuery*/) {}
  // Makes the octree's guide shader current (on) or clears the shader (off).
  virtual void UseGuideShader(bool /*on*/) {}

  // ---- Assets and picks -----------------------------------------------------------------
  // Draws a texture as a 2D image (TTexture.Draw); 0 without a drawing module.
  virtual int DrawImage(TTexture* /*texture*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/) { return 0; }
  // The camera's ToWorld: the world point of (screen x, screen y, depth); false when
  // the entity is no camera.
  virtual bool CameraToWorld(TEntity* /*camera*/, const Vec3f& /*point*/, Vec3f& /*world*/) { return false; }
};

}  // namespace gh
