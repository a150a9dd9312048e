// The terrain commands and TTerrain's members from a script in a running application.
#include <gtest/gtest.h>

#include "support/app_runner.h"

namespace gh {
namespace {

using test::AppFolder;
using test::AppResult;

TEST(TerrainScripts, CommandsAndMembers) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.WriteStart(R"(
local function check(ok, what) if not ok then Print("FAIL " .. what) end end
local function fails(f, text, what)
  local ok, err = pcall(f)
  check(not ok and string.find(tostring(err), text, 1, true) ~= nil, what .. ": " .. tostring(err))
end

local t = CreateTerrain(128)
check(t ~= nil and t:GetClass() == 16 and t:GetKey("class", "") == "Terrain", "a terrain")
check(t.resolution == 128 and t.sectors == 2 and t.size == 128 and t.detaillevels == 5, "its fields")
check(t.LODDistance == 150 and t.meterspertile == 1 and t.castshadows == 0, "its defaults")
check(t.heightmapformat == 0x8818, "the heightmap format")
check(SetTerrainHeight(t, 10, 10, 0.5) == 0, "SetTerrainHeight gives 0")
check(math.abs(TerrainHeight(t, 10, 10) - 32767 / 65535) < 1e-7, "TerrainHeight")
check(math.abs(TerrainElevation(t, 10 - 64, 10 - 64) - 32767 / 65535 * 500) < 1e-3, "TerrainElevation")
check(TerrainElevation(t, 1000, 0) == 0, "outside the terrain")
check(BlendTerrainTexture(t, 5, 5, 1, 0) == 0, "layer 0 has no weight")
check(UpdateTerrainNormals(t, -1, 0, 0, 0) == 0, "UpdateTerrainNormals")
check(SaveTerrainHeightmap(t, "x.r16") == 0 and io.open("x.r16", "rb") == nil, "no r16 saving")
check(SaveTerrainHeightmap(t, "x.raw") == 1, "raw saving")
local f = io.open("x.raw", "rb")
check(f and #f:read("*a") == 2 * 128 * 128, "2 R^2 bytes")
if f then f:close() end
SetTerrainHeight(t, 10, 10, 0)
check(LoadTerrainHeightmap(t, "x.raw") == 1 and TerrainHeight(t, 10, 10) > 0.49, "loaded back")
check(SaveTerrainAlphamap(t, "a.dds") == 1 and LoadTerrainAlphaMap(t, "a.dds") == 1, "alpha map file")
check(LoadTerrainAlphaMap(t, "none.dds") == 0, "a missing alpha map")

fails(function() SetTerrainTextureScale(t, 2, 5) end, "Invalid terrain layer index.", "layer 5")
fails(function() SetTerrainTextureConstraints(t, 0, 90, 0, 1, -1) end, "Invalid terrain layer index.", "layer -1")
fails(function() SetTerrainTexture(t, nil, 2, 0) end, "Invalid terrain texture index.", "texture index 2")
check(SetTerrainTexture(t, nil, 0, 1) == 0, "a nil texture clears the slot")
fails(function() TerrainHeight(nil, 1, 1) end, "TTerrain", "a nil terrain")
check(SetTerrainTextureRotation(t, 45, 1) == 0 and SetTerrainTextureMappingMode(t, 1, 2) == 0, "layer settings")
check(TerrainDetail(1) == 0, "TerrainDetail")
TerrainDetail(0)

local v = t:CalcNormal(0, 0)
check(math.abs(v.y - 1) < 1e-6, "CalcNormal")
local n = NewVec3()
check(t:GetNormal(3, 3, n) == 0 and math.abs(n.y - 1) < 1e-6, "GetNormal")
check(t:VertexIsSeam(64, 3) == 1 and t:GetSectorAtPoints(64, 64, {}) == 4, "sectors")
check(t:SetTileVisibility(64, 64, 0, 1) == 0 and t.counthiddentiles == 1 and t:GetTileVisibility(64, 64) == 0, "tiles")
check(t:GetVisibilityAtPoint(0, 0) == 0, "the tile under a point")
check(t:Copy(0) == t, "a terrain is its own copy")
local p, q = NewVec3(), NewVec3()
check(t:RayCast(Vec3(20, 100, 20), Vec3(20, -100, 20), p, q, 0, 1) == 1 and math.abs(p.y) < 1e-4, "RayCast")
fails(function() t.resolution = 64 end, "resolution", "resizing a made terrain")
fails(function() return t.sector end, "multidimension", "reading sector")
fails(function() t.sectors = 3 end, "", "a count is the engine's")

local u = NewTTerrain()
check(u.resolution == 0 and u.scale.y == 500 and u.material ~= nil, "a plain terrain")
u.resolution = 64
check(u:Initialize() == 0 and u.sectors == 1 and u.normaltexture ~= nil, "initialised by hand")
u:Free()
fails(function() TerrainHeight(u, 1, 1) end, "freed", "a freed terrain")
check(CreateTerrain(0) == nil, "resolution 0")
Print("DONE")
)");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("DONE")) << r;
  EXPECT_EQ(r.log.find("FAIL"), std::string::npos) << r;
}


// The methods that edit, read back, repaint and relink a terrain, called the way a
// script calls them.
TEST(TerrainScripts, MethodsEditReadAndRelink) {
  GH_REQUIRE_DISPLAY();
  AppFolder app;
  app.WriteStart(R"(
local function check(ok, what) if not ok then Print("FAIL " .. what) end end
local function near(a, b) return math.abs(a - b) < 1e-3 end

local t = CreateTerrain(64)
check(t:SetHeight(10, 12, 0.25, 1) == 0 and near(t:GetHeight(10, 12), 0.25), "SetHeight and GetHeight")
check(math.abs(t:GetElevation(10 - 32, 12 - 32) - 0.25 * 500) < 0.01, "GetElevation")
check(t:Scalet(2) == 0 and near(t:GetHeight(10, 12), 0.5), "Scalet")
check(t:Translatet(0.1) == 0 and near(t:GetHeight(0, 0), 0.1) and near(t:GetHeight(10, 12), 0.6), "Translatet")
check(t:AddNoise(0, 1) == 0 and near(t:GetHeight(10, 12), 0.6), "noise of no strength")
check(t:UpdateHeightmap(-1, -1, 1, 1) == 0 and t:UpdateNormals(-1, -1, 1, 1) == 0, "uploads")
t:SetHeight(10, 12, 0, 0)
check(t:GetHeightmap(-1, -1, 1, 1) == 0 and near(t:GetHeight(10, 12), 0.6), "GetHeightmap reads the uploaded copy back")
check(t:UpdateSectorAABBs() == 0 and t:UpdateAABB() == 0, "bounds")
check(near(t.aabb.y1, 500) and near(t.aabb.x0, -32) and near(t.aabb.x1, 32), "the entity box")
t:SetPositionf(5, 5, 5, 1)
check(t:UpdateMatrix(0) == 0 and near(t.mat.tx, -32) and near(t.mat.ty, 0), "a terrain's matrix is its own")
check(t:SetNewtonBodyMatrix() == 0 and t:Reset() == 0, "SetNewtonBodyMatrix and Reset")

check(t:SaveHeightmap("h.raw", 0) == 1 and t:SaveHeightmap("h.r16", 0) == 0, "SaveHeightmap")
t:SetHeight(10, 12, 0, 0)
check(t:LoadHeightmap("h.raw") == 1 and near(t:GetHeight(10, 12), 0.6), "LoadHeightmap")
check(t:LoadHeightmap("missing.raw") == 0, "a missing heightmap")

check(t:SetAlpha(3, 4, 1, 2) == 0 and t:SetAlpha(-1, 0, 0.5, 1) == 0, "SetAlpha")
check(t:ShiftAlphaChannelsLeft(1) == 0, "ShiftAlphaChannelsLeft")
check(t:GetAlphamap() ~= nil, "GetAlphamap")
check(t:SaveAlphaMap("a.png") == 1 and t:SaveAlphaMap("a.gif") == 0, "SaveAlphaMap")
check(t:GenerateColorMap(32) == 0 and t.colormapbuffer ~= nil, "GenerateColorMap")

check(t:SetTileVisibility(5, 6, 0, 0) == 0 and t.visibilitytexture ~= nil, "a hidden tile")
check(t:UpdateVisibilityTexture(-1, -1, -1, -1) == 0 and t:GetTileVisibility(5, 6) == 0, "UpdateVisibilityTexture")
check(t:GetVisibilityAtPoint(5 - 32, 6 - 32) == 0 and t:GetVisibilityAtPoint(0, 0) == 1, "GetVisibilityAtPoint")
check(t:InitPhysics() == 0 and t:GetTileVisibility(5, 6) == 0 and t:GetHeight(10, 12) == 0, "InitPhysics keeps the tiles, not the heights")
t:GetHeightmap(-1, -1, 1, 1)
check(near(t:GetHeight(10, 12), 0.6), "the heights from the uploaded copy")
t:SetTileVisibility(5, 6, 1, 1)
check(t.visibilitytexture == nil and t.counthiddentiles == 0, "shown again")

local cam = CreateCamera()
check(t:Culled(cam) == 0, "Culled")
local batch = t:DetermineVisibleSectors(cam)
check(batch ~= nil and batch == t.terrainbatch, "DetermineVisibleSectors")
local pivot = CreatePivot()
check(t:SetParent(pivot, 0) == 0 and t.parent == pivot and near(t.mat.tx, -32), "SetParent keeps the matrix")
check(t:SetParent(nil, 0) == 0 and t.parent == nil, "no parent")
check(t:AddToGroup(CreateGroup(nil)) ~= nil, "AddToGroup")
check(t:Free() == 0, "Free")
Print("DONE")
)");
  AppResult r = app.Run();
  EXPECT_EQ(r.exitCode, 0) << r;
  EXPECT_TRUE(r.LogHas("DONE")) << r;
  EXPECT_EQ(r.log.find("FAIL"), std::string::npos) << r;
}

}  // namespace
}  // namespace gh
