// The math classes and commands as scripts reach them through the binding.
#include "math/taabb.h"
#include "math_test_util.h"
#include "script/lua_fixture.h"

namespace gh::test {
namespace {

class MathScript : public LuaFixture {};

TEST_F(MathScript, ConstructorsTakeZeroForMissingArguments) {
  EXPECT_TRUE(True("Vec3(1).x == 1 and Vec3(1).y == 0 and Vec3(1).z == 0"));
  EXPECT_TRUE(True("Vec3().x == 0"));
  EXPECT_TRUE(True("Vec4(0.5).w == 0"));
  EXPECT_TRUE(True("NewVec3().z == 0 and NewTQuat().w == 1"));
  EXPECT_EQ(Text("Vec3(1, 2, 3):ToString()"), "1.00000000,2.00000000,3.00000000");
  EXPECT_EQ(Text("Plane(0, 1, 0, 0):ToString()"), "Plane(0.00000000,1.00000000,0.00000000,0.00000000)");
}

TEST_F(MathScript, MatricesBoxesAndSolids) {
  EXPECT_TRUE(True("NewTMat4().ix == 0 and NewTMat4().tw == 0"));
  EXPECT_TRUE(True("NewTMat4():GetRow(4) == nil"));
  Run("m = NewTMat4() m.ix = 1 m.jy = 1 m.kz = 1 m.tw = 1 m.tx = 5 r = m:GetRow(3)");
  EXPECT_TRUE(True("r.x == 5 and r.w == 0 and m:Translation().x == 5"));
  Run("b = NewTAABB() b.x1 = 2 b.y1 = 2 b.z1 = 2 b:Update() t = b:TForm(m, nil, nil)");
  EXPECT_TRUE(True("b.cx == 1 and t.x0 == 5 and t.cx == 6"));
  Run("s = NewTSolid() s:AddVertex(0, 0, 0) s:AddVertex(1, 0, 0) s:AddVertex(0, 1, 0)");
  EXPECT_EQ(Number("#s.vertex"), 3);
  EXPECT_TRUE(True("s.aabb.x1 == 1"));
}

// A script's write to a box's field reaches its watcher as any other change does, once
// per write; a read tells nothing.
TEST_F(MathScript, AFieldWriteTellsTheBoxWatcher) {
  Ref<TAABB> box = New<TAABB>();
  CountingWatcher watcher;
  box->watcher = &watcher;
  state_->SetObject("b", box.get());
  Run("x = b.x1 b.x1 = 2 b.radius = 1");
  EXPECT_EQ(watcher.told, 2);
  EXPECT_EQ(box->x1, 2);
  box->watcher = nullptr;
}

// A solid's box is what its updates and tests work on: a script cannot take it away.
TEST_F(MathScript, ASolidKeepsItsBox) {
  Run("s = NewTSolid() s:AddVertex(0, 0, 0) s:AddVertex(1, 2, 3)");
  RunFails("s.aabb = nil", "Value for TSolid.aabb is nil");
  Run("s:UpdateAABB() s:Translate(1, 0, 0)");
  EXPECT_TRUE(True("s.aabb.x1 == 2 and s.aabb.z1 == 3"));
}

TEST_F(MathScript, OptionalResultsAndRequiredArguments) {
  EXPECT_NEAR(Number("Vec3(3, 0, 4):Normalize(nil).x"), 0.6, 1e-6);
  EXPECT_NEAR(Number("Normalize(Vec3(0, 0, 2)).z"), 1, 1e-6);
  EXPECT_NEAR(Number("Quat(0, 0.70710678, 0, 0.70710678):ToEuler(nil).y"), 90, 1e-3);
  EXPECT_EQ(Number("PointDistance(Vec3(0, 0, 0), Vec3(3, 4, 0))"), 5);
  EXPECT_EQ(Number("Curve(10, 0, 2)"), 5);
  RunFails("Vec3(1):Dot(nil)", "Argument 1 is nil or not a Vec3.");
  RunFails("Cross(Vec3(1), nil)", "Argument 2 is nil or not a Vec3.");
}

}  // namespace
}  // namespace gh::test
