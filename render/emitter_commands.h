#pragma once
// The script commands of particle emitters. Counts beyond 0..16384 are clamped with a
// warning; non-finite vectors and numbers are refused with a warning.
#include "platform/object.h"

namespace gh {

class TEmitter;
class TEntity;
class TVec3;

// A new emitter in the current world: count particles of the lifetime (ms), the start
// velocity (none given: (0, 1, 0)), cyclemode 0 continuous or 1 one-shot; attached to
// parent (keeping its local values) when parent is not Null.
Ref<TEmitter> CreateEmitter(int count, int lifetime, TVec3* velocity, int cyclemode, TEntity* parent);
int PauseEmitter(TEmitter* emitter);
int ResumeEmitter(TEmitter* emitter);
int EmitterPaused(TEmitter* emitter);
int ResetEmitter(TEmitter* emitter);
int SetEmitterAcceleration(TEmitter* emitter, TVec3* acceleration);
int SetEmitterArea(TEmitter* emitter, TVec3* area);
int SetEmitterRadius(TEmitter* emitter, float r1, float r2);
int SetEmitterRotationSpeed(TEmitter* emitter, float speed);
int SetEmitterWaver(TEmitter* emitter, float waver);
// Sets the start velocity and, when given, its random spread (no script binding).
int SetEmitterVelocity(TEmitter* emitter, TVec3* velocity, TVec3* randomvelocity);

// The field writes of scripts, refusing non-finite numbers like the setters.
int SetEmitterWaverField(TEmitter* emitter, float waver);
int SetEmitterRadius1Field(TEmitter* emitter, float radius);
int SetEmitterRadius2Field(TEmitter* emitter, float radius);

}  // namespace gh
