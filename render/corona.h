#pragma once
// TCorona: a glow sprite. A square drawn facing the camera at the entity's position,
// growing from one radius to another with distance, fading out between the entity's two
// view distances, and fading in and out per camera by an occlusion query on its centre
// point. Coronas are queued by the camera pass's visibility walk and rendered after the
// depth-sorted objects, so the query point is tested against everything drawn before.
//
// Each camera has its own fade level (a TCoronaCameraLink), made on the first render for
// that camera, set back to 0 when the corona is hidden, and dropped when the camera or
// the corona is freed. Coronas are not exposed as a class: scripts reach them through
// CreateCorona, SetCoronaRadius and the entity commands.
#include <map>

#include "scene/entity.h"

namespace gh {

class TShader;

// The fade state of one corona for one camera.
class TCoronaCameraLink : public Object {
  GH_OBJECT(TCoronaCameraLink, Object)

public:
  float a = 0;  // fade level 0 to 1
  int visible = 0;
};

// The fade level moves by this much per render at AppSpeed 1.
inline constexpr float kCoronaFadeStep = 0.15f;

// The strength from distance d: 1 up to the first view distance, 0 from the second on,
// linear between (viewDistance2 <= 0: always 1; equal distances: 1 up to them, else 0).
float CoronaDistanceFade(float d, float viewDistance1, float viewDistance2);
// The half size of the square at distance d: radius1 at the camera, radius2 at the
// second view distance and beyond in proportion (viewDistance2 <= 0: radius2).
float CoronaRadius(float d, float radius1, float radius2, float viewDistance2);
// The fade level after one render: up or down by the step times speed, within 0..1.
float NextCoronaFade(float level, bool visible, float speed);

class TCorona : public TEntity {
  GH_OBJECT(TCorona, TEntity)

public:
  // Joins the front of the current world's coronas and its root group.
  TCorona();
  ~TCorona() override;

  Ref<TLink> coronalink;  // in world.coronas (the specified field `link`)
  float radius = 0;       // half size of the square, recomputed by Update
  float radius1 = 0.5f;   // half size at the camera
  float radius2 = 0.5f;   // half size at the far view distance
  int visible = 0;        // the last visibility update's answer
  float angle = 0;
  float occlusionfade = 1.0f;  // multiplies the drawn alpha

  // ---- Per-camera fades (cameramap) ---------------------------------------------------
  // The camera's link, made (fade level 0) when it has none.
  TCoronaCameraLink* CameraLink(CullCamera* camera);
  // The camera's link, or null when it has none.
  TCoronaCameraLink* FindCameraLink(CullCamera* camera) const;
  int CountCameraLinks() const { return int(cameramap_.size()); }
  // Drops the camera's link (a camera's Free).
  void ForgetCamera(CullCamera* camera);

  // ---- Operations -------------------------------------------------------------------------
  // Reads the camera's newest answered query (the previous one while the newest is
  // pending) and issues the next; 1 when at least one sample passed. Queries are issued
  // with the occlusion-culling switch forced on, and the switch is restored.
  virtual int UpdateVisibility(CullCamera* camera);
  // Advances the camera's fade and gives the alpha to draw.
  virtual float Update(CullCamera* camera);
  // Draws the sprite for the camera (nothing when its alpha is 0 or the corona was freed).
  virtual int Render(CullCamera* camera);
  // r2 exactly -1 means r2 = r1. Non-finite radii are refused with a warning.
  virtual int SetRadius(float r1, float r2);

  // ---- TEntity overrides ---------------------------------------------------------------
  int FreeOne() override;
  int GetClass() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  int HideUpdateOne() override;
  // The cube of half size max(radius1, radius2) around the corona's position.
  int UpdateAABB() override;
  // Coronas are never skipped by the common occlusion test, and no camera is inside one.
  int QueryVolumeContainsPoint(TVec3* point, float radius) override;
  int Draw(CullCamera* camera, int drawkids) override;
  // One GL point at the corona's position.
  int DrawQueryGeometry() override;
  int EnableQueries() override;
  int OcclusionCulled(CullCamera* camera) override;
  // Copies take the current radius and visibility, not radius1 and radius2.
  Ref<TEntity> Copy(int recursive) override;
  int CopyTo(TEntity* target, int recursive) override;

private:
  struct CameraEntry {
    Ref<Object> camera;  // keeps the key's identity from being reused while listed
    Ref<TCoronaCameraLink> link;
  };
  std::map<CullCamera*, CameraEntry> cameramap_;
};

// A camera's Free: every corona of the world forgets the camera's fade.
void ForgetCoronaCamera(TWorld* world, CullCamera* camera);

// The corona shader (corona.vert and corona.frag), loaded at the first render and kept;
// when it cannot be loaded a serious message box says so and the program ends.
TShader* CoronaShader();

// The script commands: a new corona in the current world, attached to parent (keeping
// its local values) when parent is not Null; and SetRadius.
Ref<TCorona> CreateCorona(TEntity* parent);
int SetCoronaRadius(TCorona* corona, float r1, float r2);

}  // namespace gh
