/*
 * Runs the bulk force and motion calls: BeginForces clears the force records and slots, the caller
 * adds one per body, then CallForces hands them all to the engine in one call; motions follow the
 * same order after the step.
 */
#include "physics/layer/body_step_records.h"

namespace gh::phys {

void BodyStepRecords::SetCallbacks(NewtonForceAndTorqueCallback forceCallback, NewtonWorldForcesCallback forces,
                                   NewtonTransformCallback transformCallback, NewtonWorldMotionsCallback motions) {
  forceCallback_ = forceCallback;
  // Without a force callback there is nothing to stand for, so ForceInBulk is false for every
  // body.
  forces_ = forceCallback ? forces : nullptr;
  transformCallback_ = transformCallback;
  motions_ = transformCallback ? motions : nullptr;
}

void BodyStepRecords::BeginForces() {
  forceRecords_.clear();
  forceSlots_.clear();
}

void BodyStepRecords::CallForces(const TNewtonWorld* world, float timestep) {
  // A step with no bulk body makes no call.
  if (!forceRecords_.empty()) forces_(world, forceRecords_.data(), ForceCount(), timestep, 0);
}

void BodyStepRecords::CallMotions(const TNewtonWorld* world) {
  if (!motionRecords_.empty()) motions_(world, motionRecords_.data(), static_cast<int>(motionRecords_.size()), 0);
}

}  // namespace gh::phys
