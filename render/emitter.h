#pragma once
// TEmitter: a particle emitter. It owns a fixed number of particles that are born at its
// position, move under a start velocity, an acceleration and random jitter, fade out
// over a fixed lifetime and are born again, forever (continuous mode) or once (one-shot
// mode, after which the emitter frees itself).
//
// The simulation runs on the CPU once per fixed world step (UpdateEmitters). Particle
// data lives in flat arrays (no object per particle), and the drawing sends them as one
// surface of GL_QUADS: four vertices per particle whose fourth coordinate is a corner
// code the particle shader expands into a camera-facing corner (-1 hides the vertex).
// Vertex positions are rewritten and uploaded once per world update, however often the
// emitter is drawn. Random numbers come from the program's shared generator, in a fixed
// order of draws, so the same seed gives the same particles.
#include <cstdint>
#include <vector>

#include "math/box.h"
#include "math/vector.h"
#include "scene/entity.h"

namespace gh {

class ElevationSource;
class TShader;
class TSurface;
class TElementArray;

// Sorting covers at most this many particles: their corners are indexed with 16 bits.
inline constexpr int kMaxParticles = 16384;
// One fixed world step in milliseconds, added to every particle's age per step.
inline constexpr float kParticleStepMs = 16.66667f;

// Particle state codes (particleActive).
enum ParticleState : uint8_t { kParticleWaiting = 0, kParticleDormant = 1, kParticleAlive = 2 };

// The fade of a particle of the given age: 1 at birth falling linearly to 0 over the
// lifetime, quadratically below 0.05 so that the end is soft; times its alpha.
inline float ParticleFade(float life, int lifetime, float alpha) {
  float fade = 1.0f - life / float(lifetime);
  if (fade < 0.05f) fade = fade * fade / 0.05f;
  return fade * alpha;
}

// A float as a colour byte: truncated, limited to 0..255 (NaN gives 0).
inline uint8_t ColorByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return uint8_t(v);
}

// The order in which the particles are drawn: farthest first by their camera-space z,
// particles at equal depth in index order (a stable sort). keys[i] is particle i's depth;
// order receives the count indices; scratch is working room the caller keeps so that no
// call allocates once it has grown.
void SortParticlesFarthestFirst(const float* keys, int count, std::vector<uint32_t>& order,
                                std::vector<uint32_t>& scratch);

class TEmitter : public TEntity {
  GH_OBJECT(TEmitter, TEntity)

public:
  // Joins the current world's emitters and its root group, with no particles yet
  // (needsReset): the first Update builds them.
  TEmitter();
  ~TEmitter() override;

  Ref<TLink> emitterlink;  // in world.emitters (the specified field `link`)
  int intensity = 0;       // particle count n, 0 to kMaxParticles
  // Per-particle arrays, built by Reset: three floats per particle for positions and
  // velocities, one for ages (ms; negative: not born yet), one state byte.
  std::vector<float> particlePrevPosition, particleNextPosition, particlePosition;
  std::vector<float> particleLife;
  std::vector<uint8_t> particleActive;
  std::vector<float> particleVelocity;
  std::vector<float> particleinterpolatedposition;  // the drawn positions
  Vec3f area{0, 0, 0};                              // full axes of the spawn ellipsoid
  Vec3f velocity{0, 0, 0};                          // start velocity, units per second
  Vec3f acceleration{0, 0, 0};                      // units per second squared
  Vec3f rndvelocity{0, 0, 0};                       // random spread of the start velocity per axis
  float omega = 0;
  float rotationspeed = 1;
  float waver = 0.0001f;  // random velocity jitter per step
  int lifetime = 1000;    // ms
  int paused = 0;
  int aabbStarted = 0;
  int tweenTicks = 0;  // the world's update counter at the last Tween
  Ref<TSurface> surface;
  int cycle = 0;
  Ref<TEmitter> reference;
  int relativeVelocity = 1;  // velocities given in the emitter's own space
  float radius1 = 0.01f;
  float radius2 = 0.05f;
  int clingToGround = 0;  // particles follow the first terrain's height
  int cyclemode = 0;      // 0 continuous, 1 one-shot
  int needsReset = 1;
  float rotationoffset = 0;          // random in [0, 360)
  std::vector<float> particlealpha;  // the entity alpha each particle took at birth

