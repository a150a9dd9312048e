#pragma once
// Faults planted on purpose in copies of this library, so that the benchmarks' tests can
// show that each answer check fails on an engine doing less work than it claims
// (bench/CMakeLists.txt builds the copies with GH_PHYSICS_PLANTED_FAULT set to a Fault).
// The library the application loads is built without it: every function here is then a
// constant that the compiler removes with its branch.
#include <unordered_map>

namespace gh::phys::planted {

enum Fault {
  kNone = 0,
  kNeverSteps = 1,               // an update does nothing
  kStepsEveryOther = 2,          // every second update does nothing
  kDropsHalfBodies = 3,          // every second body made is left out of Bullet's world
  kStepsEveryOtherReported = 4,  // every second update skips the step yet hands out the poses
};

#ifdef GH_PHYSICS_PLANTED_FAULT
inline constexpr Fault kFault = Fault(GH_PHYSICS_PLANTED_FAULT);
#else
inline constexpr Fault kFault = kNone;
#endif

// Whether this update is skipped.
inline bool SkipsUpdate() {
  if constexpr (kFault == kNeverSteps) return true;
  if constexpr (kFault == kStepsEveryOther) {
    static unsigned updates = 0;
    return updates++ % 2 == 1;
  }
  return false;
}

// Whether this update skips the step but still hands every awake body's pose out, as if
// it had stepped.
inline bool SkipsStepButReports() {
  if constexpr (kFault == kStepsEveryOtherReported) {
    static unsigned updates = 0;
    return updates++ % 2 == 1;
  }
  return false;
}

// Every second body the library makes, counted from its load with the first kept (a
// scene's first body, its floor, when it is the library's first world): noted when it
// is made, so that it stays out when it is added again.
inline std::unordered_map<const void*, bool>& LeftOut() {
  static std::unordered_map<const void*, bool> leftOut;
  return leftOut;
}
inline void NoteNewBody(const void* body) {
  if constexpr (kFault == kDropsHalfBodies) {
    static unsigned made = 0;
    LeftOut()[body] = made++ % 2 == 1;
  }
}
inline bool KeepsOut(const void* body) {
  if constexpr (kFault == kDropsHalfBodies) return LeftOut()[body];
  return false;
}

}  // namespace gh::phys::planted
