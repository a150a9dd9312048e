// Bodies loaded from shape files: one read per file while its bodies live, shared
// shapes, the log lines, and files that are missing or damaged.
#include "physics/body_ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/abstract_file_system.h"
#include "physics/body.h"
#include "physics/body_commands.h"
#include "physics/shape.h"
#include "scene/pivot.h"
#include "support/temp_dir.h"
#include "tests/scene/scene_fixtures.h"

namespace gh {
namespace {

class LoadBodyTest : public test::SceneTest {
protected:
  void SetUp() override {
    test::SceneTest::SetUp();
    ASSERT_EQ(CreateShapeBox(1, 2, 3)->Save(dir / "crate.phy"), 1);
    path = AbstractPath(dir / "crate.phy");
  }
  void TearDown() override {
    ClearAbstractPaths();
    test::SceneTest::TearDown();
  }
  // Runs f and returns what it printed.
  template <class F>
  std::string Printed(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  test::TempDir dir;
  std::string path;
};

TEST_F(LoadBodyTest, AFileIsReadOnceWhileItsBodiesLive) {
  Ref<TEntity> parent = CreatePivot(nullptr);
  Ref<TBody> a, b, c;
  std::string out = Printed([&] {
    a = LoadBody(dir / "crate.phy", nullptr);
    RegisterAbstractPath(dir.path().string());
    b = LoadBody("abstract::crate.phy", parent.get());  // the same file by its abstract name
  });
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Count(out, "Loading body \"" + path + "\"..."), 1) << out;
  EXPECT_EQ(a->shape.get(), b->shape.get());
  EXPECT_EQ(a->reference.get(), b->reference.get());
  EXPECT_EQ(a->reference->refcount, 2);
  EXPECT_EQ(b->parent.get(), parent.get());
  EXPECT_EQ(a->path, path);

  // Once every body of the file is gone the next load reads it again.
  a->Free();
  b->Free();
  EXPECT_EQ(FindBodyRef(path), nullptr);
  out = Printed([&] { c = LoadBody(dir / "crate.phy", nullptr); });
  ASSERT_TRUE(c);
  EXPECT_EQ(Count(out, "Loading body"), 1) << out;
}

TEST_F(LoadBodyTest, MissingAndDamagedFilesGiveNoBodyAndAWarning) {
  Ref<TBody> body;
  std::string out = Printed([&] { body = LoadBody(dir / "nothing.phy", nullptr); });
  EXPECT_FALSE(body);
  EXPECT_NE(out.find("Loading body \"\"...\nWarning: Failed to load body \"\". Path not found."), std::string::npos)
      << out;

  // Not a shape file, and one cut short: both rejected, nothing cached, no crash.
  const std::string whole = dir.Read("crate.phy");
  for (const std::string& bytes : {std::string("not a shape file"), whole.substr(0, whole.size() / 2)}) {
    const std::string damaged = AbstractPath(dir.Write("damaged.phy", bytes));
    out = Printed([&] { body = LoadBody(damaged, nullptr); });
    EXPECT_FALSE(body);
    EXPECT_NE(out.find("Warning: Failed to load body \"" + damaged + "\"."), std::string::npos) << out;
    EXPECT_EQ(FindBodyRef(damaged), nullptr);
  }
}

TEST_F(LoadBodyTest, CreateCommandsMakeStaticBodiesOfTheirShapes) {
  Ref<TEntity> parent = CreatePivot(nullptr);
  parent->SetPositionf(0, 5, 0, 1);
  Ref<TBody> box = CreateBodyBox(1, 2, 3, nullptr);
  EXPECT_EQ(box->mass, 0);
  EXPECT_EQ(box->WorldPosition(), (Vec3f{0, 0, 0}));
  const AABBf bounds = box->aabb->Value();
  EXPECT_NEAR(bounds.x1 - bounds.x0, 1, 0.1f);
  EXPECT_NEAR(bounds.y1 - bounds.y0, 2, 0.1f);
  EXPECT_NEAR(bounds.z1 - bounds.z0, 3, 0.1f);
  for (Ref<TBody> b : {CreateBodyPivot(parent.get()), CreateBodySphere(1, parent.get()),
                       CreateBodyCylinder(1, 2, parent.get()), CreateBodyCone(1, 2, parent.get())}) {
    ASSERT_TRUE(b);
    EXPECT_NE(b->newtonBody, nullptr);
    EXPECT_EQ(b->parent.get(), parent.get());
    EXPECT_EQ(b->GetKey("class", ""), "Body");
  }
}

}  // namespace
}  // namespace gh
