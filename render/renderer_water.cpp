// TRenderer's water: the surface patch and the backdrop below it, the water material's
// inputs of each frame, and the underwater ambience.
#include "assets/material.h"
#include "assets/material_commands.h"
#include "assets/material_file.h"
#include "assets/mesh.h"
#include "assets/mesh_commands.h"
#include "assets/surface.h"
#include "assets/texture.h"
#include "assets/texture_loading.h"
#include "audio/sound.h"
#include "audio/sound_commands.h"
#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "math/tvec.h"
#include "render/buffer.h"
#include "render/camera.h"
#include "render/camera_commands.h"
#include "render/effect_uniforms.h"
#include "render/framework.h"
#include "render/renderer.h"
#include "render/renderer_math.h"
#include "scene/world.h"
#include "scene/world_commands.h"

namespace gh {

namespace {

// The view-distance mode given to every water mesh, so neither the patch nor the backdrop is
// dropped for being far away.
constexpr int kViewDistanceInfinite = 3;

// A mesh with no parent in the current world, seen at any distance, with one surface.
Ref<TMesh> NewSingleSurfaceMesh(Ref<TSurface>& surface) {
  // The mesh has no parent and lands in whatever world is current, which is why PrepareWater
  // switches to the transparency world before creating the patch.
  Ref<TMesh> mesh = CreateMesh(nullptr);
  mesh->SetViewDistance(kViewDistanceInfinite, 0);
  surface = CreateSurface(mesh.get(), nullptr);
  return mesh;
}

// A reference counts as live only when it is set and its entity has not been freed; this catches
// entities released elsewhere while a Ref here still points at them.
bool Alive(const Ref<TEntity>& e) { return e && !e->IsFreed(); }

}  // namespace

Ref<TMesh> TRenderer::CreateBackdropMesh() {
  // The backdrop is a unit box hanging from y 0 down to y -1. The triangles cover its four sides
  // and bottom, with the top left open, so from above it shows only through the water surface.
  static const float kVertices[24][3] = {{-0.5f, -1, -0.5f}, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f},  {0.5f, -1, -0.5f},
                                         {-0.5f, -1, 0.5f},  {-0.5f, 0, 0.5f},  {0.5f, 0, 0.5f},   {0.5f, -1, 0.5f},
                                         {-0.5f, -1, 0.5f},  {-0.5f, 0, 0.5f},  {-0.5f, 0, -0.5f}, {-0.5f, -1, -0.5f},
                                         {0.5f, -1, 0.5f},   {0.5f, 0, 0.5f},   {0.5f, 0, -0.5f},  {0.5f, -1, -0.5f},
                                         {-0.5f, -1, -0.5f}, {-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f},  {0.5f, -1, -0.5f},
                                         {-0.5f, -1, 0.5f},  {-0.5f, 0, 0.5f},  {0.5f, 0, 0.5f},   {0.5f, -1, 0.5f}};
  static const int kTriangles[10][3] = {{0, 2, 1},   {0, 3, 2},    {6, 4, 5},    {7, 4, 6},    {8, 15, 12},
                                        {8, 11, 15}, {22, 19, 18}, {23, 19, 22}, {16, 21, 17}, {16, 20, 21}};
  Ref<TSurface> surface;
  Ref<TMesh> mesh = NewSingleSurfaceMesh(surface);
  for (const auto& v : kVertices) surface->AddVertex(v, nullptr, nullptr, nullptr);
  for (const auto& t : kTriangles) surface->AddTriangle(t[0], t[1], t[2]);
  mesh->Paint(LoadMaterial("abstract::default.mat").get(), 1);
  return mesh;
}

