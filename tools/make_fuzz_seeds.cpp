// Writes the seed inputs of the fuzz harnesses: tests/fuzz/corpus/<reader>/seed-*.
//   make_fuzz_seeds <corpus folder> [physics library]
// Every seed is made by our own code: archives by minizip and by hand (for the
// damaged and lying ones), images by the engine's writers and by hand (TGA, BMP),
// shape files by the physics library, the rest from fixed bytes. Seeds stay small, so
// that the fuzzers' inputs stay small too.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/ogg_pages.h"
#include "physics/physics_library.h"
#include "physics/shape.h"
#include "platform/memory_stream.h"
#include "platform/pixmap.h"
#include "tools/dds_fixture.h"
#include "tools/file_output.h"
#include "tools/gmf_writer.h"
#include "tools/net_message_seeds.h"
#include "tools/pak_writer.h"
#include "tools/scene_file_writer.h"
#include "tools/sound_writer.h"
#include "tools/surface_record_writer.h"
#include "tools/text_file_seeds.h"
#include "zip/raw_entry.h"

namespace fs = std::filesystem;
using namespace gh;

namespace {

// The corpus folder taken from the first argument. Every path built by Seed, and PakBytes's
// temporary archive, lives under it, so main must set it before any seed function runs.
fs::path root;

// Each reader gets its own subfolder, created on demand, and each file name gets the prefix
// "seed-". For example, reader "zip" and name "bad-crc.zip" give root/zip/seed-bad-crc.zip.
void Seed(const std::string& reader, const std::string& name, const std::string& bytes) {
  fs::create_directories(root / reader);
  tools::WriteBinaryFile((root / reader / ("seed-" + name)).string(), bytes);
}

// Appends the low 16 bits of v, low byte first, and drops any higher bits. For example, 0x1234
// appends 0x34 and then 0x12.
void Put16(std::string& s, uint32_t v) {
  s.push_back(char(v & 255));
  s.push_back(char((v >> 8) & 255));
}
// Writes the low half first, so the whole value comes out little-endian. For example, 0x01020304
// appends 04 03 02 01.
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// Builds numbered lines, each one numbered by the length of the text before it, until there are at
// least n characters. It then cuts the text to exactly n, so the last line is usually cut mid-way.
std::string Text(size_t n) {
  std::string s;
  while (s.size() < n) s += "local x = " + std::to_string(s.size()) + " -- the quick brown fox\n";
  s.resize(n);
  return s;
}

// Computes the zlib CRC-32 of the whole string, starting from 0. This is the value that the
// hand-built archive entries store as their checksum.
uint32_t Crc(const std::string& data) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

// --- archives ----------------------------------------------------------------------

std::string PakBytes(const std::vector<tools::PakEntry>& entries) {
  // WritePak only writes to a path, so the archive goes to a hidden file in the corpus root. The
  // file is read back and then removed, so it never ends up in a reader's folder.
  fs::path temporary = root / ".seed.zip";
  // The exception reaches main, which prints it and exits with 1, so no later seed groups are
  // written.
  if (!tools::WritePak(temporary.string(), entries)) throw std::runtime_error("cannot write an archive");
  std::string bytes;
  std::FILE* f = std::fopen(temporary.string().c_str(), "rb");
  char chunk[4096];
  // Reads in 4096-byte chunks until fread returns 0.
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
  std::fclose(f);
  fs::remove(temporary);
  return bytes;
}

// Builds archives in two ways. The well-formed ones come through WritePak. The damaged or lying
// ones come from HandArchive, whose entries state their own checksum and size, so the header can
// disagree with the data.
void ArchiveSeeds() {
  // The 300-character text is long enough that deflating it gives a stream worth damaging. The
  // short text serves the size and checksum lies.
  const std::string text = Text(300), small = "a small text\n";
  std::vector<std::pair<std::string, std::string>> archives = {
      {"stored-and-deflated", PakBytes({{"a.txt", small, 0}, {"scripts/b.lua", text}})},
      {"encrypted", PakBytes({{"a.txt", text, 0, "secret"}, {"c.txt", text, Z_DEFLATED, "secret"}})},
      {"folders-and-empty", PakBytes({{"models/", ""}, {"models/tree.gmf", text.substr(0, 40)}, {"empty.txt", ""}})},
      {"sorted-names", PakBytes({{"b.txt", "b"}, {"a/c.txt", "c"}, {"A.TXT", "upper"}})},
  };
  // The raw deflate stream of the text, shared by the damaged and the cut entry below.
  std::string deflated = DeflateRaw(text, 6);
  // Stores the 13-byte small text but states a size of 0xFFFFFFFF, with a checksum that matches
  // the real bytes.
  archives.push_back({"lying-4gib", tools::HandArchive({{"a.txt", small, 0, Crc(small), 0xFFFFFFFFull}})});
  archives.push_back({"lying-2pow62",
                      tools::HandArchive({{"a.txt", small, 0, Crc(small), uint64_t(1) << 62, true}})});
  // Flipping the lowest bit makes the stored checksum wrong while the size and data stay right.
  archives.push_back({"bad-crc", tools::HandArchive({{"a.txt", small, 0, Crc(small) ^ 1, small.size()}})});
  std::string damaged = deflated;
  // Flips bits in the middle byte of the deflate stream, while the entry still states the checksum
  // and size of the whole text.
  damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
  archives.push_back({"damaged-deflate",
                      tools::HandArchive({{"a.txt", damaged, Z_DEFLATED, Crc(text), text.size()}})});
  // Half of the deflate stream, under the full text's checksum and size, so the data ends before
  // the decoder finishes.
  archives.push_back({"short-deflate", tools::HandArchive({{"a.txt", deflated.substr(0, deflated.size() / 2),
                                                            Z_DEFLATED, Crc(text), text.size()}})});
  // The same archives go to three reader folders, each name with ".zip" added, so every reader
  // sees the same inputs.
  for (const char* reader : {"zip", "zipe", "archive_scan"}) {
    for (const auto& [name, bytes] : archives) Seed(reader, name + ".zip", bytes);
  }
}

// --- images ------------------------------------------------------------------------

std::string Saved(TPixmap* p, bool png) {
  // Encodes into a memory-backed stream rather than a file. On success the bank holds exactly the
  // encoded bytes, which are copied out.
  Ref<TBankStream> s = TBankStream::Create(nullptr);
  // Uses 6 as the PNG setting and 80 as the JPEG setting. A failed encode throws and ends the run.
  if (!(png ? SavePixmapPNG(p, s.get(), 6) : SavePixmapJPG(p, s.get(), 80)))
    throw std::runtime_error("cannot encode");
  return std::string(reinterpret_cast<const char*>(s->Bank()->Buf()), size_t(s->Bank()->Size()));
}

// Packs 0x80 into the top byte, x*16 into the next byte, y*16 into the one below it, and 0x40 into
// the lowest byte. For example, pixel (1, 2) becomes 0x80102040. The format decides how much of
// this each pixel keeps.
Ref<TPixmap> Gradient(int w, int h, int format) {
  Ref<TPixmap> p = CreatePixmap(w, h, format);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p->WritePixel(x, y, int(0x80000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | 0x40));
  return p;
}

// Writes an 18-byte TGA header by hand. It starts with no ID field and no colour map, then image
// type 10 (run-length encoded true colour) or 2 (uncompressed).
std::string Tga(int w, int h, bool rle) {
  std::string s;
  s.push_back(0);
  s.push_back(0);
  s.push_back(rle ? 10 : 2);
  s.append(5, '\0');  // no colour map
  // The x and y origin are both zero. Width and height follow at bytes 12 to 15, which is where
  // PixmapSeeds later overwrites them.
  Put16(s, 0);
  Put16(s, 0);
  Put16(s, uint32_t(w));
  Put16(s, uint32_t(h));
  // 32 bits per pixel, with 8 of them given to alpha in the descriptor byte.
  s.push_back(32);
  s.push_back(8);
  // Writes four bytes per pixel: i, 3i, 7i and 255 as alpha. With run-length encoding, each pixel
  // gets its own header byte of 0, a raw packet of length one.
  for (int i = 0; i < w * h; ++i) {
    if (rle) s.push_back(0);  // a raw packet of one pixel
    s += std::string{char(i), char(i * 3), char(i * 7), char(255)};
  }
  return s;
}

// Rows of 24-bit pixels are padded to a multiple of 4 bytes. For example, width 5 gives 15 bytes,
// padded to 16, so a 5 x 3 image holds 48 pixel bytes and the file is 54 + 48 = 102 bytes.
std::string Bmp(int w, int h) {
  const int row = (w * 3 + 3) & ~3;
  std::string s = "BM";
  // The 14-byte file header: total size, two reserved fields, and pixel data at offset 54, right
  // after the 40-byte info header.
  Put32(s, uint32_t(54 + row * h));
  Put32(s, 0);
  Put32(s, 54);
  // The 40-byte info header: width, a positive height (bottom-up rows), 1 plane, 24 bits, no
  // compression, the pixel byte count, both resolution fields, and zero palette counts.
  Put32(s, 40);
  Put32(s, uint32_t(w));
  Put32(s, uint32_t(h));
  Put16(s, 1);
  Put16(s, 24);
  Put32(s, 0);
  Put32(s, uint32_t(row * h));
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, 0);
  Put32(s, 0);
  for (int y = 0; y < h; ++y) {
    std::string r;
    // Writes three bytes per pixel, in the file's blue-green-red order, then pads the row with
    // zeros up to its padded length.
    for (int x = 0; x < w; ++x) r += std::string{char(x * 20), char(y * 20), char(100)};
    r.resize(size_t(row), '\0');
    s += r;
  }
  return s;
}

