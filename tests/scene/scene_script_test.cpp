// Entities, groups and the space transforms as scripts reach them through the binding.
#include "physics/world_creation.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "script/lua_fixture.h"

namespace gh::test {
namespace {

class SceneScript : public LuaFixture {
protected:
  void SetUp() override {
    LuaFixture::SetUp();
    world_ = CreateWorld();
  }
  void TearDown() override {
    world_->Clear();
    world_ = nullptr;
    currentworld = nullptr;
    LuaFixture::TearDown();
  }
  Ref<TWorld> world_;
};

TEST_F(SceneScript, EntityCommandsAndMethods) {
  Run("p = CreatePivot(nil) c = CreatePivot(p) PositionEntity(p, Vec3(3, 4, 0), 0)");
  EXPECT_EQ(Number("EntityDistance(p, CreatePivot(nil))"), 5);
  EXPECT_TRUE(True("GetParent(c) == p and CountChildren(p) == 1 and GetChild(p, 1) == c"));
  EXPECT_TRUE(True("EntityPosition(c, 1).x == 3 and GetEntityClass(p) == 2048"));
  Run("c:SetPosition(Vec3(1, 0, 0), 0) c:SetKey('Name', 'wheel')");
  EXPECT_TRUE(True("c.position.x == 1 and c.mat.tx == 4 and p:FindChild('wheel') == c"));
  EXPECT_EQ(Text("GetEntityKey(c, 'NAME', '')"), "wheel");
  EXPECT_EQ(Text("GetEntityKey(p, 'class', '')"), "Pivot");
  Run("EntityColor(c, Vec4(1, 0, 0, 0.5))");
  EXPECT_TRUE(True("GetEntityColor(c).w == 0.5"));
  EXPECT_TRUE(True("TFormPoint(Vec3(0, 0, 0), c, nil).x == 4"));
  EXPECT_TRUE(True("TFormPlane(Plane(0, 1, 0, -2), nil, nil).d == 2"));
  Run("FreeEntity(p)");
  EXPECT_TRUE(True("EntityExists(c) == 0 and EntityExists(nil) == 0"));
}

TEST_F(SceneScript, GroupsAndNilArguments) {
  Run("g = CreateGroup(nil) h = CreateGroup(g) HideGroup(g)");
  EXPECT_TRUE(True("GetGroupParent(h) == g and GroupHidden(h) == 1"));
  RunFails("PositionEntity(nil, Vec3(1, 1, 1), 0)", "Argument 1 is nil or not a TEntity.");
  RunFails("PositionEntity(CreatePivot(nil), nil, 0)", "Argument 2 is nil or not a Vec3.");
}

TEST_F(SceneScript, AFreedEntityIsAScriptErrorAndTheScriptGoesOn) {
  Run("p = CreatePivot(nil) FreeEntity(p)");
  RunFails("PositionEntity(p, Vec3(1, 1, 1), 0)", "the entity has been freed");
  RunFails("p:SetParent(CreatePivot(nil), 0)", "the entity has been freed");
  EXPECT_TRUE(True("EntityExists(p) == 0"));
}

TEST_F(SceneScript, AnEntityHoldsOnlyAMaterialAsItsMaterial) {
  // The scene graph keeps materials as plain objects; the binding still takes nothing
  // but the declared class.
  Run("p = CreatePivot(nil) c = CreatePivot(p) m = NewTMaterial() PaintEntity(p, m, 1)");
  EXPECT_TRUE(True("GetEntityMaterial(c) == m and p.material == m"));
  RunFails("p.material = c", "is not a TMaterial");
  EXPECT_TRUE(True("p.material == m"));
  Run("p.material = nil c:Paint(nil, 0)");
  EXPECT_TRUE(True("GetEntityMaterial(p) == nil and GetEntityMaterial(c) == nil"));
}

TEST_F(SceneScript, AScriptedLoopOfUpdatesWithoutFlipLeavesNoGarbageBehind) {
  // Each turn drops two objects; Lua's collector hands them back to the engine's queue,
  // which only a collection empties. The updates collect, so the queue stays bounded.
  GCCollect();
  Run("b = CreatePivot(nil)"
      "for turn = 1, 10 do"
      "  for i = 1, 2000 do UpdateWorld(1) local p = EntityPosition(b, 1) local v = Vec3(i, 0, 0) end"
      "  collectgarbage()"
      "end "
      "UpdateWorld(1)");
  EXPECT_LT(GCPending(), 10000) << "40000 objects were dropped";
}

TEST_F(SceneScript, SetWorldNilLeavesNoWorldCurrent) {
  Run("w = CurrentWorld() SetWorld(nil)");
  EXPECT_TRUE(True("CurrentWorld() == nil"));
  Run("SetWorld(w)");
  EXPECT_TRUE(True("CurrentWorld() == w and CreatePivot(nil) ~= nil"));
}

}  // namespace
}  // namespace gh::test
