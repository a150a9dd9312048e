// Entities, groups and the space transforms as scripts reach them through the binding.
#include <string>
#include <utility>

#include "physics/world_creation.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "script/lua_fixture.h"

namespace gh::test {
namespace {

// Each test runs its Lua against a world made in SetUp. TearDown clears that world, drops the
// reference and leaves no world current.
class SceneScript : public LuaFixture {
protected:
  void SetUp() override {
    LuaFixture::SetUp();
    // The scripts create entities without calling SetWorld, so they rely on CreateWorld leaving
    // this world current.
    world_ = CreateWorld();
  }
  void TearDown() override {
    // The world is cleared first, while it is still held. currentworld is then reset so the engine
    // global does not outlive this test's world.
    world_->Clear();
    world_ = nullptr;
    currentworld = nullptr;
    LuaFixture::TearDown();
  }
  Ref<TWorld> world_;
};

TEST_F(SceneScript, EntityCommandsAndMethods) {
  // c is made below p before p moves, and the new pivot used for the distance sits at the origin,
  // so the distance is the 5 of a 3-4-5 triangle.
  Run("p = CreatePivot(nil) c = CreatePivot(p) PositionEntity(p, Vec3(3, 4, 0), 0)");
  EXPECT_EQ(Number("EntityDistance(p, CreatePivot(nil))"), 5);
  EXPECT_TRUE(True("GetParent(c) == p and CountChildren(p) == 1 and GetChild(p, 1) == c"));
  // c has the local origin, so its world x follows p's 3.
  EXPECT_TRUE(True("EntityPosition(c, 1).x == 3 and GetEntityClass(p) == 2048"));
  Run("c:SetPosition(Vec3(1, 0, 0), 0) c:SetKey('Name', 'wheel')");
  // With local x 1 below p at 3,4,0, c's matrix translation is 3+1 = 4, while the position field
  // keeps the local 1.
  EXPECT_TRUE(True("c.position.x == 1 and c.mat.tx == 4 and p:FindChild('wheel') == c"));
  EXPECT_EQ(Text("GetEntityKey(c, 'NAME', '')"), "wheel");
  EXPECT_EQ(Text("GetEntityKey(p, 'class', '')"), "Pivot");
  Run("EntityColor(c, Vec4(1, 0, 0, 0.5))");
  EXPECT_TRUE(True("GetEntityColor(c).w == 0.5"));
  // Transforming c's origin to world space gives the same 4 as c.mat.tx.
  EXPECT_TRUE(True("TFormPoint(Vec3(0, 0, 0), c, nil).x == 4"));
  EXPECT_TRUE(True("TFormPlane(Plane(0, 1, 0, -2), nil, nil).d == 2"));
  Run("FreeEntity(p)");
  // Freeing p takes its child c with it, and EntityExists answers 0 for nil instead of raising an
  // error.
  EXPECT_TRUE(True("EntityExists(c) == 0 and EntityExists(nil) == 0"));
}

TEST_F(SceneScript, GroupsAndNilArguments) {
  Run("g = CreateGroup(nil) h = CreateGroup(g) HideGroup(g)");
  // Hiding g is seen through h, its subgroup.
  EXPECT_TRUE(True("GetGroupParent(h) == g and GroupHidden(h) == 1"));
  // Each error names the position of the rejected argument and the class expected there.
  RunFails("PositionEntity(nil, Vec3(1, 1, 1), 0)", "Argument 1 is nil or not a TEntity.");
  RunFails("PositionEntity(CreatePivot(nil), nil, 0)", "Argument 2 is nil or not a Vec3.");
}

TEST_F(SceneScript, WhereNilIsAllowedAnObjectOfAnotherClassIsStillRefused) {
  // p gets material m and group g, and c gets the parent p, so the check after the loop can show
  // that none of the refused calls replaced them.
  Run("p = CreatePivot(nil) c = CreatePivot(p) m = NewTMaterial() g = CreateGroup(nil)"
      " PaintEntity(p, m, 0) SetEntityGroup(p, g)");
  struct Case {
    const char* call;
    const char* error;
  };
  // Each call passes an object of another class, or a table or string, where nil would be allowed.
  // For methods the argument number counts from the first argument after self, as p:Paint and
  // c:SetParent show.
  const Case cases[] = {
      {"PaintEntity(p, c, 0)", "Argument 2 is nil or not a TMaterial."},
      {"p:Paint(Vec3(1, 2, 3), 0)", "Argument 1 is nil or not a TMaterial."},
      {"EntityParent(c, m, 1)", "Argument 2 is nil or not a TEntity."},
      {"c:SetParent('p', 1)", "Argument 1 is nil or not a TEntity."},
      {"SetEntityGroup(p, c)", "Argument 2 is nil or not a TGroup."},
      {"CreatePivot(g)", "Argument 1 is nil or not a TEntity."},
      {"TFormPoint(Vec3(0, 0, 0), {c}, nil)", "Argument 2 is nil or not a TEntity."},
  };
  for (const Case& c : cases) RunFails(c.call, c.error);
  EXPECT_TRUE(True("GetEntityMaterial(p) == m and GetParent(c) == p and GetEntityGroup(p) == g"));
  // Nil itself is still taken where it is allowed.
  Run("PaintEntity(p, nil, 0) EntityParent(c, nil, 1) SetEntityGroup(p, nil)");
  EXPECT_TRUE(True("GetEntityMaterial(p) == nil and GetParent(c) == nil and GetEntityGroup(p) == nil"));
}

TEST_F(SceneScript, AFreedEntityIsAScriptErrorAndTheScriptGoesOn) {
  Run("p = CreatePivot(nil) FreeEntity(p)");
  // A freed entity is refused by both the command form and the method form, each time as an error
  // the script can catch.
  RunFails("PositionEntity(p, Vec3(1, 1, 1), 0)", "the entity has been freed");
  RunFails("p:SetParent(CreatePivot(nil), 0)", "the entity has been freed");
  EXPECT_TRUE(True("EntityExists(p) == 0"));
}

TEST_F(SceneScript, AnEntityHoldsOnlyAMaterialAsItsMaterial) {
  // The scene graph keeps materials as plain objects; the binding still takes nothing
  // but the declared class.
  Run("p = CreatePivot(nil) c = CreatePivot(p) m = NewTMaterial() PaintEntity(p, m, 1)");
  // Painting p with the third argument 1 reaches its child c too, and the material field shows the
  // same m.
  EXPECT_TRUE(True("GetEntityMaterial(c) == m and p.material == m"));
  // Writing an object of another class into the field is refused and leaves m in place.
  RunFails("p.material = c", "is not a TMaterial");
  EXPECT_TRUE(True("p.material == m"));
  // Both the field write and Paint accept nil, each clearing the entity it is given.
  Run("p.material = nil c:Paint(nil, 0)");
  EXPECT_TRUE(True("GetEntityMaterial(p) == nil and GetEntityMaterial(c) == nil"));
}

TEST_F(SceneScript, AScriptedLoopOfUpdatesWithoutFlipLeavesNoGarbageBehind) {
  // Each turn drops two objects; Lua's collector hands them back to the engine's queue,
  // which only a collection empties. The updates collect, so the queue stays bounded.
  GCCollect();
  // Ten turns of 2000 updates each drop two objects, the vector EntityPosition returns and the
  // Vec3, which makes the 40000 the failure message counts. The last UpdateWorld comes after the
  // final collectgarbage, so its collection empties what that call handed back.
  Run("b = CreatePivot(nil)"
      "for turn = 1, 10 do"
      "  for i = 1, 2000 do UpdateWorld(1) local p = EntityPosition(b, 1) local v = Vec3(i, 0, 0) end"
      "  collectgarbage()"
      "end "
      "UpdateWorld(1)");
  // Any count under 10000 shows the queue was emptied along the way instead of holding all 40000.
  EXPECT_LT(GCPending(), 10000) << "40000 objects were dropped";
}

TEST_F(SceneScript, SetWorldNilLeavesNoWorldCurrent) {
  // SetWorld accepts nil, and the world is kept in w so it can be restored.
  Run("w = CurrentWorld() SetWorld(nil)");
  EXPECT_TRUE(True("CurrentWorld() == nil"));
  Run("SetWorld(w)");
  EXPECT_TRUE(True("CurrentWorld() == w and CreatePivot(nil) ~= nil"));
}

// Bad input inside a script call: a Lua error that the protected call catches, naming
// what was wrong, and nothing changed: no entity made or freed, and the case's own
// check still true.
TEST_F(SceneScript, RefusedCallsAreLuaErrorsThatChangeNothing) {
  // Each case holds the setup run first, the refused call, part of the expected error text, and a
  // Lua expression that must still be true afterwards. For example, the two cubes nested under p
  // give it a countrenderableentities of 2, which the write of 2^31 must leave unchanged; the
  // nesting case wraps a table 64 more times than its first level.
  const struct {
    const char* setup;
    const char* call;
    const char* error;
    const char* unchanged;
  } cases[] = {
      // A parent cycle, by command, method or field.
      {"a = CreatePivot() b = CreatePivot(a)", "EntityParent(a, b, 0)", "cannot become a child",
       "GetParent(a) == nil and GetParent(b) == a and CountChildren(b) == 0"},
      {"a = CreatePivot()", "EntityParent(a, a, 1)", "cannot become a child", "GetParent(a) == nil"},
      {"a = CreatePivot() b = CreatePivot(a) c = CreatePivot(b)", "a:SetParent(c, 1)", "cannot become a child",
       "GetParent(a) == nil and GetParent(c) == b"},
      {"a = CreatePivot() b = CreatePivot(a)", "a.parent = b", "cannot become a child", "GetParent(a) == nil"},
      {"g = CreateGroup(nil) h = CreateGroup(g)", "SetGroupParent(g, h)", "cannot become a child",
       "GetGroupParent(h) == g and GetGroupParent(g) ~= h"},
      // A freed entity where a live one is needed.
      {"f = CreatePivot() FreeEntity(f)", "CreatePivot(f)", "CreatePivot: the parent has been freed", "true"},
      {"f = CreatePivot() FreeEntity(f)", "CreateBodyBox(1, 1, 1, f)", "CreateBodyBox: the parent has been freed",
       "true"},
      {"f = CreatePivot() FreeEntity(f) b = CreatePivot()", "EntityParent(b, f, 0)", "has been freed",
       "GetParent(b) == nil"},
      {"f = CreatePivot() FreeEntity(f)", "CopyEntity(f, 1)", "Copy: the entity has been freed", "true"},
      {"f = CreateCube() FreeEntity(f)", "CopyEntity(f, 1)", "Copy: the entity has been freed", "true"},
      {"f = CreateBodyBox(1, 1, 1) FreeEntity(f)", "f:Copy(0)", "Copy: the entity has been freed", "true"},
      {"f = CreateListener(nil) FreeEntity(f)", "CopyEntity(f, 0)", "Copy: the entity has been freed", "true"},
      {"f = CreatePivot() FreeEntity(f)", "f.world = CurrentWorld()", "has been freed", "f.world == nil"},
      // The wrong class, a Null world, an index out of range.
      {"body = CreateBodyBox(1, 1, 1) p = CreatePivot()", "body:CopyTo(p, 0)", "CopyTo: the target is not a body",
       "true"},
      {"p = CreatePivot()", "p.world = nil", "SetWorld: the world is Null", "p.world == CurrentWorld()"},
      {"p = CreatePivot() c = CreatePivot(p)", "GetChild(p, 2)", "List index out of range", "GetChild(p, 1) == c"},
      {"o = CurrentWorld().octree", "o:CreateNode(2, 0, 0)", "CreateNode: child index out of range", "true"},
      // Fields the engine cannot do without, or keeps itself.
      {"p = CreatePivot()", "p.position = nil", "Value for TEntity.position is nil", "p.position ~= nil"},
      {"b = CreateBodyBox(1, 1, 1)", "b.velocity = nil", "Value for TBody.velocity is nil", "b.velocity ~= nil"},
      {"w = CurrentWorld()", "w.cameras = nil", "TWorld.cameras is kept by the engine", "w.cameras ~= nil"},
      {"w = CurrentWorld() l = w.entities", "w.entities = CreateList()", "kept by the engine", "w.entities == l"},
      {"p = CreatePivot()", "p.kids = nil", "TEntity.kids is kept by the engine", "p.kids ~= nil"},
      {"p = CreatePivot() CreateCube(CreateCube(p))", "p.countrenderableentities = 2^31", "kept by the engine",
       "p.countrenderableentities == 2"},
      {"o = CurrentWorld().octree", "o.isleaf = 1", "TOctreeNode.isleaf is kept by the engine", "o.isleaf == 0"},
      // A table nested too deeply names the function and the argument.
      {"d = {1} for i = 1, 64 do d = {d} end p = CreatePivot()", "PositionEntity(p, d, 0)",
       "PositionEntity: argument 2 is nested too deeply.", "true"},
  };
  // All cases share one Lua state, so each setup rebinds the globals it uses. The entity count is
  // taken after the setup so that only the refused call is measured.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Run(c.setup);
    const int entities = world_->entities->Count();
    RunFails(c.call, c.error);
    EXPECT_EQ(world_->entities->Count(), entities);
    // Cases whose whole check is the error and the count use the expression 'true' here.
    EXPECT_TRUE(True(c.unchanged));
  }
}

// Every command that takes a parent refuses a freed one before it makes anything: the
// error names the command, and no entity is left in the world.
TEST_F(SceneScript, AFreedParentIsRefusedBeforeAnythingIsMade) {
  // f is freed once for all cases, while s and r give the surface and model ref commands valid
  // other arguments, so only the parent can be refused.
  Run("f = CreatePivot() FreeEntity(f) s = GetSurface(CreateCube(), 1) r = NewTModelRef()");
  const std::pair<const char*, const char*> cases[] = {
      {"CreatePivot(f)", "CreatePivot"},
      {"CreateBone(f)", "CreateBone"},
      {"CreateListener(f)", "CreateListener"},
      {"CreateMesh(f)", "CreateMesh"},
      {"CreatePlane(f)", "CreatePlane"},
      {"CreateCube(f)", "CreateCube"},
      {"CreateSphere(8, f)", "CreateSphere"},
      {"CreateCylinder(8, 1, f)", "CreateCylinder"},
      {"CreateCone(8, 1, f)", "CreateCone"},
      {"LoadMesh('nowhere.gmf', f, 0)", "LoadMesh"},
      {"LoadModel('nowhere.gmf', f)", "LoadModel"},
      {"r:Instance(f, nil)", "Instance"},
      {"LoadBody('nowhere.phy', f)", "LoadBody"},
      {"CreateBodyPivot(f)", "CreateBodyPivot"},
      {"CreateBodyBox(1, 1, 1, f)", "CreateBodyBox"},
      {"CreateBodySphere(1, f)", "CreateBodySphere"},
      {"CreateBodyTree(s, f)", "CreateBodyTree"},
      {"CreateBodyHull(s, f)", "CreateBodyHull"},
      {"CreateCamera(f)", "CreateCamera"},
      {"CreatePointLight(10, f)", "CreatePointLight"},
      {"CreateEmitter(10, 1000, nil, 0, f)", "CreateEmitter"},
      {"CreateCorona(f)", "CreateCorona"},
  };
  for (const auto& [call, command] : cases) {
    SCOPED_TRACE(call);
    const int entities = world_->entities->Count();
    // The expected error carries the command's own name, so each case checks that the refusal
    // comes from that command.
    RunFails(call, std::string(command) + ": the parent has been freed");
    // An unchanged count shows the refusal came before any entity was made.
    EXPECT_EQ(world_->entities->Count(), entities);
  }
}

TEST_F(SceneScript, WithNoCurrentWorldNothingIsCreated) {
  Run("w = CurrentWorld() SetWorld(nil)");
  const int entities = world_->entities->Count();
  // NewTEntity needs a current world, just like the commands that make typed entities.
  for (const char* call : {"CreatePivot()", "CreateBodyBox(1, 1, 1)", "CreateBodyPivot()", "NewTEntity()"}) {
    SCOPED_TRACE(call);
    RunFails(call, "No current world.");
  }
  EXPECT_EQ(world_->entities->Count(), entities);
  Run("SetWorld(w)");
}

TEST_F(SceneScript, APlainEntityCopiesToNullAndJoinsNoGroup) {
  // NewTEntity() makes an entity without a class of its own: what needs the class does
  // nothing and gives 0 or Null.
  Run("e = NewTEntity() g = CreateGroup(nil)");
  // The classless entity has nothing to copy, so CopyEntity gives nil.
  EXPECT_TRUE(True("CopyEntity(e, 1) == nil"));
  // SetEntityGroup answers 0 yet still sets the group.
  EXPECT_TRUE(True("SetEntityGroup(e, g) == 0 and GetEntityGroup(e) == g"));
  Run("p = CreatePivot() EntityParent(e, p, 0)");
  // The copy of p has no children because its only child, e, copies to nil.
  EXPECT_TRUE(True("CountChildren(CopyEntity(p, 1)) == 0"));
  // CreateWorld makes other current, so SetWorld(home) brings the test's world back before e
  // moves.
  Run("home = CurrentWorld() other = CreateWorld() SetWorld(home)");
  // SetEntityWorld also answers 0, while the field shows that the move happened.
  EXPECT_TRUE(True("SetEntityWorld(e, other) == 0 and e.world == other"));
  Run("FreeWorld(other) SetWorld(home)");
}

TEST_F(SceneScript, StructuralFieldWritesGoThroughTheirOperations) {
  Run("a = CreatePivot() b = CreatePivot() PositionEntity(b, Vec3(1, 0, 0), 0) PositionEntity(a, Vec3(5, 0, 0), 0)");
  // Before this write, b stands at local x 1 and a at world x 5.
  Run("b.parent = a");
  EXPECT_TRUE(True("GetParent(b) == a and CountChildren(a) == 1 and GetChild(a, 1) == b"));
  EXPECT_TRUE(True("b.position.x == 1 and EntityPosition(b, 1).x == 6"));  // the local transform stays
  Run("b.parent = nil");
  EXPECT_TRUE(True("GetParent(b) == nil and CountChildren(a) == 0"));
  Run("home = CurrentWorld() other = CreateWorld() SetWorld(home) b.world = other");
  EXPECT_TRUE(True("b.world == other"));
  EXPECT_EQ(world_->entities->Count(), 1);  // a only
  Run("FreeWorld(other) SetWorld(home)");
}

TEST_F(SceneScript, AVectorComparedWithAnythingElseIsNeitherEqualNorLess) {
  // Entities made before and after the vector: the answer does not follow addresses.
  Run("p = CreatePivot() v = Vec3(1, 2, 3) q = CreatePivot()");
  EXPECT_TRUE(True("not (v == p) and not (v < p) and not (v <= p)"));
  EXPECT_TRUE(True("not (v == q) and not (v < q) and not (v <= q)"));
  EXPECT_TRUE(True("v == Vec3(1, 2, 3) and v < Vec3(2, 2, 3)"));
}

TEST_F(SceneScript, TickCountersWrapAtTheEndOfTheIntRange) {
  // UpdateWorld(0) still adds one tick, so the largest int, 2147483647, becomes -2147483648
  // instead of going past the int range.
  Run("w = CurrentWorld() w.updateticks = 2147483647 UpdateWorld(0)");
  EXPECT_EQ(Number("w.updateticks"), -2147483648.0);
}

}  // namespace
}  // namespace gh::test
