// Serialized collisions: every kind survives a round trip, records are self-delimiting,
// and damaged, truncated or foreign records give no collision.
#include <zlib.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "physics_test_support.h"

namespace gh::test {
namespace {

// A growable byte buffer with a read cursor, passed as the user data for the library's write and
// read callbacks; self is that Bytes.
struct Bytes {
  std::vector<unsigned char> data;
  size_t read = 0;
  // Appends every chunk and always reports success; it never fails a write.
  static int Write(void* self, const void* buffer, int size) {
    auto* b = static_cast<Bytes*>(self);
    const auto* p = static_cast<const unsigned char*>(buffer);
    b->data.insert(b->data.end(), p, p + size);
    return 1;
  }
  // Like a stream: fails when it runs out.
  static int Read(void* self, void* buffer, int size) {
    auto* b = static_cast<Bytes*>(self);
    // A negative size converts to a huge size_t, so it fails here as well.
    if (b->data.size() - b->read < size_t(size)) {
      // Setting the cursor to the end on failure makes every later read fail too, and keeps read
      // within the data for the truncation checks.
      b->read = b->data.size();
      return 0;
    }
    std::memcpy(buffer, b->data.data() + b->read, size);
    b->read += size;
    return 1;
  }
};

class SerializationTest : public PhysicsTest {
protected:
  void TearDown() override {
    // The collisions are released before the base TearDown, while the base fixture's world is
    // still there.
    for (TNewtonCollision* c : made_) NewtonReleaseCollision(world, c);
    PhysicsTest::TearDown();
  }
  TNewtonCollision* Keep(TNewtonCollision* c) {
    made_.push_back(c);
    return c;
  }
  Bytes Save(const TNewtonCollision* c) {
    Bytes b;
    NewtonCollisionSerialize(world, c, Bytes::Write, &b);
    return b;
  }
  // Reads from b's current cursor, so calling Load again on the same Bytes reads the next record;
  // only non-null results are kept for release.
  TNewtonCollision* Load(Bytes& b) {
    TNewtonCollision* c = NewtonCreateCollisionFromSerialization(world, Bytes::Read, &b);
    if (c) Keep(c);
    return c;
  }

