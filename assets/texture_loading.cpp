/*
 * Reads texture files into references that are not yet cached. LoadTexture goes through the shared
 * cached loader, which picks a loader by extension and stores what it returns; each loader calls
 * one of the readers here. The DDS reader reads the whole file into a per-thread block kept
 * between loads, then parses its layout against the GPU's maximum size and the quality setting. It
 * uploads each level the parse kept. The raw reader reads a square height field and uploads it as
 * one float channel. Both readers read the file first and return Null when graphics are not open.
 */
#include "assets/texture_loading.h"

#include <GL/glew.h>

#include <cmath>

#include "assets/cached_loading.h"
#include "assets/dds_reader.h"
#include "assets/file_bytes.h"
#include "assets/format_loaders.h"
#include "assets/pixel_store.h"
#include "assets/texture.h"
#include "assets/texture_formats.h"
#include "foundation/abstract_file_system.h"
#include "foundation/engine_globals.h"
#include "foundation/log.h"
#include "platform/filesystem.h"
#include "platform/gl_caps.h"
#include "platform/stream_factory.h"
#include "platform/text.h"
#include "platform/window.h"

namespace gh {

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The whole file, or false (after the warning, unless quiet) when it cannot be read.
bool ReadWholeFile(const std::string& path, int flags, FileBytes& bytes, WholeFileRead how = WholeFileRead::kMapped,
                   FormatExtent extent = nullptr) {
  std::string error;
  // An empty error stays silent even without the quiet flag; only a reported error warns.
  if (gh::ReadWholeFile(path, bytes, error, how, extent)) return true;
  if (!error.empty() && !(flags & kLoadQuiet))
    AppLog("Damaged texture file " + Quoted(path) + ": " + error, kLogWarning);
  return false;
}

// Texture files are read into one block kept from load to load: the driver copies the
// levels out during the load, and a block whose pages are already faulted in is filled
// faster than a file is mapped and unmapped. A block larger than this is let go after
// its load, so that one huge texture does not stay resident for good.
constexpr size_t kKeptTextureBlock = size_t(32) << 20;

class TextureReadBlock {
public:
  // Every block on a thread refers to the same thread_local bytes; the block owns nothing itself.
  TextureReadBlock() : bytes_(Kept()) {}
  ~TextureReadBlock() {
    // Example: a 48 MB file is released when its load ends, while a 20 MB one stays for the next
    // load.
    if (bytes_.data.Size() > kKeptTextureBlock) bytes_.Release();
  }
  TextureReadBlock(const TextureReadBlock&) = delete;
  TextureReadBlock& operator=(const TextureReadBlock&) = delete;
  FileBytes& Bytes() { return bytes_; }

private:
  static FileBytes& Kept() {
    thread_local FileBytes kept;
    return kept;
  }
  FileBytes& bytes_;
};

}  // namespace

Ref<TTextureReference> TDDSTextureLoader::Load(const std::string& path, int flags) {
  return LoadDDSTexture(path, flags);
}

Ref<TTextureReference> TRAWTextureLoader::Load(const std::string& path, int flags) {
  return LoadRAWTexture(path, flags);
}

Ref<TTexture> LoadTexture(const std::string& path, int flags) {
  // Each call returns a new strong handle on the cached reference; a path not found, a missing
  // loader or a failing loader gives Null.
  TTextureReference* r = LoadCachedReference("texture", path, flags, TextureLoaders(), TextureReferenceMap());
  return r ? r->Instance() : nullptr;
}

