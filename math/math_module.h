#pragma once
// Start-up of the math modules. Each runs once (later calls return at once) and starts
// the modules it depends on first, so the math classes enter the class registry in the
// order TVec2, TVec3, TVec4, TLine, TQuat, TPlane, TMat3, TMat4, TAABB, TSolid, TFace,
// TSolidEdge. The engine start-up calls InitSolidPrimitivesModule.

namespace gh {

void InitMathUtilModule();
void InitMathModule();
void InitSolidModule();
void InitSolidPrimitivesModule();

}  // namespace gh
