#pragma once
// The numbers scripts give the controller, vehicle, tire and joint calls. A number that
// is none (NaN, infinite), below 0 where only a size or a strength makes sense, or
// beyond anything a world of single-precision coordinates can mean is a script error,
// and the call changes nothing. Values that cannot do harm (a yaw of many turns, a
// limit far beyond reach) are left to the caller.

namespace gh {

// Lengths in metres and speeds in metres per second: single precision keeps
// centimetres out to about 1e5 m from the origin, and a step at 1e5 m/s already
// crosses 1.7 km.
inline constexpr float kLargestLength = 1e5f;
inline constexpr float kLargestSpeed = 1e5f;
// Forces in newtons, and the springs and dampers that make forces (newtons per metre
// of travel, or per metre of travel in a step).
inline constexpr float kLargestForce = 1e12f;

enum class NumberSign { kAny, kNotNegative, kPositive };

// Raises ScriptInputError naming the function and the number ("Update: the jump is not
// a finite number.") unless v is finite, of the sign asked, and at most largest in size.
void RequireNumber(const char* function, const char* what, float v, NumberSign sign = NumberSign::kAny,
                   float largest = 0);

}  // namespace gh
