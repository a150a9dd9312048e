-- A crate drops into the hollow of a terrain and comes to rest on its floor.

local framework = CreateFramework()
SetBackgroundColor(Vec4(0.55, 0.7, 0.9, 1))
local camera = framework.main.camera
PositionEntity(camera, Vec3(0, 13, -22), 1)
RotateEntity(camera, Vec3(30, 0, 0), 1)
AmbientLight(Vec3(0.35, 0.35, 0.4))
local sun = CreateDirectionalLight(nil)
RotateEntity(sun, Vec3(50, -40, 0), 1)

-- The terrain: 64 x 64 height samples a metre apart, centred on the origin, shaped as
-- a bowl 12 m deep. Heights are given from 0 to 1 and scaled by the terrain's y scale.
-- They are kept where the physics reads them at once; the graphics card gets them with
-- UpdateHeightmap (-1, -1: all samples), and the shading with UpdateTerrainNormals.
Collisions(1, 1, 1)
local size = 64
local ground = CreateTerrain(size)
ScaleEntity(ground, Vec3(1, 12, 1))
EntityType(ground, 1)
for x = 0, size - 1 do
  for z = 0, size - 1 do
    local r = math.sqrt((x - size / 2) ^ 2 + (z - size / 2) ^ 2) / (size / 2)
    SetTerrainHeight(ground, x, z, math.min(1, r * r), 0)
  end
end
ground:UpdateHeightmap(-1, -1, 0, 0)
UpdateTerrainNormals(ground, -1, 0, 0, 0)

-- Its texture: a plain grass colour, made by clearing a small render buffer to it.
local grass = CreateBuffer(4, 4, 2)
SetBuffer(grass)
SetColorf(0.3, 0.55, 0.25, 1)
ClearBuffer(2)
SetBuffer(BackBuffer())
SetColorf(1, 1, 1, 1)
SetTerrainTexture(ground, GetColorBuffer(grass, 0), 0, 0)

-- The crate, a 1 m box shown by a cube of the same size, drops tilted near the middle
-- of the hollow.
local crate = CreateBodyBox(1, 1, 1)
EntityType(crate, 1)
SetBodyMass(crate, 1)
EntityColor(CreateCube(crate), Vec4(0.9, 0.55, 0.2, 1))
PositionEntity(crate, Vec3(1.5, 6, 1), 1)
RotateEntity(crate, Vec3(30, 20, 10), 1)

-- TerrainElevation gives the height of the ground at a world position. The loop runs
-- until the crate lies still on the ground, or for six seconds of the world's time at
-- most (AppSpeed() is the length of the frame the world moved on by, in 60ths of a
-- second, so the scene plays the same however fast the machine draws it).
local function HeightAboveGround()
  local p = EntityPosition(crate, 1)
  return p.y - TerrainElevation(ground, p.x, p.z)
end
local function Resting()
  return HeightAboveGround() < 0.6 and GetBodyVelocity(crate, 1):Length() < 0.05
end
local seconds, frames = 0, 0
while AppTerminate() == 0 and not Resting() and seconds < 6 do
  UpdateFramework()
  seconds = seconds + AppSpeed() / 60
  RenderFramework()
  Flip(0)
  frames = frames + 1
end

local p = EntityPosition(crate, 1)
Print(string.format("The crate rests %.2f m above the ground, %.1f m from the middle (%d frames).",
                    HeightAboveGround(), math.sqrt(p.x * p.x + p.z * p.z), frames))
