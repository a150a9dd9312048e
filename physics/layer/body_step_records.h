#pragma once
// The bodies a world steps in bulk: the two callbacks that stand for one force-and-torque
// callback and one transform callback, and the packed records they get each step, one
// per body, kept between steps so that a steady step allocates nothing. Bodies in bulk
// cost the step no call of their own into the engine, and what the engine reads of a
// moved body (pose, box, velocities) is written once, side by side.
#include <vector>

#include "physics/layer/layer_common.h"

namespace gh::phys {

class BodyStepRecords {
public:
  void SetCallbacks(NewtonForceAndTorqueCallback forceCallback, NewtonWorldForcesCallback forces,
                    NewtonTransformCallback transformCallback, NewtonWorldMotionsCallback motions);

  // Whether a body with this force (transform) callback gets it in bulk.
  bool ForceInBulk(NewtonForceAndTorqueCallback callback) const { return forces_ && callback == forceCallback_; }
  bool MotionInBulk(NewtonTransformCallback callback) const { return motions_ && callback == transformCallback_; }

  // Before a step: a record per awake body in bulk, then one call that fills them in.
  // The records are added inline, once per awake body and step.
  // slot is the caller's number for the body, given back by ForceSlot.
  void BeginForces();
  void AddForceRecord(const TNewtonBody* body, void* userData, int slot) {
    NewtonBodyForceRecord& r = forceRecords_.emplace_back();
    r.userData = userData;
    r.body = body;
    forceSlots_.push_back(slot);
  }
  void CallForces(const TNewtonWorld* world, float timestep);
  int ForceCount() const { return static_cast<int>(forceRecords_.size()); }
  const NewtonBodyForceRecord& Force(int i) const { return forceRecords_[size_t(i)]; }
  int ForceSlot(int i) const { return forceSlots_[size_t(i)]; }

  // After a step: a record per body in bulk that moved, then one call for all.
  void BeginMotions() { motionRecords_.clear(); }
  NewtonBodyMotionRecord& AddMotionRecord(const TNewtonBody* body, void* userData) {
    NewtonBodyMotionRecord& r = motionRecords_.emplace_back();
    r.userData = userData;
    r.body = body;
    return r;
  }
  void CallMotions(const TNewtonWorld* world);

private:
  NewtonForceAndTorqueCallback forceCallback_ = nullptr;
  NewtonWorldForcesCallback forces_ = nullptr;
  NewtonTransformCallback transformCallback_ = nullptr;
  NewtonWorldMotionsCallback motions_ = nullptr;
  std::vector<NewtonBodyForceRecord> forceRecords_;
  std::vector<int> forceSlots_;
  std::vector<NewtonBodyMotionRecord> motionRecords_;
};

}  // namespace gh::phys