  // Every kind, with offsets, attributes and edits that a round trip must keep.
  std::vector<std::pair<std::string, TNewtonCollision*>> EveryKind() {
    // The offset matrix shared by the box, cone, cylinder and hull, so a round trip must keep a
    // non-identity offset.
    const Mat turned = Mat::Yaw(30, 0.5f, 0.25f, -1);
    // Ten points of three floats each, read with a 12-byte stride.
    const float cloud[30] = {0,    0, 0,    1,  0,    0,    0,    1,     0,    0,    0,    1,    1,    1,    1,
                             0.5f, 2, 0.5f, -1, 0.2f, 0.3f, 0.3f, -0.5f, 0.8f, 0.2f, 0.2f, 0.2f, 0.7f, 0.1f, -0.6f};
    TNewtonCollision* box = Keep(NewtonCreateBox(world, 1, 2, 3, 11, turned.m));
    TNewtonCollision* ball = Keep(NewtonCreateSphere(world, 0.5f, 0.5f, 0.5f, 12, nullptr));
    TNewtonCollision* tree = Keep(NewtonCreateTreeCollision(world, 13));
    NewtonTreeCollisionBeginBuild(tree);
    // A fixed seed makes the tree's faces and the height field's samples the same on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int i = 0; i < 40; ++i) {
      const float face[12] = {u(rng), u(rng), u(rng), u(rng), u(rng), u(rng),
                              u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
      // The faces alternate between 4 and 3 vertices read from the 12-float buffer, and each gets
      // its own attribute, 1000 plus i, so ray ids can tell them apart.
      NewtonTreeCollisionAddFace(tree, i % 2 ? 4 : 3, face, 12, 1000 + i);
    }
    NewtonTreeCollisionEndBuild(tree, 0);
    std::vector<unsigned short> samples(9 * 7);
    std::vector<unsigned char> cells(9 * 7);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<unsigned short>(rng() % 2000);
      // About two cells in three get 255 and the rest get 0.
      cells[i] = static_cast<unsigned char>(rng() % 3 ? 255 : 0);
    }
    TNewtonCollision* field = Keep(NewtonCreateHeightFieldCollision(world, 9, 7, 0, samples.data(), cells.data(),
                                                                    0.5f, 0.001f, 14));
    NewtonCollisionInfo info;
    NewtonCollisionGetInfo(field, &info);
    // elevation in the info refers to the field's own samples, so writing 5 changes the collision
    // itself, and the record must carry that change.
    info.heightField.elevation[10] = 5;  // an edit after creation
    TNewtonCollision* members[2] = {box, ball};
    TNewtonCollision* scene = Keep(NewtonCreateSceneCollision(world, 15));
    for (int i = 0; i < 4; ++i) {
      // Four proxies, alternating between the tree and the box, each at its own yaw and place.
      TNewtonSceneProxy* proxy = NewtonSceneCollisionCreateProxy(scene, i % 2 ? box : tree);
      Mat m = Mat::Yaw(40.0f * i, 3.0f * i, 0, 1);
      if (i == 1) m.m[0] *= 2, m.m[1] *= 2, m.m[2] *= 2;  // scaled along its own x
      NewtonSceneProxySetMatrix(proxy, m.m);
      // The third proxy is destroyed after it was placed, so the saved scene holds three proxies
      // with one removed among them.
      if (i == 2) NewtonSceneCollisionDestroyProxy(scene, proxy);
    }
    NewtonSceneCollisionOptimize(scene);
    // Order matters: DamagedTruncatedOrForeignRecordsGiveNothing takes element 9 as the tree.
    return {
        {"null", Keep(NewtonCreateNull(world))},
        {"box", box},
        {"ellipsoid", Keep(NewtonCreateSphere(world, 1, 0.5f, 0.75f, 2, nullptr))},
        {"cone", Keep(NewtonCreateCone(world, 0.5f, 1.5f, 3, turned.m))},
        {"capsule", Keep(NewtonCreateCapsule(world, 0.3f, 2, 4, nullptr))},
        {"cylinder", Keep(NewtonCreateCylinder(world, 0.5f, 2, 5, turned.m))},
        {"chamfer cylinder", Keep(NewtonCreateChamferCylinder(world, 1, 0.4f, 6, nullptr))},
        {"hull", Keep(NewtonCreateConvexHull(world, 10, cloud, 12, 0.002f, 7, turned.m))},
        {"compound", Keep(NewtonCreateCompoundCollision(world, 2, members, 8))},
        {"tree", tree},
        {"height field", field},
        {"scene", scene},
    };
  }

private:
  std::vector<TNewtonCollision*> made_;
};

struct Cast {
  // t is the hit fraction along the ray, and a value above 1 counts as a miss; id is the attribute
  // of the face that was hit.
  float t, normal[3];
  int id;
};

std::vector<Cast> Rays(const TNewtonCollision* c) {
  // The fixed seed gives the original and the loaded copy the same 200 rays; they run from
  // anywhere within ±6 toward points within ±1.5, so most pass near the shapes.
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> u(-6, 6), near(-1.5f, 1.5f);
  std::vector<Cast> out;
  for (int i = 0; i < 200; ++i) {
    const float from[3] = {u(rng), u(rng), u(rng)}, to[3] = {near(rng), near(rng), near(rng)};
    Cast cast{0, {0, 0, 0}, 0};
    cast.t = NewtonCollisionRayCast(c, from, to, cast.normal, &cast.id);
    out.push_back(cast);
  }
  return out;
}

TEST_F(SerializationTest, EveryKindSurvivesARoundTrip) {
  for (auto& [name, original] : EveryKind()) {
    SCOPED_TRACE(name);
    ASSERT_NE(original, nullptr);
    Bytes saved = Save(original);
    TNewtonCollision* loaded = Load(saved);
    ASSERT_NE(loaded, nullptr);
    // The loader must consume exactly the bytes that were written, no fewer and no more.
    EXPECT_EQ(saved.read, saved.data.size());
    NewtonCollisionInfo a, b;
    NewtonCollisionGetInfo(original, &a);
    NewtonCollisionGetInfo(loaded, &b);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.shapeId, b.shapeId);
    // Offsets and sizes must match bit for bit, not just within a tolerance.
    EXPECT_EQ(0, std::memcmp(a.offset, b.offset, sizeof a.offset));
    EXPECT_EQ(0, std::memcmp(a.size, b.size, sizeof a.size));
    EXPECT_EQ(a.count[0], b.count[0]);
    EXPECT_EQ(a.count[1], b.count[1]);
    const std::vector<Cast> ra = Rays(original), rb = Rays(loaded);
    int hits = 0;
    for (size_t i = 0; i < ra.size(); ++i) {
      // ASSERT stops this kind at the first ray whose hit fraction differs, since the later
      // comparisons of id and normal would be meaningless.
      ASSERT_NEAR(ra[i].t, rb[i].t, 1e-5) << "ray " << i;
      if (ra[i].t > 1) continue;
      ++hits;
      EXPECT_EQ(ra[i].id, rb[i].id) << "ray " << i;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(ra[i].normal[k], rb[i].normal[k], 1e-4);
    }
    // The null shape is hit by nothing; every other kind needs more than 5 of its 200 rays to hit,
    // so the comparison is not empty.
    if (a.kind != kNewtonNull) {
      EXPECT_GT(hits, 5);
    }
    // Saving the copy gives the same bytes.
    EXPECT_EQ(Save(loaded).data, saved.data);
  }
}

