/*
 * Script commands for particle emitters, each a thin wrapper over a TEmitter method. Every command
 * except CreateEmitter passes its emitter through Require, which hands the command's name to the
 * error text when the emitter is Null, then forwards to the matching setter or control method.
 * CreateEmitter checks its inputs and clamps them with a warning before writing the fields. The
 * constructor leaves needsReset set, so the particles are built from these fields on the first
 * Update, not here.
 */
#include "render/emitter_commands.h"

#include <cmath>

#include "foundation/log.h"
#include "math/tvec.h"
#include "render/emitter.h"

namespace gh {

namespace {

TEmitter& Require(TEmitter* emitter, const char* command) {
  // The command name leads the message, so the script error says which call got the Null emitter.
  if (!emitter) ScriptInputError(std::string(command) + ": the emitter is Null");
  return *emitter;
}

}  // namespace

Ref<TEmitter> CreateEmitter(int count, int lifetime, TVec3* velocity, int cyclemode, TEntity* parent) {
  RequireLiveParent(parent, "CreateEmitter");
  // A NaN or infinite component makes the sum non-finite, so one test covers all three axes; the
  // refused vector then takes the default below.
  if (velocity && !std::isfinite(velocity->x + velocity->y + velocity->z)) {
    AppLog("CreateEmitter: the velocity is not a finite vector; the emitter gets (0, 1, 0).", kLogWarning);
    velocity = nullptr;
  }
  if (count < 0 || count > kMaxParticles) {
    // Out-of-range counts go to the nearer bound: -5 becomes 0, 20000 becomes kMaxParticles
    // (16384).
    const int clamped = count < 0 ? 0 : kMaxParticles;
    AppLog("CreateEmitter: a count of " + std::to_string(count) + " particles is outside 0.." +
               std::to_string(kMaxParticles) + "; the emitter gets " + std::to_string(clamped) + ".",
           kLogWarning);
    count = clamped;
  }
  // A time cannot run backwards; the births' spacing counts from it in ints.
  if (lifetime < 0) {
    AppLog("CreateEmitter: a lifetime of " + std::to_string(lifetime) + " ms is below 0; the emitter gets 0.",
           kLogWarning);
    // For example, -10 ms becomes 0.
    lifetime = 0;
  }
  Ref<TEmitter> emitter = New<TEmitter>();
  emitter->intensity = count;
  emitter->lifetime = lifetime;
  // Null covers both cases: no vector was passed, or it was refused above.
  emitter->velocity = velocity ? velocity->Value() : Vec3f{0, 1, 0};
  emitter->cyclemode = cyclemode;
  if (parent) emitter->SetParent(parent, 0);
  return emitter;
}

int PauseEmitter(TEmitter* emitter) { return Require(emitter, "PauseEmitter").Pause(); }
int ResumeEmitter(TEmitter* emitter) { return Require(emitter, "ResumeEmitter").Resume(); }
int EmitterPaused(TEmitter* emitter) { return Require(emitter, "EmitterPaused").paused; }
int ResetEmitter(TEmitter* emitter) { return Require(emitter, "ResetEmitter").Reset(); }

int SetEmitterAcceleration(TEmitter* emitter, TVec3* acceleration) {
  TEmitter& e = Require(emitter, "SetEmitterAcceleration");
  if (!acceleration) ScriptInputError("SetEmitterAcceleration: the vector is Null");
  // SetAcceleration takes a pointer to three floats, so the components are copied into a local
  // array.
  const float p[3] = {acceleration->x, acceleration->y, acceleration->z};
  return e.SetAcceleration(p);
}

int SetEmitterArea(TEmitter* emitter, TVec3* area) { return Require(emitter, "SetEmitterArea").SetArea(area); }

int SetEmitterRadius(TEmitter* emitter, float r1, float r2) {
  return Require(emitter, "SetEmitterRadius").SetRadius(r1, r2);
}

int SetEmitterRotationSpeed(TEmitter* emitter, float speed) {
  return Require(emitter, "SetEmitterRotationSpeed").SetRotationSpeed(speed);
}

int SetEmitterWaver(TEmitter* emitter, float waver) { return Require(emitter, "SetEmitterWaver").SetWaver(waver); }

int SetEmitterVelocity(TEmitter* emitter, TVec3* velocity, TVec3* randomvelocity) {
  return Require(emitter, "SetEmitterVelocity").SetVelocity(velocity, randomvelocity);
}

int SetEmitterWaverField(TEmitter* emitter, float waver) { return SetEmitterWaver(emitter, waver); }

int SetEmitterRadius1Field(TEmitter* emitter, float radius) {
  TEmitter& e = Require(emitter, "radius1");
  // Passing the current radius2 back unchanged changes only radius1, while still sending the value
  // through SetRadius's finite check; the field name stands in for a command name in errors.
  return e.SetRadius(radius, e.radius2);
}

int SetEmitterRadius2Field(TEmitter* emitter, float radius) {
  TEmitter& e = Require(emitter, "radius2");
  return e.SetRadius(e.radius1, radius);
}

}  // namespace gh
