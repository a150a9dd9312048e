// Collision shapes and shape files.
#include "physics/shape.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "physics_test_support.h"
#include "platform/filesystem.h"
#include "platform/memory_stream.h"
#include "platform/stream_factory.h"
#include "platform/string_object.h"
#include "support/temp_dir.h"

namespace gh::test {
namespace {

// A stream in memory that counts its closes and can fail after some bytes written.
class ProbeStream : public TBankStream {
  // Counts its closes in a static shared by every instance, and can cut writes short once a byte
  // budget is spent.
  GH_OBJECT(ProbeStream, TBankStream)

public:
  // Shared by all ProbeStreams, so a test reads it before and after a load to count the closes of
  // the stream the factory opened.
  static inline int closes = 0;
  // Below zero means no limit. Otherwise it is the bytes left across all writes: with 20, a write
  // of 12 passes 12 and leaves 8, and the next write of 12 passes only 8.
  int64_t writeLimit = -1;
  // Only counts and reports success; the base Close is not called.
  int Close() override {
    ++closes;
    return 1;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (writeLimit >= 0) {
      count = std::min(count, writeLimit);
      writeLimit -= count;
    }
    // The base sees the trimmed count, so once the budget is spent a Save gets a short write
    // partway through its record.
    return TBankStream::Write(buffer, count);
  }
};

// "probe::" opens a new ProbeStream holding `contents`.
class ProbeFactory : public TStreamFactory {
  GH_OBJECT(ProbeFactory, TStreamFactory)

public:
  static inline std::string contents;
  // Only the protocol argument is looked at; any other protocol gets nullptr.
  Ref<TStream> CreateStream(const std::string&, const std::string& protocol, const std::string&, bool,
                            bool) override {
    if (protocol != "probe") return nullptr;
    Ref<ProbeStream> s = New<ProbeStream>();
    s->WriteString(contents);
    // Rewound so the loader reads the record from its first byte rather than from the end of what
    // was just written.
    s->Seek(0);
    return s;
  }
};

class ShapeTest : public ::testing::Test {
protected:
  // Registered once for the suite; tests set the static contents before each "probe::" load.
  static void SetUpTestSuite() { RegisterStreamFactory(New<ProbeFactory>()); }
  void SetUp() override {
    LoadPhysicsLayer();
    ASSERT_NE(EnsureShapeWorld(), nullptr);
  }