  // ---- TEntity overrides ---------------------------------------------------------------
  int FreeOne() override;
  int GetClass() override;
  Ref<TLink> AddToGroup(TGroup* group) override;
  // The bounds come from the particles: only the recursive bounds and the octree place
  // are refreshed.
  int UpdateAABB() override;
  int Draw(CullCamera* camera, int drawkids) override;
  Ref<TEntity> Copy(int recursive) override;
  int CopyTo(TEntity* target, int recursive) override;

  // ---- Simulation -----------------------------------------------------------------------
  virtual int IsPaused();
  // Builds the particle arrays and the vertex data anew; births are spread over one
  // lifetime (one-shot: all at once).
  virtual int Reset();
  // Runs Update lifetime / 60 + 1 times.
  virtual int CatchUp();
  // One fixed step of every particle; a one-shot emitter with no particle left alive
  // frees itself.
  virtual int Update();
  // One step of particle i: 1 when it is alive afterwards.
  virtual int UpdateParticle(int i);
  virtual int ActivateParticle(int i);
  virtual int DeactivateParticle(int i);
  // Birth of particle i at a random place of the area with the start velocity.
  virtual int ResetParticle(int i);
  virtual int Pause();
  virtual int Resume();
  // Writes the drawn positions and velocities into the vertex data.
  virtual int Tween(CullCamera* camera);
  // Fills the surface's index list with the particles' corners, farthest from the
  // camera first.
  virtual int SortSurface(TEntity* camera);
  int SortSurface(const Mat4f& cameraMatrix);

  // ---- Settings (non-finite values are refused with a warning) -------------------------
  virtual int SetRadius(float r1, float r2);
  // Null leaves that vector as it is.
  virtual int SetVelocity(TVec3* velocity, TVec3* randomvelocity);
  virtual int SetWaver(float waver);
  virtual int SetArea(TVec3* area);
  virtual int SetRotationSpeed(float speed);
  virtual int SetAccelerationf(float x, float y, float z);
  virtual int SetAcceleration(const float* p);

  // ---- Engine-side reads ---------------------------------------------------------------
  int Count() const { return int(particleLife.size()); }
  // Particle i's alpha; 0 when a script left particlealpha shorter.
  float ParticleAlpha(int i) const { return size_t(i) < particlealpha.size() ? particlealpha[size_t(i)] : 0.0f; }
  // How many times the vertex data was rebuilt (Tween) since the emitter was made.
  int TweenCount() const { return tweens_; }
  // Sends the vertex data to its GL buffers (reused while their size stays).
  void UploadVertexData();

private:
  void StoreParticleAlpha(int i, float alpha);
  void WriteCorners(int i, float code0, float step);
  void SetParticleColor(int i, uint8_t alpha);
  // The drawn corners in sorted order, in the surface's index list.
  TElementArray& SortedIndices();

  ElevationSource* ground_ = nullptr;  // set for the length of one Update
  bool uploadNeeded_ = true;
  int tweens_ = 0;
  Ref<TElementArray> sortedIndices_;  // kept while the surface draws in vertex order
  std::vector<float> sortKeys_;
  std::vector<uint32_t> sortOrder_, sortScratch_;
};

// One particle step of every emitter of the current world that is not hidden; the
// world update calls it once per physics step it takes.
int UpdateEmitters();

// The default particle shader (particles.vert and particles.frag), loaded on first need
// and kept; the engine's runtime error when it cannot be loaded.
TShader* DefaultParticleShader();

}  // namespace gh
