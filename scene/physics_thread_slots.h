#pragma once
// The physics library's thread slots: the world keeps its active bodies, and the
// collision-event store its events, in one row per slot.

namespace gh {

inline constexpr int kPhysicsThreadSlots = 8;

}  // namespace gh