  // Saves into a memory bank and copies out the raw record, which tests then edit or cut before
  // handing it to the loader.
  static std::string Bytes(TShape* shape) {
    Ref<TBankStream> s = TBankStream::Create(nullptr);
    EXPECT_EQ(shape->Save(s.get()), 1);
    return std::string(reinterpret_cast<const char*>(s->Bank()->Buf()), s->Bank()->Size());
  }
  static float Ray(TShape* shape, float x0, float y0, float z0, float x1, float y1, float z1) {
    const float from[3] = {x0, y0, z0}, to[3] = {x1, y1, z1};
    float normal[3];
    int id;
    // Returns the hit fraction along from→to. A ray from y 5 to y -5 (length 10) hitting a top at
    // y 1 gives (5 - 1) / 10 = 0.4.
    return NewtonCollisionRayCast(shape->newtonCollision, from, to, normal, &id);
  }
};

TEST_F(ShapeTest, ShapeFileBeginsWith220AndLoadsBack) {
  TempDir dir("ghshape");
  Ref<TShape> box = CreateShapeBox(1, 2, 3);
  const std::string path = dir / "box.phy";
  ASSERT_EQ(box->Save(path), 1);
  const std::string bytes = dir.Read("box.phy");
  ASSERT_GE(bytes.size(), 4u);
  // The record opens with 220 as a four-byte little-endian int, the version the loader accepts.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xDC\x00\x00\x00", 4));
  // A successful save leaves no ".tmp" file beside the target.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  Ref<TShape> loaded = LoadShape(path);
  ASSERT_TRUE(loaded);
  // A box 2 high has its top at y 1, which gives a fraction of 0.4.
  EXPECT_NEAR(Ray(loaded.get(), 0, 5, 0, 0, -5, 0), 0.4f, 1e-3);  // 2 high
  // A path given as a text object works the same.
  EXPECT_TRUE(TShape::Load(TString::Make(path).get()));
}

TEST_F(ShapeTest, WrongVersionLoadsAsNullAndTheOpenedStreamIsClosed) {
  const std::string record = Bytes(CreateShapeBox(1, 1, 1).get());
  // 219 and 221 sit on either side of the accepted 220; memcpy overwrites the header in native
  // byte order.
  for (int version : {219, 221}) {
    std::string bad = record;
    std::memcpy(bad.data(), &version, 4);
    ProbeFactory::contents = bad;
    const int before = ProbeStream::closes;
    EXPECT_FALSE(LoadShape("probe::x"));
    // Even a rejected record's stream is closed exactly once.
    EXPECT_EQ(ProbeStream::closes, before + 1);
  }
  ProbeFactory::contents = record;
  EXPECT_TRUE(LoadShape("probe::x"));
  EXPECT_FALSE(LoadShape("/no/such/file.phy"));
}

TEST_F(ShapeTest, DamagedOrTruncatedRecordsLoadAsNullWithoutRaising) {
  const std::string record = Bytes(CreateShapeCylinder(0.5f, 2).get());
  // Empty, shorter than the header, the header alone, the header and a little more, and all but
  // the last byte.
  for (size_t n : {size_t(0), size_t(3), size_t(4), size_t(10), record.size() - 1}) {
    ProbeFactory::contents = record.substr(0, n);
    EXPECT_FALSE(LoadShape("probe::x")) << n;
  }
  std::string flipped = record;
  // One bit flipped in the middle must still make the load fail.
  flipped[record.size() / 2] ^= 0x40;
  ProbeFactory::contents = flipped;
  EXPECT_FALSE(LoadShape("probe::x"));
}

TEST_F(ShapeTest, EmbeddedRecordLeavesTheStreamRightAfterIt) {
  Ref<TBankStream> s = TBankStream::Create(nullptr);
  // Ints on both sides check that loading consumes exactly the record's bytes and no more.
  s->WriteInt(1234);
  ASSERT_EQ(CreateShapeSphere(0.5f)->Save(s.get()), 1);
  s->WriteInt(5678);
  s->Seek(0);
  EXPECT_EQ(s->ReadInt(), 1234);
  Ref<TShape> shape = LoadShape(s.get());
  ASSERT_TRUE(shape);
  EXPECT_EQ(s->ReadInt(), 5678);
}

TEST_F(ShapeTest, SaveThatCannotBeDoneReturnsZeroAndWritesNothing) {
  TempDir dir("ghshape");
  Ref<TShape> box = CreateShapeBox(1, 1, 1);
  // The parent folder does not exist, so the save returns 0 and creates no folders.
  EXPECT_EQ(box->Save(dir / "missing/folder/box.phy"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  // A shape without a collision has nothing to write.
  box->Free();
  EXPECT_EQ(box->newtonCollision, nullptr);
  EXPECT_EQ(box->Save(dir / "empty.phy"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.phy"));
  EXPECT_EQ(SaveShape(nullptr, dir / "none.phy"), 0);
}

TEST_F(ShapeTest, FailingWriteRaisesAndKeepsTheOldFile) {
  Ref<ProbeStream> s = New<ProbeStream>();
  // 20 bytes lets the save begin and then fail inside the record.
  s->writeLimit = 20;
  try {
    CreateShapeBox(1, 1, 1)->Save(s.get());
    ADD_FAILURE() << "no error";
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Error writing to stream");
  }
  // A save to a file that fails part way (here: files may not grow beyond 16 bytes)
  // raises and leaves the old file as it was, with nothing beside it.
  TempDir dir("ghshape");
  const std::string path = dir.Write("shape.phy", "old");
  {
    // With RLIMIT_FSIZE at 16, writes past 16 bytes fail. SIGXFSZ is ignored so that the write
    // returns an error instead of the process being killed. Both are restored before the checks.
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 16;
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(CreateShapeBox(1, 1, 1)->Save(path), EngineError);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
  }
  EXPECT_EQ(dir.Read("shape.phy"), "old");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  // Saving over a file replaces it whole.
  ASSERT_EQ(CreateShapeBox(1, 1, 1)->Save(path), 1);
  EXPECT_TRUE(LoadShape(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST_F(ShapeTest, UprightShapesStandOnY) {
  Ref<TShape> centred = CreateShapeCylinder(0.5f, 2);
  // The cylinder is 2 high and centred, so a ray from above hits y 1 at (5 - 1) / 10 = 0.4. A ray
  // from x -5 meets radius 0.5 at (5 - 0.5) / 10 = 0.45.
  EXPECT_NEAR(Ray(centred.get(), 0, 5, 0, 0, -5, 0), 0.4f, 1e-3);   // top at 1
  EXPECT_NEAR(Ray(centred.get(), 0, -5, 0, 0, 5, 0), 0.4f, 1e-3);   // base at -1
  EXPECT_NEAR(Ray(centred.get(), -5, 0, 0, 5, 0, 0), 0.45f, 1e-3);  // radius 0.5
  const float up[3] = {0, 1, 0};
  Ref<TShape> raised = CreateShapeCylinder(0.5f, 2, up);
  // Given an up axis, the base sits at the origin: the ray from y -1 to 1 is 2 long, so it hits at
  // 0.5.
  EXPECT_NEAR(Ray(raised.get(), 0, -1, 0, 0, 1, 0), 0.5f, 1e-3);  // base at the origin
  // Measured by rays: top and bottom along the axis, the radius across it halfway up.
  struct Axial {
    const char* name;
    Ref<TShape> shape;
    float bottom, top, radius;
  };
  for (const Axial& a : {Axial{"cone", CreateShapeCone(0.5f, 2), -1, 1, 0.25f},
                         Axial{"capsule", CreateShapeCapsule(0.5f, 2, up), 0, 2, 0.5f},
                         Axial{"chamfer cylinder", CreateShapeChamferCylinder(1, 0.5f, up), 0.75f, 1.25f, 1}}) {
    SCOPED_TRACE(a.name);
    // Turns the fraction back into a height: y = 5 - 10·f. The line below uses -5 + 10·f, and the
    // sideways ray gives x = 5 - 10·f.
    EXPECT_NEAR(5 - 10 * Ray(a.shape.get(), 0, 5, 0, 0, -5, 0), a.top, 0.02f);
    EXPECT_NEAR(-5 + 10 * Ray(a.shape.get(), 0, -5, 0, 0, 5, 0), a.bottom, 0.02f);
    const float middle = (a.top + a.bottom) / 2;
    EXPECT_NEAR(5 - 10 * Ray(a.shape.get(), 5, middle, 0, -5, middle, 0), a.radius, 0.02f);
  }
}

TEST_F(ShapeTest, CompoundNeedsEveryMemberAndNoMoreThanGiven) {
  Ref<TShape> a = CreateShapeBox(1, 1, 1), b = CreateShapeSphere(0.5f);
  // The second argument is how many of the given members to use.
  Ref<TShape> both = CreateShapeCompound({a, b}, 2);
  ASSERT_TRUE(both);
  NewtonCollisionInfo info;
  NewtonCollisionGetInfo(both->newtonCollision, &info);
  EXPECT_EQ(info.kind, kNewtonCompound);
  EXPECT_EQ(info.count[0], 2);
  // Asking for 3 of 2 fails. Once b is freed, 2 fails but 1 still works, since only a is used. A
  // null member fails.
  EXPECT_FALSE(CreateShapeCompound({a, b}, 3));
  b->Free();
  EXPECT_FALSE(CreateShapeCompound({a, b}, 2));
  EXPECT_TRUE(CreateShapeCompound({a, b}, 1));
  EXPECT_FALSE(CreateShapeCompound({a, nullptr}, 2));
  Ref<TShape> none = CreateShapeNull();
  NewtonCollisionGetInfo(none->newtonCollision, &info);
  EXPECT_EQ(info.kind, kNewtonNull);
}

TEST_F(ShapeTest, SharedCollisionOutlivesTheShapeWhileABodyUsesIt) {
  TNewtonWorld* w = NewtonCreate();
  TNewtonBody* body;
  {
    Ref<TShape> box = CreateShapeBox(1, 1, 1);
    // The body takes its own reference to the shape's collision.
    body = NewtonCreateBody(w, box->newtonCollision);
  }
  // Once the shape is collected, the body's reference is the only one left, so the count reads 1.
  GCCollect();  // the shape is gone and released its reference
  NewtonCollisionInfo info;
  NewtonCollisionGetInfo(NewtonBodyGetCollision(body), &info);
  EXPECT_EQ(info.kind, kNewtonBox);
  EXPECT_EQ(info.referenceCount, 1);
  NewtonDestroy(w);
}

}  // namespace
}  // namespace gh::test
