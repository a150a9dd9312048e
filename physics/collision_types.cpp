#include "physics/collision_types.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace gh {

namespace {

// Row min - 1, column max - 1: only the upper triangle is ever touched.
unsigned char collisionresponses[kMaxCollisionType + 1][kMaxCollisionType + 1];

bool ValidType(int type) { return type >= 1 && type <= kMaxCollisionType; }

unsigned char& Cell(int a, int b) {
  if (a > b) std::swap(a, b);
  return collisionresponses[a - 1][b - 1];
}

}  // namespace

int Collisions(int type1, int type2, int response) {
  if (!ValidType(type1) || !ValidType(type2)) return 0;
  Cell(type1, type2) = static_cast<unsigned char>(response & 0xFF);
  return 0;
}

int ClearCollisions() {
  std::memset(collisionresponses, 0, sizeof collisionresponses);
  return 0;
}

int CollisionResponse(int type1, int type2) {
  if (!ValidType(type1) || !ValidType(type2)) return 0;
  return Cell(type1, type2);
}

int CollisionTypeOf(float collisiontype) {
  // Anything that is not a valid type reads as 0; the range check also keeps the
  // conversion defined.
  if (!(std::fabs(collisiontype) < 1.0e6f)) return 0;
  return static_cast<int>(collisiontype);
}

}  // namespace gh