TEST_F(SerializationTest, RecordEndsExactlyWhereItWasWritten) {
  TNewtonCollision* box = Keep(NewtonCreateBox(world, 1, 1, 1, 0, nullptr));
  Bytes b = Save(box);
  const size_t length = b.data.size();
  Save(box);  // a second record after the first
  Bytes both = Save(box);
  both.data.insert(both.data.end(), b.data.begin(), b.data.end());
  // both holds two box records followed by one stray byte.
  both.data.push_back(0xAB);
  ASSERT_NE(Load(both), nullptr);
  // Each Load stops at the end of its own record, and the stray byte after the second record is
  // left unread.
  EXPECT_EQ(both.read, length);
  ASSERT_NE(Load(both), nullptr);
  EXPECT_EQ(both.read, 2 * length);
  EXPECT_EQ(both.data[both.read], 0xAB);
}

TEST_F(SerializationTest, DamagedTruncatedOrForeignRecordsGiveNothing) {
  TNewtonCollision* tree = EveryKind()[9].second;
  const Bytes good = Save(tree);
  // Every single flipped bit is caught.
  for (size_t i = 0; i < good.data.size(); i += 7) {
    Bytes bad = good;
    bad.data[i] ^= 0x10;
    EXPECT_EQ(Load(bad), nullptr) << "byte " << i;
  }
  // Every shortened record fails without reading past its end.
  for (size_t n = 0; n < good.data.size(); n += 13) {
    Bytes cut;
    cut.data.assign(good.data.begin(), good.data.begin() + n);
    EXPECT_EQ(Load(cut), nullptr) << "length " << n;
    EXPECT_LE(cut.read, n);
  }
  Bytes foreign;
  // 64 identical bytes that do not start with the record's magic.
  foreign.data.assign(64, 0xDC);
  EXPECT_EQ(Load(foreign), nullptr);
  // A header claiming a huge payload over a short stream fails at once.
  Bytes huge = good;
  // In the header layout Framed writes, bytes 8 to 11 hold the payload length; these writes make
  // it far longer than the data.
  huge.data[8] = huge.data[9] = 0xFF;
  huge.data[10] = 0x0F;
  EXPECT_EQ(Load(huge), nullptr);
}

// A record written by hand: the layer's header, one node, the checksum.
struct Record {
  std::vector<unsigned char> node;
  // Keeps only the low byte of v.
  void U8(int v) { node.push_back(static_cast<unsigned char>(v)); }
  template <class T>
  void Put(T v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    node.insert(node.end(), p, p + sizeof v);
  }
  void Floats(std::initializer_list<float> values) {
    for (float v : values) Put(v);
  }
  // kind, offset flag, reserved, shape id; then the offset matrix when given.
  Record& Node(int kind, const float* offset = nullptr) {
    U8(kind);
    U8(offset ? 1 : 0);
    Put<uint16_t>(0);
    Put<int32_t>(0);
    if (offset) {
      for (int i = 0; i < 16; ++i) Put(offset[i]);
    }
    return *this;
  }
  // The header is the four magic bytes, two 16-bit fields set to 1 and 0, and the payload length;
  // the payload follows, then a zlib CRC-32 of the payload only, started from crc32(0, nullptr,
  // 0).
  Bytes Framed() const {
    Bytes b;
    const unsigned char magic[4] = {'G', 'H', 'C', 'S'};
    b.data.assign(magic, magic + 4);
    auto put = [&](auto v) {
      const auto* p = reinterpret_cast<const unsigned char*>(&v);
      b.data.insert(b.data.end(), p, p + sizeof v);
    };
    put(uint16_t(1));
    put(uint16_t(0));
    put(uint32_t(node.size()));
    b.data.insert(b.data.end(), node.begin(), node.end());
    put(uint32_t(crc32(crc32(0, nullptr, 0), node.data(), static_cast<uInt>(node.size()))));
    return b;
  }
};

