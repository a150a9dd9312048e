#pragma once
// The format codes of CreateTexture: for each code the GL internal format, the format
// of the upload and the bytes per texel of an upload buffer. Codes 7 and 11 depend on
// the GPU: vendor class 1 (NVIDIA) gets 16-bit luminance (7) or 32-bit luminance (11)
// with shader model 4 and RGBA32F without; every other vendor gets 32-bit luminance.
// Code 9 (packed float) needs GL_EXT_packed_float.
namespace gh {

struct TextureFormatInfo {
  enum Status { kOk, kUnsupported, kInvalid };
  Status status = kInvalid;
  int internalFormat = 0;
  int uploadFormat = 0;
  int bytesPerTexel = 0;
};

TextureFormatInfo TextureFormatFor(int code, int vendorClass, bool shaderModel4, bool packedFloat);

// The single-channel float format of raw height fields (as code 7 without its upload
// details): the GPU's preferred format for one float per texel.
int HeightFieldInternalFormat(int vendorClass, bool shaderModel4);

}  // namespace gh
