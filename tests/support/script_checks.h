#pragma once
// The checks an end-to-end script runs in the application, put before its own lines:
//   check(name, ok)     prints "FAIL <name>" for a false ok and counts it in failures
//   near(a, b[, eps])   |a - b| <= eps, or <= tolerance (1e-4; a script may change it)
//   vnear(v, x, y, z[, eps])  near for each component of a vector
//   fails(f, ...)       the error f(...) raises, or false when it raises none
// The script ends with Print('done ' .. failures); ExpectScriptChecksPassed reads that.
#include <gtest/gtest.h>

#include <string>

#include "support/app_runner.h"

namespace gh::test {

inline constexpr const char* kScriptChecks = R"(
failures = 0
tolerance = 1e-4
function check(name, ok)
  if not ok then failures = failures + 1 Print('FAIL ' .. name) end
end
function near(a, b, eps) return math.abs(a - b) <= (eps or tolerance) end
function vnear(v, x, y, z, eps) return near(v.x, x, eps) and near(v.y, y, eps) and near(v.z, z, eps) end
function fails(f, ...) local ok, e = pcall(f, ...) return not ok and e end
)";

// The run ended well, its script got to the end and no check failed.
inline void ExpectScriptChecksPassed(const AppResult& r) {
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("done 0")) << r;
  EXPECT_EQ(r.log.find("FAIL"), std::string::npos) << r;
}

}  // namespace gh::test
