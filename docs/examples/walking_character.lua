-- A character walks a circle beside a pillar, and the camera follows it.

local framework = CreateFramework()
SetBackgroundColor(Vec4(0.5, 0.6, 0.75, 1))
local camera = framework.main.camera
AmbientLight(Vec3(0.4, 0.4, 0.45))
local sun = CreateDirectionalLight(nil)
RotateEntity(sun, Vec3(55, -20, 0), 1)

Collisions(1, 1, 1)
local floor = CreateBodyBox(40, 1, 40)
PositionEntity(floor, Vec3(0, -0.5, 0), 1)
EntityType(floor, 1)
local slab = CreateCube(floor)
ScaleEntity(slab, Vec3(40, 1, 40))
EntityColor(slab, Vec4(0.45, 0.5, 0.45, 1))
local pillar = CreateBodyBox(1, 3, 1)
PositionEntity(pillar, Vec3(0, 1.5, 0), 1)
EntityType(pillar, 1)
ScaleEntity(CreateCube(pillar), Vec3(1, 3, 1))

-- The character: a controller 1.8 m tall and 0.4 m in radius that steps up 0.5 m and
-- walks up slopes of 45 degrees. It stands on its position, so its body, a cube
-- scaled to its size, is raised by half its height. It needs a mass to move.
local walker = CreateController(1.8, 0.4, 0.5, 45)
EntityType(walker, 1)
SetBodyMass(walker, 1)
PositionEntity(walker, Vec3(0, 0, -6), 1)
local body = CreateCube(walker)
ScaleEntity(body, Vec3(0.8, 1.8, 0.8))
PositionEntity(body, Vec3(0, 0.9, 0), 0)
EntityColor(body, Vec4(0.2, 0.5, 1, 1))

local start = EntityPosition(walker, 1)
local walked, last = 0, start
-- Four seconds of the world's time: AppSpeed() is the length of each frame the world
-- moves on by, in 60ths of a second, however fast the machine draws.
local seconds = 0
while AppTerminate() == 0 and seconds < 4 do
  -- Each frame tells the character where to head (a yaw angle in degrees, turning
  -- with time, so that it walks a circle), how fast to walk forward and sideways
  -- (metres per second), the upward speed of a jump (0: none), how quickly it may
  -- change its speed (metres per second, each second), how many passes resolve its
  -- contacts, and whether to crouch. The world update moves it.
  local heading = seconds * 45
  walker:Update(heading, 3, 0, 0, 10, 1, 0)
  UpdateFramework()
  seconds = seconds + AppSpeed() / 60

  -- The camera stands behind and above the character, looking at it.
  local p = EntityPosition(walker, 1)
  PositionEntity(camera, Vec3(p.x, p.y + 4, p.z - 7), 1)
  PointEntity(camera, walker, 3, 1, 0)
  walked = walked + PointDistance(p, last)
  last = p

  RenderFramework()
  Flip(0)
end

Print(string.format("The character walked %.1f m and ended %.1f m from where it started.", walked,
                    PointDistance(EntityPosition(walker, 1), start)))
