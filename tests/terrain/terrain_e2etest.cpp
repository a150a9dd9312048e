// The terrain commands and TTerrain's members from a script in a running application.
#include <gtest/gtest.h>

#include "support/app_runner.h"
#include "support/script_checks.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

// Runs one script in the application. The Lua text is kScriptChecks followed by checks that use
// check and failures without defining them. The script ends by printing "done" with its failure
// count. Worked values: 0.5 is stored as the 16-bit sample 32767, so TerrainHeight reads 32767 /
// 65535. World coordinates are grid coordinates less R / 2, so sample (10, 10) of a 128 terrain
// lies at (10 - 64, 10 - 64). Its elevation is that height times the altitude 500.
TEST(TerrainScripts, CommandsAndMembers) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // A 128 terrain saves as 2 * 128 * 128 = 32768 bytes of ".raw". A ".r16" save returns 0 and
  // leaves no file. Zeroing sample (10, 10) before loading the ".raw" back shows that the load
  // restored it (above 0.49). The sector checks follow from two sectors per side: column 64 lies
  // on a seam, and point (64, 64) touches four sectors. failsWith passes only when f raises and
  // the message holds text. With text "" only the raising counts, since a plain find of "" always
  // succeeds.
  app.WriteStart(std::string(test::kScriptChecks) + R"(
-- f raises an error that holds text.
local function failsWith(f, text, what)
  local ok, err = pcall(f)
  check(what .. ": " .. tostring(err), not ok and string.find(tostring(err), text, 1, true) ~= nil)
end

local t = CreateTerrain(128)
check("a terrain", t ~= nil and t:GetClass() == 16 and t:GetKey("class", "") == "Terrain")
check("its fields", t.resolution == 128 and t.sectors == 2 and t.size == 128 and t.detaillevels == 5)
check("its defaults", t.LODDistance == 150 and t.meterspertile == 1 and t.castshadows == 0)
check("the heightmap format", t.heightmapformat == 0x8818)
check("SetTerrainHeight gives 0", SetTerrainHeight(t, 10, 10, 0.5) == 0)
check("TerrainHeight", math.abs(TerrainHeight(t, 10, 10) - 32767 / 65535) < 1e-7)
check("TerrainElevation", math.abs(TerrainElevation(t, 10 - 64, 10 - 64) - 32767 / 65535 * 500) < 1e-3)
check("outside the terrain", TerrainElevation(t, 1000, 0) == 0)
check("layer 0 has no weight", BlendTerrainTexture(t, 5, 5, 1, 0) == 0)
check("UpdateTerrainNormals", UpdateTerrainNormals(t, -1, 0, 0, 0) == 0)
check("no r16 saving", SaveTerrainHeightmap(t, "x.r16") == 0 and io.open("x.r16", "rb") == nil)
check("raw saving", SaveTerrainHeightmap(t, "x.raw") == 1)
local f = io.open("x.raw", "rb")
check("2 R^2 bytes", f and #f:read("*a") == 2 * 128 * 128)
if f then f:close() end
SetTerrainHeight(t, 10, 10, 0)
check("loaded back", LoadTerrainHeightmap(t, "x.raw") == 1 and TerrainHeight(t, 10, 10) > 0.49)
check("alpha map file", SaveTerrainAlphamap(t, "a.dds") == 1 and LoadTerrainAlphaMap(t, "a.dds") == 1)
check("a missing alpha map", LoadTerrainAlphaMap(t, "none.dds") == 0)

failsWith(function() SetTerrainTextureScale(t, 2, 5) end, "Invalid terrain layer index.", "layer 5")
failsWith(function() SetTerrainTextureConstraints(t, 0, 90, 0, 1, -1) end, "Invalid terrain layer index.", "layer -1")
failsWith(function() SetTerrainTexture(t, nil, 2, 0) end, "Invalid terrain texture index.", "texture index 2")
check("a nil texture clears the slot", SetTerrainTexture(t, nil, 0, 1) == 0)
failsWith(function() TerrainHeight(nil, 1, 1) end, "TTerrain", "a nil terrain")
check("layer settings", SetTerrainTextureRotation(t, 45, 1) == 0 and SetTerrainTextureMappingMode(t, 1, 2) == 0)
check("TerrainDetail", TerrainDetail(1) == 0)
TerrainDetail(0)

local v = t:CalcNormal(0, 0)
check("CalcNormal", math.abs(v.y - 1) < 1e-6)
local n = NewVec3()
check("GetNormal", t:GetNormal(3, 3, n) == 0 and math.abs(n.y - 1) < 1e-6)
check("sectors", t:VertexIsSeam(64, 3) == 1 and t:GetSectorAtPoints(64, 64, {}) == 4)
check("tiles", t:SetTileVisibility(64, 64, 0, 1) == 0 and t.counthiddentiles == 1 and t:GetTileVisibility(64, 64) == 0)
check("the tile under a point", t:GetVisibilityAtPoint(0, 0) == 0)
check("a terrain is its own copy", t:Copy(0) == t)
local p, q = NewVec3(), NewVec3()
check("RayCast", t:RayCast(Vec3(20, 100, 20), Vec3(20, -100, 20), p, q, 0, 1) == 1 and math.abs(p.y) < 1e-4)
failsWith(function() t.resolution = 64 end, "resolution", "resizing a made terrain")
failsWith(function() return t.sector end, "multidimension", "reading sector")
failsWith(function() t.sectors = 3 end, "", "a count is the engine's")

local u = NewTTerrain()
check("a plain terrain", u.resolution == 0 and u.scale.y == 500 and u.material ~= nil)
u.resolution = 64
check("initialised by hand", u:Initialize() == 0 and u.sectors == 1 and u.normaltexture ~= nil)
u:Free()
failsWith(function() TerrainHeight(u, 1, 1) end, "freed", "a freed terrain")
check("resolution 0", CreateTerrain(0) == nil)
Print('done ' .. failures)
)");
  // Runs the application on the folder's start script. r carries what the run gave back to the
  // shared helper that judges the checks.
  AppResult r = app.Run();
  test::ExpectScriptChecksPassed(r);
}


