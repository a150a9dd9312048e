-- Boxes fall onto a floor, and each knocks when it hits something.

local framework = CreateFramework()
local camera = framework.main.camera
PositionEntity(camera, Vec3(0, 3, -9), 1)
RotateEntity(camera, Vec3(12, 0, 0), 1)
AmbientLight(Vec3(0.4, 0.4, 0.45))
local sun = CreateDirectionalLight(nil)
RotateEntity(sun, Vec3(50, 30, 0), 1)

-- The knock is the demo's sound, shipped in the application folder: "abstract::" finds
-- a file by its name anywhere in that folder. The framework's listener hears it from
-- the camera.
local knock = LoadSound("abstract::knock.ogg")

Collisions(1, 1, 1)
local floor = CreateBodyBox(10, 1, 10)
PositionEntity(floor, Vec3(0, -0.5, 0), 1)
EntityType(floor, 1)
local slab = CreateCube(floor)
ScaleEntity(slab, Vec3(10, 1, 10))
EntityColor(slab, Vec4(0.5, 0.5, 0.5, 1))

-- The collision callback runs for every contact of every physics step, so it only
-- notes which boxes touch something; a box knocks when a contact begins.
touching = {}
function Touch(box, other)
  touching[box] = true
end

local boxes = {}
for i = 1, 3 do
  local box = CreateBodyBox(1, 1, 1)
  PositionEntity(box, Vec3(i * 0.7 - 1.4, 1 + 2 * i, 0), 1)
  RotateEntity(box, Vec3(i * 25, i * 40, 0), 1)
  EntityType(box, 1)
  SetBodyMass(box, 1)
  EntityColor(CreateCube(box), Vec4(0.9, 0.3 + 0.2 * i, 0.2, 1))
  SetEntityCallback(box, "Touch", 3)
  boxes[i] = box
end

local knocks, played = 0, 0
local touched, speed = {}, {}
for _, box in ipairs(boxes) do speed[box] = 0 end
-- Four seconds of the world's time: AppSpeed() is the length of the frame the world
-- moved on by, in 60ths of a second, however fast the machine draws.
local seconds = 0
while AppTerminate() == 0 and seconds < 4 do
  touching = {}
  UpdateFramework()
  seconds = seconds + AppSpeed() / 60
  for _, box in ipairs(boxes) do
    if touching[box] and not touched[box] and speed[box] > 1 then
      -- Louder for a faster hit; heard up to 30 m away.
      local source = EmitSound(box, knock, 30, math.min(1, speed[box] / 6), 0)
      knocks = knocks + 1
      if source then played = played + 1 end
    end
    touched[box] = touching[box]
    speed[box] = -GetBodyVelocity(box, 1).y
  end
  RenderFramework()
  Flip(0)
end

Print(string.format("%d knocks heard, %d of them played by the sound device.", knocks, played))