void PixmapSeeds() {
  Seed("pixmap", "rgb.png", Saved(Gradient(7, 5, PF_RGB888).get(), true));
  Seed("pixmap", "rgba.png", Saved(Gradient(4, 4, PF_RGBA8888).get(), true));
  Seed("pixmap", "grey.png", Saved(Gradient(6, 3, PF_I8).get(), true));
  Seed("pixmap", "rgb.jpg", Saved(Gradient(16, 8, PF_RGB888).get(), false));
  Seed("pixmap", "grey.jpg", Saved(Gradient(8, 8, PF_I8).get(), false));
  Seed("pixmap", "raw.tga", Tga(3, 2, false));
  Seed("pixmap", "rle.tga", Tga(2, 2, true));
  Seed("pixmap", "rgb.bmp", Bmp(5, 3));
  std::string png = Saved(Gradient(7, 5, PF_RGB888).get(), true);
  // Drops the last 20 bytes, so the file ends inside its final chunks.
  Seed("pixmap", "truncated.png", png.substr(0, png.size() - 20));
  std::string jpg = Saved(Gradient(16, 8, PF_RGB888).get(), false);
  // Keeps the first half of the JPEG, which ends inside the compressed scan.
  Seed("pixmap", "truncated.jpg", jpg.substr(0, jpg.size() / 2));
  // A header claiming 17142 x 28673 over a few bytes of data.
  std::string huge = Tga(1, 1, false);
  // Overwrites the little-endian width and height fields of the header. The pixel data is still
  // the single pixel written for a 1 x 1 image.
  huge[12] = char(17142 & 255);
  huge[13] = char(17142 >> 8);
  huge[14] = char(28673 & 255);
  huge[15] = char(28673 >> 8);
  Seed("pixmap", "huge-claim.tga", huge);
  // Each kind followed by what is not its own; a chunk whose type is no letters; a wide
  // JPEG whose scan runs over many blocks; zeros only.
  Seed("pixmap", "png-then-junk", png + "junk after the end chunk");
  // The explicit length of 9 keeps the four escaped bytes plus " junk".
  Seed("pixmap", "jpg-then-junk", jpg + std::string("\xFF\xD8\xFF\xD9 junk", 9));
  Seed("pixmap", "rle-tga-then-junk", Tga(2, 2, true) + "junk");
  Seed("pixmap", "bmp-then-junk", Bmp(5, 3) + "junk");
  std::string badChunk = png;
  // Zeroes the third letter of the first IDAT chunk's type, so that chunk's type is no longer all
  // letters.
  badChunk[png.find("IDAT") + 2] = '\0';
  Seed("pixmap", "png-chunk-type-not-letters", badChunk);
  Seed("pixmap", "wide.jpg", Saved(Gradient(200, 16, PF_RGB888).get(), false));
  Seed("pixmap", "zeros", std::string(64, '\0'));
}

