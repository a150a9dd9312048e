// The deferred light pass: a world's lights read a G-buffer into the current buffer.
// For every camera that renders: a full-screen ambient pass, or the full-screen passes
// of its directional lights (the first carrying the ambient light), then each point
// light as six pyramids (one per face) and each spot light as its cone, added up. The
// G-buffer and light textures sit on fixed units, the light's colour and range are GL
// light 0's, everything else goes through the shaders' pre-resolved uniforms, so a
// steady frame neither compiles nor looks a uniform up by name.
#include <GL/glew.h>

#include <cmath>

#include "assets/material.h"
#include "assets/shader.h"
#include "assets/shader_commands.h"
#include "assets/surface.h"
#include "assets/texture.h"
#include "assets/texture_commands.h"
#include "assets/texture_loading.h"
#include "foundation/app_time.h"
#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "platform/engine_error.h"
#include "platform/window.h"
#include "render/buffer.h"
#include "render/buffer_commands.h"
#include "render/directional_light.h"
#include "render/light_commands.h"
#include "render/light_shaders.h"
#include "render/point_light.h"
#include "render/spot_light.h"
#include "scene/world.h"

namespace gh {

namespace {

// Texture units of the pass.
enum Unit {
  kUnitAlbedo = 0,
  kUnitDepth = 1,
  kUnitNormal = 2,
  kUnitSpecular = 3,
  kUnitShadowMap = 4,
  kUnitNoise = 5,
  kUnitLightTexture = 6,
  kUnitGlow = 7,
  kUnitColourShadowDepth = 8,
};

Ref<TTexture> noise;

// A point light's face volumes are drawn 2 % wider than their sectors: the shader
// blends neighbouring faces across that band, which the volumes must both cover.
const Mat4f kFaceWidening = Mat4f::FromScale({1.02f, 1.02f, 1});

TShaderReference* Program(TShader* shader) { return shader ? shader->reference.get() : nullptr; }

void SetVec3(TUniform* u, const Vec3f& v) {
  if (u) u->SetVec3(&v.x, 1);
}

void SetVec2(TUniform* u, float x, float y) {
  if (!u) return;
  const float v[2] = {x, y};
  u->SetVec2(v, 1);
}

void SetFloat(TUniform* u, float v) {
  if (u) u->SetFloat(v);
}

void SetMat3(TUniform* u, const Mat4f& m) {
  if (!u) return;
  const Mat3f m3 = m.ToMat3();
  u->SetMat3(&m3.ix, 1);
}

// GL light 0: the light's colour times its intensity, its range and map size.
void SetLightZero(TLight* light) {
  light->intensity = GetLightIntensity(light);
  const Vec4f c = light->color ? light->color->Value() : Vec4f{1, 1, 1, 1};
  const GLfloat diffuse[4] = {c.x * light->intensity, c.y * light->intensity, c.z * light->intensity, c.w};
  glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, light->range);
  glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, float(light->shadowMapResolution));
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
}

void SetAmbient(const Vec3f& a, float alpha) {
  const GLfloat ambient[4] = {a.x, a.y, a.z, alpha};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
}

// The light's material texture on the light-texture unit: 1 when there is one.
int BindMaterialTexture(TLight* light) {
  auto* material = DownCast<TMaterial>(light->material.get());
  TTexture* t = material && material->reference ? material->reference->texture[0].get() : nullptr;
  if (!t) return 0;
  t->Bind(kUnitLightTexture);
  return 1;
}

// Binds a buffer the pass reads: the G-buffer texel by texel, a shadow map by comparison.
// Being render targets, neither is filtered anisotropically (TTexture::Bind).
void BindPassTexture(TTexture* t, int unit) {
  if (t) t->Bind(unit);
}

// The coloured-shadow buffer's textures (shadow mode bit 8): 1 when bound.
int BindColourShadow(TBuffer* b) {
  if (!b) return 0;
  BindPassTexture(b->depthbuffer.get(), kUnitColourShadowDepth);
  BindPassTexture(b->colorbuffer[0].get(), kUnitLightTexture);
  return 1;
}

TBuffer* ColourShadowBuffer(TLight* light, int i) {
  return size_t(i) < light->shadowbuffer2.size() ? light->shadowbuffer2[size_t(i)].get() : nullptr;
}

bool Lit(TLight* light, int kind) {
  return light && light->valid != 0 && light->world && light->style == kind && light->Usable();
}

