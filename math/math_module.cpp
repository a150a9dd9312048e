/*
 * Registers the math classes with the class registry in a fixed order. The solid module first
 * starts the basic math module, so the classes it depends on are registered before TSolid, TFace
 * and TSolidEdge.
 */
#include "math/math_module.h"

#include "math/taabb.h"
#include "math/tline.h"
#include "math/tmat.h"
#include "math/tplane.h"
#include "math/tquat.h"
#include "math/tsolid.h"
#include "math/tvec.h"

namespace gh {

// The math utilities keep no state; the module exists for the start-up order.
void InitMathUtilModule() {}

void InitMathModule() {
  // The function-local flag makes any repeat call return before registering anything, so no class
  // is registered twice.
  static bool started = false;
  if (started) return;
  started = true;
  InitMathUtilModule();
  // The order of this list fixes the registration order of the basic math classes.
  for (const ClassInfo* c :
       {TVec2::StaticClass(), TVec3::StaticClass(), TVec4::StaticClass(), TLine::StaticClass(), TQuat::StaticClass(),
        TPlane::StaticClass(), TMat3::StaticClass(), TMat4::StaticClass(), TAABB::StaticClass()})
    RegisterClass(c);
}

void InitSolidModule() {
  static bool started = false;
  if (started) return;
  started = true;
  InitMathModule();
  for (const ClassInfo* c : {TSolid::StaticClass(), TFace::StaticClass(), TSolidEdge::StaticClass()})
    RegisterClass(c);
}

void InitSolidPrimitivesModule() { InitSolidModule(); }

}  // namespace gh