Ref<TMesh> TRenderer::CreatePatch(int xcells, int zcells) {
  Ref<TSurface> surface;
  Ref<TMesh> mesh = NewSingleSurfaceMesh(surface);
  // Non-positive cell counts leave the surface empty, but the mesh is still updated and returned.
  if (xcells > 0 && zcells > 0) {
    const float up[3] = {0, 1, 0};
    for (int i = 0; i <= zcells; ++i) {
      for (int j = 0; j <= xcells; ++j) {
        // Vertices run row by row along z, with xcells + 1 per row, spanning -0.5 to 0.5 on x and
        // z; texture v falls from 1 to 0 as z grows.
        const float position[3] = {float(j) / float(xcells) - 0.5f, 0, float(i) / float(zcells) - 0.5f};
        const float texcoords[2] = {float(j) / float(xcells), 1 - float(i) / float(zcells)};
        const int v = surface->AddVertex(position, up, texcoords, nullptr);
        // Each vertex past the first row and column closes the cell behind it. With xcells 20,
        // vertex 22 (i 1, j 1) adds triangles (21, 22, 1) and (21, 1, 0).
        if (i > 0 && j > 0) {
          surface->AddTriangle(v - 1, v, v - xcells - 1);
          surface->AddTriangle(v - 1, v - xcells - 1, v - xcells - 2);
        }
      }
    }
  }
  mesh->Update();
  return mesh;
}

int TRenderer::UpdateSound(TCamera* camera) {
  // Turning water off drops the sound and stops and drops the source, so the next time it is
  // enabled they are loaded fresh. The volume value itself is kept.
  if (!waterenabled) {
    sound_underwater = nullptr;
    if (source_underwater) {
      source_underwater->Stop();
      source_underwater = nullptr;
    }
    return 0;
  }
  // The volume moves by a tenth per call, scaled by AppSpeed: at speed 1 it takes ten calls to
  // fade from 0 to 1 under water, and ten more to fade back out.
  const float step = 0.1f * AppSpeed();
  // No camera counts as above water; otherwise the camera's y decides through PointSubmerged.
  const bool under = camera && PointSubmerged(camera->mat->ty);
  source_underwater_volume += under ? step : -step;
  // Not finite (a speed that is no number) counts as silence.
  if (!(source_underwater_volume > 0)) source_underwater_volume = 0;
  if (source_underwater_volume > 1) source_underwater_volume = 1;
  // Sound and source are loaded only once the volume rises above 0. A failed load leaves them null
  // and is tried again on later calls.
  if (source_underwater_volume > 0) {
    if (!sound_underwater) sound_underwater = LoadSound("abstract::underwater.ogg");
    if (!source_underwater && sound_underwater) source_underwater = CreateSource(sound_underwater.get(), 2);
  }
  if (source_underwater) {
    source_underwater->SetVolume(source_underwater_volume);
    if (source_underwater_volume > 0)
      source_underwater->Resume();  // starts again whenever it has ended, so it repeats
    else
      source_underwater->Pause();
  }
  return 0;
}

void TRenderer::PlaceBackdrop(TCamera* camera) {
  // A backdrop freed elsewhere is dropped here and rebuilt.
  if (waterbackdrop && waterbackdrop->IsFreed()) waterbackdrop = nullptr;
  if (!waterbackdrop) waterbackdrop = CreateBackdropMesh();
  // The scale is half the far range: with farRange 1000 the box is 500 across and hangs 500 below
  // the water height, centred on the camera's x and z.
  const float s = camera->farRange / 2;
  const float scale[3] = {s, s, s};
  waterbackdrop->SetScale(scale);
  waterbackdrop->Show();
  const float position[3] = {camera->mat->tx, waterheight, camera->mat->tz};
  waterbackdrop->SetPosition(position, 1);
}

