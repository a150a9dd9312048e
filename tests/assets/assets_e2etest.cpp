// Scripts building, editing, saving and painting meshes in the running program.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

TEST(AssetsScripts, MeshesAndSurfacesFromScripts) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // The whole check is this one Lua script. Each assert raises a Lua error when it fails, and the
  // error ends the script. So Print('meshes done') on its last line runs only if every earlier
  // assert held, and the log check below depends on that. The pcall lines are different: they
  // expect a Lua error from bad input and catch it, so the script keeps going.
  app.WriteStart(R"(
    local m = CreateMesh()
    assert(CountSurfaces(m) == 0 and m:CountSurfaces() == 0 and MeshName(m) == '')
    local s = CreateSurface(m)
    assert(m:GetSurface(1) == s and GetSurface(m, 1) == s and FindSurface(m, nil) == s)
    assert(s:AddVertex(Vec3(0, 0, 0)) == 0)
    assert(s:AddVertex(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec2(1, 0)) == 1)
    assert(s:AddVertex(Vec3(0, 0, 1), nil, Vec2(0, 1), nil) == 2)
    assert(AddTriangle(s, 0, 2, 1) == 0 and s:AddTriangle(0, 1, 2) == 1)
    assert(CountVertices(s) == 3 and CountTriangles(s) == 2 and s:CountTriangles() == 2)
    assert(TriangleVertex(s, 0, 1) == 2 and s:TriangleVertex(1, 2) == 2)
    -- Numbers out of range read defaults and change nothing.
    assert(TriangleVertex(s, 5, 0) == 0 and GetVertexPosition(s, 99).x == 0)
    SetVertexPosition(s, -1, Vec3(9, 9, 9))
    assert(s.aabb.x1 == 1)
    SetVertexColor(s, 1, Vec4(1, 0.5, 0, 1))
    local c = GetVertexColor(s, 1)
    assert(c.x == 1 and math.abs(c.y - 127 / 255) < 1e-6 and c.w == 1)
    assert(GetVertexColor(s, 0).x == 1)
    assert(GetVertexNormal(s, 1).y == 1 and GetVertexTexCoords(s, 2, 0).y == 1)
    SetVertexTexCoords(s, 0, Vec2(0.5, 0.5), 1)
    assert(s:GetVertexTexCoords(0, 1).x == 0.5)
    assert(GetSurfaceMaterial(s) == nil and s.material == nil)
    assert(PaintSurface(s, nil) == 0)
    UpdateMesh(m)
    local hit = Vec3(0, 0, 0)
    assert(s:RayCast(Vec3(0.2, 1, 0.2), Vec3(0.2, -1, 0.2), hit, nil, 0, 1) > 0 and hit.y == 0)

    -- A record saved and read back, into the same mesh.
    assert(s:Save('square.rec') == 1)
    local back = LoadSurface('square.rec', m)
    assert(back and CountSurfaces(m) == 2 and CountTriangles(back) == 2)
    assert(LoadSurface('missing.rec', m) == nil and CountSurfaces(m) == 2)
    local loose = LoadSurface('square.rec', nil)
    assert(loose and CountVertices(loose) == 3)

    -- Primitives, transforms, bodies and decals.
    local cube = CreateCube()
    assert(CountVertices(GetSurface(cube, 1)) == 24)
    assert(CreateSphere(1, nil) == nil and CreateSphere(101, nil) == nil and CreateCone(2, 0, nil) == nil)
    assert(CreateCylinder(0, 0, nil) == nil)
    assert(CreateSphere() == nil and CreateCylinder() == nil)  -- arguments left out are 0
    assert(CountSurfaces(CreateCylinder(8, 1, cube)) == 2)
    assert(CountTriangles(GetSurface(CreateSphere(8), 1)) == 224)
    TranslateMesh(cube, Vec3(0, 1, 0))
    ScaleMesh(cube, Vec3(2, 2, 2))
    RotateMesh(cube, Vec3(0, 45, 0))
    FlipMesh(cube)
    BoxMapMesh(cube, nil, nil)
    local body = CreateBodyTree(GetSurface(cube, 1))
    assert(body and CreateBodyHull(s) == nil)
    body.surface = s
    assert(body.surface == s)
    assert(not pcall(function() body.surface = cube end))
    local plane = CreatePlane()
    local decal = CreateDecal(GetSurface(plane, 1), Vec3(0, 0, 0), 0.5, 0)
    assert(decal and CountVertices(GetSurface(decal, 1)) == 6)
    assert(CreateDecal(nil, Vec3(0, 0, 0), 1, 0) == nil)
    local into = CreateMesh()
    AddMesh(plane, into)
    assert(CountSurfaces(into) == 1)

    -- Slices, planes and the constructor globals.
    local front, back2 = NewTSurface(), NewTSurface()
    assert(GetSurface(plane, 1):Slice(Plane(1, 0, 0, 0), front, back2, 0) == 1)
    assert(CountTriangles(front) + CountTriangles(back2) == 6)
    assert(NewTMesh():CountSurfaces() == 0)
    -- A world plane below the mesh (y = -5) and one above it (y = 5).
    assert(m:IntersectsPlane(Plane(0, 1, 0, 5)) == 1)
    assert(m:IntersectsPlane(Plane(0, 1, 0, -5)) == -1)

    -- Bad input is a Lua error the script can catch.
    assert(not pcall(CountVertices, nil))
    assert(not pcall(GetSurface, m, 0))
    assert(not pcall(UpdateMesh))
    assert(not pcall(function() s:AddVertex(nil) end))
    cube:Free()
    assert(not pcall(UpdateMesh, cube))
    Print('meshes done')
  )");
  test::AppResult r = app.Run();
  // Each expectation streams r, so a failure message shows the run's result next to the check that
  // failed.
  EXPECT_EQ(r.exitCode, 0) << r;
  // This is the proof that the script reached its end. An exit code of 0 alone does not show that
  // every assert passed.
  EXPECT_TRUE(r.LogHas("meshes done")) << r;
  // This warning comes from LoadSurface('missing.rec', m) in the script. That call must return nil
  // and leave the surface count at 2, and it must still log why the load failed, naming the file.
  EXPECT_TRUE(r.LogHas("Warning: Failed to load surface \"missing.rec\": it cannot be opened.")) << r;
}