class LightPass {
public:
  LightPass(TWorld& world, TBuffer& gbuffer) : world_(world), gbuffer_(gbuffer) {}

  void Run() {
    TBuffer* target = currentbuffer.get();
    if (!target) return;
    CopyBuffer(&gbuffer_, target, 1);
    BindGBuffer();
    width_ = target->Width();
    height_ = target->Height();
    writeBackground_ = 1;
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glBlendFunc(GL_ONE, GL_ONE);
    for (Object* o : *world_.cameras) {
      auto* camera = DownCast<TCamera>(o);
      if (!camera || camera->islight != 0 || camera->projMode == 0 || camera->Hidden() != 0) continue;
      LightCamera(*camera);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrontFace(GL_CW);
    glViewport(0, 0, width_, height_);
    glOrtho(0, width_, height_, 0, -1, 1);
    SetShader(nullptr);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
  }

private:
  void BindGBuffer() {
    if (!noise) noise = LoadTexture("incbin::noise.dds", 0);
    if (noise) noise->Bind(kUnitNoise);
    TTexture* albedo = gbuffer_.colorbuffer[0].get();
    TTexture* normal = gbuffer_.colorbuffer[1].get();
    TTexture* depth = gbuffer_.depthbuffer.get();
    for (TTexture* t : {albedo, normal, depth})
      if (t) TextureFilter(t, 3);
    BindPassTexture(albedo, kUnitAlbedo);
    BindPassTexture(depth, kUnitDepth);
    BindPassTexture(normal, kUnitNormal);
    BindPassTexture(gbuffer_.colorbuffer[2].get(), kUnitSpecular);
    BindPassTexture(gbuffer_.colorbuffer[3].get(), kUnitGlow);
    hasSpecular_ = bool(gbuffer_.colorbuffer[2]);
    glow_ = gbuffer_.colorbuffer[3] ? 1 : 0;
  }

  int Specular(TLight* light) const { return hasSpecular_ && light->color && light->color->w > 0 ? 1 : 0; }

  // The shadow quality of a light: the frame's, for a light that casts shadows and has
  // a map to read.
  int Quality(TLight* light, bool hasMap) const { return light->castshadows != 0 && hasMap ? frameshadowquality : 0; }

  // A bare quad over the buffer (the light shaders read their pixel by gl_FragCoord):
  // nothing of the 2D drawing state a script left (blend mode, colour) reaches the pass,
  // and no state changes around it.
  void DrawFullScreen() {
    const float w = float(width_), h = float(height_);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(0, h);
    glVertex2f(w, h);
    glVertex2f(w, 0);
    glEnd();
  }

  void LightCamera(TCamera& camera) {
    const Vec3f s = camera.scale ? camera.scale->Value() : Vec3f{1, 1, 1};
    const int negative = (s.x < 0) + (s.y < 0) + (s.z < 0);
    flipped_ = negative == 1 || negative == 3;
    cameraMatrix_ = camera.Matrix();
    toCamera_ = cameraMatrix_.Inverse();
    camera.DoMatrix();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    SetAmbient(world_.AmbientLight ? world_.AmbientLight->Value() : Vec3f{0, 0, 0}, 1);
    glDisable(GL_CULL_FACE);
    // The camera's first full-screen pass writes, the later ones add.
    glDisable(GL_BLEND);

    bool drawn = false;
    writeDepth_ = 1;
    if (TList* queue = camera.DirectionalLightDrawQueue.get())
      for (Object* o : *queue) drawn = DirectionalLight(DownCast<TDirectionalLight>(o)) || drawn;
    // Without a directional light drawn, the ambient pass lights the camera.
    if (!drawn) {
      if (TShader* ambient = GetAmbientShader(glow_)) {
        SetShader(ambient);
        DrawFullScreen();
      }
    }

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    if (TList* queue = camera.PointLightDrawQueue.get(); queue && !queue->IsEmpty()) PointLights(*queue);
    if (TList* queue = camera.SpotLightDrawQueue.get(); queue && !queue->IsEmpty()) SpotLights(*queue);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }

  Vec3f InCamera(const Vec3f& p) const { return toCamera_.TimesPoint(p); }
  Vec3f DirectionInCamera(const Vec3f& v) const { return toCamera_.TimesVector(v); }
  // A world plane's normal as the camera-space plane of the same points has it.
  Vec3f PlaneNormalInCamera(const Vec3f& n) const {
    return {cameraMatrix_.I().Dot(n), cameraMatrix_.J().Dot(n), cameraMatrix_.K().Dot(n)};
  }

  bool DirectionalLight(TDirectionalLight* light) {
    if (!Lit(light, kLightKindDirectional)) return false;
    int texture = BindMaterialTexture(light);
    SetLightZero(light);
    const int specular = Specular(light);
    if (BindColourShadow(ColourShadowBuffer(light, 0))) texture = 1;
    TTexture* map = light->shadowmap.get();
    const int quality = Quality(light, map != nullptr);
    TShader* shader = GetLightShader(kLightKindDirectional, quality, specular, texture, writeDepth_, 0, 0,
                                     writeBackground_, glow_);
    // A variant that does not load leaves the light out (warned once).
    if (!shader) return false;
    SetShader(shader);
    TShaderReference* p = Program(shader);
    const Mat4f frame = light->Matrix().Normalized();
    const Vec3f d = DirectionInCamera(frame.K()).Normalized();
    SetVec3(p->uniform_lightdirection.get(), Vec3f{-d.x, -d.y, d.z});
    if (frameshadowquality > 0) {
      TUniform* matrices[3] = {p->uniform_lightmatrix0.get(), p->uniform_lightmatrix1.get(),
                               p->uniform_lightmatrix2.get()};
      TUniform* positions[3] = {p->uniform_lightposition0.get(), p->uniform_lightposition1.get(),
                                p->uniform_lightposition2.get()};
      for (int s = 0; s < 3; ++s) {
        const Mat4f stage = light->ProjectionMatrixAt(s)->Value();
        SetMat3(matrices[s], stage.Inverse().Times(cameraMatrix_));
        SetVec3(positions[s], InCamera(stage.Translation()));
      }
    }
    if (TUniform* u = p->uniform_shadowrange.get()) {
      const float ranges[4] = {light->ViewRange(0), light->ViewRange(1), light->ViewRange(2), light->ViewRange(3)};
      u->SetVec4(ranges, 1);
    }
    if (TUniform* u = p->uniform_mappingaxis.get()) {
      // The light texture repeats every 20 units along the light's X and Y, scrolling
      // along X with the application time.
      const Vec3f x = frame.I() * 0.05f, y = frame.J() * 0.05f, t = cameraMatrix_.Translation();
      const Vec3f xc = PlaneNormalInCamera(x), yc = PlaneNormalInCamera(y);
      const float planes[8] = {xc.x, xc.y, xc.z, x.Dot(t) + AppTime() * 0.0001f, yc.x, yc.y, yc.z, y.Dot(t)};
      u->SetVec4(planes, 2);
    }
    if (map) {
      const float w = float(map->Width()), h = float(map->Height());
      SetVec2(p->uniform_shadowmapsize.get(), w, h);
      SetFloat(p->uniform_shadowjitter.get(), light->shadowsoftness / w);
      BindPassTexture(map, kUnitShadowMap);
    }
    DrawFullScreen();
    glEnable(GL_BLEND);
    SetAmbient(Vec3f{0, 0, 0}, 0);
    writeDepth_ = 0;
    writeBackground_ = 0;
    return true;
  }

  void PointLights(TList& queue) {
    TSurface* pyramid = LightPyramidSurface();
    if (!pyramid) return;
    pyramid->DrawBegin();
    for (Object* o : queue) PointLight(DownCast<TPointLight>(o), *pyramid);
    pyramid->DrawEnd();
  }

  void PointLight(TPointLight* light, TSurface& pyramid) {
    if (!Lit(light, kLightKindPoint)) return;
    int texture = BindMaterialTexture(light);
    const int specular = Specular(light);
    if (ColourShadowBuffer(light, 0)) texture = 1;
    TBuffer* first = light->FaceBuffer(0);
    TShader* shader = GetLightShader(kLightKindPoint, Quality(light, first != nullptr), specular, texture, 0, 0,
                                     light->inversesquarefalloff, glow_, 0);
    if (!shader) return;
    SetShader(shader);
    TShaderReference* p = Program(shader);
    SetLightZero(light);
    const float faceWidth = first ? float(first->Width()) : 0.0f;
    if (first) SetFloat(p->uniform_shadowsoftness.get(), light->shadowsoftness / faceWidth);
    glFrontFace(flipped_ ? GL_CW : GL_CCW);
    glDepthFunc(GL_GEQUAL);
    const Vec3f position = light->WorldPosition();
    SetVec3(p->uniform_lightposition0.get(), InCamera(position));
    if (first) {
      SetVec2(p->uniform_shadowmapsize.get(), faceWidth, float(first->Height()));
      SetFloat(p->uniform_shadowjitter.get(), light->shadowsoftness / faceWidth);
    }
    for (int f = 0; f < 6; ++f) {
      if (TBuffer* face = light->FaceBuffer(f)) BindPassTexture(face->depthbuffer.get(), kUnitShadowMap);
      BindColourShadow(ColourShadowBuffer(light, f));
      SetVec3(p->uniform_lightdirection.get(), PointLightFaceDirection(f));
      SetMat3(p->uniform_lightmatrix0.get(), PointLightFaceM1(f).Times(cameraMatrix_));
      // The frames of faces 0 to 3 are mirrored, those of 4 and 5 not: their volumes
      // wind the other way.
      if (f == 4) glFrontFace(flipped_ ? GL_CCW : GL_CW);
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glMultMatrixf(PointLightFaceVolumeMatrix(f, position, light->range).Times(kFaceWidening).data());
      pyramid.DrawMid();
      glPopMatrix();
    }
  }

  void SpotLights(TList& queue) {
    TSurface* cone = LightConeSurface();
    if (!cone) return;
    cone->DrawBegin();
    for (Object* o : queue) SpotLight(DownCast<TSpotLight>(o), *cone);
    cone->DrawEnd();
  }

  void SpotLight(TSpotLight* light, TSurface& cone) {
    if (!Lit(light, kLightKindSpot)) return;
    int texture = BindMaterialTexture(light);
    TTexture* map = light->shadowmap.get();
    BindPassTexture(map, kUnitShadowMap);
    const int specular = Specular(light);
    if (BindColourShadow(ColourShadowBuffer(light, 0))) texture = 1;
    TShader* shader = GetLightShader(kLightKindSpot, Quality(light, map != nullptr), specular, texture, 0, 0,
                                     light->inversesquarefalloff, glow_, 0);
    if (!shader) return;
    SetShader(shader);
    TShaderReference* p = Program(shader);
    SetLightZero(light);
    const float w = map ? float(map->Width()) : 0.0f;
    if (map) SetFloat(p->uniform_shadowsoftness.get(), light->shadowsoftness / w);
    const Mat4f m = light->Matrix();
    SetVec3(p->uniform_lightdirection.get(), DirectionInCamera(m.K()));
    SetVec2(p->uniform_coneanglecos.get(), float(Cos(light->innerconeangle)), float(Cos(light->outerconeangle)));
    glFrontFace(flipped_ ? GL_CW : GL_CCW);
    glDepthFunc(GL_GEQUAL);
    SetVec3(p->uniform_lightposition0.get(), InCamera(light->WorldPosition()));
    if (frameshadowquality > 0 || texture) {
      light->CalculateProjectionMatrix();
      SetMat3(p->uniform_lightmatrix0.get(), light->ProjectionMatrixAt(0)->Value().Inverse().Times(cameraMatrix_));
    }
    SetVec2(p->uniform_coneangle.get(), light->innerconeangle, light->outerconeangle);
    if (map) {
      SetVec2(p->uniform_shadowmapsize.get(), w, float(map->Height()));
      SetFloat(p->uniform_shadowjitter.get(), light->shadowsoftness / w);
    }
    // The cone surface reaches the range with the base radius range x tan(outer).
    const float radius = light->range * float(Tan(light->outerconeangle));
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(m.data());
    glScalef(radius, radius, light->range * 0.5f);
    cone.DrawMid();
    glPopMatrix();
  }

  TWorld& world_;
  TBuffer& gbuffer_;
  int width_ = 0, height_ = 0;
  int writeBackground_ = 1, writeDepth_ = 1, glow_ = 0;
  bool hasSpecular_ = false, flipped_ = false;
  Mat4f cameraMatrix_, toCamera_;
};

}  // namespace

int RenderWorldLights(TWorld* world, TBuffer* gbuffer) {
  if (!world || !gbuffer) ScriptInputError("RenderLights: the world or the buffer is Null");
  if (!RendererStarted || !GraphicsOpen()) return 0;
  LightPass(*world, *gbuffer).Run();
  return 0;
}

}  // namespace gh
