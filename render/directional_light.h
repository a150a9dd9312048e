#pragma once
// TDirectionalLight: lights the whole world from one direction, the light's +Z (class
// code 16384); its position does not matter. Its shadows are cascaded (render/
// cascade.h): for every camera that renders, the camera's view is cut along its axis at
// the stages' far distances (viewrange), and each stage gets an orthographic view of
// the sphere around its slice, snapped to the texel grid so that shadows do not shimmer
// as the camera moves. The stages share one depth buffer of twice the resolution per
// side, a quadrant each; stages 2, 1 and 0 are drawn, stage 3 never (its quadrant stays
// clear, its far distance still reaches the light pass).
//
// During its shadow render the light is posed per stage; its matrix is set back at the
// end, so scripts see it unmoved. Stage indices outside 0 to 3 write nothing and read 0.
#include <vector>

#include "render/cascade.h"
#include "render/light.h"

namespace gh {

class TSolid;

class TDirectionalLight : public TLight {
  GH_OBJECT(TDirectionalLight, TLight)

public:
  // Each stage gathers its own casters and empties its batches after drawing.
  static constexpr int CullEachStage = 1;

  // In the current world with range 500, a 1024-texel map and the default stages; no
  // occlusion queries, no group.
  TDirectionalLight();

  // ---- Fields, in the order the class declares them ------------------------------------
  std::vector<float> area = std::vector<float>(4, 0.0f);  // half-extent of each stage's view
  std::vector<float> viewrange{6, 20, 100, 120};          // far distance of each stage
  int currentCascadeLevel = 0;
  std::vector<float> center = std::vector<float>(4, 0.0f);       // each stage's centre distance
  int cycle = 0;                                                 // shadow renders so far
  Ref<TSolid> oldfrustum;                                        // plain data
  int drawstep = 0, drawstep2 = 0;                               // plain data
  std::vector<Ref<TSolid>> solid = std::vector<Ref<TSolid>>(3);  // plain data

  virtual int SetShadowDistance(float distance, int stage);
  virtual float GetShadowDistance(int stage);
  // Fits the stages to the viewing camera: centres and areas.
  virtual int Update(TCamera* camera);

  int GetClass() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  Ref<TEntity> Copy(int recursive) override;
  // The point box at the light's position.
  int UpdateAABB() override;
  // A directional light keeps no affected meshes: its stages walk the octree.
  int UpdateAffectedMeshes() override;
  int CreateShadowmap() override;
  int DrawBegin() override;
  int DrawMid() override;
  int DrawZSortObjects() override;
  int RenderShadow(TCamera* camera) override;
  // Never culled.
  int Culled(CullCamera* camera) override;
  bool DirectionalViewRange(float& range) override;

  // Stage s's value of viewrange, area or center; 0 past a shortened array.
  float ViewRange(int s) const;
  float Area(int s) const;
  float Center(int s) const;

private:
  Mat4f StageProjection() const;
  // The start of a stage's pass up to the gathering of its casters.
  void GatherStage();
  // Whether the gathered stage has anything to draw into the map.
  bool StageHasWork() const;
  // The emitters the stage's walk met, drawn once its view is loaded; they sort their
  // particles for stage 2 (the first drawn) and keep that order until stage 0.
  void DrawQueuedEmitters();

  // Set while RenderShadow has gathered the stage that DrawBegin starts.
  bool gathered_ = false;
  // The map holds nothing but its cleared depth: a stage with nothing to draw then
  // needs no pass (for every camera that renders, a light over an empty view would
  // otherwise clear and switch to a map of 2 x 2 x resolution squared texels).
  bool mapClear_ = false;
};

}  // namespace gh
