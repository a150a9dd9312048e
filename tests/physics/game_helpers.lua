-- What every game-situation script shares: one world per case, rows printed as
-- "ROW <id> <figure>", bodies made and measured as a game script would. The e2e tests
-- run this file ahead of the cases.

local STEP = 1 / 60
local G = 9.81

local function Row(id, value) Print(string.format("ROW %s %.6f", id, value)) end

local function Steps(n, each)
  for i = 1, n do
    UpdateWorld(1)
    if each then each(i) end
  end
end

-- Every body gets type 1; parts that must not touch each other get type 2.
local function Setup(b, mass, kind)
  EntityType(b, kind or 1)
  if mass and mass > 0 then SetBodyMass(b, mass) end
  return b
end
local function Box(w, h, d, x, y, z, mass, pitch, roll, kind)
  local b = CreateBodyBox(w, h, d, nil)
  RotateEntity(b, Vec3(pitch or 0, 0, roll or 0), 1)
  PositionEntity(b, Vec3(x, y, z), 1)
  return Setup(b, mass, kind)
end
local function Ball(r, x, y, z, mass, kind)
  local b = CreateBodySphere(r, nil)
  PositionEntity(b, Vec3(x, y, z), 1)
  return Setup(b, mass, kind)
end
local function Floor(top) return Box(200, 1, 200, 0, (top or 0) - 0.5, 0) end
local function Free(b, lin, ang)  -- no gravity, no drag
  SetBodyGravityMode(b, 0)
  SetBodyDamping(b, lin or 0, ang or 0)