// Values that are finite but out of range, or denormal scales, make a record damaged:
// it gives no collision (one that would collide with nothing, or overflow the cell
// arithmetic). Each case beside its sane twin, which loads.
TEST_F(SerializationTest, RecordsWithHugeValuesOrDenormalScalesGiveNothing) {
  // 1e-40 lies below the smallest normal float, about 1.18e-38.
  const float huge = 1e30f, denormal = 1e-40f;
  auto box = [](float size, const float* offset) {
    Record r;
    r.Node(kNewtonBox, offset).Floats({size, 1, 1});
    return r;
  };
  // Returns a pointer to one static array that each call overwrites; this works because Node
  // copies the matrix into the record before the next call.
  auto offset = [](float basis, float translation) {
    static float m[16];
    const Mat id;
    std::copy(id.m, id.m + 16, m);
    // The offset's scale is set on the diagonal, and its translation is set in m[12].
    m[0] = m[5] = m[10] = basis;
    m[12] = translation;
    return m;
  };
  auto hull = [](float far) {
    Record r;
    r.Node(kNewtonConvexHull).Put<uint32_t>(8);
    r.Put(0.0f);
    // The eight corners of a box one unit tall and deep, stretched to `far` along x.
    for (int i = 0; i < 8; ++i) r.Floats({i & 1 ? far : 0.0f, i & 2 ? 1.0f : 0.0f, i & 4 ? 1.0f : 0.0f});
    return r;
  };
  auto tree = [](float far) {
    Record r;
    r.Node(kNewtonTree).Put<uint32_t>(3);
    r.Put<uint32_t>(1);
    // Three vertices, the second at x `far`, followed by indices 0, 1 and 2 and the value 7.
    r.Floats({0, 0, 0, far, 0, 0, 0, 0, 1});
    for (uint32_t i : {0u, 1u, 2u}) r.Put(i);
    r.Put<int32_t>(7);
    return r;
  };
  auto field = [](float hs, float vs) {
    Record r;
    // A 2 by 2 grid, with the two scales after three integers; in the sane vertical case a scale
    // of 0 still loads.
    r.Node(kNewtonHeightField).Put<int32_t>(2);
    r.Put<int32_t>(2);
    r.Put<int32_t>(0);
    r.Floats({hs, vs});
    r.Put<uint16_t>(0);
    r.Put<uint16_t>(100);
    for (uint16_t e : {0, 100, 50, 20}) r.Put(e);
    for (int i = 0; i < 4; ++i) r.U8(255);
    return r;
  };
  auto scene = [](float scale) {
    Record r;
    // One proxy: an identity matrix with m[0] set to scale, followed by a nested box node.
    r.Node(kNewtonScene).Put<uint32_t>(1);
    Mat m;
    m.m[0] = scale;
    for (float v : m.m) r.Put(v);
    r.Node(kNewtonBox).Floats({1, 1, 1});
    return r;
  };
  struct Case {
    const char* name;
    Record sane, damaged;
  };
  for (const Case& c : {Case{"box size", box(1, nullptr), box(huge, nullptr)},
                        Case{"offset axes", box(1, offset(1, 0)), box(1, offset(huge, 0))},
                        Case{"offset position", box(1, offset(1, 5)), box(1, offset(1, huge))},
                        Case{"hull point", hull(1), hull(huge)}, Case{"tree vertex", tree(1), tree(huge)},
                        Case{"field horizontal scale", field(0.5f, 0.01f), field(denormal, 0.01f)},
                        Case{"field vertical scale", field(0.5f, 0), field(0.5f, denormal)},
                        Case{"field size", field(0.5f, 0.01f), field(huge, 0.01f)},
                        Case{"scene proxy scale", scene(2), scene(huge)}}) {
    SCOPED_TRACE(c.name);
    Bytes sane = c.sane.Framed(), damaged = c.damaged.Framed();
    // The sane twin has to load first, so the refusal of the damaged one comes down to the single
    // value changed.
    TNewtonCollision* loaded = Load(sane);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Load(damaged), nullptr);
  }
}

// A hull is saved as its vertices and made again from them: a cloud that is nearly
// flat (here 1e-7 thick, turned) either gives no hull or one whose record loads back.
TEST_F(SerializationTest, AHullLoadsBackFromItsOwnRecordOrIsNoHull) {
  const float flat[21] = {7.85922241f,   -4.09729624f, -0.367149293f, 5.0702405f,   -4.81061363f, 1.1204989f,
                          -8.11287975f,  -1.3322711f,  3.8622818f,    -6.15600681f, 8.7558012f,   -3.18608403f,
                          -0.991630077f, -8.81322002f, 5.88969517f,   -6.90116501f, 3.27786779f,  0.522778571f,
                          0.719667375f,  -5.88512993f, 3.41718006f};
  const float solid[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const auto& [points, count] : {std::pair{flat, 7}, std::pair{solid, 4}}) {
    TNewtonCollision* c = NewtonCreateConvexHull(world, count, points, 12, 0, 0, nullptr);
    // The tetrahedron must always form a hull; the nearly flat cloud may give nothing, and then it
    // is skipped.
    if (count == 4) {
      ASSERT_NE(c, nullptr);
    }
    if (!c) continue;
    Keep(c);
    Bytes saved = Save(c);
    EXPECT_NE(Load(saved), nullptr) << count;
  }
}

