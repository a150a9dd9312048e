// TEmitter: construction, the particle simulation (Reset, Update and the per-particle
// steps), the settings, copying and Free. Drawing and sorting are in emitter_draw.cpp.
#include "render/emitter.h"

#include <cmath>
#include <cstring>

#include "assets/surface.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "math/scalar.h"
#include "math/space_transform.h"
#include "platform/random.h"
#include "scene/elevation_source.h"
#include "scene/group.h"
#include "scene/world.h"

namespace gh {

namespace {

constexpr int kGLQuads = 7;

float RandomBetween(float low, float high) { return float(Rnd(low, high)); }

bool Finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A refused setting: the warning names the operation and the emitter keeps its value.
int RefuseNonFinite(const char* operation) {
  AppLog(std::string(operation) + ": the value is not a finite number; the emitter keeps its setting.", kLogWarning);
  return 0;
}

// The first terrain of the world, as the ground particles cling to; null when none.
ElevationSource* FirstGround(TWorld* world) {
  if (!world || !world->terrains) return nullptr;
  // Stops at the first entity of terrain class; when that one is not an ElevationSource the cast
  // gives null and later terrains are not tried.
  for (Object* o : *world->terrains) {
    auto* e = DownCast<TEntity>(o);
    if (e && e->GetClass() == kClassTerrain) return dynamic_cast<ElevationSource*>(e);
  }
  return nullptr;
}

}  // namespace

TEmitter::TEmitter() {
  color = New<TVec4>(Vec4f{1, 1, 1, 1});  // read for every particle
  rotationoffset = RandomBetween(0, 360);
  surface = New<TSurface>();
  // Each particle is one quad: every array holds four corners per particle, with the strides that
  // Reset sizes and that WriteCorners and SetParticleColor index.
  surface->Mode = kGLQuads;
  surface->vertexarray = CreateVertexArray(kGLVertexArray, kGLFloat, 4, 0, 1);
  surface->texcoordarray[0] = CreateVertexArray(kGLTextureCoordArray, kGLFloat, 3, 0, 1);
  surface->colorarray = CreateVertexArray(kGLColorArray, kGLUnsignedByte, 4, 0, 1);
  SetClassKey("Emitter");
  useSceneGraph = 1;
  isrenderable = 1;
  RefreshNode(0);
  SetGroup(world->root.get(), 0);
  // Listed once nothing can fail: a constructor that throws (memory running out) leaves
  // no entry behind.
  emitterlink = world->emitters->AddLast(this);
}

TEmitter::~TEmitter() = default;

int TEmitter::GetClass() { return kClassEmitter; }

Ref<TLink> TEmitter::AddToGroup(TGroup* g) {
  if (!g) ScriptInputError("AddToGroup: the group is Null");
  return g->emitters->AddLast(this);
}

int TEmitter::UpdateAABB() {
  InvalidateRecursiveAABB();
  UpdateOctreeNode();
  return 0;
}

int TEmitter::FreeOne() {
  // Held so that the emitter outlives the removal of its link from the world's emitter list, in
  // case that list held the last reference.
  Ref<TEntity> keep(this);
  if (emitterlink) {
    emitterlink->Remove();
    emitterlink = nullptr;
  }
  return TEntity::FreeOne();
}

// ---- Vertex data ------------------------------------------------------------------------

// Every corner of particle i gets the code code0 + k * step (k = 0..3).
void TEmitter::WriteCorners(int i, float code0, float step) {
  // There are 16 floats per particle, four per corner, and the fourth float of each corner carries
  // the code. Example: ActivateParticle(2) outside cycle mode writes 8, 9, 10, 11; in cycle mode
  // it writes 0, 1, 2, 3; DeactivateParticle writes -1 on all four.
  float* v = reinterpret_cast<float*>(surface->vertexarray->data->Buf()) + size_t(i) * 16;
  for (int k = 0; k < 4; ++k) v[k * 4 + 3] = code0 + float(k) * step;
}

// The entity colour at this moment, with the given alpha, on the four corners.
void TEmitter::SetParticleColor(int i, uint8_t alpha) {
  // The colour is read at the time of the call, so a later colour change reaches a particle only
  // when it is reset.
  const uint8_t rgb[3] = {ColorByte(color->x * 255.0f), ColorByte(color->y * 255.0f), ColorByte(color->z * 255.0f)};
  uint8_t* c = surface->colorarray->data->Buf() + size_t(i) * 16;
  for (size_t k = 0; k < 4; ++k) {
    std::memcpy(c + k * 4, rgb, 3);
    c[k * 4 + 3] = alpha;
  }
}

void TEmitter::StoreParticleAlpha(int i, float alpha) {
  // A script may have left the array shorter than the particles.
  if (size_t(i) >= particlealpha.size()) particlealpha.resize(size_t(Count()), 0.0f);
  // Resizing to Count() still leaves i past the end when i is out of range; the value is then
  // dropped.
  if (size_t(i) < particlealpha.size()) particlealpha[size_t(i)] = alpha;
}

int TEmitter::ActivateParticle(int i) {
  if (i < 0 || i >= Count()) return 0;
  if (cyclemode == 1) {
    WriteCorners(i, 0.0f, 1.0f);
  } else {
    WriteCorners(i, float(4 * i), 1.0f);
  }
  return 0;
}

int TEmitter::DeactivateParticle(int i) {
  if (i < 0 || i >= Count()) return 0;
  WriteCorners(i, -1.0f, 0.0f);
  return 0;
}

// ---- Simulation ----------------------------------------------------------------------------

int TEmitter::IsPaused() { return paused; }

int TEmitter::Pause() {
  paused = 1;
  return 0;
}

int TEmitter::Resume() {
  paused = 0;
  return 0;
}

int TEmitter::Reset() {
  needsReset = 0;
  // intensity is clamped to 0..kMaxParticles; a negative one gives an emitter without particles.
  const int n = intensity < 0 ? 0 : (intensity > kMaxParticles ? kMaxParticles : intensity);
  const size_t n3 = size_t(n) * 3;
  particlePrevPosition.assign(n3, 0.0f);
  particleNextPosition.assign(n3, 0.0f);
  particlePosition.assign(n3, 0.0f);
  particleVelocity.assign(n3, 0.0f);
  particleLife.assign(size_t(n), 0.0f);
  particleActive.assign(size_t(n), kParticleWaiting);
  // Unlike the assign calls, resize keeps the alphas already stored for indices below n.
  particlealpha.resize(size_t(n), 0.0f);
  particleinterpolatedposition.assign(n3, 0.0f);
  // Byte sizes per particle: 4 corners x 4 floats = 64, 4 x 3 texture floats = 48, 4 x 4 colour
  // bytes = 16.
  surface->vertexarray->data->Resize(int64_t(n) * 64);
  surface->texcoordarray[0]->data->Resize(int64_t(n) * 48);
  surface->colorarray->data->Resize(int64_t(n) * 16);
  surface->indicearray = nullptr;
  surface->GeometryChanged();
  for (int i = 0; i < n; ++i) {
    DeactivateParticle(i);
    SetParticleColor(i, 0);
  }
  // Births are spread over one lifetime, the last particle first (integer division).
  const int spacing = n > 0 ? lifetime / n : 0;
  for (int i = 0; i < n; ++i) {
    ResetParticle(i);
    // Example: n = 4 and lifetime 1000 give spacing 250 and lives -1000, -750, -500, -250, so
    // particle 3 is born first. UpdateParticle keeps a particle waiting while its life is at most
    // 0. A single particle starts at 0.
    particleLife[size_t(i)] = n == 1 ? 0.0f : float(i * spacing - lifetime);
    // Cycle mode births every particle at once, alive at life 0.
    if (cyclemode == 1) {
      particleActive[size_t(i)] = kParticleAlive;
      ActivateParticle(i);
      particleLife[size_t(i)] = 0.0f;
    }
  }
  uploadNeeded_ = true;
  return 0;
}

int TEmitter::CatchUp() {
  // Example: lifetime 1000 gives 17 updates. The loop stops once the emitter has been freed (a
  // one-shot emitter frees itself when nothing is alive), and keep holds the object until then.
  const int steps = lifetime / 60 + 1;
  Ref<TEmitter> keep(this);
  for (int k = 0; k < steps && world; ++k) Update();
  return 0;
}

int TEmitter::Update() {
  if (!world) return 0;  // freed: its particles are gone with it
  Ref<TEmitter> keep(this);
  // Taken before the particles move: an emitter that touched its group's box beforehand marks the
  // group altered even if it has since moved inside.
  const bool onEdge = group && aabb->Value().IsOnEdge(group->aabb->Value());
  InvalidateRecursiveAABB();
  if (needsReset) Reset();
  // Cleared so that the first alive particle of this pass starts the box afresh; with none alive,
  // the box keeps its last extent.
  aabbStarted = 0;
  // ground_ is set only while the particles are stepped.
  ground_ = clingToGround != 0 ? FirstGround(world.get()) : nullptr;
  int alive = 0;
  const int n = Count();
  for (int i = 0; i < n; ++i) alive += UpdateParticle(i);
  ground_ = nullptr;
  // A one-shot emitter whose particles have all expired frees itself; keep holds the object until
  // Update returns.
  if (cyclemode == 1 && alive == 0) {
    Free();
    return 0;
  }
  AABBf b = aabb->Value();
  b.Update();
  aabb->Set(b);
  RefreshNode(0);
  if (group) {
    const AABBf g = group->aabb->Value();
    if (onEdge || b.x0 < g.x0 || b.y0 < g.y0 || b.z0 < g.z0 || b.x1 > g.x1 || b.y1 > g.y1 || b.z1 > g.z1)
      group->altered = 1;
  }
  UpdateOctreeNode();
  return 0;
}

int TEmitter::UpdateParticle(int i) {
  if (i < 0 || i >= Count()) return 0;
  float& life = particleLife[size_t(i)];
  uint8_t& active = particleActive[size_t(i)];
  life += kParticleStepMs;
  // At the end of its life a particle waits with life 0. The next step finds it waiting with a
  // positive life and either respawns it or, when paused or in cycle mode, hides it as dormant
  // until its life runs out again.
  if (life >= float(lifetime)) {
    life = 0.0f;
    active = kParticleWaiting;
    return 0;
  }
  // The fade alpha is written on every step, including while the life is still negative.
  const uint8_t alpha = ColorByte(ParticleFade(life, lifetime, ParticleAlpha(i)) * 255.0f);
  uint8_t* c = surface->colorarray->data->Buf() + size_t(i) * 16;
  c[3] = c[7] = c[11] = c[15] = alpha;
  if (life <= 0.0f) return 0;
  if (active == kParticleWaiting) {
    if (paused != 0 || cyclemode == 1) {
      DeactivateParticle(i);
      active = kParticleDormant;
    } else {
      active = kParticleAlive;
      ResetParticle(i);
      ActivateParticle(i);
    }
  }
  if (active != kParticleAlive) return 0;

  float* next = &particleNextPosition[size_t(i) * 3];
  float* prev = &particlePrevPosition[size_t(i) * 3];
  float* vel = &particleVelocity[size_t(i) * 3];
  // Each step adds a sixtieth of the acceleration and a random jitter of up to waver/60 to the
  // velocity, then moves by a sixtieth of the velocity; prev keeps the position from before the
  // step.
  const float jitter = waver / 60.0f;
  const float accel[3] = {acceleration.x, acceleration.y, acceleration.z};
  for (int a = 0; a < 3; ++a) {
    prev[a] = next[a];
    vel[a] += accel[a] / 60.0f + RandomBetween(-jitter, jitter);
    next[a] += vel[a] / 60.0f;
  }
  // Clinging replaces the height with the ground plus three quarters of the larger radius; the
  // vertical velocity still builds up but no longer moves the particle.
  if (ground_) next[1] = ground_->GetElevation(next[0], next[2]) + Max(radius1, radius2) * 0.75f;
  const float r = Max(radius1, radius2);
  TAABB& box = *aabb;
  if (aabbStarted == 0) {
    aabbStarted = 1;
    box.x0 = next[0] - r, box.y0 = next[1] - r, box.z0 = next[2] - r;
    box.x1 = next[0] + r, box.y1 = next[1] + r, box.z1 = next[2] + r;
  } else {
    box.x0 = Min(box.x0, next[0] - r), box.y0 = Min(box.y0, next[1] - r), box.z0 = Min(box.z0, next[2] - r);
    box.x1 = Max(box.x1, next[0] + r), box.y1 = Max(box.y1, next[1] + r), box.z1 = Max(box.z1, next[2] + r);
  }
  return 1;
}

int TEmitter::ResetParticle(int i) {
  if (i < 0 || i >= Count()) return 0;
  // A random direction in the unit cube, never zero so that Normalized has a length to divide by,
  // scaled to a random length of 0 to 1.
  Vec3f d{RandomBetween(-1, 1), RandomBetween(-1, 1), RandomBetween(-1, 1)};
  if (d.x == 0 && d.y == 0 && d.z == 0) d = {1, 0, 0};
  d = d.Normalized() * RandomBetween(0, 1);
  // Example: area (10, 2, 10) places the particle within 5, 1 and 5 units of the emitter along x,
  // y and z.
  const Vec3f p = WorldPosition() + Vec3f{d.x * area.x, d.y * area.y, d.z * area.z} * 0.5f;
  float* prev = &particlePrevPosition[size_t(i) * 3];
  float* next = &particleNextPosition[size_t(i) * 3];
  prev[0] = next[0] = p.x;
  prev[1] = next[1] = p.y;
  prev[2] = next[2] = p.z;
  StoreParticleAlpha(i, color->w);
  Vec3f v = velocity, s = rndvelocity;
  // Relative velocity turns the direction of each vector by the emitter's matrix and keeps its
  // length.
  if (relativeVelocity != 0) {
    const Mat4f m = Matrix();
    v = TransformNormal(velocity, &m, nullptr) * velocity.Length();
    s = TransformNormal(rndvelocity, &m, nullptr) * rndvelocity.Length();
    if (!Finite(v)) v = {0, 0, 0};  // a zero direction, or a degenerate matrix
    if (!Finite(s)) s = {0, 0, 0};
  }
  float* vel = &particleVelocity[size_t(i) * 3];
  vel[0] = v.x + RandomBetween(-s.x, s.x);
  vel[1] = v.y + RandomBetween(-s.y, s.y);
  vel[2] = v.z + RandomBetween(-s.z, s.z);
  // Transparent until the next UpdateParticle writes its fade alpha.
  SetParticleColor(i, 0);
  return 0;
}

// ---- Settings -------------------------------------------------------------------------------

int TEmitter::SetRadius(float r1, float r2) {
  // Each setter refuses a non-finite value and keeps the old one.
  if (!std::isfinite(r1) || !std::isfinite(r2)) return RefuseNonFinite("SetRadius");
  radius1 = r1;
  radius2 = r2;
  return 0;
}

int TEmitter::SetVelocity(TVec3* v, TVec3* randomvelocity) {
  if ((v && !Finite(v->Value())) || (randomvelocity && !Finite(randomvelocity->Value())))
    return RefuseNonFinite("SetVelocity");
  // Either vector may be Null; that part keeps its value.
  if (v) velocity = v->Value();
  if (randomvelocity) rndvelocity = randomvelocity->Value();
  return 0;
}

int TEmitter::SetWaver(float w) {
  if (!std::isfinite(w)) return RefuseNonFinite("SetWaver");
  waver = w;
  return 0;
}

int TEmitter::SetArea(TVec3* a) {
  if (!a) ScriptInputError("SetArea: the area is Null");
  if (!Finite(a->Value())) return RefuseNonFinite("SetArea");
  area = a->Value();
  return 0;
}

int TEmitter::SetRotationSpeed(float speed) {
  if (!std::isfinite(speed)) return RefuseNonFinite("SetRotationSpeed");
  rotationspeed = speed;
  return 0;
}

int TEmitter::SetAccelerationf(float x, float y, float z) {
  const float p[3] = {x, y, z};
  return SetAcceleration(p);
}

int TEmitter::SetAcceleration(const float* p) {
  if (!p) ScriptInputError("SetAcceleration: the vector is Null");
  const Vec3f a{p[0], p[1], p[2]};
  if (!Finite(a)) return RefuseNonFinite("SetAcceleration");
  acceleration = a;
  return 0;
}

// ---- Copying ----------------------------------------------------------------------------------

Ref<TEntity> TEmitter::Copy(int recursive) {
  RequireWorld("Copy");
  Ref<TEmitter> copy = New<TEmitter>();
  CopyTo(copy.get(), recursive);
  return copy;
}

int TEmitter::CopyTo(TEntity* target, int recursive) {
  // Only the settings are copied, not the particles; needsReset makes the copy build its own on
  // its first Update.
  RequireCopyTarget(target, recursive);
  if (auto* e = DownCast<TEmitter>(target)) {
    e->intensity = intensity;
    e->velocity = velocity;
    e->rndvelocity = rndvelocity;
    e->acceleration = acceleration;
    e->area = area;
    e->omega = omega;
    e->waver = waver;
    e->lifetime = lifetime;
    e->paused = paused;
    e->radius1 = radius1;
    e->radius2 = radius2;
    e->cyclemode = cyclemode;
    e->rotationspeed = rotationspeed;
    e->clingToGround = clingToGround;
    e->relativeVelocity = relativeVelocity;
    e->needsReset = 1;
  }
  return TEntity::CopyTo(target, recursive);
}

// ---- The world update's step ------------------------------------------------------------------

int UpdateEmitters() {
  TWorld* w = currentworld.get();
  if (!w || !w->emitters) return 0;
  // Holding the list and each link by Ref keeps them alive while an emitter's Update frees
  // entries.
  Ref<TList> list = w->emitters;
  // A one-shot emitter frees itself here: the link it leaves still leads on.
  for (Ref<TLink> l = list->FirstLink(); l; l = l->NextLink()) {
    auto* e = DownCast<TEmitter>(l->Value());
    // Hidden emitters are not stepped; their particles stay where they are.
    if (e && e->Hidden() == 0) e->Update();
  }
  return 0;
}

}  // namespace gh
