// TTerrain: heightmap files. Raw files ("raw", "r16") hold R * R little-endian 16-bit
// samples in index order (y * R + x) with no header; images give their red channel.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/log.h"
#include "platform/filesystem.h"
#include "platform/message_box.h"
#include "platform/pixmap.h"
#include "platform/stream.h"
#include "platform/stream_factory.h"
#include "platform/text.h"
#include "terrain/terrain.h"

namespace gh {

static_assert(std::endian::native == std::endian::little, "raw heightmaps are read in place as little-endian");

int TTerrain::LoadRaw(const std::string& url, void* destination, int64_t count) {
  Ref<TStream> stream = ReadStream(url);
  if (!stream) return 0;
  const int64_t actual = stream->Size();
  if (actual != count) {
    stream->Close();
    Notify("Raw data stream size does not match requested size.\n" + std::to_string(actual) + ", " +
               std::to_string(count),
           1);
    return 0;
  }
  // Read whole before anything is replaced: a stream that fails halfway (a damaged
  // archive entry) changes nothing. The buffer is not zeroed: every byte is read.
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[size_t(std::max<int64_t>(count, 1))]);
  try {
    stream->ReadBytes(bytes.get(), count);
  } catch (const StreamReadError&) {
    stream->Close();
    return 0;
  }
  stream->Close();
  if (count > 0) std::memcpy(destination, bytes.get(), size_t(count));
  return 1;
}

int TTerrain::SaveRaw(const std::string& url, const void* source, int64_t count) {
  Ref<TStream> stream = WriteStream(url);
  if (!stream) return 0;
  try {
    stream->WriteBytes(source, count);
  } catch (const StreamWriteError&) {
    stream->Close();
    return 0;
  }
  // Buffered bytes that never reach the file fail the save too.
  return stream->Close() == 0 ? 1 : 0;
}

int TTerrain::LoadHeightmap(const std::string& path) {
  const std::string ext = ToLower(ExtractExt(path));
  if (ext == "raw" || ext == "r16") {
    if (!Samples()) return 0;
    Print("Loading heightmap...");
    if (!LoadRaw(path, Samples(), int64_t(resolution) * resolution * 2)) return 0;
    UpdateHeightmap(-1, -1, 1, 1);
    UpdateNormals(-1, -1, 1, 1);
    UpdateSectorAABBs();
    return 1;
  }
  Ref<TPixmap> image = LoadPixmap(path);
  if (!image || !Samples()) return 0;
  SetHeightmap(image.get());
  return 1;
}

int TTerrain::SaveHeightmap(const std::string& path, int) {
  if (ToLower(ExtractExt(path)) != "raw" || !Samples()) return 0;
  return SaveRaw(path, Samples(), int64_t(resolution) * resolution * 2);
}

}  // namespace gh