void TRenderer::PrepareWater(TLayer* main, TLayer* background, TLayer* transparency, TCamera* camera, TEntity* sun,
                             bool submerged) {
  // The G-buffer has the output's size.
  MakeReflectionBuffers(gbuffer->Width(), gbuffer->Height());

  // The animated surface: one new frame at most per frame, so the loop streams in.
  const AnimationStep wave = WaterStep(AppTime(), wavespeed);
  // This is a reference into the cache, so the loaded frame stays in watertexture for later loops.
  // Only the current frame is ever loaded, so the previous one can still be null on the first
  // frames.
  Ref<TTexture>& current = watertexture[size_t(wave.frame)];
  if (!current) current = LoadTexture(WaterFrameFile(wave.frame));
  TTexture* previous = watertexture[size_t(wave.previous)].get();

  // Slot 1 holds the underwater material and slot 0 the surface material. Each is loaded on first
  // use and kept once the load succeeds.
  const size_t which = submerged ? 1 : 0;
  if (!watermaterial[which])
    watermaterial[which] = LoadMaterial(submerged ? "abstract::underwater.mat" : "abstract::water.mat");
  TMaterial* material = watermaterial[which].get();
  if (material) {
    // Texture units: 0 is the previous wave frame and 6 the current one, blended by
    // frameinterpolation. 3 is the scene colour and 4 the light buffer's depth. Above water only,
    // 2 and 5 hold the reflection's colour and depth.
    SetMaterialTexture(material, previous, 0);
    SetMaterialTexture(material, scene_->GetColorBuffer(0).get(), 3);
    SetMaterialTexture(material, lightbuffer->GetDepthBuffer().get(), 4);
    SetMaterialTexture(material, current.get(), 6);
    if (!submerged && reflectionlightbuffer) {
      SetMaterialTexture(material, reflectionlightbuffer->GetColorBuffer(0).get(), 2);
      SetMaterialTexture(material, reflectionlightbuffer->GetDepthBuffer().get(), 5);
    }
    UniformWriter u(material->GetShader(0));
    if (submerged) {
      u.Vec2("fogrange", submersionfogrange->x, submersionfogrange->y);
      u.Vec4("fogcolor", submersionfogcolor->x, submersionfogcolor->y, submersionfogcolor->z, submersionfogcolor->w);
    } else {
      u.Float("softness", watersoftness);
      u.Vec2("fogrange", fogrange->x, fogrange->y);
      // Without distance fog the fog colour is white with alpha 0.
      if (distanceFogEnabled)
        u.Vec4("fogcolor", fogcolor->x, fogcolor->y, fogcolor->z, fogcolor->w);
      else
        u.Vec4("fogcolor", 1, 1, 1, 0);
      u.Float("saturation", saturation);
      u.Float("contrast", contrast);
      u.Float("brightness", brightness);
    }
    u.Float("wavescale", waveamplitude);
    u.Float("frameinterpolation", wave.interpolation);
    if (sun) {
      const Vec4f c = sun->ColorValue();
      u.Vec4("suncolor", c.x, c.y, c.z, c.w);
      const TMat4& s = *sun->mat;
      const TMat4& m = *camera->mat;
      // The sun is placed 1000 units from the camera along the sun matrix's k axis: a camera at
      // (0, 5, 0) with k = (0, -1, 0) gives (0, -995, 0).
      u.Vec3("sunposition", m.tx + 1000 * s.kx, m.ty + 1000 * s.ky, m.tz + 1000 * s.kz);
    } else {
      u.Vec4("suncolor", 0, 0, 0, 0);
    }
  }

  // The surface lives in the transparency world; without that layer there is none.
  if (!transparency) return;
  // The patch is created while the transparency layer's world is current, then the world held in
  // remembered is made current again.
  if (!Alive(waterpatch)) {
    Ref<TWorld> remembered = currentworld;
    transparency->SetWorld();
    waterpatch = CreatePatch(20, 20);
    waterpatch->SetOcclusionMode(1, 0);
    SetWorld(remembered.get());
  }
  // Colour and scale are reapplied every call, and the patch follows the camera on x and z at the
  // water height.
  waterpatch->SetColor_(watercolor.get(), 1);
  // The material is repainted only when it changes, which happens when the camera crosses the
  // water surface.
  if (waterpatch->material.get() != material) waterpatch->Paint(material, 1);
  // Three times the far range: with farRange 1000 the patch spans 3000 on x and z around the
  // camera.
  const float s = 3 * camera->farRange;
  const float scale[3] = {s, s, s};
  waterpatch->SetScale(scale);
  const float position[3] = {camera->mat->tx, waterheight, camera->mat->tz};
  waterpatch->SetPosition(position, 1);
  // The transparency camera still holds the pose of the previous frame's pass.
  TCamera* seen = transparency->camera.get();
  // The reflection is drawn only above water, and only when the patch is not culled from the
  // transparency camera (EntityCulled returns 0).
  if (!submerged && EntityCulled(waterpatch.get(), seen) == 0) DrawReflection(main, background, transparency);
}

}  // namespace gh
