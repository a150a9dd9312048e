-- The demo application. It grows with the engine.
--
-- A frame loop that clears the screen and flips until the window is closed or
-- Escape is pressed. With the environment variable GEARHAVEN_DEMO_SECONDS set (as
-- "make run" does on a machine without a display) it also ends by itself after that
-- many seconds.

local KEY_ESCAPE = 27

local seconds = tonumber(os.getenv("GEARHAVEN_DEMO_SECONDS") or "")
local started = Millisecs()

Print("Demo: window " .. GraphicsWidth() .. " x " .. GraphicsHeight())
if seconds then
  Print("Demo: ending by itself after " .. seconds .. " seconds")
end

-- The back buffer is cleared to the 2D drawing colour.
local function ClearScreen()
  SetBuffer(BackBuffer())
  SetColorf(0.1, 0.2, 0.3, 1)
  ClearBuffer(3)
end

-- A few boxes fall onto a floor and come to rest; the world steps with application time.
Collisions(1, 1, 1)
local floor = CreateBodyBox(20, 1, 20)
PositionEntity(floor, Vec3(0, -0.5, 0), 1)
EntityType(floor, 1, 0)
local boxes = {}
for i = 1, 5 do
  local box = CreateBodyBox(1, 1, 1)
  PositionEntity(box, Vec3((i - 3) * 0.4, 2 + i * 1.5, 0), 1)
  RotateEntity(box, Vec3(i * 17, i * 29, 0), 1)
  EntityType(box, 1, 0)
  SetBodyMass(box, 1)
  boxes[i] = box
end

-- Each box knocks where it hits something hard; the listener stands in front of the pile.
local knock = LoadSound("abstract::knock.ogg")
local listener = CreateListener(nil)
PositionEntity(listener, Vec3(0, 1, -8), 1)
local falling, knocks = {}, 0
local function Knocks()
  if not knock then return end
  for i, box in ipairs(boxes) do
    local vy = GetBodyVelocity(box, 1).y
    if falling[i] and falling[i] < -2 and vy > falling[i] + 1.5 then
      EmitSound(box, knock, 30, math.min(1, -falling[i] / 8), 0)
      knocks = knocks + 1
    end
    falling[i] = vy
  end
end

local frames = 0
while AppTerminate() == 0 and KeyHit(KEY_ESCAPE) == 0 do
  if seconds and Millisecs() - started >= seconds * 1000 then break end
  UpdateAppTime()
  UpdateWorld(AppSpeed())
  Knocks()
  ClearScreen()
  Flip(1)
  frames = frames + 1
end

local heights = {}
for i, box in ipairs(boxes) do heights[i] = string.format("%.2f", EntityPosition(box, 1).y) end
Print("Demo: boxes at heights " .. table.concat(heights, ", "))
Print("Demo: " .. knocks .. " knocks heard")

Print("Demo: " .. frames .. " frames in " .. (Millisecs() - started) .. " ms")
