#pragma once
// The renderer's answers to what the layers below it ask (scene/render_boundary.h). The
// engine start-up connects them; tests derive from them to replace a member or two over
// the real ones.
#include "scene/render_boundary.h"

namespace gh {

class RenderAnswers : public RenderBoundary {
public:
  int StartRenderer() override;
  void InitQuerySurfaces() override;
  void UpdateEmitters() override;

  bool CameraRenders(TEntity* camera) override;
  void RenderCamera(TEntity* camera) override;
  bool CurrentBufferSize(int* width, int* height) override;
  bool CurrentCameraValues(ShaderCameraValues* values) override;
  int ShadowQuality() override;
  int RenderLights(TWorld* world, Object* buffer) override;

  Ref<OcclusionQuery> NewQuery() override;
  void UseQueryShader(bool on) override;
  void DrawBoxSurface(const AABBf& box, bool forQuery) override;
  void UseGuideShader(bool on) override;

  int DrawImage(TTexture* texture, int x, int y, int width, int height) override;
  bool CameraToWorld(TEntity* camera, const Vec3f& point, Vec3f& world) override;
};

}  // namespace gh
