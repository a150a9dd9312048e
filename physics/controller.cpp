// TController: construction, script input, the per-step solver, the ground probes,
// contact resolution and crouching.
#include "physics/controller.h"

#include <algorithm>
#include <cmath>

#include "foundation/engine_globals.h"
#include "math/degrees.h"
#include "math/tvec.h"
#include "physics/collision_events.h"
#include "physics/collision_types.h"
#include "physics/physics_library.h"
#include "physics/script_numbers.h"
#include "physics/shape.h"
#include "platform/engine_error.h"
#include "scene/pick_result.h"
#include "scene/space_transforms.h"
#include "scene/terrain_boundary.h"
#include "scene/world.h"

namespace gh {

TController* currentcontroller = nullptr;
int vegetationrendermode = 0;

namespace {

constexpr float kStepRate = 60;  // physics steps per second
constexpr int kMaxContacts = 64;
constexpr int kMaxGroundHits = 10;
constexpr int kMaxIterations = 100;
// Hits of one wall sweep: nearest first, so walkable ground before a wall seldom fills
// them (the swept body is above the step height).
constexpr int kMaxSweepHits = 16;
// The shortest body above the step height worth a sweep: a controller little taller than
// its step has nothing above it that it could not climb.
constexpr float kMinSweptHeight = 0.1f;
// The least horizontal part of a wall's normal that the sweep pushes along sideways.
constexpr float kLeastSide = 0.1f;
// How much deeper than its step's move took it a controller must be in a wall before
// the step is taken to have begun inside it: room for the pair test's rounding.
constexpr float kInsideSlop = 0.001f;

// Contacts of one pair: one controller at a time asks for them.
float contactPoints[kMaxContacts * 3], contactNormals[kMaxContacts * 3], contactDepths[kMaxContacts];
NewtonConvexCastHit groundHits[kMaxGroundHits];
NewtonConvexCastHit sweepHits[kMaxSweepHits];
// A wall or ceiling that a sweep meets: the plane of contact (its normal toward the
// controller), the swept body's gap to it where the sweep starts, and the way the
// push-out would push the controller off it.
struct WallHit {
  Vec3f normal;
  float gap;
  Vec3f away;
};
WallHit wallHits[kMaxSweepHits];

bool Finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Quatf Yaw(float degrees) { return Quatf::FromEuler(Vec3f{0, degrees, 0}); }

// The matrix turned to the yaw alone, its translation kept.
void SetYaw(Mat4f& m, float degrees) {
  const Vec3f t = m.Translation();
  m = Mat4f::FromRotation(Yaw(degrees));
  m.tx = t.x, m.ty = t.y, m.tz = t.z;
}

int TypeOf(TEntity* e) { return CollisionTypeOf(e->collisiontype); }

// Keeps t (the feet) inside the world's box, its size about the origin: a controller
// that leaves the world stops at its edge, however fast it went. True when it had left.
bool KeepInsideWorld(const TWorld& w, Vec3f& t) {
  if (!w.size) return false;
  const Vec3f half = w.size->Value() * 0.5f;
  // fmin and fmax also bring a place that is no number to an edge.
  const Vec3f inside{std::fmax(-half.x, std::fmin(t.x, half.x)), std::fmax(-half.y, std::fmin(t.y, half.y)),
                     std::fmax(-half.z, std::fmin(t.z, half.z))};
  if (inside.x == t.x && inside.y == t.y && inside.z == t.z) return false;
  t = inside;
  return true;
}

void Widen(float* lo, float* hi, float by) {
  for (int i = 0; i < 3; ++i) lo[i] -= by, hi[i] += by;
}

// Sets currentcontroller for a scope (a probe inside the step keeps the step's).
struct Current {
  explicit Current(TController* c) : outer(currentcontroller) { currentcontroller = c; }
  ~Current() { currentcontroller = outer; }
  TController* outer;
};

}  // namespace

// ---- Construction and lifetime ------------------------------------------------------------

TController::TController()
    : precollisionposition(New<TVec3>()), groundpick_(New<TPick>()), groundnormal_(New<TVec3>()) {
  SetClassKey("Controller");
  // Listed once nothing can fail (see TBody).
  controllerlink = world->controllers->AddFirst(this);
}

TController::~TController() = default;

int TController::GetClass() { return kClassController; }

int TController::FreeOne() {
  Ref<TController> keep(this);
  if (controllerlink) {
    controllerlink->Remove();
    controllerlink = nullptr;
  }
  groundbody = nullptr;
  return TBody::FreeOne();
}

int TController::SetWorld(TWorld* newWorld) {
  TWorld* old = world.get();
  TBody::SetWorld(newWorld);
  if (world.get() != old && controllerlink) {
    controllerlink->Remove();
    controllerlink = world->controllers->AddFirst(this);
    if (newtonBody) {
      NewtonBodySetTransformCallback(LibraryBody(), nullptr);
      NewtonBodySetForceAndTorqueCallback(LibraryBody(), nullptr);
    }
  }
  return 0;
}

int TController::RebuildShape(float r, float h) {
  const float offset[3] = {0, h * 0.5f, 0};
  if (!CreateNewtonBody(CreateShapeCylinder(r, h, offset).get())) return 0;
  // The library never moves a controller: no callbacks; the pose is written here even
  // when a world update runs.
  NewtonBodySetTransformCallback(LibraryBody(), nullptr);
  NewtonBodySetForceAndTorqueCallback(LibraryBody(), nullptr);
  const Mat4f m = Matrix();
  NewtonBodySetMatrix(LibraryBody(), m.data());
  return 1;
}

Ref<TController> CreateController(float height, float radius, float stepheight, float maxslope, float crouchheight) {
  // A cylinder of no size, or one turned inside out, stands on nothing; a step height
  // below 0 would start the ground probe under the feet.
  RequireNumber("CreateController", "height", height, NumberSign::kPositive, kLargestLength);
  RequireNumber("CreateController", "radius", radius, NumberSign::kPositive, kLargestLength);
  RequireNumber("CreateController", "step height", stepheight, NumberSign::kNotNegative, kLargestLength);
  RequireNumber("CreateController", "maximum slope", maxslope);
  RequireNumber("CreateController", "crouching height", crouchheight, NumberSign::kNotNegative, kLargestLength);
  Ref<TController> c = New<TController>();
  c->radius = radius;
  c->height = height;
  c->stepheight = stepheight + 0.01f;
  c->maxslope = maxslope;
  c->RebuildShape(radius, height);
  c->crouchheight = crouchheight != 0 ? crouchheight : height / 2;
  return c;
}

int ControllerAirborne(TController* controller) {
  if (!controller) ThrowBadArgument("ControllerAirborne", 1, "TController");
  return controller->IsAirborne();
}

int ControllerCrouched(TController* controller) {
  if (!controller) ThrowBadArgument("ControllerCrouched", 1, "TController");
  return controller->IsCrouched();
}

int UpdateController(TController* controller, float angle, float move, float strafe, float jump, float maxaccel,
                     int iterations, int crouch) {
  if (!controller) ThrowBadArgument("UpdateController", 1, "TController");
  return controller->Update(angle, move, strafe, jump, maxaccel, iterations, crouch);
}

int SetVegetationRenderMode(int mode) {
  vegetationrendermode = mode;
  return 0;
}

// ---- Script input and state ------------------------------------------------------------------

int TController::Update(float a, float move, float strafe, float jump, float maxaccel, int n, int crouch) {
  // Refused before anything changes: a number that is none would carry the controller
  // nowhere, or through the floor; an acceleration below 0 would turn every step away
  // from the asked speed (one beyond any step's need is no limit and does no harm).
  RequireNumber("Update", "angle", a);
  RequireNumber("Update", "move", move, NumberSign::kAny, kLargestSpeed);
  RequireNumber("Update", "strafe", strafe, NumberSign::kAny, kLargestSpeed);
  RequireNumber("Update", "jump", jump, NumberSign::kAny, kLargestSpeed);
  RequireNumber("Update", "maximum acceleration", maxaccel, NumberSign::kNotNegative);
  newangle = a;
  moveinput = Vec3f{strafe, std::max(moveinput.y, jump), move};
  Crouch(crouch);
  maxacceleration = maxaccel;
  iterations = std::clamp(n, 0, kMaxIterations);
  return 0;
}

int TController::IsCrouched() { return crouchmode; }
int TController::IsAirborne() { return airborne; }

int TController::Active() {
  if (velocity_.x != 0 || velocity_.y != 0 || velocity_.z != 0) return 1;
  return _isactive;
}

int TController::SetMass(float m) {
  if (std::isfinite(m)) mass = m;
  return 0;
}

int TController::SetVelocity(const float* v, int global) {
  const Vec3f given{v[0], v[1], v[2]};
  if (!Finite(given)) return 0;
  velocity_ = global ? given : TFormVector(given, this, nullptr);
  return 0;
}

Ref<TVec3> TController::GetVelocity(int global) {
  return New<TVec3>(global ? velocity_ : TFormVector(velocity_, nullptr, this));
}

float TController::Inc(float target, float current, float step) {
  if (current > target) return std::max(current - step, target);
  if (current < target) return std::min(current + step, target);
  return current;
}

int TController::UpdateCallback(TEntity* entity) {
  if (auto* c = DownCast<TController>(entity)) c->Update_(0);
  return 0;
}

// ---- The solver ------------------------------------------------------------------------------

int TController::Update_(int last) {
  const float oldAngle = angle;
  const Vec3f p0 = position->Value();
  angle = newangle;
  TWorld* w = world.get();
  // Massless, or made without a library body: it stays where it is.
  if (mass == 0 || !w || !newtonBody) return 0;
  Mat4f m = Matrix();
  SetYaw(m, angle);
  mat->Set(m);
  Current current(this);

  // Walking velocity in the yaw frame, toward the input plus the ground's velocity.
  Vec3f v = TFormVector(velocity_, nullptr, this);
  const Vec3f g = TFormVector(groundvelocity, nullptr, this);
  v.x = Inc(moveinput.x + g.x, v.x, maxacceleration / kStepRate);
  v.z = Inc(moveinput.z + g.z, v.z, maxacceleration / kStepRate);
  velocity_ = TFormVector(v, this, nullptr);

  const bool jumped = moveinput.y > 0;
  if (jumped) velocity_.y += moveinput.y / worldtimescale;
  moveinput.y = 0;
  if (usegravity != 0) velocity_.y += w->gravity->y / kStepRate;
  airborne = 1;
  groundbody = nullptr;
  const float l = groundvelocity.Length();
  if (l > 0) groundvelocity = groundvelocity * (std::max(l - 0.1f, 0.0f) / l);

  // From the last physics pose.
  const Quatf lastRotation = NextQuat();
  mat->Set(nextmat);
  prevmat = nextmat;
  position->Set(nextmat.Translation());

  if (velocity_.y <= 0) AlignToGroundConvex();

  m = Matrix();
  prevposition = m.Translation();
  const Vec3f move = velocity_ * (1 / kStepRate / worldtimescale);
  Vec3f t = prevposition + SweepFeet(prevposition, SweepForWalls(prevposition, move));
  auto place = [&] {
    m.tx = t.x, m.ty = t.y, m.tz = t.z;
    mat->Set(m);
    NewtonBodySetMatrix(LibraryBody(), m.data());
  };
  place();
  precollisionposition->Set(t);

  auto pushOut = [&] {
    direction[0] = direction[1] = Vec3f{};
    stepmove_ = t - prevposition;
    startedinside_ = false;
    // Only bodies whose boxes meet the controller's may touch it: the walk tests each
    // body's own box against it, and the bodies apart cost no lookup of their entity.
    float lo[3], hi[3];
    NewtonBodyGetAABB(LibraryBody(), lo, hi);
    NewtonWorldForEachBodyInAABBDo(w->newtonWorld, lo, hi, NewtonBodyIterator, this);
  };
  const int passes = last ? iterations : 1;
  for (int pass = 0; pass < passes; ++pass) {
    pushOut();
    if (pass == 0 && startedinside_) {
      // The step began inside a wall, and the push-out would take the controller out
      // through its far side: the move, swept from where the step began however short
      // it is, goes no deeper into the wall than the push-out takes back, and the
      // push-out runs anew from there, taking it out on the side it came from.
      t = prevposition + SweepFeet(prevposition, SweepForWalls(prevposition, move, true));
      place();
      precollisionposition->Set(t);
      pushOut();
    }
    t = t + (direction[0] + direction[1]) * hardness;
    place();
  }

  const bool stopped = KeepInsideWorld(*w, t);
  if (stopped) place();

  if (jumped) airborne = 1;
  velocity_ = stopped ? Vec3f{} : (t - prevposition) * (kStepRate * worldtimescale);
  if (airborne == 0) velocity_.y = std::min(velocity_.y, 0.0f);
  if (groundbody && groundbody->mass > 0 && groundbody->newtonBody) {
    // Carried by the ground: its velocity at the contact point (omega in radians here).
    float gv[3], gw[3];
    NewtonBodyGetVelocity(groundbody->LibraryBody(), gv);
    NewtonBodyGetOmega(groundbody->LibraryBody(), gw);
    const Vec3f r = collidedWithGroundPosition - groundbody->nextmat.Translation();
    groundvelocity = Vec3f{gv[0], gv[1], gv[2]} - r.Cross(Vec3f{gw[0], gw[1], gw[2]});
  }
  currentcontroller = nullptr;
  AddToActiveList(0);

  // The pose of this step, for the world update to show: the yaw and the place reached.
  SetYaw(m, angle);
  mat->Set(m);
  nextmat = m;
  SetStepRotations(lastRotation, Yaw(angle));
  _isactive = position->Value() == p0 && angle == oldAngle ? 0 : 1;
  return 0;
}

int TController::AlignToGroundConvex() {
  groundnormal = nullptr;
  Mat4f m = Matrix();
  const Vec3f t = m.Translation();
  TPick* pick = PickGround(Vec3f{t.x, t.y + stepheight, t.z}, Vec3f{t.x, t.y - stepextra, t.z},
                           NewtonBodyGetCollision(LibraryBody()));
  if (!pick) return 0;
  m.ty = pick->y;
  mat->Set(m);
  groundnormal_->Set(pick->normal->Value());
  groundnormal = groundnormal_;
  airborne = 0;
  velocity_.y = std::max(velocity_.y, 0.0f);
  return 0;
}

TPick* TController::PickGround(const Vec3f& from, const Vec3f& to, TNewtonCollision* collision) {
  TWorld* w = world.get();
  if (!w || !w->newtonWorld || !collision) return nullptr;
  Mat4f start = Mat4f::Identity();
  start.tx = from.x, start.ty = from.y, start.tz = from.z;
  float param = 0;
  Current current(this);
  const int n = NewtonWorldConvexCast(w->newtonWorld, start.data(), &to.x, collision, &param, nullptr,
                                      NewtonWorldRayPrefilterCallback, groundHits, kMaxGroundHits, 0);
  const float top = Matrix().ty + stepheight;
  float best = -8388610.0f;
  TPick* found = nullptr;
  TerrainBoundary& terrains = TerrainBoundary::Get();
  for (int i = 0; i < n; ++i) {
    const NewtonConvexCastHit& h = groundHits[i];
    TEntity* e = EntityOfLibraryBody(h.hitBody);
    const float y = h.point[1], ny = h.normalOnHitPoint[1];
    if (!e || y >= top || y < to.y - stepextra || !(ny > 0)) continue;
    if (90 - ASin(std::min(ny, 1.0f)) > maxslope || y <= best || !DownCast<TBody>(e)) continue;
    if (terrains.TileHidden(e, h.point[0], h.point[2])) continue;
    best = y;
    found = groundpick_.get();
    found->entity = e;
    found->SetHit(Vec3f{h.point[0], h.point[1], h.point[2]},
                  Vec3f{h.normalOnHitPoint[0], h.normalOnHitPoint[1], h.normalOnHitPoint[2]});
    found->triangle = -1;
    found->vegetationindex = -1;
  }
  return found;
}

Vec3f TController::SweepForWalls(const Vec3f& feet, const Vec3f& move, bool startsInside) {
  // The push-out takes the controller back out of a wall it went into by less than its
  // radius, even out of the thinnest: half of that is the deepest a move may go in.
  const float reach = radius * 0.5f;
  const float swept = (crouchmode ? crouchheight : height) - stepheight;
  const float length = move.Length();
  TWorld* w = world.get();
  if (!(length > reach || (startsInside && length > 0)) || !(swept >= kMinSweptHeight) || !w || !w->newtonWorld)
    return move;
  if (!sweepshape_ || sweepradius_ != radius || sweepheight_ != swept) {
    const float offset[3] = {0, swept * 0.5f, 0};
    sweepshape_ = CreateShapeCylinder(radius, swept, offset);
    sweepradius_ = radius, sweepheight_ = swept;
  }
  // Lifted by the step height, as the ground probe starts: ground and the steps that
  // the snap climbs lie below it.
  const Vec3f from{feet.x, feet.y + stepheight, feet.z};
  // Take back, the way the push-out would, the part of the move that goes deeper than
  // the reach into a wall or ceiling: its speed into the wall is spent, its run along
  // the wall kept.
  Vec3f slide = move;
  const int walls = SweepWallHits(from, move);
  if (walls == 0) return move;
  for (int i = 0; i < walls; ++i) {
    const WallHit& h = wallHits[i];
    const float deeper = -slide.Dot(h.normal) - h.gap - reach;
    if (deeper > 0) slide = slide + h.away * (deeper / h.away.Dot(h.normal));
  }
  // The slide may reach what the move did not (the other wall of a corner): cut it at
  // the time of impact with the first wall along it, plus the reach.
  float keep = 1;
  const int ahead = SweepWallHits(from, slide);
  for (int i = 0; i < ahead; ++i) {
    const float closing = -slide.Dot(wallHits[i].normal);
    if (closing > 0) keep = std::min(keep, std::max((wallHits[i].gap + reach) / closing, 0.0f));
  }
  return slide * keep;
}

Vec3f TController::SweepFeet(const Vec3f& feet, const Vec3f& move) {
  // A fall of a step deeper than the probe reaches would carry the feet through a floor
  // thinner than it: only the push-out would catch them, and only while the body still
  // overlapped the floor.
  if (!(move.y < -stepextra) || !newtonBody) return move;
  const TPick* ground = PickGround(Vec3f{feet.x, feet.y + stepheight, feet.z}, feet + move,
                                   NewtonBodyGetCollision(LibraryBody()));
  if (!ground) return move;
  airborne = 0;
  return Vec3f{move.x, ground->y - feet.y, move.z};
}

int TController::SweepWallHits(const Vec3f& from, const Vec3f& move) {
  const Vec3f to = from + move;
  Mat4f start = Mat4f::Identity();
  start.tx = from.x, start.ty = from.y, start.tz = from.z;
  float param = 0;
  Current current(this);
  const int n = NewtonWorldConvexCast(world->newtonWorld, start.data(), &to.x, sweepshape_->newtonCollision, &param,
                                      nullptr, SweepPrefilter, sweepHits, kMaxSweepHits, 0);
  int walls = 0;
  TerrainBoundary& terrains = TerrainBoundary::Get();
  for (int i = 0; i < n; ++i) {
    const NewtonConvexCastHit& h = sweepHits[i];
    TEntity* e = EntityOfLibraryBody(h.hitBody);
    if (!e || terrains.TileHidden(e, h.point[0], h.point[2])) continue;
    // Walkable ground (a ramp the move climbs) is the snap's and the push-out's to hold.
    const float ny = h.normalOnHitPoint[1];
    if (ny >= 0 && 90 - ASin(std::min(ny, 1.0f)) < maxslope) continue;
    const Vec3f point{h.point[0], h.point[1], h.point[2]};
    Vec3f normal{h.normal[0], h.normal[1], h.normal[2]};
    // Toward the swept body's middle, as the push-out orients its contacts: a hit where
    // the sweep starts in touch may come with the normal reversed.
    if (normal.Dot(from + Vec3f{0, sweepheight_ * 0.5f, 0} - point) < 0) normal = normal * -1.0f;
    // How far the cylinder reaches from the centre of its base toward the plane.
    const float side = std::sqrt(normal.x * normal.x + normal.z * normal.z);
    const float extent = radius * side + sweepheight_ * std::max(-normal.y, 0.0f);
    WallHit& wall = wallHits[walls++];
    wall.normal = normal;
    wall.gap = (from - point).Dot(normal) - extent;
    // A wall pushes only sideways; a ceiling, or a face too near level for a side to
    // push to, along its normal.
    wall.away = normal.y >= 0 && side >= kLeastSide ? Vec3f{normal.x, 0, normal.z} * (1 / side) : normal;
  }
  return walls;
}

int TController::SweepPrefilter(const TNewtonBody* body, const TNewtonCollision*, void*) {
  TController* c = currentcontroller;
  TEntity* e = EntityOfLibraryBody(body);
  const int response = c ? c->ResponseTo(e) : 0;
  return response != 0 && response != 2 ? 1 : 0;
}

int TController::NewtonWorldRayPrefilterCallback(const TNewtonBody* body, const TNewtonCollision*, void*) {
  TController* c = currentcontroller;
  TEntity* e = EntityOfLibraryBody(body);
  if (!c || !e || e == c || e->Hidden()) return 0;
  if (auto* b = DownCast<TBody>(e); b && b->stepmode == 0) return 0;
  // Only pairs that collide plainly are ground: a pair of response 2 never is.
  return CollisionResponse(TypeOf(c), TypeOf(e)) == 1 ? 1 : 0;
}

int TController::ResponseTo(TEntity* e) {
  return e && e != this && !e->Hidden() ? CollisionResponse(TypeOf(this), TypeOf(e)) : 0;
}

void TController::NewtonBodyIterator(const TNewtonBody* body, void*) {
  TController* c = currentcontroller;
  if (!c) return;
  // The entity and the pair's response are looked up once per body, here.
  TEntity* e = EntityOfLibraryBody(body);
  if (const int response = c->ResponseTo(e); response != 0) c->PushOutOf(*e, body, response);
}

int TController::NewtonBodyCollide(const TNewtonWorld* world, int maxSize, const TNewtonBody* body0,
                                   const TNewtonBody* body1, float* contacts, float* normals, float* penetration) {
  return NewtonBodiesCollide(world, maxSize, body0, body1, contacts, normals, penetration, 0);
}

int TController::NewtonBodyCollideContinue(const TNewtonWorld* world, int maxSize, float timestep,
                                           const TNewtonBody* body0, const TNewtonBody* body1, float* timeOfImpact,
                                           float* contacts, float* normals, float* penetration) {
  if (!body0 || !body1) return 0;
  float m0[16], m1[16], v0[3], v1[3], w0[3], w1[3];
  NewtonBodyGetMatrix(body0, m0);
  NewtonBodyGetMatrix(body1, m1);
  NewtonBodyGetVelocity(body0, v0);
  NewtonBodyGetVelocity(body1, v1);
  NewtonBodyGetOmega(body0, w0);
  NewtonBodyGetOmega(body1, w1);
  return NewtonCollisionCollideContinue(world, maxSize, timestep, NewtonBodyGetCollision(body0), m0, v0, w0,
                                        NewtonBodyGetCollision(body1), m1, v1, w1, timeOfImpact, contacts, normals,
                                        penetration, 0);
}

int TController::UpdateCollision(TEntity* entity) {
  if (!entity->newtonBody) return 0;
  PushOutOf(*entity, static_cast<TNewtonBody*>(entity->newtonBody), CollisionResponse(TypeOf(this), TypeOf(entity)));
  return 0;
}

void TController::PushOutOf(TEntity& entity, const TNewtonBody* other, int response) {
  TWorld* w = world.get();
  if (!w) return;
  const int n = NewtonBodyCollide(w->newtonWorld, kMaxContacts, other, LibraryBody(), contactPoints, contactNormals,
                                  contactDepths);
  // Most bodies whose boxes meet the controller's hold no contact.
  if (n == 0) return;
  const Vec3f c = position->Value() + Vec3f{0, height * 0.5f, 0};
  TBody* body = DownCast<TBody>(&entity);
  TerrainBoundary& terrains = TerrainBoundary::Get();
  for (int i = 0; i < n; ++i) {
    const float* point = contactPoints + 3 * static_cast<size_t>(i);
    const float* along = contactNormals + 3 * static_cast<size_t>(i);
    const Vec3f q{point[0], point[1], point[2]};
    Vec3f normal{along[0], along[1], along[2]};
    const float d = contactDepths[i];
    // Toward the controller's middle.
    if (normal.Dot(c - q) < 0) normal = normal * -1.0f;
    if (terrains.TileHidden(&entity, q.x, q.z)) continue;
    AddCollisionEvent(this, &entity, &q.x, &normal.x, nullptr, 0);
    if (response == 2) continue;
    if (body && body->mass > 0) body->AddForceAtPoint(normal * (-d * kStepRate * mass / body->mass), q);
    bool ground = false;
    if (normal.y >= 0) {
      const float slope = static_cast<float>(90 - ASin(std::min(normal.y, 1.0f)));
      if (slope < maxslope) {
        // Walkable ground pushes straight up, so the controller does not slide down it.
        ground = true;
        airborne = 0;
        normal = Vec3f{0, 1, 0};
        if (body) {
          groundbody = body;
          collidedWithGroundPosition = q;
        }
      } else if (Vec3f side{normal.x, 0, normal.z}; side.Length() > 1e-4f) {
        // A wall pushes only sideways.
        normal = side.Normalized();
      }
      // Level ground that is no ground (a maximum slope of 0 or less) has no side to
      // push to: it holds the controller up without carrying it.
    }
    if (d == 0) continue;
    // Deeper in a wall than the step's move could have taken it, and pushed on along
    // that move: the step began inside the wall, and this push would carry the
    // controller out through its far side.
    if (!ground && d > stepmove_.Length() + kInsideSlop && normal.Dot(stepmove_) > 0) startedinside_ = true;
    const Vec3f push = normal * d;
    direction[0] = Vec3f{std::min(direction[0].x, push.x), std::min(direction[0].y, push.y),
                         std::min(direction[0].z, push.z)};
    direction[1] = Vec3f{std::max(direction[1].x, push.x), std::max(direction[1].y, push.y),
                         std::max(direction[1].z, push.z)};
  }
}

// ---- Crouching ---------------------------------------------------------------------------------

int TController::Crouch(int mode) {
  if (mode == crouchmode || !newtonBody) return 0;
  if (mode != 0) {
    crouchmode = 1;
    return RebuildShape(radius, crouchheight);
  }
  // Stand up only when a slightly narrower standing cylinder meets nothing overhead.
  RebuildShape(radius * 0.98f, height);
  crouchcollisionoccured = 0;
  if (TWorld* w = world.get(); w && w->newtonWorld) {
    Current current(this);
    float lo[3], hi[3];
    NewtonBodyGetAABB(LibraryBody(), lo, hi);
    Widen(lo, hi, 0.5f);
    NewtonWorldForEachBodyInAABBDo(w->newtonWorld, lo, hi, NewtonBodyCrouchIterator, this);
  }
  if (crouchcollisionoccured) return RebuildShape(radius, crouchheight);
  crouchmode = 0;
  return RebuildShape(radius, height);
}

void TController::NewtonBodyCrouchIterator(const TNewtonBody* body, void*) {
  TController* c = currentcontroller;
  TEntity* e = EntityOfLibraryBody(body);
  if (c && c->ResponseTo(e) != 0) c->UpdateCrouchCollision(e);
}

int TController::UpdateCrouchCollision(TEntity* entity) {
  TWorld* w = world.get();
  if (!entity->newtonBody || !w) return 0;
  const int n = NewtonBodyCollide(w->newtonWorld, kMaxContacts, static_cast<TNewtonBody*>(entity->newtonBody),
                                  LibraryBody(), contactPoints, contactNormals, contactDepths);
  const float overhead = Matrix().ty + crouchheight;
  for (int i = 0; i < n; ++i) {
    if (contactPoints[3 * i + 1] >= overhead) crouchcollisionoccured = 1;
  }
  return 0;
}

// ---- The ray variant ----------------------------------------------------------------------------

namespace {

// What the ray filter of PickGround2 keeps.
struct RayGround {
  Vec3f from, to;
  float best = 8388610.0f;
  Ref<TPick> pick;
};

float ControllerRayFilter(const TNewtonBody* body, const float* normal, int collisionID, void* data, float t) {
  auto* ground = static_cast<RayGround*>(data);
  TController* c = currentcontroller;
  TEntity* e = EntityOfLibraryBody(body);
  const float keep = std::min(ground->best, 1.0f);
  if (!c || !e || normal[1] < 0 || 90 - ASin(std::min(normal[1], 1.0f)) > c->maxslope || !(t < ground->best))
    return keep;
  if (e->GetClass() == kClassTerrain && collisionID == 0) return keep;
  AddCollisionEvent(c, e, nullptr, nullptr, nullptr, 0);
  if (CollisionResponse(TypeOf(c), TypeOf(e)) == 2) return keep;
  ground->best = t;
  ground->pick = New<TPick>();
  ground->pick->entity = e;
  ground->pick->SetHit(ground->from + (ground->to - ground->from) * t, Vec3f{normal[0], normal[1], normal[2]});
  ground->pick->triangle = -1;
  ground->pick->vegetationindex = -1;
  return t;
}

}  // namespace

Ref<TPick> TController::PickGround2(const Vec3f& from, const Vec3f& to) {
  TController* c = currentcontroller;
  if (!c || !c->world || !c->world->newtonWorld) return nullptr;
  RayGround ground;
  ground.from = from;
  ground.to = to;
  GCSuspend();
  NewtonWorldRayCast(c->world->newtonWorld, &from.x, &to.x, ControllerRayFilter, &ground,
                     NewtonWorldRayPrefilterCallback);
  GCResume();
  return ground.pick;
}

int TController::AlignToGround() {
  Current current(this);
  Mat4f m = Matrix();
  const Vec3f t = m.Translation();
  const float r = radius;
  const Vec3f offsets[5] = {{r, 0, r}, {-r, 0, r}, {r, 0, -r}, {-r, 0, -r}, {0, 0, 0}};
  Ref<TPick> highest;
  for (const Vec3f& o : offsets) {
    const Vec3f from{t.x + o.x, t.y + stepheight, t.z + o.z};
    Ref<TPick> hit = PickGround2(from, Vec3f{from.x, from.y - stepheight - stepextra, from.z});
    if (!hit) continue;
    if (!highest || hit->y > highest->y) highest = hit;
    if (!groundbody) {
      if (auto* b = DownCast<TBody>(hit->entity.get())) {
        groundbody = b;
        collidedWithGroundPosition = hit->position->Value();
      }
    }
  }
  if (!highest) return 0;
  m.ty = highest->y;
  mat->Set(m);
  airborne = 0;
  velocity_.y = std::max(velocity_.y, 0.0f);
  return 0;
}

}  // namespace gh