end
local function Pos(b) return EntityPosition(b, 1) end
local function Vel(b) return GetBodyVelocity(b, 1) end
local function Len(x, y, z) return math.sqrt(x * x + y * y + z * z) end
local function Dist(a, b) return Len(a.x - b.x, a.y - b.y, a.z - b.z) end
local function Corners(b, w, h, d)
  local out = {}
  for _, sx in ipairs({-1, 1}) do
    for _, sy in ipairs({-1, 1}) do
      for _, sz in ipairs({-1, 1}) do
        out[#out + 1] = TFormPoint(Vec3(sx * w / 2, sy * h / 2, sz * d / 2), b, nil)
      end
    end
  end
  return out
end
local function Lowest(b, w, h, d)
  local low = math.huge
  for _, p in ipairs(Corners(b, w, h, d)) do low = math.min(low, p.y) end
  return low
end

local function Case(fn)
  local world = CreateWorld()
  Collisions(1, 1, 1)
  Collisions(1, 2, 1)
  fn()
  FreeWorld(world)
end

-- A car of 800 kg on four tires at the corners of its 2 x 0.8 x 4 m chassis.
local function Car(x, z)
  local chassis = Box(2, 0.8, 4, x, 1.2, z, 800, 0, 0, 2)
  local car = CreateVehicle(chassis)
  for _, at in ipairs({Vec3(-0.9, -0.4, 1.4), Vec3(0.9, -0.4, 1.4), Vec3(-0.9, -0.4, -1.4), Vec3(0.9, -0.4, -1.4)}) do
    car:AddTire(at, 0.4, 0.3, 30000, 200000)
  end
  return car, chassis
end
-- Tiles 100 m long and 20 m wide along z, their tops at 0: a seam every 100 m.
local function Road(x, z0, z1)
  for z = z0, z1 - 100, 100 do Box(20, 1, 100, x, -0.5, z + 50) end
end

-- A player 1.8 m tall, 0.4 m in radius, its feet at the position.
local function Player(x, y, z)
  local p = CreateController(1.8, 0.4, 0.5, 45)
  EntityType(p, 2)
  SetBodyMass(p, 70)
  PositionEntity(p, Vec3(x, y, z), 1)
  return p
end

-- The rise after the first touch of a body dropped onto the floor.
local function Rise(body, rest, steps)
  local touched, top = false, -math.huge
  Steps(steps, function()
    local y = Pos(body).y
    if Vel(body).y > -0.01 then touched = true end
    if touched then top = math.max(top, y) end
  end)
  return top - rest
end

-- Five free 5 cm balls from x -3, 0.4 m apart along z, shot along +x at speed.
local function Volley(speed)
  local balls = {}
  for i = 0, 4 do
    local b = Ball(0.05, -3, 0, -0.8 + 0.4 * i, 1)
    Free(b)
    b:SetVelocity(Vec3(speed, 0, 0), 1)
    balls[#balls + 1] = b
  end
  return balls
end

-- How many of the bodies have their centre below y 0: through a floor whose top is at 0.
local function Below(bodies)
  local n = 0
  for _, b in ipairs(bodies) do if Pos(b).y < 0 then n = n + 1 end end
  return n
end

local function Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
-- A point and a direction in a turned body's own space, in the world.
local function At(b, x, y, z) return TFormPoint(Vec3(x, y, z), b, nil) end
local function Along(b, x, y, z) return TFormVector(Vec3(x, y, z), b, nil) end

-- A cylinder lying or standing any way: its lowest rim point, from 32 points a rim.
local function CylinderLowest(b, r, h)
  local low = math.huge
  for i = 0, 31 do
    local a = 2 * math.pi * i / 32
    for _, y in ipairs({-h / 2, h / 2}) do
      low = math.min(low, TFormPoint(Vec3(r * math.cos(a), y, r * math.sin(a)), b, nil).y)
    end
  end
  return low
end
local function Cylinder(r, h, x, y, z, mass, pitch, roll, kind)
  local c = CreateBodyCylinder(r, h, nil)
  RotateEntity(c, Vec3(pitch or 0, 0, roll or 0), 1)
  PositionEntity(c, Vec3(x, y, z), 1)
  return Setup(c, mass, kind)
end

-- Billiards: balls of 57 mm on a cloth 4 x 40 m, its top at 0.
local BR, BM = 0.028575, 0.17
local function ClothBall(x, z)
  local b = Ball(BR, x, BR, z, BM)
  SetBodyElasticity(b, 1)
  SetBodyFriction(b, 0.2, 0.2)
  SetBodyDamping(b, 0, 0)
  return b
end
local function Cloth()
  local t = Box(4, 0.1, 40, 0, -0.05, 0)
  SetBodyFriction(t, 1, 1)
  return t
end

-- A 10 cm marble that grips (friction 1) and does not bounce.
local GR = 0.05
local function BigMarble(x, y, z)
  local m = Ball(GR, x, y, z, 0.5)
  SetBodyFriction(m, 1, 1)
  SetBodyDamping(m, 0, 0)
  SetBodyElasticity(m, 0)
  return m
end

local function Sub(a, b) return Vec3(a.x - b.x, a.y - b.y, a.z - b.z) end
-- A body turned as the slope and set on it: its centre lift and half a millimetre above
-- the slope's own point (0, top, z), along the slope's normal.
local function OnSlope(body, slope, pitch, top, lift, z)
  RotateEntity(body, Vec3(pitch, 0, 0), 1)
  PositionEntity(body, At(slope, 0, top + lift + 0.0005, z), 1)
  return body
end
-- Joints made through Link keep where their pivot lies on each body, so that the gap
-- opened between the two can be measured.
local function Link(joints, make, a, b, pivot, pin)
  local joint = make(a, b, pivot, pin)
  joints[#joints + 1] = {a = a, b = b, la = TFormPoint(pivot, nil, a), lb = b and TFormPoint(pivot, nil, b) or pivot}
  return joint
end
local function WidestGap(joints)
  local gap = 0
  for _, j in ipairs(joints) do
    local pb = j.b and TFormPoint(j.lb, j.b, nil) or j.lb
    gap = math.max(gap, Dist(TFormPoint(j.la, j.a, nil), pb))
  end
  return gap
end
-- The height of the feet above a slope's top (its own y = top) along its normal.
local function Above(p, slope, top) return Dot(Sub(Pos(p), At(slope, 0, top, 0)), Along(slope, 0, 1, 0)) end
local function Stand(p) p:Update(0, 0, 0, 0, 100, 1, 0) end