// The first paint call starts at the pivot and reaches meshes two levels down. The script's own
// comment says distances are truncated before they are compared with the radius. Worked case with
// radius 3: 2.9 becomes 2, which is below 3, so that vertex is painted. 3.0 stays 3, which is not
// below 3, so it is left alone.
TEST(AssetsScripts, PaintVerticesColoursTheMeshesOfAHierarchy) {
  GH_REQUIRE_DISPLAY();
  test::AppFolder app;
  // Painted vertices take the colour (1, 0, 0, 1), so their y channel reads 0. Unpainted vertices
  // keep y = 1.
  app.WriteStart(R"(
    local root = CreatePivot()
    local m = CreateMesh(root)
    local s = CreateSurface(m)
    s:AddVertex(Vec3(2.9, 0, 0))
    s:AddVertex(Vec3(3, 0, 0))
    s:AddVertex(Vec3(0, 0, 0))
    local deeper = CreateMesh(m)
    local t = CreateSurface(deeper)
    t:AddVertex(Vec3(0, 1, 0))
    -- Radius 3: distance 2.9 truncates to 2 and is painted; 3.0 is not.
    PaintVertices(root, 0, 0, 0, 1, 0, 0, 1, 3)
    local function red(surface, i) return GetVertexColor(surface, i).y end
    Print('painted ' .. red(s, 0) .. ' ' .. red(s, 1) .. ' ' .. red(s, 2) .. ' ' .. red(t, 0))
    PaintVertices(m, 0, 0, 0, 0, 0, 1, 1, 0)
    Print('radius 0 ' .. GetVertexColor(s, 2).z)
    assert(not pcall(PaintVertices, m, 0, 0, 0, 1, 1, 1, 1))
    PaintVertices(Vec3(0, 0, 0), 0, 0, 0, 1, 1, 1, 1, 5)  -- no entity: nothing to paint
    Print('paint done')
  )");
  test::AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  // The expected lines decode as follows. "painted 0 1 0 0" means the 2.9 vertex, the origin and
  // the deeper mesh's vertex were painted, and the 3.0 vertex was not. "radius 0 0" means a radius
  // of 0 leaves even the vertex at the centre unpainted: its z is still 0, when blue paint would
  // have set it to 1. The pcall without a radius must fail, or the script stops before "paint
  // done".
  EXPECT_TRUE(r.LogHasInOrder({"painted 0 1 0 0", "radius 0 0", "paint done"})) << r;
}

}  // namespace
}  // namespace gh
