-- A box falls onto a floor and comes to rest.
--
-- The framework draws the scene: CreateFramework makes its worlds and camera, and
-- each frame UpdateFramework moves the world on by the time that passed and
-- RenderFramework draws it. The script ends by itself once the box rests.

local framework = CreateFramework()
local camera = framework.main.camera
PositionEntity(camera, Vec3(0, 3, -8), 1)
RotateEntity(camera, Vec3(15, 0, 0), 1)

AmbientLight(Vec3(0.4, 0.4, 0.45))
local sun = CreateDirectionalLight(nil)
RotateEntity(sun, Vec3(50, 30, 0), 1)

-- Bodies of collision type 1 collide with each other.
Collisions(1, 1, 1)

-- The floor: a body without mass, which stays where it is. A body has no looks of its
-- own: a cube mesh, its child, scaled to the body's size, shows it.
local floor = CreateBodyBox(10, 1, 10)
PositionEntity(floor, Vec3(0, -0.5, 0), 1)
EntityType(floor, 1)
local slab = CreateCube(floor)
ScaleEntity(slab, Vec3(10, 1, 10))
EntityColor(slab, Vec4(0.5, 0.5, 0.5, 1))

-- The box: a body of one kilogram, tilted, 4 m above the floor.
local box = CreateBodyBox(1, 1, 1)
PositionEntity(box, Vec3(0, 4, 0), 1)
RotateEntity(box, Vec3(20, 30, 10), 1)
EntityType(box, 1)
SetBodyMass(box, 1)
EntityColor(CreateCube(box), Vec4(1, 0.5, 0.2, 1))

-- The loop runs until the box lies still on the floor, or for six seconds at most.
-- The loop counts the world's time, not the clock's: AppSpeed() is the length of the
-- frame that UpdateFramework moved the world on by, in 60ths of a second, so the scene
-- plays the same however fast the machine draws it.
local function Resting()
  return EntityPosition(box, 1).y < 0.6 and GetBodyVelocity(box, 1):Length() < 0.05
end
local seconds, frames = 0, 0
while AppTerminate() == 0 and not Resting() and seconds < 6 do
  UpdateFramework()
  seconds = seconds + AppSpeed() / 60
  RenderFramework()
  Flip(0)
  frames = frames + 1
end

-- The box's centre, half a metre above the floor once it lies flat.
Print(string.format("The box came to rest at a height of %.2f m (%d frames).", EntityPosition(box, 1).y, frames))
