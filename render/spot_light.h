#pragma once
// TSpotLight: lights a cone that opens along the light's +Z with the half-angle
// outerconeangle and the length range (class code 512; render/spot_cone.h). Its shadow
// map is one perspective depth map from the light with a field of view of twice the
// outer angle; with shadow mode bit 4 a second buffer caches the static casters.
// drawShadowNeeded: bit 1 the map must be drawn again for dynamic casters, bit 2 for
// static ones (a new light starts at 2).
#include "math/convex_solid.h"
#include "render/light.h"

namespace gh {

class TSolid;

class TSpotLight : public TLight {
  GH_OBJECT(TSpotLight, TLight)

public:
  // In the current world with range 10, cone angles 35 and 45, a 256-texel map and
  // occlusion queries, in its world's root group.
  TSpotLight();

  // ---- Fields, in the order the class declares them ------------------------------------
  Ref<TSolid> volume;  // the culling volume: a pyramid around the cone
  int staticmode = 0;  // the casters of the pass: 1 dynamic, 2 static, 3 both

  virtual int UpdateVolumes();

  int GetClass() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  Ref<TEntity> Copy(int recursive) override;
  // The cone's local box, carried into world space.
  int UpdateAABB() override;
  int AffectsMesh(TMesh* mesh) override;
  float VolumeContainsPoint(TVec3* point, float radius) override;
  int QueryVolumeContainsPoint(TVec3* point, float radius) override;
  int DrawQueryGeometry() override;
  int CreateShadowmap() override;
  int CalculateProjectionMatrix() override;
  int Refresh(TMesh* mesh) override;
  int DetermineVisibleObjects(int mode) override;
  int DrawBegin() override;
  int DrawMid() override;
  int DrawZSortObjects() override;
  int RenderShadow(TCamera* camera) override;
  bool Usable() const override;

  // The value form of the culling volume, current after UpdateVolumes.
  const ConvexSolid& Volume() const { return volume_; }

private:
  void EnsureVolume();
  Mat4f ShadowProjection() const;

  ConvexSolid volume_;
};

}  // namespace gh
