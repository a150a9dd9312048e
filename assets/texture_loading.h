#pragma once
// Loading textures from files. LoadTexture resolves the path through the abstract file
// system, returns a new handle on the cached reference when that path was loaded
// before, and otherwise hands the path to the texture loader of its extension ("dds",
// and "raw", "r16", "r32" for height fields), caching what it returns.
//
// Messages (warnings unless noted): "Failed to load texture "<path>": Path not found."
// with the caller's path; "Loading texture "<resolved>"..." (plain);
// "Failed to load texture "<resolved>": No loader available for extension.";
// "Failed to load texture "<resolved>"." when the loader returns Null. Flag 1 (quiet)
// silences all but the missing loader, also the loaders' own lines about damaged files.
#include <string>

#include "assets/cached_loading.h"
#include "assets/file_bytes.h"
#include "platform/object.h"

namespace gh {

class TTexture;
class TTextureReference;

Ref<TTexture> LoadTexture(const std::string& path, int flags = 0);

// The readers behind the loaders; each returns a reference without a handle, not yet
// cached, or Null. A file the reader does not take (not a DDS file, a volume or
// one-dimensional texture, another four-character code, a cube map without all six
// faces, a side above the GPU's maximum; a raw file that is empty or not square) gives
// Null silently. A damaged file (cut short, unreadable) gives Null and, unless quiet,
// the warning "Damaged texture file "<path>": <what>", where a level running past the
// end reads "<offset>, <level size>, <file size>".
Ref<TTextureReference> LoadDDSTexture(const std::string& path, int flags = 0);
// Square height fields: 16-bit unsigned samples ("raw", "r16") or 32-bit floats
// ("r32"), row by row, into one float channel.
Ref<TTextureReference> LoadRAWTexture(const std::string& path, int flags = 0);

// The side of a square raw height field of fileSize bytes with samples of sampleBytes
// bytes; 0 when the size is not side x side samples (or is 0).
int RawTextureSide(int64_t fileSize, int sampleBytes);
// Bytes per sample by the file's extension: 2 ("raw", "r16"), 4 ("r32"), else 0.
int RawSampleBytes(const std::string& path);

// A raw height field's file, read whole, before anything reaches GL.
struct RawHeightField {
  FileBytes bytes;
  int sampleBytes = 0;  // by the extension
  int side = 0;         // of the square the bytes make
};
// Reads the file at path into field; false when the extension is no raw one, the file
// cannot be read (warned unless quiet) or its bytes make no square of samples.
bool ReadRawHeightField(const std::string& path, int flags, RawHeightField& field);

}  // namespace gh