// --- shape files -------------------------------------------------------------------

std::string ShapeBytes(TShape* shape) {
  // Same pattern as Saved. The check treats any return value other than 1 from Save as a failure.
  Ref<TBankStream> s = TBankStream::Create(nullptr);
  if (shape->Save(s.get()) != 1) throw std::runtime_error("cannot save a shape");
  return std::string(reinterpret_cast<const char*>(s->Bank()->Buf()), size_t(s->Bank()->Size()));
}

// Lets a raw physics collision be saved through TShape, for collision kinds that have no
// CreateShape helper.
Ref<TShape> Wrap(TNewtonCollision* collision) {
  Ref<TShape> shape = New<TShape>();
  shape->newtonCollision = collision;
  return shape;
}

// The library path must be set before EnsureShapeWorld loads the library. A null world throws.
// Because main runs this last, all other seed groups are already written by then.
void ShapeSeeds(const std::string& library) {
  SetPhysicsLibraryPath(library);
  TNewtonWorld* world = EnsureShapeWorld();
  if (!world) throw std::runtime_error("cannot load the physics library " + library);
  // Raises the cylinder by 0.5 on y.
  const float offset[3] = {0, 0.5f, 0};
  Seed("shape", "box.phy", ShapeBytes(CreateShapeBox(1, 2, 3).get()));
  Seed("shape", "sphere.phy", ShapeBytes(CreateShapeSphere(0.5f).get()));
  Seed("shape", "cylinder.phy", ShapeBytes(CreateShapeCylinder(0.5f, 2, offset).get()));
  Seed("shape", "capsule.phy", ShapeBytes(CreateShapeCapsule(0.5f, 2).get()));
  Seed("shape", "cone.phy", ShapeBytes(CreateShapeCone(0.5f, 1).get()));
  Seed("shape", "chamfer.phy", ShapeBytes(CreateShapeChamferCylinder(1, 0.5f).get()));
  Seed("shape", "null.phy", ShapeBytes(CreateShapeNull().get()));
  std::vector<Ref<TShape>> parts{CreateShapeBox(1, 1, 1), CreateShapeSphere(1)};
  Seed("shape", "compound.phy", ShapeBytes(CreateShapeCompound(parts, 2).get()));
  const float cloud[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  // Builds a convex hull of the five points in cloud. The stride is 12 bytes, three floats per
  // point, and the tolerance is 0.001.
  Seed("shape", "hull.phy", ShapeBytes(Wrap(NewtonCreateConvexHull(world, 5, cloud, 12, 0.001f, 0, nullptr)).get()));
  // A tree collision must be built between BeginBuild and EndBuild. The two triangles together
  // cover the square from (-1, -1) to (1, 1) in y = 0. Each face has a 12-byte stride and carries
  // its own attribute, 7 or 8.
  TNewtonCollision* tree = NewtonCreateTreeCollision(world, 0);
  NewtonTreeCollisionBeginBuild(tree);
  const float a[9] = {-1, 0, -1, -1, 0, 1, 1, 0, 1};
  const float b[9] = {-1, 0, -1, 1, 0, 1, 1, 0, -1};
  NewtonTreeCollisionAddFace(tree, 3, a, 12, 7);
  NewtonTreeCollisionAddFace(tree, 3, b, 12, 8);
  NewtonTreeCollisionEndBuild(tree, 0);
  Seed("shape", "tree.phy", ShapeBytes(Wrap(tree).get()));
  // A 4 x 4 height field has 16 samples, from 0 to 1500 in steps of 100, and every attribute is 1.
  std::vector<unsigned short> samples(16);
  std::vector<unsigned char> attributes(16, 1);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<unsigned short>(i * 100);
  Seed("shape", "heightfield.phy",
       ShapeBytes(Wrap(NewtonCreateHeightFieldCollision(world, 4, 4, 0, samples.data(), attributes.data(), 1, 0.01f,
                                                        0))
                      .get()));
  // A bare four-byte value with no shape after it. The explicit length keeps the three zero bytes
  // that a C string would cut off.
  Seed("shape", "version-only.phy", std::string("\xDC\0\0\0", 4));
}

// --- streams -----------------------------------------------------------------------

void StreamSeeds() {
  // stream_wrappers: [protocol][read order] then the content.
  const std::string lines = "first line\r\nsecond\n\nlast without end";
  // Each initializer-list prefix is the protocol byte followed by the read-order byte. This seed
  // uses protocol 0.
  Seed("stream_wrappers", "latin1.txt", std::string{0, 0} + lines);
  Seed("stream_wrappers", "utf8-bom.txt",
       std::string{1, 0} + "\xEF\xBB\xBF" + "caf\xC3\xA9\n\xE2\x82\xAC 5\n\xF0\x9F\x98\x80");
  std::string le = {2, 0}, be = {3, 0};
  // Pairs each byte with a zero after it for the little-endian file and before it for the
  // big-endian one. Each source byte becomes one 16-bit unit.
  for (char c : std::string("\xFF\xFEli\nne")) le += std::string{c, 0};
  for (char c : std::string("li\r\nne")) be += std::string{0, c};
  be += std::string("\xD8\x3D\xDE\x00", 4);  // a surrogate pair
  Seed("stream_wrappers", "utf16le.txt", le);
  Seed("stream_wrappers", "utf16be.txt", be);
  std::string values;
  // Eight 32-bit values written little-endian. For example, i = 1 gives 04 03 02 01 and i = 2
  // gives 08 06 04 02.
  for (uint32_t i = 0; i < 8; ++i) Put32(values, i * 0x01020304u);
  // The same values under protocols 4 and 5, each with its own read-order byte.
  Seed("stream_wrappers", "bigendian.bin", std::string{4, char(0xE4)} + values);
  Seed("stream_wrappers", "littleendian.bin", std::string{5, 0x1B} + values);

  // buffered_stream: [buffer size][length] then reads and seeks with chopped inner reads.
  uint32_t x = 12345;
  // Six inputs of 40, 70, ... 190 bytes from a linear congruential generator, each byte taken from
  // bits 16 to 23 of the state. The state carries on from one seed to the next, so the corpus
  // comes out the same on every run.
  for (int seed = 0; seed < 6; ++seed) {
    std::string s;
    for (int i = 0; i < 40 + seed * 30; ++i) {
      x = x * 1103515245u + 12345u;
      s.push_back(char(x >> 16));
    }
    Seed("buffered_stream", "ops-" + std::to_string(seed), s);
  }

  // lua_stream: [op count][ops] then the bytes read.
  Seed("lua_stream", "reads", std::string{5, 0, 1, 2, 3, char(50)} + values);
  // An op count of 3, three ops of 2, and only five bytes of data behind them.
  Seed("lua_stream", "past-the-end", std::string{3, 2, 2, 2} + "12345");
}

// --- network messages ----------------------------------------------------------------

void NetSeeds() {
  // net_messages: [receiving end] then one datagram (see the harness).
  int end = 0;
  // The first byte counts through 0, 1, 2, 0, ... across the seeds in order, so each receiving end
  // gets some of the datagrams.
  for (const auto& [name, bytes] : tools::NetMessageSeeds())
    Seed("net_messages", name, std::string(1, char(end++ % 3)) + bytes);
  // Server list replies get no prefix byte.
  for (const auto& [name, bytes] : tools::ServerListReplySeeds()) Seed("server_list_reply", name, bytes);
}

// --- surface records --------------------------------------------------------------
// Written from the record's table (tools/surface_record_writer.h), never by the
// engine's Save: the sound fixtures and damaged variants of them.
void SurfaceRecordSeeds() {
  // Kept whole so the cut variant below can take its first half.
  const std::string full = tools::FullTriangleRecord().Write();
  Seed("surface_record", "three-positions", tools::ThreePositionsRecord().Write());
  Seed("surface_record", "full-triangle", full);
  Seed("surface_record", "square-with-collision", tools::SquareWithCollisionRecord().Write());
  tools::SurfaceRecord version = tools::ThreePositionsRecord();
  // A record that is otherwise valid, with only the version changed.
  version.version = 2;
  Seed("surface_record", "version-2", version.Write());
  Seed("surface_record", "full-triangle-cut", full.substr(0, full.size() / 2));
  tools::SurfaceRecord badIndex = tools::FullTriangleRecord();
  // Index 3 points past the record's vertices.
  badIndex.indices = {0, 1, 3};
  Seed("surface_record", "index-past-vertices", badIndex.Write());
  tools::SurfaceRecord huge = tools::ThreePositionsRecord();
  // Claims 0x7FFFFFFF vertices while the arrays still hold only the original three positions'
  // worth of data.
  huge.vertexCount = 0x7FFFFFFF;
  Seed("surface_record", "huge-vertex-count", huge.Write());
  // Vertices without positions: refused, since no vertex would fit the other arrays.
  tools::SurfaceRecord normalsOnly;
  normalsOnly.vertexCount = 1;
  normalsOnly.Array(0x2, tools::SurfaceRecordBytes::Floats({0, 1, 0}));
  Seed("surface_record", "normals-without-positions", normalsOnly.Write());
  tools::SurfaceRecord noArrays;
  // One vertex and one valid-looking index, but no vertex arrays at all.
  noArrays.vertexCount = 1;
  noArrays.indices = {0};
  Seed("surface_record", "index-without-arrays", noArrays.Write());
}

// --- GMF model files ------------------------------------------------------------------
// Written from the format by tools/gmf_writer.h. The harness takes a first byte that picks
// the animation-only mode (odd) before the file.
void GMFSeeds() {
  // Prefixes every file with one byte, 1 for animation-only mode and 0 otherwise.
  auto seed = [](const std::string& name, const std::string& file, bool animationOnly = false) {
    Seed("gmf", name, std::string(1, animationOnly ? 1 : 0) + file);
  };
  using namespace tools;
  const std::string every = GMFEveryChunkModel().Write();
  seed("every-chunk", every);
  // The same file in both modes, so each mode sees every chunk kind.
  seed("every-chunk-animation-only", every, true);
  seed("triangle", GMFTriangleModel().Write());
  seed("floor", GMFFloorModel(10, 2).Write());
  // A surface added straight under the file chunk, with no mesh chunk in between.
  GMFChunk root = GMFFileChunk();
  root.Add(GMFTriangleSurface({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  seed("root-surface", root.Write());
  GMFChunk wide = GMFFileChunk();
  GMFChunk wideSurface = GMFSurfaceChunk();
  wideSurface.Add(GMFPositionsChunk({0, 0, 0, 1, 0, 0, 0, 1, 0}));
  // Six indices stored with kGMFInt: the same triangle twice, the second time in reverse winding.
  wideSurface.Add(GMFIndexArrayChunk({0, 1, 2, 2, 1, 0}, kGMFInt));
  wide.Add(std::move(wideSurface));
  seed("int-indices", wide.Write());
  // Cuts the every-chunk file at two thirds of its length, so it ends inside some chunk.
  seed("cut", every.substr(0, every.size() * 2 / 3));
  // A version-2 file chunk holding one empty mesh.
  GMFChunk version = GMFFileChunk(2);
  version.Add(GMFMeshChunk());
  seed("version-2", version.Write());
  GMFChunk negative = GMFTriangleModel();
  // The first child of the triangle model states a data size of -64.
  negative.children[0].dataSize = -64;
  seed("negative-size", negative.Write());
  GMFChunk children = GMFTriangleModel();
  // States 1000 children while the chunk still holds only the children it was built with.
  children.children[0].childCount = 1000;
  seed("many-children", children.Write());
  // The key files beside models.
  for (const auto& [name, bytes] : tools::ModelKeySeeds()) Seed("model_ini", name, bytes);
}

// --- sounds -----------------------------------------------------------------------------

// The pages of an Ogg file: 27 header bytes, the segment table, then the body.
std::vector<std::string> OggPages(const std::string& file) {
  // Walks the pages without checking for the capture pattern, so the file must start on a page.
  // Byte 26 gives the segment count, and the lacing values sum to the body length. For example,
  // lacing values 255, 255, 10 give a 27 + 3 + 520 = 550-byte page.
  std::vector<std::string> pages;
  // Stops once fewer than 27 bytes remain. A last page that is cut short is clipped by substr, and
  // the inner loop never reads lacing values past the end.
  for (size_t at = 0; at + 27 <= file.size();) {
    const size_t segments = uint8_t(file[at + 26]);
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments && at + 27 + i < file.size(); ++i) length += uint8_t(file[at + 27 + i]);
    pages.push_back(file.substr(at, length));
    at += length;
  }
  return pages;
}

// Ogg Vorbis files of both channel counts, the layouts the reader refuses (three
// channels, links that change the channels or the rate), a chain it reads whole, no
// audio at all, and a file of small pages whole, with a page lost, with a page whose
// checksum fails and cut within its audio.
void OggSeeds() {
  constexpr int kRate = 8000;
  using tools::OggBytes;
  using tools::Tone;
  // 400 frames at 8000 Hz, used alone and as the first link of every chain.
  const std::string mono = OggBytes(1, kRate, Tone(1, kRate, 400, 440));
  Seed("ogg", "mono.ogg", mono);
  Seed("ogg", "stereo.ogg", OggBytes(2, kRate, Tone(2, kRate, 400, 440)));
  Seed("ogg", "three-channels.ogg", OggBytes(3, kRate, Tone(3, kRate, 400, 440)));
  // Each chain is two complete files joined end to end. The second link changes the tone, the
  // channel count or the rate.
  Seed("ogg", "chained.ogg", mono + OggBytes(1, kRate, Tone(1, kRate, 400, 660), 0.4f, 2));
  Seed("ogg", "chained-to-stereo.ogg", mono + OggBytes(2, kRate, Tone(2, kRate, 400, 440), 0.4f, 2));
  Seed("ogg", "chained-rate-change.ogg", mono + OggBytes(1, 11025, Tone(1, 11025, 400, 440), 0.4f, 2));
  Seed("ogg", "no-audio.ogg", OggBytes(1, kRate, {}));
  // 4000 frames give enough audio to fill many pages.
  const std::string paged = OggBytes(1, kRate, Tone(1, kRate, 4000, 440), 0.4f, 0x5EED, 64);
  Seed("ogg", "small-pages.ogg", paged);
  std::vector<std::string> pages = OggPages(paged);
  // Six pages are the least that leaves a middle page past the headers with audio pages on both
  // sides.
  if (pages.size() < 6) throw std::runtime_error("the small-page Ogg file has too few pages");
  // For example, 10 pages give middle = 6.
  const size_t middle = pages.size() / 2 + 1;  // past the header pages
  std::string lost, damaged;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i != middle) lost += pages[i];
    std::string page = pages[i];
    // Flips bit 0x40 of the middle byte of that page, while the page's stored checksum stays the
    // same.
    if (i == middle) page[page.size() / 2] = char(page[page.size() / 2] ^ 0x40);
    damaged += page;
  }
  Seed("ogg", "lost-page.ogg", lost);
  Seed("ogg", "bad-checksum.ogg", damaged);
  // Drops the second half of the last page.
  Seed("ogg", "cut-in-audio.ogg", paged.substr(0, paged.size() - pages.back().size() / 2));
  // Bytes between and after the pages: passed over up to the largest page's length.
  const std::string second = OggBytes(1, kRate, Tone(1, kRate, 400, 660), 0.4f, 2);
  Seed("ogg", "then-junk.ogg", mono + std::string(3000, 'j'));
  Seed("ogg", "chained-with-a-gap.ogg", mono + std::string(1000, '\0') + second);
  // One byte longer than kMaxOggGap, while the 1000-byte gap above it is shorter.
  Seed("ogg", "chained-past-the-gap.ogg", mono + std::string(kMaxOggGap + 1, '\0') + second);
}

void SoundSeeds() {
  // 64 frames at 8000 Hz for every wave file.
  constexpr int kRate = 8000, kFrames = 64;
  struct Wave {
    const char* name;
    int channels, bits;
    bool big, extensible, oddChunk;
  };
  // The six layouts cover 8 and 16 bits, one and two channels, both byte orders, the extensible
  // format, and an extra chunk placed first.
  for (const Wave& w :
       {Wave{"mono8.wav", 1, 8, false, false, false}, Wave{"mono16.wav", 1, 16, false, false, true},
        Wave{"mono16be.wav", 1, 16, true, false, false}, Wave{"stereo8.wav", 2, 8, false, false, false},
        Wave{"stereo16.wav", 2, 16, false, true, false}, Wave{"stereo16be.wav", 2, 16, true, false, true}}) {
    tools::WaveLayout l;
    l.channels = w.channels;
    l.bits = w.bits;
    l.rate = kRate;
    l.bigEndian = w.big;
    l.extensible = w.extensible;
    l.oddChunkFirst = w.oddChunk;
    Seed("wave", w.name, tools::WaveBytes(l, tools::Tone(w.channels, kRate, kFrames, 440)));
  }
  tools::WaveLayout lying;
  // A default layout whose stated data size is far larger than the 64 frames that follow.
  lying.statedDataSize = 0xFFFFFFF0;
  Seed("wave", "lying-data-size.wav", tools::WaveBytes(lying, tools::Tone(1, kRate, kFrames, 440)));
  // The Ogg seeds are written as part of the sound group.
  OggSeeds();
}

// --- scene files --------------------------------------------------------------------
// Written from the format (tools/scene_file_writer.h): a level of every block kind,
// its CR LF form, and damaged ones.
void SceneSeeds() {
  // Builds the same level with LF or CR LF line ends. Every Open is paired with a Close.
  auto level = [](bool crlf) {
    tools::SceneFileWriter w;
    w.Crlf(crlf).Line("name = Seed level // a comment").Key("gravity", "-9.8");
    w.Open("group").Model("props\\crate.gmf", "1,2,3", "0,90,0", "1,1,1").Key("id", "crate").Key("target0", "lamp");
    // The user data holds 01, a newline, 02, a carriage return and a zero byte. The explicit
    // length of 5 keeps the zero byte.
    w.QuotedKey("Name", "Crate").UserData(std::string("\x01\n\x02\r\0", 5)).Model("inner.gmf", "0,1,0").Close();
    w.Close().Close();
    w.Open("light").Model("lamp.gmf").Key("id", "lamp").Key("target0", "crate").Close().Close();
    w.Open("terrain").Key("resolution", "64").Key("meterspertile", "2").Key("altitude", "50");
    w.Key("texture0", "grass.dds").Key("layercolor0", "1,1,1,1").Key("constraints0", "0,10,0,45");
    w.Key("hiddentiles", "1").Key("vegetationmodel0", "tree.gmf").Close();
    return w.Bytes();
  };
  const std::string whole = level(false);
  Seed("scene", "level.vxs", whole);
  Seed("scene", "level-crlf.vxs", level(true));
  // Keeps the nine characters of "userdata:" and the five bytes after them, so the file ends
  // inside the user data block.
  Seed("scene", "cut-in-user-data.vxs", whole.substr(0, whole.find("userdata:") + 14));
  // User data whose stated length is -4, followed by four bytes.
  Seed("scene", "negative-user-data.vxs",
       tools::SceneFileWriter().Open("model").UserData(-4, "abcd").Close().Bytes());
  // A stated length of 0x7FFFFFFF over the same four bytes.
  Seed("scene", "user-data-past-the-end.vxs",
       tools::SceneFileWriter().Open("model").UserData(0x7FFFFFFF, "abcd").Close().Bytes());
  std::string deep = "VXS_1_0\n";
  // 150 nested model blocks that are never closed.
  for (int i = 0; i < 150; ++i) deep += "model {\n";
  Seed("scene", "deep.vxs", deep);
  // A header that differs from the "VXS_1_0" the other seeds use.
  Seed("scene", "wrong-header.vxs", "VXS_1\nname=x\n");
  // A whole level followed by 5000 zero bytes.
  Seed("scene", "zero-tail.vxs", whole + std::string(5000, '\0'));
  Seed("scene", "blank-runs.vxs", "VXS_1_0\n \0\r\n\t\0name=x\nmodel {\n \0 \n\0path=a.gmf\0}\n");
}

}  // namespace