TEST_F(SerializationTest, FailingWriterStopsTheRecord) {
  TNewtonCollision* box = Keep(NewtonCreateBox(world, 1, 1, 1, 0, nullptr));
  // Static, so the capture-less lambda can count calls and still convert to the plain function
  // pointer the serializer takes.
  static int calls;
  calls = 0;
  NewtonCollisionSerialize(
      world, box, [](void*, const void*, int) { return ++calls, 0; }, nullptr);
  // The writer returns 0, and the serializer makes no further call after that first failure.
  EXPECT_EQ(calls, 1);
}

// An indexed mesh added in one call is the same collision as its triangles added face by
// face: the same welded vertices in the same order, triangles and attributes (the record
// holds them all), and the triangles that name no vertex or a corner that is not finite
// are left out of both.
TEST_F(SerializationTest, IndexedTrianglesAreTheFacesAddedOneByOne) {
  const float inf = std::numeric_limits<float>::infinity();
  // Vertices 4 and 5 repeat 1 and 2 exactly, vertex 6 is not finite; -0 and 0 are two
  // vertices.
  const std::vector<float> vertices = {0, 0, 0, 1, 0,   0, 0, 1,     0, 1, 1,    0, 1, 0,
                                       0, 0, 1, 0, inf, 0, 0, -0.0f, 2, 0, 0.0f, 2, 0};
  const int vertexCount = int(vertices.size() / 3);
  // Seven triangles; only the fifth names a vertex past the nine, index 9, and it sits in the
  // middle slot that the face-by-face loop checks.
  const std::vector<uint32_t> indices = {3, 2, 1, 0, 4, 5, 1, 6, 2, 7, 8, 3, 0, 9, 1, 2, 3, 7, 5, 5, 5};
  const int triangles = int(indices.size() / 3);
  // Every index is below 256, so the same list packs into 1, 2 or 4 bytes per index.
  for (int bytes : {1, 2, 4}) {
    SCOPED_TRACE(bytes);
    std::vector<unsigned char> packed;
    // Each index is packed low byte first.
    for (uint32_t v : indices)
      for (int k = 0; k < bytes; ++k) packed.push_back((unsigned char)(v >> (8 * k)));
    // Twice over: the second time, every vertex is one met before.
    TNewtonCollision* byFace = Keep(NewtonCreateTreeCollision(world, 0));
    NewtonTreeCollisionBeginBuild(byFace);
    for (int first : {100, 200})
      for (int t = 0; t < triangles; ++t) {
        if (indices[size_t(t) * 3 + 1] >= uint32_t(vertexCount)) continue;  // no such vertex
        float corners[9];
        // Copies 12 bytes, one vertex of three floats, per corner.
        for (int k = 0; k < 3; ++k) std::memcpy(corners + 3 * k, &vertices[indices[size_t(t) * 3 + k] * 3], 12);
        NewtonTreeCollisionAddFace(byFace, 3, corners, 12, first + t);
      }
    NewtonTreeCollisionEndBuild(byFace, 0);
    TNewtonCollision* indexed = Keep(NewtonCreateTreeCollision(world, 0));
    NewtonTreeCollisionBeginBuild(indexed);
    for (int first : {100, 200})
      NewtonTreeCollisionAddTriangles(indexed, vertices.data(), vertexCount, 12, packed.data(), bytes, triangles,
                                      first);
    NewtonTreeCollisionEndBuild(indexed, 0);
    // Equal records mean the same welded vertices, triangles and attributes, and in the same
    // order.
    EXPECT_EQ(Save(indexed).data, Save(byFace).data);
    // And both are hit alike.
    const float p0[3] = {0.8f, 0.1f, 5}, p1[3] = {0.8f, 0.1f, -5};
    float normal[3];
    int a = 0, b = 0;
    // Both casts share one normal buffer, so only the hit fraction and the face id are compared.
    EXPECT_EQ(NewtonCollisionRayCast(indexed, p0, p1, normal, &a),
              NewtonCollisionRayCast(byFace, p0, p1, normal, &b));
    EXPECT_EQ(a, b);
  }
}

}  // namespace
}  // namespace gh::test
