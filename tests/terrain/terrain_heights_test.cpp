// Heights, elevations and normals read from heightmap files the tests write, the
// sample edits and their edge cases, and the whole-terrain operations.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <tuple>

#include "platform/pixmap.h"
#include "platform/random.h"
#include "terrain/sector.h"
#include "tests/support/read_watch.h"
#include "tests/terrain/terrain_fixture.h"

namespace gh::test {
namespace {

// World coordinates are grid coordinates less R / 2 = 64 in every check below.
constexpr int R = 128;
constexpr float kAltitude = 500;
// A ramp: 256 per sample along x, 100 along y.
int Ramp(int x, int y) { return 256 * x + 100 * y; }
// Bilinear reading of the ramp is exact because the ramp is linear. At (10, 20) it gives (2560 +
// 2000) / 65535 * 500 ≈ 34.79.
float RampHeight(float gx, float gy) { return (256 * gx + 100 * gy) / 65535.0f * kAltitude; }

// The normal of an inner ramp sample by the eight-neighbour rule: with heights linear
// in x and y, A - B = -2a and C - D = -2b for the steps a and b (normalised units).
Vec3f RampNormal(float a, float b) {
  const float nx = -2 * a, nz = -2 * b;
  // ny is what makes (nx, ny, nz) a unit vector. For the ramp steps a = 256 / 65535 and b = 100 /
  // 65535 it is just below 1, before the y scaling on the next line shrinks it.
  float ny = std::sqrt(1 - (nx * nx + nz * nz));
  ny /= 100 * kAltitude / 1 / 255;
  return Vec3f{nx, ny, nz}.Normalized();
}

void ExpectVec(const Vec3f& got, const Vec3f& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// Each sector's box spans the heights of its samples (65 x 65, the last ones shared with
// the next sector): the camera culls sectors by these boxes.
void ExpectSectorBoxesSpanTheirSamples(TTerrain& t) {
  // Without sectors the loop would check nothing (resolution 2 has none, as the last test shows).
  ASSERT_GT(t.sectors, 0);
  const int last = t.resolution - 1;
  for (const Ref<TSector>& s : t.sector) {
    float lo = 1, hi = 0;
    // Sector (px, py) starts at sample px * kSectorResolution and also takes the first row and
    // column of the next sector, clipped at the last sample R - 1.
    const int x0 = s->px * TTerrain::kSectorResolution, y0 = s->py * TTerrain::kSectorResolution;
    for (int y = y0; y <= std::min(y0 + TTerrain::kSectorResolution, last); ++y)
      for (int x = x0; x <= std::min(x0 + TTerrain::kSectorResolution, last); ++x) {
        lo = std::min(lo, t.GetHeight(x, y));
        hi = std::max(hi, t.GetHeight(x, y));
      }
    // Boxes are in world units: normalised height times scale y.
    EXPECT_FLOAT_EQ(s->aabb.y0, lo * t.scale->y) << "sector " << s->px << ", " << s->py;
    EXPECT_FLOAT_EQ(s->aabb.y1, hi * t.scale->y) << "sector " << s->px << ", " << s->py;
  }
}

class HeightmapFiles : public TerrainTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeightmapFiles, ReadsTheRampAsSpecified) {
  TempDir dir;
  const std::string kind = GetParam();
  std::string path;
  if (kind == "png") {
    // An image of R x R pixels whose red channel steps by 2 along x and by 1 along y
    // (bottom row = y 0): heights red / 255.
    Ref<TPixmap> p = TPixmap::Create(R, R, PF_RGB888);
    for (int y = 0; y < R; ++y)
      for (int x = 0; x < R; ++x) p->WritePixel(x, R - 1 - y, int(0xFF000000u | uint32_t(x + y / 2) << 16));
    path = dir / "ramp.png";
    ASSERT_EQ(SavePixmapPNG(p.get(), path), 1);
  } else {
    // ".raw" and ".r16" get the same little-endian bytes, so both must read back as the ramp.
    path = dir.Write("ramp." + kind, Bytes(Samples(R, Ramp)));
  }
  Ref<TTerrain> t = Make(R);
  ASSERT_EQ(LoadTerrainHeightmap(t.get(), path), 1);
  ExpectSectorBoxesSpanTheirSamples(*t);
  if (kind == "png") {
    // Sample (10, 20) has red 10 + 20 / 2 = 20, read as 20 / 255.
    EXPECT_FLOAT_EQ(TerrainHeight(t.get(), 10, 20), float(10 + 10) / 255 * 65535 / 65535);
    // Halfway between x 10 and 11 on row 20 the reds are 20 and 21, so the elevation is their
    // mean: 20.5 / 255 * 500 ≈ 40.2.
    EXPECT_NEAR(TerrainElevation(t.get(), 10.5f - 64, 20 - 64), (20 + 21) / 2.0f / 255 * kAltitude, 1e-3f);
    return;
  }
  struct Point {
    float gx, gy;  // grid coordinates; world = grid - R/2
    float want;
    const char* what;
  };
  // Up to R the last row and column repeat. Before 0, just past R, and for NaN the elevation is 0.
  const Point points[] = {
      {0, 0, 0, "first sample"},
      {10, 20, RampHeight(10, 20), "a sample"},
      {10.25f, 20.5f, RampHeight(10.25f, 20.5f), "between samples"},
      {R - 1, R - 1, RampHeight(R - 1, R - 1), "last sample"},
      {R - 0.5f, 3, RampHeight(R - 1, 3), "far strip: the last column again"},
      {R, R, RampHeight(R - 1, R - 1), "far corner"},
      {-0.001f, 5, 0, "outside before the first sample"},
      {R + 0.01f, 5, 0, "outside beyond the far edge"},
      {NAN, 5, 0, "not a number"},
  };
  for (const Point& p : points) {
    EXPECT_NEAR(TerrainElevation(t.get(), p.gx - R / 2, p.gy - R / 2), p.want, 2e-3f) << p.what;
  }
  EXPECT_FLOAT_EQ(TerrainHeight(t.get(), 10, 20), Ramp(10, 20) / 65535.0f);
  // (-5, R + 7) clamps to (0, R - 1), whose ramp value is 100 * 127 = 12700.
  EXPECT_FLOAT_EQ(TerrainHeight(t.get(), -5, R + 7), Ramp(0, R - 1) / 65535.0f) << "clamped";

