// The entity commands as a script in the running application uses them: every command
// of the set with its edge cases (distances, copies of local values, keys, the space
// transforms, targets, groups, freed entities), and bad arguments as Lua errors that
// pcall catches.
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "support/script_checks.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

// One script runs the whole command set inside the application, so a failure is named by its check
// label rather than by a test. A bad argument is wrapped in fails, where the Lua error is caught
// and counts as a passing check instead of ending the script. The checks include keys that fold
// case, an empty value that removes a key, copied keys that keep the receiver's class, and a freed
// c1 that leaves p childless and is refused like a nil entity.
TEST(EntityCommandsApp, EveryCommandWithItsEdgeCases) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // The helpers the script calls are put in front of it, and the checks lean on worked numbers. b
  // at (3, 4, 0) lies 5 from a at the origin. The child scaled 3, 1, 1 under a parent scaled 2
  // reads 6, 2, 2 as its world scale. Its local 30 degree roll gives |w| = cos 15 degrees. A move
  // of (0, 0, 2) followed by a translation of (1, 0, 0) lands at (1, 0, 2), and two 45 degree
  // turns make 90.
  app.WriteStart(std::string(test::kScriptChecks) + R"(
    -- Pivots, distances, existence
    local a, b = CreatePivot(nil), CreatePivot(nil)
    check('pivot class key', GetEntityKey(a, 'class', '') == 'Pivot')
    check('pivot root', GetParent(a) == nil and GetEntityGroup(a) == nil and GetEntityClass(a) == 2048)
    PositionEntity(b, Vec3(3, 4, 0), 1)
    check('distance', near(EntityDistance(a, b), 5))
    check('exists', EntityExists(a) == 1 and EntityExists(nil) == 0)
    local bone = CreateBone(a)
    check('bone', GetEntityClass(bone) == 64 and GetParent(bone) == a and GetEntityClass(CreateBone(nil)) == 64)
    FreeEntity(bone)

    -- Local and global transforms of a child
    local parent = CreatePivot(nil)
    PositionEntity(parent, Vec3(10, 0, 0), 0)
    RotateEntity(parent, Vec3(0, 90, 0), 0)
    ScaleEntity(parent, Vec3(2, 2, 2))
    local child = CreatePivot(parent)
    PositionEntity(child, Vec3(1, 0, 0), 0)
    RotateEntity(child, Vec3(0, 0, 30), 0)
    ScaleEntity(child, Vec3(3, 1, 1))
    check('local position', vnear(EntityPosition(child, 0), 1, 0, 0))
    check('global position', near(EntityPosition(child, 1).y, 0) and not vnear(EntityPosition(child, 1), 1, 0, 0))
    check('local rotation', vnear(EntityRotation(child, 0), 0, 0, 30))
    check('scale is local', vnear(EntityScale(child), 3, 1, 1))
    local q = EntityQuat(child)
    check('quat is local', near(math.abs(q.w), math.cos(math.rad(15))))
    PositionEntity(child, Vec3(4, 5, 6), 1)
    check('global placement', vnear(EntityPosition(child, 1), 4, 5, 6))
    check('global rotation', vnear(EntityRotation(parent, 1), 0, 90, 0))
    -- The same through the methods: new vectors of local or world values.
    local gp = child:GetPosition(1)
    check('method position', vnear(gp, 4, 5, 6) and vnear(child:GetPosition(0), EntityPosition(child, 0).x, EntityPosition(child, 0).y, EntityPosition(child, 0).z))
    gp.x = 99
    check('method position is a copy', near(child:GetPosition(1).x, 4))
    check('method rotation', vnear(parent:GetRotation(1), 0, 90, 0) and vnear(child:GetRotation(0), EntityRotation(child, 0).x, EntityRotation(child, 0).y, EntityRotation(child, 0).z))
    check('method scale', vnear(child:GetScale(0), 3, 1, 1) and vnear(child:GetScale(1), 6, 2, 2))

    -- Moves, turns and alignment
    local m = CreatePivot(nil)
    MoveEntity(m, Vec3(0, 0, 2), 0)
    TranslateEntity(m, Vec3(1, 0, 0), 1)
    check('move and translate', vnear(EntityPosition(m, 1), 1, 0, 2))
    TurnEntity(m, Vec3(0, 45, 0), 0)
    TurnEntity(m, Vec3(0, 45, 0), 0)
    check('turn', vnear(EntityRotation(m, 0), 0, 90, 0))
    AlignToVector(m, Vec3(0, 1, 0), 3, 1, 0)
    local k = TFormVector(Vec3(0, 0, 1), m, nil)
    check('align z to up', vnear(k, 0, 1, 0))
    local target = CreatePivot(nil)
    PositionEntity(target, Vec3(1, 0, 12), 1)
    PointEntity(m, target, 3, 1, 0)
    check('point at', vnear(TFormNormal(Vec3(0, 0, 1), m, nil), 0, 0, 1))
    local pm = CreatePivot(nil)
    PositionEntity(pm, Vec3(1, 0, 2), 1)
    pm:Point(target, 3, 1, 0)
    check('point method', vnear(TFormNormal(Vec3(0, 0, 1), pm, nil), 0, 0, 1))
    check('point nil', fails(pm.Point, pm, nil, 3, 1, 0))
    local mat = GetEntityMatrix(m)
    mat.tx = 7
    check('matrix is a copy', near(GetEntityMatrix(m).tx, 1))
    SetEntityMatrix(m, mat)
    check('set matrix', near(EntityPosition(m, 1).x, 7))

    -- Hierarchy
    local p = CreatePivot(nil)
    local c1, c2 = CreatePivot(p), CreatePivot(nil)
    EntityParent(c2, p, 1)
    SetEntityKey(c2, 'Name', 'Second')
    check('children', CountChildren(p) == 2 and GetChild(p, 1) == c1 and GetChild(p, 2) == c2)
    check('find child', FindChild(p, 'Second') == c2 and FindChild(p, 'Third') == nil)
    check('child out of range', fails(GetChild, p, 3))
    EntityParent(c2, nil, 0)
    check('unparent', GetParent(c2) == nil and CountChildren(p) == 1)
    check('parent cycle', fails(EntityParent, p, c1, 0))

    -- Keys
    SetEntityKey(a, 'Health', '100')
    check('keys fold case', GetEntityKey(a, 'HEALTH', '') == '100' and GetEntityKey(a, 'mana', 'none') == 'none')
    SetEntityKey(a, 'health', '')
    check('empty value removes', GetEntityKey(a, 'health', 'gone') == 'gone')
    local cube = CreateCube(nil)
    SetEntityKey(cube, 'name', 'box')
    CopyEntityKeys(cube, b)
    check('copied keys keep the class', GetEntityKey(b, 'class', '') == 'Pivot' and GetEntityKey(b, 'name', '') == 'box')

    -- Properties
    EntityType(p, 3, 1)
    check('type recursive', GetEntityType(p) == 3 and GetEntityType(c1) == 3)
    EntityColor(a, Vec4(0.5, 0.25, 1, 0.75))
    local col = GetEntityColor(a)
    check('colour with alpha', near(col.x, 0.5) and near(col.w, 0.75))
    col.x = 0
    check('colour is a copy', near(GetEntityColor(a).x, 0.5))
    EntityOrder(a, 4, 0)
    check('order', a.order == 4)
    p:SetOrder(-2, 1)
    check('order recursive', p.order == -2 and c1.order == -2)
    EntityViewRange(p, 3, 1)
    check('view range', p.viewdistance == 3 and c1.viewdistance == 3)
    EntityViewRange(a, 99, 0)
    local mat2 = CreateMaterial()
    PaintEntity(p, mat2, 1)
    check('paint', GetEntityMaterial(c1) == mat2)
    PaintEntity(p, nil, 0)
    check('paint nil', GetEntityMaterial(p) == nil)
    EntityShadowRange(p, 20, 1)
    EntityShadowMode(p, 0, 1)
    check('shadow mode', p.castshadows == 0 and c1.castshadows == 0)
    EntityOcclusionMode(p, 1, 1)
    HideEntity(p)
    check('hidden', EntityHidden(p) == 1 and EntityHidden(c1) == 1)
    ShowEntity(p)
    check('shown', EntityHidden(c1) == 0)
    SetEntityUserData(a, b)
    check('user data', GetEntityUserData(a) == b)
    local box = GetEntityAABB(cube)
    box.x0 = 100
    check('box is a copy', GetEntityAABB(cube).x0 < 0)
    check('message', SendEntityMessage(a, 'hello', nil, 0) == 0 and SendEntityMessage(a, 'later', b, 1000) == 0)

    -- Groups, targets, worlds
    local g = CreateGroup(nil)
    SetEntityGroup(cube, g)
    check('group', GetEntityGroup(cube) == g)
    SetEntityGroup(cube, nil)
    SetEntityTarget(a, b, 0)
    SetEntityTarget(a, b, 15)
    check('targets', GetEntityTarget(a, 0) == b and GetEntityTarget(a, 15) == b)
    SetEntityTarget(a, b, 16)
    check('target out of range', GetEntityTarget(a, 16) == nil and GetEntityTarget(a, -1) == nil)
    SetEntityTarget(a, nil, 0)
    check('target cleared', GetEntityTarget(a, 0) == nil)
    local here = CurrentWorld()
    local there = CreateWorld()
    local mover = CreatePivot(nil)
    SetWorld(here)
    SetEntityWorld(mover, here)
    check('entity world', mover.world == here)
    FreeWorld(there)
    SetWorld(here)

    -- Copies, sounds and freeing
    local copy = CopyEntity(p, 1)
    check('copy', GetEntityClass(copy) == 2048 and CountChildren(copy) == 1)
    check('no sound', fails(EmitSound, a, nil, 10, 1, 0))
    FreeEntity(c1)
    check('freed', EntityExists(c1) == 0 and CountChildren(p) == 0)
    check('freed refuses', fails(PositionEntity, c1, Vec3(1, 1, 1), 0))
    check('nil entity', fails(PositionEntity, nil, Vec3(1, 1, 1), 0))

    -- Space transforms
    check('tform point world', vnear(TFormPoint(Vec3(1, 0, 0), nil, nil), 1, 0, 0))
    check('tform point of entity', vnear(TFormPoint(Vec3(0, 0, 0), b, nil), 3, 4, 0))
    check('tform point back', vnear(TFormPoint(Vec3(3, 4, 1), nil, b), 0, 0, 1))
    check('tform vector ignores translation', vnear(TFormVector(Vec3(0, 0, 1), b, nil), 0, 0, 1))
    check('tform normal unit', near(TFormNormal(Vec3(0, 0, 5), parent, nil):Length(), 1))
    check('tform normal zero', vnear(TFormNormal(Vec3(0, 0, 0), parent, nil), 0, 0, 0))
    local tq = TFormQuat(Quat(1, 0, 0, 0), nil, nil, nil)
    check('tform quat copy', near(tq.w, 1) or near(tq.x, 1))
    local plane = Plane(0, 1, 0, -2)
    local moved = TFormPlane(plane, nil, nil)
    check('tform plane', near(moved.d, 2) and near(plane.d, 2) and not rawequal(moved, plane))
    Print('done ' .. failures)
  )");
  // From (1, 0, 2), the target at (1, 0, 12) lies straight along +z, so after pointing, the z axes
  // of m and pm map to (0, 0, 1). b's origin maps to (3, 4, 0), and (3, 4, 1) maps back into b's
  // space as (0, 0, 1). Target slots 0 and 15 hold an entity, while slots 16 and -1 read nil. p's
  // copy has one child because c2 was unparented first. The script changes each returned vector,
  // matrix, colour and box to show that the entity's own value stays the same.
  AppResult r = app.Run();
  // The script's last statement prints done with the failures count, a line it reaches only when
  // no error escaped a fails wrapper.
  test::ExpectScriptChecksPassed(r);
}

}  // namespace
}  // namespace gh