// DDS files of every kind the reader takes, a cube map, a refusal and a damaged file;
// raw height fields of both sample sizes, of one sample, of values that are no numbers
// and of a size that is no square.
void TextureSeeds() {
  using tools::DDSFixtureSpec;
  using tools::DDSKind;
  using tools::MakeDDSFixture;
  // One fixture for each DDS kind, at small sizes.
  Seed("dds", "bgr.dds", MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::BGR, 5, 3, 1)));
  Seed("dds", "bgra-mips.dds", MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::BGRA, 8, 4, 4)));
  Seed("dds", "dxt1.dds", MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT1, 8, 8, 4)));
  Seed("dds", "dxt1a.dds", MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT1A, 4, 4, 1)));
  Seed("dds", "dxt3.dds", MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT3, 8, 4, 2)));
  Seed("dds", "dxt5.dds", MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT5, 4, 8, 4)));
  DDSFixtureSpec cube = DDSFixtureSpec::Of(DDSKind::DXT5, 4, 4, 3);
  // The same DXT5 spec written as a cube map.
  cube.cube = true;
  Seed("dds", "cube.dds", MakeDDSFixture(cube));
  DDSFixtureSpec volume = DDSFixtureSpec::Of(DDSKind::BGRA, 2, 2, 1);
  // Sets an extra caps2 bit on a small BGRA file, the file the reader is to refuse.
  volume.extraCaps2 = 0x200000;
  Seed("dds", "volume.dds", MakeDDSFixture(volume));
  const std::string whole = MakeDDSFixture(DDSFixtureSpec::Of(DDSKind::DXT1, 8, 8, 4));
  // Drops the last three bytes of an 8 x 8 DXT1 file.
  Seed("dds", "cut.dds", whole.substr(0, whole.size() - 3));
  // The boolean picks 32-bit float samples (r32) over 16-bit ones (r16). Here the sample value is
  // its own index, 0 to 15, across the 4 x 4 grid.
  Seed("raw", "square.r16", tools::MakeRawFixture(4, false, [](int x, int y) { return x + 4 * y; }));
  Seed("raw", "square.r32", tools::MakeRawFixture(3, true, [](int x, int y) { return x * 0.5 - y; }));
  // Heightmaps as terrain tools write them: a hill of 16-bit samples and one of metres.
  auto hill = [](double peak, int side) {
    // A peak at the grid's centre that falls off as exp(-d² / (side² / 8)). For side 32 the centre
    // (16, 16) gives 65535, and a point 8 away gives 65535 · exp(-0.5) ≈ 39748.
    return [peak, side](int x, int y) {
      const double dx = x - side / 2.0, dy = y - side / 2.0;
      return peak * std::exp(-(dx * dx + dy * dy) / (side * side / 8.0));
    };
  };
  Seed("raw", "hill-32.r16", tools::MakeRawFixture(32, false, hill(65535, 32)));
  Seed("raw", "hill-16.r32", tools::MakeRawFixture(16, true, hill(120.5, 16)));
  Seed("raw", "one-sample.raw", tools::MakeRawFixture(1, false, [](int, int) { return 40000; }));
  Seed("raw", "one-sample.r32", tools::MakeRawFixture(1, true, [](int, int) { return -3.25; }));
  // The four samples of the 2 x 2 grid are indexed x + 2y into the table, so each cell gets one of
  // its values.
  Seed("raw", "not-finite.r32", tools::MakeRawFixture(2, true, [](int x, int y) {
         const double values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e38};
         return values[x + 2 * y];
       }));
  // 16 samples of 2 bytes make 32 bytes. The extra "x" makes 33, which matches no square grid.
  Seed("raw", "long-by-one.r16", tools::MakeRawFixture(4, false, [](int x, int y) { return x * y * 1000; }) + "x");
}

