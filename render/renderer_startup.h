#pragma once
// The renderer start-up, run by every world construction (after it has made sure the
// global Lua state exists): once per process it logs the GL identity, checks the minimum
// requirements (GLSL 1.20, 16 texture image units), sets the base GL state, records
// the capability flags, loads the occlusion-query shader (its absence ends the program),
// makes the query box surface and, last, runs the scripts of the start folder.
#include <string>

namespace gh {

// What the start-up reads of the GL driver.
struct GLDriverInfo {
  std::string version, glslVersion, renderer, vendor;
  int textureUnits = 0;
  int shaderModel4 = 0, instancing = 0, drawBuffers2 = 0;
  int vendorClass = 3;
};
GLDriverInfo ReadGLDriverInfo();

int InitRender();

// The GL state the start-up sets before anything is drawn: the depth test and depth
// writes off, clockwise front faces culled, colour material and normalising on, the
// alpha test's reference, tight pixel packing.
void SetBaseGLState();

// The once-per-process part for a given driver, running the "*.lua" files of
// startFolder last. Raises the engine's runtime error when GLSL 1.20 is missing.
// Returns 1 when it ran to the end, 0 when it stopped at too few texture units.
int StartRenderer(const GLDriverInfo& info, const std::string& startFolder);

// The leading decimal number of a version string ("1.20 vendor text" gives 1.2,
// "" gives 0).
double LeadingVersionNumber(const std::string& text);

}  // namespace gh
