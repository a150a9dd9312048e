#pragma once
// The collision-type table: which pairs of entity collision types respond to each
// other. Shared by every world, by picking, the character controller, the tires and
// vegetation. A fresh table makes nothing collide.
//
// Types are 1 to 999; type 0 and every type outside that range respond to nothing.
// A pair is unordered and stored once. Responses: 0 never collides, 2 reports contacts
// as events but removes them before they push, any other value collides normally.

namespace gh {

inline constexpr int kMaxCollisionType = 999;

// Stores the low 8 bits of response for the pair; ignores types outside 1..999.
int Collisions(int type1, int type2, int response);
// Makes every pair respond with 0 again.
int ClearCollisions();
// The stored response of the pair (either order); 0 for types outside 1..999.
int CollisionResponse(int type1, int type2);

// An entity's float collision type as the table looks it up: truncated toward zero;
// values that are not finite or lie far outside the int range count as 0.
int CollisionTypeOf(float collisiontype);

}  // namespace gh