// Material files with every key and number form; shader sources including each other,
// themselves and a missing file (the first zero byte separates the two files).
void MaterialAndShaderSeeds() {
  for (const auto& [name, bytes] : tools::MaterialSeeds()) Seed("mat", name, bytes);
  // Mixes an upper-case INCLUDE with trailing words, a bare "include" and a "#include" in one
  // file. The zero byte then starts the second file.
  Seed("shader_include", "include-b",
       std::string("// a\n  INCLUDE \"incbin::fuzz_b.glsl\" words\ninclude\n#include \"x\"\nlast") + '\0' +
           "void main() {}\n");
  // The first file includes itself, and the text after the zero byte is never included.
  Seed("shader_include", "self", std::string("include \"incbin::fuzz_a.glsl\"\n") + '\0' + "unused");
  // Each of the two files includes the other.
  Seed("shader_include", "cycle",
       std::string("include \"incbin::fuzz_b.glsl\"\n") + '\0' + "include \"incbin::fuzz_a.glsl\"\n");
  // No zero byte, so only the first file is present.
  Seed("shader_include", "missing", "include \"incbin::nothing.glsl\"\nvoid main() {}\n");
}

void FontSeeds() {
  for (const auto& [name, bytes] : tools::FontMetricsSeeds()) Seed("font_metrics", name, bytes);
}

