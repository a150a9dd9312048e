/*
 * Maps the CreateTexture format codes to a GL internal format, an upload format and bytes per
 * texel through one switch on the code. The vendor class, the shader-model-4 flag and packed-float
 * support are passed in rather than queried, so the table needs no GL context.
 */
#include "assets/texture_formats.h"

#include <GL/glew.h>

namespace gh {

namespace {

// Builds a kOk entry. The kUnsupported and kInvalid entries keep formats and byte count at 0.
TextureFormatInfo Ok(int internal, int upload, int bytes) {
  return TextureFormatInfo{TextureFormatInfo::kOk, internal, upload, bytes};
}

}  // namespace

int HeightFieldInternalFormat(int vendorClass, bool shaderModel4) {
  // Example: vendor class 1 with shader model 4 gets LUMINANCE16F and without it RGBA32F; any
  // other class gets LUMINANCE32F whatever the flag says.
  if (vendorClass == 1) return shaderModel4 ? GL_LUMINANCE16F_ARB : GL_RGBA32F_ARB;
  return GL_LUMINANCE32F_ARB;
}

TextureFormatInfo TextureFormatFor(int code, int vendorClass, bool shaderModel4, bool packedFloat) {
  switch (code) {
    case 1: return Ok(GL_LUMINANCE8, GL_LUMINANCE, 1);
    case 2: return Ok(GL_ALPHA8, GL_ALPHA, 1);
    case 3: return Ok(GL_RGB8, GL_RGB, 3);
    case 4: return Ok(GL_RGBA8, GL_RGBA, 4);
    case 5: return Ok(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, 1);
    case 6: return Ok(GL_RGBA16F_ARB, GL_RGBA, 4);
    case 7: return Ok(HeightFieldInternalFormat(vendorClass, shaderModel4), GL_LUMINANCE, 4);
    case 8: return Ok(GL_RGBA32F_ARB, GL_RGBA, 4);
    case 9:
      if (!packedFloat) return TextureFormatInfo{TextureFormatInfo::kUnsupported};
      return Ok(GL_R11F_G11F_B10F_EXT, GL_RGBA, 4);
    case 10: return Ok(GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, 1);
    case 11:
      // Vendor class 1 without shader model 4 stores RGBA32F but uploads luminance, with 16 bytes
      // per texel in the buffer.
      if (vendorClass == 1 && !shaderModel4) return Ok(GL_RGBA32F_ARB, GL_LUMINANCE, 16);
      return Ok(GL_LUMINANCE32F_ARB, GL_LUMINANCE, 4);
    // Any code outside 1 to 11, including 0 and negatives, is kInvalid, which CreateTexture raises
    // as an error; code 9's kUnsupported gives Null instead.
    default: return TextureFormatInfo{TextureFormatInfo::kInvalid};
  }
}

}  // namespace gh
