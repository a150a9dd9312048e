#pragma once
// TPointLight: lights everything within its range in all directions (class code 8192).
// Its shadows live in six square depth buffers, one per face of a cube around the light,
// each rendered as a 90-degree view (render/point_light_faces.h). drawShadowNeeded holds
// twelve face flags: a dynamic one per face (its buffer must be drawn again) and a
// static one (its static cache too); a changed mesh raises the flags of the faces whose
// culling volume its box meets. A new light starts with all twelve.
#include <array>
#include <vector>

#include "math/convex_solid.h"
#include "render/light.h"
#include "render/point_light_faces.h"

namespace gh {

class TPlane;
class TSolid;

class TPointLight : public TLight {
  GH_OBJECT(TPointLight, TLight)

public:
  // In the current world with range 10, 256-texel faces and occlusion queries, in its
  // world's root group.
  TPointLight();

  // ---- Fields, in the order the class declares them ------------------------------------
  int updateflags = 31;                                                         // plain data
  std::vector<Ref<TPlane>> cullingplane;                                        // plain data
  std::vector<Ref<TSolid>> volume = std::vector<Ref<TSolid>>(6);                // the face culling volumes
  std::vector<Ref<TBuffer>> shadowbuffer = std::vector<Ref<TBuffer>>(6);        // per face
  std::vector<Ref<TBuffer>> staticshadowbuffer = std::vector<Ref<TBuffer>>(6);  // static caches
  int currentvolume = 0;  // the culling volume of the face being rendered
  int currentpass = 0;    // the face being rendered
  int staticmode = 0;     // the casters of the pass: 1 dynamic, 2 static, 3 both

  virtual int UpdateVolumes();
  // Empties the batches the face pass queued.
  virtual int ClearBatches();

  int GetClass() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  Ref<TEntity> Copy(int recursive) override;
  // The cube of half-size range around the light.
  int UpdateAABB() override;
  int CullsAABB(TAABB* box) override;
  int CullsPoint(TVec3* point, float radius) override;
  int QueryVolumeContainsPoint(TVec3* point, float radius) override;
  int DrawQueryGeometry() override;
  int CreateShadowmap() override;
  int AffectsMesh(TMesh* mesh) override;
  int Refresh(TMesh* mesh) override;
  int DetermineVisibleObjects(int mode) override;
  int DrawBegin() override;
  int DrawMid() override;
  int DrawZSortObjects() override;
  void DropShadowBuffers() override;
  int RenderShadow(TCamera* camera) override;
  int FreeOne() override;

  // What the scene graph culls with while a face renders: the light's box.
  int CullsSphere(const Vec3f& centre, float radius) override;
  int CullsBox(const AABBf& box) override;

  // Face buffer i (0 to 5); Null past a shortened array.
  TBuffer* FaceBuffer(int i) const;
  TBuffer* FaceCacheBuffer(int i) const;
  TBuffer* FaceColourBuffer(int i) const;
  // The value form of culling volume k, current after UpdateVolumes.
  const ConvexSolid& Volume(int k) const { return volumes_[size_t(k)]; }

private:
  void EnsureVolumes();
  bool VolumeMeets(int k, const AABBf& box);
  void RenderFace(int pass, TBuffer* face);

  std::array<ConvexSolid, 6> volumes_;
};

}  // namespace gh