// Terrain files: raw heightmaps of an 8 x 8 terrain (right, one byte long, empty) and a
// ".vis" file of the same terrain.
void TerrainSeeds() {
  std::string raw;
  // 64 little-endian samples for an 8 x 8 grid, from 0 up to 63000, which still fits in 16 bits.
  for (int i = 0; i < 64; ++i) Put16(raw, uint32_t(i * 1000));
  Seed("terrain_files", "ramp-8.raw", raw);
  // One byte past the 128 that an 8 x 8 grid needs.
  Seed("terrain_files", "long-8.raw", raw + "x");
  Seed("terrain_files", "empty", "");
  // Every cell is visible except the eight on the diagonal, where x equals y.
  Seed("terrain_files", "holes-8.vis", tools::VisibilityFile(8, [](int x, int y) { return x != y; }));
}

// --- vegetation instance files -----------------------------------------------------
// Records of 16 floats (tools/scene_file_writer.h): a few instances, scaled and turned
// ones, numbers that are not finite, a cut tail.
void VegetationSeeds() {
  std::string grove;
  // Six instances, with x from -27 to 18 in steps of 9 and z from -12 to 13 in steps of 5.
  for (int i = 0; i < 6; ++i) grove += tools::VegetationRecordAt(float(i * 9 - 27), 0, float(i * 5 - 12));
  Seed("vegetation", "grove.dat", grove);
  Seed("vegetation", "turned-and-scaled.dat",
       tools::VegetationRecord({0, 0, -3, 0, 0, 2, 0, 0, 3, 0, 0, 0, 5, 1, -5, 1}) +
           tools::VegetationRecord({1e30f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1}));
  Seed("vegetation", "not-finite.dat",
       tools::VegetationRecordAt(1, 0, 1) + tools::VegetationRecordAt(std::nanf(""), 0, 2) +
           tools::VegetationRecordAt(3, HUGE_VALF, 3));
  // Each record is 16 floats, 64 bytes, so 145 bytes keep two whole records and 17 bytes of the
  // third.
  Seed("vegetation", "cut-tail.dat", grove.substr(0, 64 * 2 + 17));
  Seed("vegetation", "far-outside.dat", tools::VegetationRecordAt(1e9f, -1e9f, -1e9f));
}

int main(int argc, char** argv) {
  // Without a corpus folder the tool prints usage and exits with 2. Any exception from the seed
  // groups exits with 1.
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder> [physics library]\n");
    return 2;
  }
  root = argv[1];
  try {
    ArchiveSeeds();
    PixmapSeeds();
    StreamSeeds();
    NetSeeds();
    SurfaceRecordSeeds();
    GMFSeeds();
    SoundSeeds();
    TextureSeeds();
    SceneSeeds();
    TerrainSeeds();
    VegetationSeeds();
    MaterialAndShaderSeeds();
    FontSeeds();
    // Runs last so that a missing physics library fails only after every other group is written.
    // Without a second argument it loads libghphysics.so from GH_APP_DIR.
    ShapeSeeds(argc > 2 ? argv[2] : std::string(GH_APP_DIR) + "/libghphysics.so");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
