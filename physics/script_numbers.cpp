/*
 * Checks a number a script passed in and raises a script error naming the function and the value
 * when it is out of bounds.
 */
#include "physics/script_numbers.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/engine_error.h"

namespace gh {

namespace {

// The shortest text that reads back as v, whatever the process locale.
std::string Short(float v) {
  char text[32];
  // to_chars writes no terminator, so the string spans up to the end it returns. 32 characters
  // hold any float's shortest form.
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

}  // namespace

void RequireNumber(const char* function, const char* what, float v, NumberSign sign, float largest) {
  const std::string name = std::string(function) + ": the " + what;
  if (!std::isfinite(v)) ScriptInputError(name + " is not a finite number.");
  if (sign == NumberSign::kPositive && !(v > 0)) ScriptInputError(name + " must be above 0.");
  if (sign == NumberSign::kNotNegative && v < 0) ScriptInputError(name + " must not be below 0.");
  // A largest of 0 means no bound. For example, -2e5 against 1e5 fails, since only the magnitude
  // is compared.
  if (largest > 0 && std::fabs(v) > largest)
    ScriptInputError(name + " is " + Short(v) + ", beyond " + Short(largest) + ".");
}

}  // namespace gh
