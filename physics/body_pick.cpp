/*
 * Runs the physics library's ray and convex casts against the current world's bodies and turns
 * their hits into TPick results. PhysicsLinePick and ConvexCastGround set the shared pick state
 * with StartPick, then cast. PickPreFilter reads that state's type and filter, and PickHitCallback
 * narrows pickparam and fills pickresult. Both convex casts write into one 100-hit buffer, and
 * ConvexCastGround also stores its result in the pick state.
 */
#include "physics/body_pick.h"

#include <algorithm>
#include <cmath>

#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "physics/body.h"
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "scene/entity.h"
#include "scene/terrain_boundary.h"
#include "scene/world.h"

namespace gh {

namespace {

constexpr int kMaxCastHits = 100;
constexpr float kGroundSlope = 45.01f;
// Overwritten by every convex cast and read right after it; a cast yields at most kMaxCastHits
// hits.
NewtonConvexCastHit castHits[kMaxCastHits];

TNewtonWorld* CurrentPhysicsWorld() { return currentworld ? currentworld->newtonWorld : nullptr; }

Vec3f Vec(const float* v) { return Vec3f{v[0], v[1], v[2]}; }

}  // namespace

int PickPreFilter(const TNewtonBody* body, const TNewtonCollision*, void*) {
  PickState& s = ThePickState();
  TEntity* e = EntityOfLibraryBody(body);
  if (!e || e->Hidden()) return 0;
  // A picktype of 0 lets every collision type through; the filter still applies.
  if (s.picktype != 0 && CollisionResponse(s.picktype, CollisionTypeOf(e->collisiontype)) == 0) return 0;
  if (s.pickfilter && s.pickfilter(e) == 0) return 0;
  return 1;
}

float PickHitCallback(const TNewtonBody* body, const float* normal, int collisionID, void*, float hitParam) {
  PickState& s = ThePickState();
  // Returning the current bound leaves the ray as it was: a farther hit neither replaces the
  // result nor shortens the ray.
  if (hitParam >= s.pickparam) return s.pickparam;
  TEntity* e = EntityOfLibraryBody(body);
  if (e && e->GetClass() == kClassTerrain && collisionID == 0) return s.pickparam;
  s.pickparam = hitParam;
  // One result per pick, updated by each nearer hit.
  if (!s.pickresult) s.pickresult = New<TPick>();
  s.pickresult->entity = e;
  // The hit lies at hitParam along the segment: from (0,0,0) to (0,-10,0) with hitParam 0.3 it is
  // (0,-3,0).
  s.pickresult->SetHit(s.pickstart + (s.pickend - s.pickstart) * hitParam, Vec(normal));
  s.pickresult->triangle = collisionID;
  s.pickresult->vegetationindex = -1;
  return hitParam;
}

Ref<TPick> PhysicsLinePick(const Vec3f& p0, const Vec3f& p1, float radius, int collisiontype, PickFilter filter) {
  // The pick state is set before the world check, so even a pick that casts nothing leaves its
  // type and filter there for ConvexCastToPoint.
  StartPick(p0, p1, radius, collisiontype, filter);
  TNewtonWorld* world = CurrentPhysicsWorld();
  if (!world) return nullptr;
  // The hit callback allocates TPick objects, and the cast runs with the garbage collector
  // suspended until it returns.
  GCSuspend();
  NewtonWorldRayCast(world, &p0.x, &p1.x, PickHitCallback, nullptr, PickPreFilter);
  GCResume();
  return ThePickState().pickresult;
}

Ref<TPick> ConvexCastGround(const Vec3f& p0, const Vec3f& p1, TNewtonCollision* collision, int collisiontype,
                            PickFilter filter) {
  StartPick(p0, p1, 0, collisiontype, filter);
  TNewtonWorld* world = CurrentPhysicsWorld();
  if (collisiontype == 0 || !world || !collision) return nullptr;
  Mat4f start = Mat4f::Identity();
  start.tx = p0.x, start.ty = p0.y, start.tz = p0.z;
  float param = 0;
  const int n = NewtonWorldConvexCast(world, start.data(), &p1.x, collision, &param, nullptr, PickPreFilter, castHits,
                                      kMaxCastHits, 0);
  Ref<TPick> result;
  float best = -kPickParamStart;
  for (int i = 0; i < n; ++i) {
    const NewtonConvexCastHit& h = castHits[i];
    // The slope is the hit face's: at an edge the contact normal points sideways.
    const float y = h.point[1];
    // Both tests are negated so that a NaN height or slope fails them. The slope is 90 minus the
    // asin of the face normal's y: y 1 gives 0, and y 0.7071 gives 45, still under 45.01.
    if (!(y > best) || !(90 - ASin(std::clamp(h.normalOnHitPoint[1], -1.0f, 1.0f)) < kGroundSlope)) continue;
    best = y;
    if (!result) result = New<TPick>();
    result->entity = EntityOfLibraryBody(h.hitBody);
    result->SetHit(Vec(h.point), Vec(h.normal));
    result->triangle = -1;
    result->vegetationindex = -1;
  }
  // The result, null included, replaces the pick state's result.
  ThePickState().pickresult = result;
  return result;
}

Ref<TPick> ConvexCastToPoint(const Mat4f& matrix, const Vec3f& target, TNewtonCollision* collision) {
  TNewtonWorld* world = CurrentPhysicsWorld();
  if (!world || !collision) return nullptr;
  const Vec3f from = matrix.Translation();
  const float d = from.DistanceTo(target);
  float param = 0;
  const int n = NewtonWorldConvexCast(world, matrix.data(), &target.x, collision, &param, nullptr, PickPreFilter,
                                      castHits, kMaxCastHits, 0);
  const Mat4f inverse = matrix.Inverse();
  int chosen = -1;
  float chosenParam = 0;
  TerrainBoundary& terrains = TerrainBoundary::Get();
  for (int i = 0; i < n; ++i) {
    const NewtonConvexCastHit& h = castHits[i];
    // The library gives the hit parameter of the cast's first contact only; every later
    // contact is paired with 0, so only the first can qualify.
    const float paired = i == 0 ? param : 0.0f;
    TEntity* e = EntityOfLibraryBody(h.hitBody);
    if (!e || !terrains.VisibleAtPoint(e, h.point[0], h.point[2])) continue;
    if (!(paired > 0 && paired < 1)) continue;
    const float localY = inverse.TimesPoint(Vec(h.point)).y;
    // The hit point, taken into the matrix's local frame, must lie above its origin and below the
    // cast's length d.
    if (!(localY > 0 && localY < d)) continue;
    if (i == 0 || paired < (chosen < 0 ? 0.0f : chosenParam)) {
      chosen = i;
      chosenParam = paired;
    }
  }
  if (chosen < 0) return nullptr;
  Ref<TPick> result = New<TPick>();
  // For example, from (0,0,0), target (10,0,0) and parameter 0.25 give (2.5,0,0); the result's
  // entity is left unset.
  result->position->Set(from * (1 - chosenParam) + target * chosenParam);
  result->normal->Set(Vec(castHits[chosen].normal));
  result->vegetationindex = -1;
  return result;
}

}  // namespace gh
