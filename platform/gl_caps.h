#pragma once
// The GL capability service: driver strings, limits cached at first use, the
// extension test and the GPU vendor class. Drawing code reads these instead of asking
// GL each time. A string the driver does not give (NULL) reads as "". It sits with
// the platform layer so that every layer above (scene, assets, render) can read it.
#include <string>

namespace gh {

std::string GLVersionString();
std::string GLRendererString();
std::string GLSLVersionString();
std::string GLVendorString();
int GLGetInteger(int pname);

// Cached limits; each is asked of GL again while it still holds its "not asked" value.
int GLMaxRenderbufferSize();
int GLMaxTextureSize();
int GLMaxLights();
int GLMaxColorAttachments();
int GLMaxClipPlanes();
int GLMaxTextureImageUnits();
int GLMaxCubeMapTextureSize();  // asked every time
int GLTextureRectangleSupported();
int GLTextureNPOTSupported();

// 1 when the extension string contains name anywhere (a prefix of a longer
// extension name matches too).
int GLExtensionSupported(const std::string& name);
// 1 NVIDIA, 2 ATI Technologies, 3 any other vendor; cached.
int GPUVendor();
// Tests stand in for other GPUs: the class GPUVendor reports from now on (0 asks the
// driver again).
void SetGPUVendorForTesting(int vendorClass);
// The class of a vendor string: "ati technologies" gives 2, then "nvidia" 1 (so a
// string holding both gives 1), else 3; case is ignored.
int VendorClassFor(const std::string& vendor);
std::string GLErrorName(int code);

}  // namespace gh
