/*
 * Answers capability questions about the current GL context: driver strings, integer limits,
 * whether an extension is present, the GPU vendor class and the names of error codes. Most limits,
 * the extension string and the vendor class are kept in one function-local Caches object. Each
 * field there holds a sentinel until it is first queried, and the GL answer after that. A query
 * reads GL only while its field still holds the sentinel, so a context must be current at the
 * first call of each. Later calls return the stored value even if the context has changed.
 */
#include "platform/gl_caps.h"

#include <GL/glew.h>

#include "platform/text.h"

namespace gh {

namespace {

// A NULL from glGetString becomes an empty string rather than a crash in the std::string
// constructor.
std::string GLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

// A limit asked of GL while the cache holds its "not asked" value.
int CachedLimit(int& cache, bool (*notAsked)(int), GLenum pname) {
  if (notAsked(cache)) cache = GLGetInteger(int(pname));
  return cache;
}

bool IsMinusOne(int v) { return v == -1; }
bool IsNegative(int v) { return v < 0; }
bool IsZero(int v) { return v == 0; }

struct Caches {
  // Most fields use -1 as the sentinel, but textureUnits and vendor use 0. A GL answer equal to
  // its sentinel, for example 0 image units, is therefore asked for again on every call.
  int renderbufferSize = -1, textureSize = -1, lights = -1, colorAttachments = -1;
  int clipPlanes = -1, textureUnits = 0, textureRectangle = -1, textureNPOT = -1;
  int vendor = 0;
  std::string extensions;
};

Caches& caches() {
  static Caches c;
  return c;
}

}  // namespace

std::string GLVersionString() { return GLString(GL_VERSION); }
std::string GLRendererString() { return GLString(GL_RENDERER); }
std::string GLSLVersionString() { return GLString(GL_SHADING_LANGUAGE_VERSION); }
std::string GLVendorString() { return GLString(GL_VENDOR); }

int GLGetInteger(int pname) {
  GLint v = 0;
  glGetIntegerv(GLenum(pname), &v);
  return v;
}

int GLMaxRenderbufferSize() { return CachedLimit(caches().renderbufferSize, IsMinusOne, GL_MAX_RENDERBUFFER_SIZE); }
int GLMaxTextureSize() { return CachedLimit(caches().textureSize, IsMinusOne, GL_MAX_TEXTURE_SIZE); }
int GLMaxLights() { return CachedLimit(caches().lights, IsNegative, GL_MAX_LIGHTS); }
int GLMaxColorAttachments() { return CachedLimit(caches().colorAttachments, IsNegative, GL_MAX_COLOR_ATTACHMENTS); }
int GLMaxClipPlanes() { return CachedLimit(caches().clipPlanes, IsNegative, GL_MAX_CLIP_PLANES); }
int GLMaxTextureImageUnits() { return CachedLimit(caches().textureUnits, IsZero, GL_MAX_TEXTURE_IMAGE_UNITS); }
int GLMaxCubeMapTextureSize() { return GLGetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE); }

int GLTextureRectangleSupported() {
  int& c = caches().textureRectangle;
  if (c == -1) c = GLExtensionSupported("GL_ARB_texture_rectangle");
  return c;
}

int GLTextureNPOTSupported() {
  int& c = caches().textureNPOT;
  if (c == -1) c = GLExtensionSupported("GL_ARB_texture_non_power_of_two");
  return c;
}

int GLExtensionSupported(const std::string& name) {
  std::string& ext = caches().extensions;
  // The read happens only while the cache is empty, so a driver that reports no extensions is
  // queried again on every call.
  if (ext.empty()) ext = GLString(GL_EXTENSIONS);
  return ext.find(name) != std::string::npos ? 1 : 0;
}

int VendorClassFor(const std::string& vendor) {
  std::string v = ToLower(vendor);
  int cls = 3;
  if (v.find("ati technologies") != std::string::npos) cls = 2;
  if (v.find("nvidia") != std::string::npos) cls = 1;
  return cls;
}

int GPUVendor() {
  int& c = caches().vendor;
  if (c == 0) c = VendorClassFor(GLVendorString());
  return c;
}

void SetGPUVendorForTesting(int vendorClass) { caches().vendor = vendorClass; }

std::string GLErrorName(int code) {
  switch (code) {
    case 0: return "";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    // Codes outside the list keep their number, so 9999 gives "GL_UNKNOWN_ERROR 9999".
    default: return "GL_UNKNOWN_ERROR " + std::to_string(code);
  }
}

}  // namespace gh