Ref<TTextureReference> LoadDDSTexture(const std::string& path, int flags) {
  TextureReadBlock block;
  FileBytes& bytes = block.Bytes();
  if (!ReadWholeFile(path, flags, bytes, WholeFileRead::kIntoBlock, &DDSExtent)) return nullptr;
  // The file is read before graphics are checked, so a damaged file still warns when no window is
  // open.
  if (!GraphicsOpen()) return nullptr;
  // The parse gets the GPU's maximum side and texturequality. Levels it drops come back with a
  // negative glLevel, and the uploaded size and level count cover only the kept levels.
  const DDSLayout layout = ParseDDS(bytes.begin(), bytes.size, GLMaxTextureSize(), texturequality);
  // Only kDamaged warns; any other non-Ok status returns Null silently.
  if (layout.status == DDSLayout::kDamaged && !(flags & kLoadQuiet))
    AppLog("Damaged texture file " + Quoted(path) + ": " + layout.message, kLogWarning);
  if (layout.status != DDSLayout::kOk) return nullptr;

  Ref<TTextureReference> r = New<TTextureReference>();
  r->_target = layout.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  // The full size is set before the first Bind and replaced by the uploaded size after the levels.
  r->_width = layout.width;
  r->_height = layout.height;
  // The wrap parameters and uploads below act on this binding on unit 0.
  BindTextureReference(*r, 0);
  const GLenum target = GLenum(r->_target);
  if (layout.cube) {
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Cube maps keep clamping on s and t through every later Bind.
    r->clampmode[0] = r->clampmode[1] = 1;
  }
  PixelStoreScope store(PixelStoreScope::kUnpack);
  for (const DDSLevel& level : layout.levels) {
    if (level.glLevel < 0) continue;
    // Faces go to POSITIVE_X + face, so faces 0 to 5 follow GL's order +X, -X, +Y, -Y, +Z, -Z.
    const GLenum levelTarget = layout.cube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + level.face) : target;
    const void* data = bytes.begin() + level.offset;
    if (layout.compressed)
      glCompressedTexImage2D(levelTarget, level.glLevel, GLenum(layout.internalFormat), level.width, level.height, 0,
                             GLsizei(level.size), data);
    else
      glTexImage2D(levelTarget, level.glLevel, layout.internalFormat, level.width, level.height, 0,
                   GLenum(layout.dataFormat), GL_UNSIGNED_BYTE, data);
  }
  r->_width = layout.uploadedWidth;
  r->_height = layout.uploadedHeight;
  // A single-level file gets linear filtering. A mipmapped one keeps filter 0, which leaves the GL
  // filters as they are.
  if (layout.mipCount == 1) {
    r->filter = 2;
  } else if (layout.uploadedLevels > 0) {
    // A chain that stops before 1 x 1 is still complete up to its last level.
    const DDSLevel* last = nullptr;
    for (const DDSLevel& level : layout.levels)
      if (level.face == 0 && level.glLevel >= 0) last = &level;
    // Example: a 256 x 256 file with levels down to 4 x 4 uploads 7 levels, so MAX_LEVEL becomes
    // 6. A chain ending at 1 x 1 keeps GL's default.
    if (last && (last->width > 1 || last->height > 1))
      glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, layout.uploadedLevels - 1);
  }
  return r;
}

int RawSampleBytes(const std::string& path) {
  const std::string ext = ToLower(ExtractExt(path));
  if (ext == "raw" || ext == "r16") return 2;
  if (ext == "r32") return 4;
  return 0;
}

int RawTextureSide(int64_t fileSize, int sampleBytes) {
  if (fileSize <= 0 || sampleBytes <= 0) return 0;
  // Example: a 2,097,152-byte .r16 file holds 1,048,576 samples, so the side is 1024. A 1000-byte
  // file holds 500 samples, giving side 22, and 22 * 22 * 2 = 968 differs, so the answer is 0.
  const int64_t samples = fileSize / sampleBytes;
  // The loops after the floating-point square root step it by one either way, so large counts
  // still give the exact integer root.
  int64_t side = int64_t(std::sqrt(double(samples)));
  while (side > 0 && side * side > samples) --side;
  while ((side + 1) * (side + 1) <= samples) ++side;
  if (side * side * sampleBytes != fileSize || side > 0x7FFFFFFF) return 0;
  return int(side);
}

bool ReadRawHeightField(const std::string& path, int flags, RawHeightField& field) {
  field.sampleBytes = RawSampleBytes(path);
  field.side = 0;
  if (field.sampleBytes == 0 || !ReadWholeFile(path, flags, field.bytes)) return false;
  field.side = RawTextureSide(int64_t(field.bytes.size), field.sampleBytes);
  return field.side != 0;
}

Ref<TTextureReference> LoadRAWTexture(const std::string& path, int flags) {
  RawHeightField field;
  // A side above the GPU maximum gives Null without a message.
  if (!ReadRawHeightField(path, flags, field) || !GraphicsOpen() || field.side > GLMaxTextureSize()) return nullptr;
  const int side = field.side, sampleBytes = field.sampleBytes;
  const FileBytes& bytes = field.bytes;
  Ref<TTextureReference> r = New<TTextureReference>();
  r->name = path;
  r->_width = r->_height = side;
  r->filter = 2;
  // Chosen per GPU as for code 7. In the upload below, 16-bit samples reach the float channel
  // normalised to 0..1 and r32 floats arrive unchanged.
  r->format = HeightFieldInternalFormat(GPUVendor(), ShaderModel4Supported != 0);
  BindTextureReference(*r, 0);
  PixelStoreScope store(PixelStoreScope::kUnpack);
  glTexImage2D(GL_TEXTURE_2D, 0, r->format, side, side, 0, GL_LUMINANCE,
               sampleBytes == 2 ? GL_UNSIGNED_SHORT : GL_FLOAT, bytes.begin());
  return r;
}

}  // namespace gh
