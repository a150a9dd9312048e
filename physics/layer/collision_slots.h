#pragma once
// Where collisions live, so that whether a handle from the engine is a live collision
// is answered without a lock or a lookup table: each collision sits in a slot of one
// address range that stays mapped while the process runs, behind a stamp that says
// whether the slot holds a live collision. A handle outside the range, off a slot's
// start or with no live stamp is none. A freed slot is kept for the next collision of
// its size; stamping and reading are atomic, so a tree built on another thread may
// check its handle while this thread makes and releases collisions.
//
// Should the range fill up, further collisions (and any larger than 4 KB) come from the
// heap and are listed in a locked set instead; only handles outside the range pay for
// that, and only while there are such collisions.
#include <cstddef>

namespace gh::phys::collision_slots {

// Memory for an object of `bytes`, 16-byte aligned.
void* Allocate(std::size_t bytes);
void Free(void* object) noexcept;

// Stamps the object (allocated here) live or dead.
void MarkLive(const void* object);
void MarkDead(const void* object);

// Whether `handle` is an object allocated here and stamped live.
bool IsLive(const void* handle);

}  // namespace gh::phys::collision_slots