  // The ramp's step per sample in normalised units, along x and along y.
  const float a = 256 / 65535.0f, b = 100 / 65535.0f;
  Ref<TVec3> n = New<TVec3>();
  t->GetNormal(10, 20, n.get());
  ExpectVec(n->Value(), RampNormal(a, b), "inner sample");
  t->GetNormal(0, 20, n.get());
  // At x 0 the missing left neighbour is replaced by the sample itself, so the x difference spans
  // one step instead of two and a is halved.
  ExpectVec(n->Value(), RampNormal(a / 2, b), "left edge: the missing neighbour reads the sample itself");
  // Preset so that an untouched vector is told apart from a written one.
  n->Set(Vec3f{7, 7, 7});
  t->GetNormal(R, 0, n.get());
  ExpectVec(n->Value(), Vec3f{7, 7, 7}, "outside: unchanged");
  // On a linear ramp every inner point has the same normal, so reading between samples gives the
  // inner value.
  ExpectVec(t->CalcNormal(10.5f - R / 2, 20.25f - R / 2)->Value(), RampNormal(a, b), "between inner samples");
  // World (R / 2 - 0.5, 0) is grid (R - 0.5, R / 2): the far strip repeats the last column's
  // normal.
  ExpectVec(t->CalcNormal(R / 2 - 0.5f, 0)->Value(), t->SampleNormal(R - 1, R / 2), "far strip");
  ExpectVec(t->CalcNormal(-R, 0)->Value(), Vec3f{0, 1, 0}, "outside");
  ExpectVec(t->CalcNormal(NAN, 0)->Value(), Vec3f{0, 1, 0}, "not a number");
}

INSTANTIATE_TEST_SUITE_P(Kinds, HeightmapFiles, ::testing::Values("raw", "r16", "png"));

TEST_F(TerrainTest, RawFilesOfTheWrongSizeAreRefusedWithBothSizes) {
  TempDir dir;
  Ref<TTerrain> t = Make(R);
  SetTerrainHeight(t.get(), 3, 4, 0.5f);
  std::string bytes = Bytes(Samples(R, Ramp));
  const std::string path = dir.Write("long.raw", bytes + "x");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadTerrainHeightmap(t.get(), path), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The message gives the file's size and then the wanted size: 2 * 128 * 128 + 1 = 32769 against
  // 32768.
  EXPECT_NE(said.find("Raw data stream size does not match requested size.\n32769, 32768"), std::string::npos)
      << said;
  // A refused load leaves the earlier edit and every other sample as they were.
  EXPECT_FLOAT_EQ(TerrainHeight(t.get(), 3, 4), 32767 / 65535.0f) << "the heights stay";
  EXPECT_FLOAT_EQ(TerrainHeight(t.get(), 1, 1), 0);
  EXPECT_EQ(LoadTerrainHeightmap(t.get(), dir / "missing.raw"), 0);
  EXPECT_EQ(LoadTerrainHeightmap(t.get(), dir.Write("image.png", "not an image")), 0);
}

// A ".png" of zeros is refused after its first bytes, and a PNG followed by zeros (a hole
// in a sparse file) is read to its end only: neither reads the 256 MiB of the hole.
TEST_F(TerrainTest, ImageHeightmapsAreReadNoFurtherThanTheImage) {
  TempDir dir;
  Ref<TPixmap> p = TPixmap::Create(R, R, PF_RGB888);
  for (int y = 0; y < R; ++y)
    for (int x = 0; x < R; ++x) p->WritePixel(x, R - 1 - y, int(0xFF000000u | uint32_t(x) << 16));
  ASSERT_EQ(SavePixmapPNG(p.get(), dir / "ramp.png"), 1);
  const std::string png = ReadFile(dir / "ramp.png");
  // 256 MiB of trailing zeros: reading them would show in bytesRead and time.
  const int64_t size = int64_t{256} << 20;
  Ref<TTerrain> t = Make(R);
  for (const auto& [name, bytes, loads] :
       {std::tuple{"zeros.png", std::string(), 0}, std::tuple{"tail.png", png, 1}}) {
    const std::string path = dir / name;
    WriteWithZeroTail(path, bytes, size);
    int loaded = -1;
    const ReadCost cost = MeasureRead(path, std::chrono::seconds(20),
                                      [&] { loaded = LoadTerrainHeightmap(t.get(), path); });
    EXPECT_EQ(loaded, loads) << name;
    // 64 KiB of slack for buffered reads. The zero file has no image bytes, so it must stay within
    // that slack alone.
    EXPECT_LE(cost.bytesRead, int64_t(bytes.size()) + 65536) << name;
  }
  // The tail file's image loaded: sample (10, 20) has red x = 10.
  EXPECT_FLOAT_EQ(TerrainHeight(t.get(), 10, 20), 10.0f / 255);
}

TEST_F(TerrainTest, SavedHeightmapsAreTheLoadedBytes) {
  TempDir dir;
  // Varied 16-bit values, so the round trip is checked byte for byte rather than on a smooth ramp.
  const std::string bytes = Bytes(Samples(R, [](int x, int y) { return (x * 977 + y * 131) & 0xFFFF; }));
  Ref<TTerrain> t = Make(R);
  ASSERT_EQ(LoadTerrainHeightmap(t.get(), dir.Write("in.raw", bytes)), 1);
  EXPECT_EQ(SaveTerrainHeightmap(t.get(), dir / "out.raw"), 1);
  EXPECT_EQ(dir.Read("out.raw"), bytes);
  EXPECT_EQ(SaveTerrainHeightmap(t.get(), dir / "out.r16"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.r16"));
  EXPECT_EQ(SaveTerrainHeightmap(t.get(), dir / "no/such/folder/out.raw"), 0);
}

TEST_F(TerrainTest, SetHeightStoresClampedSamples) {
  Ref<TTerrain> t = Make(R);
  struct Case {
    int x, y;
    float height;
    float stored;  // normalised; -1: nothing stored
  } cases[] = {
      {10, 10, 0.5f, 32767 / 65535.0f},
      {11, 10, 1.5f, 1},
      {12, 10, -0.2f, 0},
      {13, 10, NAN, 0},
      {14, 10, INFINITY, 1},
      {R, 0, 0.7f, -1},
      {0, -1, 0.7f, -1},
  };
  for (const Case& c : cases) {
    SetTerrainHeight(t.get(), c.x, c.y, c.height);
    if (c.stored >= 0) {
      EXPECT_FLOAT_EQ(TerrainHeight(t.get(), c.x, c.y), c.stored) << c.x;
    }
  }
  // (R, 0) must not wrap onto the last column of row 0.
  EXPECT_FLOAT_EQ(TerrainHeight(t.get(), R - 1, 0), 0) << "SetHeight(R, 0) changed nothing";
  EXPECT_FLOAT_EQ(TerrainHeight(t.get(), 0, 0), 0);
}

TEST_F(TerrainTest, ImagesMapTheirBottomLeftPixelToTheFirstSample) {
  Ref<TTerrain> t = Make(R);
  Ref<TPixmap> p = TPixmap::Create(2, 2, PF_RGB888);
  p->WritePixel(0, 1, int(0xFF0A0000u));  // bottom left
  p->WritePixel(1, 1, int(0xFF140000u));  // bottom right
  p->WritePixel(0, 0, int(0xFF1E0000u));  // top left
  p->WritePixel(1, 0, int(0xFF280000u));  // top right
  t->SetHeightmap(p.get());
  EXPECT_FLOAT_EQ(t->GetHeight(0, 0), 10 / 255.0f);
  EXPECT_FLOAT_EQ(t->GetHeight(R - 1, 0), 20 / 255.0f);
  EXPECT_FLOAT_EQ(t->GetHeight(0, R - 1), 30 / 255.0f);
  EXPECT_FLOAT_EQ(t->GetHeight(R - 1, R - 1), 40 / 255.0f);
  // A 2 x 2 image stretched over 128 samples: rows 0..63 take the bottom pixel and 64..127 the top
  // one.
  EXPECT_FLOAT_EQ(t->GetHeight(63, 64), 30 / 255.0f) << "halves go up";
  EXPECT_FLOAT_EQ(t->GetHeight(64, 63), 20 / 255.0f);
}

TEST_F(TerrainTest, WholeTerrainOperationsVisitEverySampleOnce) {
  Ref<TTerrain> t = Make(R);
  SetTerrainHeight(t.get(), 5, 6, 0.25f);
  t->Scalet(2);
  // 0.25 doubled by Scalet(2).
  EXPECT_NEAR(t->GetHeight(5, 6), 0.5f, 1e-4f);
  t->Translatet(0.25f);
  EXPECT_NEAR(t->GetHeight(5, 6), 0.75f, 1e-4f);
  // Translatet adds to every sample, including the untouched (0, 0).
  EXPECT_NEAR(t->GetHeight(0, 0), 0.25f, 1e-4f);
  t->Translatet(1);
  EXPECT_FLOAT_EQ(t->GetHeight(9, 9), 1) << "clamped";

  // Noise of full strength draws one number per visited position, x outer, y inner,
  // R + 1 positions each way.
  SeedRnd(77);
  // At strength 1 each sample ends as its drawn number, whatever it held before.
  t->AddNoise(1, 0.5f);
  SeedRnd(77);
  const float first = float(Rnd(0, 0.5)), second = float(Rnd(0, 0.5));
  // Column 0 takes R + 1 draws (y 0..R). After the first two, R - 1 more are skipped before column
  // 1's first draw.
  for (int k = 2; k < R + 1; ++k) Rnd(0, 0.5);
  const float nextColumn = float(Rnd(0, 0.5));
  EXPECT_NEAR(t->GetHeight(0, 0), first, 2e-5f);
  EXPECT_NEAR(t->GetHeight(0, 1), second, 2e-5f);
  EXPECT_NEAR(t->GetHeight(1, 0), nextColumn, 2e-5f);
}

TEST_F(TerrainTest, ResolutionsOutsideTheLimitsMakeNoTerrain) {
  // Each refused resolution returns no terrain and writes a warning to stdout.
  for (int r : {-4, 0, 1, 1 << 14}) {
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(CreateTerrain(r)) << r;
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Warning: CreateTerrain"), std::string::npos) << r;
  }
  Ref<TTerrain> small = Make(2);
  EXPECT_EQ(small->sectors, 0);
  SetTerrainHeight(small.get(), 1, 1, 1);
  // A 2-sample terrain spans world -1..1. (-0.5, -0.5) is grid (0.5, 0.5), where the raised sample
  // (1, 1) weighs 0.25, giving 0.25 * 500 = 125.
  EXPECT_FLOAT_EQ(TerrainElevation(small.get(), -0.5f, -0.5f), kAltitude / 4) << "bilinear towards the raised sample";
}

}  // namespace
}  // namespace gh::test
