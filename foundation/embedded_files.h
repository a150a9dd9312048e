#pragma once
// The files compiled into the engine. Their bytes are made at build time by the tools
// in tools/ (see foundation/generate.cmake); the engine module start-up registers them
// so that they open as "incbin::<name>".
#include <cstddef>

namespace gh {

struct EmbeddedFileData {
  const char* name;
  const unsigned char* data;
  size_t size;
};

struct EmbeddedFileList {
  const EmbeddedFileData* files;
  size_t count;
};

// The default font ("Arial9.ini", "Arial9.dds") and the five terrain patch levels
// ("patch1.vertexarray", "patch1.indicearray", ... "patch5.indicearray"), in the order
// they are registered.
extern const EmbeddedFileList kEngineEmbeddedFiles;
// "noise.dds": 128 x 128 texels of uniform byte noise, registered by the support module.
extern const EmbeddedFileList kNoiseTextureFiles;

}  // namespace gh