// The methods that edit, read back, repaint and relink a terrain, called the way a
// script calls them.
TEST(TerrainScripts, MethodsEditReadAndRelink) {
  // The terrain keeps its own matrix. After SetPositionf(5, 5, 5, 1), UpdateMatrix leaves tx at
  // -32 (half the 64 side) and ty at 0, and SetParent to a pivot keeps that tx. The entity box
  // spans x -32..32 and reaches 500 in y.
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  // On a 64 terrain the centre offset is 32, so sample (10, 12) is read at (10 - 32, 12 - 32) with
  // elevation 0.25 * 500 = 125. Scalet(2) makes it 0.5. Translatet(0.1) lifts it to 0.6 and the
  // untouched (0, 0) to 0.1. Zeroing the sample without upload and then calling GetHeightmap
  // brings 0.6 back, so the GPU copy holds what UpdateHeightmap sent. InitPhysics zeroes the CPU
  // heights but keeps the hidden tile, and GetHeightmap restores the heights again.
  app.WriteStart(std::string(test::kScriptChecks) + R"(
tolerance = 1e-3

local t = CreateTerrain(64)
check("SetHeight and GetHeight", t:SetHeight(10, 12, 0.25, 1) == 0 and near(t:GetHeight(10, 12), 0.25))
check("GetElevation", math.abs(t:GetElevation(10 - 32, 12 - 32) - 0.25 * 500) < 0.01)
check("Scalet", t:Scalet(2) == 0 and near(t:GetHeight(10, 12), 0.5))
check("Translatet", t:Translatet(0.1) == 0 and near(t:GetHeight(0, 0), 0.1) and near(t:GetHeight(10, 12), 0.6))
check("noise of no strength", t:AddNoise(0, 1) == 0 and near(t:GetHeight(10, 12), 0.6))
check("uploads", t:UpdateHeightmap(-1, -1, 1, 1) == 0 and t:UpdateNormals(-1, -1, 1, 1) == 0)
t:SetHeight(10, 12, 0, 0)
check("GetHeightmap reads the uploaded copy back", t:GetHeightmap(-1, -1, 1, 1) == 0 and near(t:GetHeight(10, 12), 0.6))
check("bounds", t:UpdateSectorAABBs() == 0 and t:UpdateAABB() == 0)
check("the entity box", near(t.aabb.y1, 500) and near(t.aabb.x0, -32) and near(t.aabb.x1, 32))
t:SetPositionf(5, 5, 5, 1)
check("a terrain's matrix is its own", t:UpdateMatrix(0) == 0 and near(t.mat.tx, -32) and near(t.mat.ty, 0))
check("SetNewtonBodyMatrix and Reset", t:SetNewtonBodyMatrix() == 0 and t:Reset() == 0)

check("SaveHeightmap", t:SaveHeightmap("h.raw", 0) == 1 and t:SaveHeightmap("h.r16", 0) == 0)
t:SetHeight(10, 12, 0, 0)
check("LoadHeightmap", t:LoadHeightmap("h.raw") == 1 and near(t:GetHeight(10, 12), 0.6))
check("a missing heightmap", t:LoadHeightmap("missing.raw") == 0)

check("SetAlpha", t:SetAlpha(3, 4, 1, 2) == 0 and t:SetAlpha(-1, 0, 0.5, 1) == 0)
check("ShiftAlphaChannelsLeft", t:ShiftAlphaChannelsLeft(1) == 0)
check("GetAlphamap", t:GetAlphamap() ~= nil)
check("SaveAlphaMap", t:SaveAlphaMap("a.png") == 1 and t:SaveAlphaMap("a.gif") == 0)
check("GenerateColorMap", t:GenerateColorMap(32) == 0 and t.colormapbuffer ~= nil)

check("a hidden tile", t:SetTileVisibility(5, 6, 0, 0) == 0 and t.visibilitytexture ~= nil)
check("UpdateVisibilityTexture", t:UpdateVisibilityTexture(-1, -1, -1, -1) == 0 and t:GetTileVisibility(5, 6) == 0)
check("GetVisibilityAtPoint", t:GetVisibilityAtPoint(5 - 32, 6 - 32) == 0 and t:GetVisibilityAtPoint(0, 0) == 1)
check("InitPhysics keeps the tiles, not the heights", t:InitPhysics() == 0 and t:GetTileVisibility(5, 6) == 0 and t:GetHeight(10, 12) == 0)
t:GetHeightmap(-1, -1, 1, 1)
check("the heights from the uploaded copy", near(t:GetHeight(10, 12), 0.6))
t:SetTileVisibility(5, 6, 1, 1)
check("shown again", t.visibilitytexture == nil and t.counthiddentiles == 0)

local cam = CreateCamera()
check("Culled", t:Culled(cam) == 0)
local batch = t:DetermineVisibleSectors(cam)
check("DetermineVisibleSectors", batch ~= nil and batch == t.terrainbatch)
local pivot = CreatePivot()
check("SetParent keeps the matrix", t:SetParent(pivot, 0) == 0 and t.parent == pivot and near(t.mat.tx, -32))
check("no parent", t:SetParent(nil, 0) == 0 and t.parent == nil)
check("AddToGroup", t:AddToGroup(CreateGroup(nil)) ~= nil)
check("Free", t:Free() == 0)
-- On a freed terrain each method raises, naming itself, as the command of its work does.
for _, case in ipairs({
  {"SetHeight", function() return t:SetHeight(1, 1, 0.5, 1) end, function() return SetTerrainHeight(t, 1, 1, 0.5, 1) end},
  {"GetHeight", function() return t:GetHeight(1, 1) end, function() return TerrainHeight(t, 1, 1) end},
  {"GetElevation", function() return t:GetElevation(0, 0) end, function() return TerrainElevation(t, 0, 0) end},
  {"UpdateNormals", function() return t:UpdateNormals(-1, -1, 1, 1) end, function() return UpdateTerrainNormals(t, -1, -1, 1, 1) end},
  {"SetAlpha", function() return t:SetAlpha(1, 1, 1, 1) end, function() return BlendTerrainTexture(t, 1, 1, 1, 1) end},
}) do
  local ok, err = pcall(case[2])
  local commandOk = pcall(case[3])
  check(case[1] .. " on a freed terrain: " .. tostring(err),
        not ok and string.find(tostring(err), case[1] .. ": the terrain has been freed", 1, true) ~= nil and not commandOk)
end
Print('done ' .. failures)
)");
  // The closing loop covers SetHeight, GetHeight, GetElevation, UpdateNormals and SetAlpha. For
  // each, a freed terrain must make the method raise "<name>: the terrain has been freed" and must
  // make the matching command fail as well.
  AppResult r = app.Run();
  test::ExpectScriptChecksPassed(r);
}

}  // namespace
}  // namespace gh
