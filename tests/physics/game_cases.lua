-- Fifty situations a game meets, each in a world of its own, written as a game script
-- would write them. Each prints "ROW <id> <figure>"; game_cases_e2etest.cpp builds the
-- same scenes in plain Bullet (game_cases_bullet.cpp) and judges both against what physics says. The shared helpers
-- (game_helpers.lua) run ahead of this file.

-- Billiards -----------------------------------------------------------------------
local BR, BM = 0.028575, 0.17
local function Pool(x, y, z, e, f)
  local b = Ball(BR, x, y, z, BM)
  SetBodyElasticity(b, e or 1)
  SetBodyFriction(b, f or 0, f or 0)
  return b
end

Case(function()  -- head-on, equal masses, elastic: the cue ball stops, the other goes on
  local cue, object = Pool(0, 0, 0), Pool(0, 0, 0.2)
  Free(cue) Free(object)
  cue:SetVelocity(Vec3(0, 0, 3), 1)
  Steps(30)
  Row("b01", Vel(object):Length())
end)

Case(function()  -- a break into a rack of six: momentum kept, no energy gained
  local cue = Pool(0, 0, -0.3, 1, 0.2)
  local balls, gap = {cue}, 2 * BR + 0.0005
  for row = 0, 2 do
    for i = 0, row do
      balls[#balls + 1] = Pool((i - row / 2) * gap, 0, row * gap * 0.866, 1, 0.2)
    end
  end
  for _, b in ipairs(balls) do Free(b) end
  cue:SetVelocity(Vec3(0, 0, 5), 1)
  Steps(60)
  local px, py, pz, e = 0, 0, 0, 0
  for _, b in ipairs(balls) do
    local v = Vel(b)
    px, py, pz = px + BM * v.x, py + BM * v.y, pz + BM * v.z
    e = e + 0.5 * BM * (v.x * v.x + v.y * v.y + v.z * v.z)
  end
  Row("b03", Len(px, py, pz) / (BM * 5))
  Row("b04", e / (0.5 * BM * 25))
end)

-- A cushion: a tall static block whose face is the plane x = 0.5.
local function Cushion(e, f)
  local c = Box(0.1, 1, 4, 0.55, 0, 0)
  SetBodyElasticity(c, e)
  SetBodyFriction(c, f, f)
  return c
end

Case(function()  -- 45 degrees into a frictionless cushion: the normal part comes back at 0.8
  Cushion(0.8, 0)
  local ball = Pool(0.3, 0, 0)
  Free(ball)
  ball:SetVelocity(Vec3(2, 0, 2), 1)
  Steps(30)
  local v = Vel(ball)
  Row("b05", -v.x / 2)
end)

Case(function()  -- a fast 45 degree hit with friction 0.25: impulse inside the cone
  Cushion(0.8, 0.5)
  local ball = Pool(0.3, 0, 0, 1, 0.5)
  Free(ball)
  local v0 = Vec3(10 / math.sqrt(2), 0, 10 / math.sqrt(2))
  ball:SetVelocity(v0, 1)
  Steps(10)
  local v = Vel(ball)
  local dn, dt = math.abs(v.x - v0.x), math.abs(v.z - v0.z)
  Row("b07", dt / (0.25 * dn))
  Row("b08", v.z)
end)

Case(function()  -- a shot on the cloth: slides, then rolls on at 5/7 of its speed
  local table_ = Box(4, 0.1, 40, 0, -0.05, 0)
  SetBodyFriction(table_, 1, 1)
  local ball = Pool(0, BR, -15, 0, 0.2)
  SetBodyDamping(ball, 0, 0)
  Steps(5)
  ball:SetVelocity(Vec3(0, 0, 2), 1)
  Steps(120)
  local at2 = Vel(ball):Length()
  Row("b09", at2)
  Steps(300)
  Row("b10", Vel(ball):Length() / at2)
end)

-- Bowling -------------------------------------------------------------------------
local PR, PH, PM = 0.06, 0.38, 1.5
local function Lane()
  local lane = Box(1.05, 0.1, 40, 0, -0.05, 10)
  SetBodyFriction(lane, 0.2, 0.2)
  return lane
end
local function Bowl(x, z, speed)
  local ball = Ball(0.109, x, 0.109, z, 7)
  SetBodyDamping(ball, 0, 0)
  Steps(2)
  ball:SetVelocity(Vec3(0, 0, speed), 1)
  return ball
end
local function Pin(x, z)
  local p = CreateBodyCylinder(PR, PH, nil)
  PositionEntity(p, Vec3(x, PH / 2, z), 1)
  return Setup(p, PM)
end
local function Down(pin, x, z)
  local up = TFormVector(Vec3(0, 1, 0), pin, nil)
  local p = Pos(pin)
  return (up.y < 0.9 or Len(p.x - x, 0, p.z - z) > 0.05) and 1 or 0
end

Case(function()  -- the ball slides on the oiled lane, then rolls at 5/7 of 8 m/s
  Lane()
  local ball = Bowl(0, -9, 8)
  Steps(180)
  Row("w01", Vel(ball):Length())
end)

local PINS = {{0, 0}, {-0.15, 0.26}, {0.15, 0.26}, {-0.3, 0.52}, {0, 0.52}, {0.3, 0.52},
              {-0.45, 0.78}, {-0.15, 0.78}, {0.15, 0.78}, {0.45, 0.78}}
local function Rack(z)
  local pins = {}
  for i, p in ipairs(PINS) do pins[i] = Pin(p[1], z + p[2]) end
  return pins
end
local function Fallen(pins, z)
  local n = 0
  for i, p in ipairs(PINS) do n = n + Down(pins[i], p[1], z + p[2]) end
  return n
end

Case(function()  -- ten pins left alone stand
  Lane()
  local pins = Rack(18)
  Steps(180)
  Row("w03", Fallen(pins, 18))
end)

Case(function()  -- the ball into the pins, a little off the head pin
  Lane()
  local pins = Rack(18)
  Bowl(0.05, -9, 8)
  Steps(300)
  Row("w04", Fallen(pins, 18))
end)

Case(function()  -- the ball rolls by a pin 2 cm clear: the pin stays
  Lane()
  local pin = Pin(0, 5)
  Steps(30)
  local before = Pos(pin)
  Bowl(PR + 0.02 + 0.109, -5, 8)
  Steps(120)
  Row("w05", Dist(Pos(pin), before))
end)

-- Marble run ----------------------------------------------------------------------
local MR, MM = 0.02, 0.084
local function Marble(x, y, z)
  local m = Ball(MR, x, y, z, MM)
  SetBodyDamping(m, 0, 0)
  SetBodyElasticity(m, 0)
  return m
end
-- A ramp 6 m long, 5 cm thick, tipped 30 degrees: its +z end lower.
local function RampRun(friction)
  local ramp = Box(0.3, 0.05, 6, 0, 0, 0, 0, 30, 0)
  SetBodyFriction(ramp, friction, friction)
  local n = Vec3(0, math.cos(math.rad(30)), math.sin(math.rad(30)))
  local up = Vec3(0, math.sin(math.rad(30)), -math.cos(math.rad(30)))
  local a = 0.025 + MR + 0.0005
  local m = Marble(n.x * a + up.x * 2, n.y * a + up.y * 2, n.z * a + up.z * 2)
  SetBodyFriction(m, friction, friction)
  local deepest = 0
  Steps(30, function()
    local p = Pos(m)
    deepest = math.max(deepest, MR - (p.x * n.x + p.y * n.y + p.z * n.z - 0.025))
  end)
  return Vel(m):Length(), deepest
end

Case(function()  -- rolls down: a = g sin 30 x 5/7
  local v, deepest = RampRun(1)
  Row("m01", v)
  Row("m02", deepest)
end)

Case(function()  -- a loop of 2 m radius made of triangles: a 30 cm ball rolls over the top
  local R, N = 2, 96
  local mesh = CreateMesh(nil)
  local surface = CreateSurface(mesh, nil)
  for i = 0, N do
    local phi = 2 * math.pi * i / N
    local y, z = R - R * math.cos(phi), R * math.sin(phi)
    local inward = Vec3(0, math.cos(phi), -math.sin(phi))
    surface:AddVertex(Vec3(-0.2, y, z), inward, nil, nil)
    surface:AddVertex(Vec3(0.2, y, z), inward, nil, nil)
    if i > 0 then
      local k = 2 * i
      AddTriangle(surface, k - 2, k, k - 1)
      AddTriangle(surface, k - 1, k, k + 1)
    end
  end
  local loop = CreateBodyTree(surface, nil)
  EntityType(loop, 1)
  SetBodyFriction(loop, 1, 1)
  -- a ball of 30 cm: a marble rolling at this speed turns further in a step than Bullet allows
  local r = 0.3
  local m = Ball(r, 0, r + 0.0005, -0.1, 1)
  SetBodyDamping(m, 0, 0)
  SetBodyElasticity(m, 0)
  SetBodyFriction(m, 1, 1)
  Steps(2)
  m:SetVelocity(Vec3(0, 0, 10), 1)
  m:SetOmega(Vec3(math.deg(10 / r), 0, 0), 1)  -- rolling, not sliding
  local top = 0
  Steps(120, function() top = math.max(top, Pos(m).y) end)
  Row("m04", top / (2 * R - r))
end)

Case(function()  -- a V trough with a 6 cm slot: every marble leaves through the slot
  local c, s, L = math.cos(math.rad(45)), math.sin(math.rad(45)), 0.5
  for _, side in ipairs({1, -1}) do
    -- the inner edge of the plate's top at x = side x 0.03, y = 0
    local dir = Vec3(side * c, s, 0)
    local nrm = Vec3(-side * s, c, 0)
    Box(L, 0.01, 0.5, side * 0.03 + dir.x * L / 2 - nrm.x * 0.005, dir.y * L / 2 - nrm.y * 0.005, 0, 0, 0,
        side * 45)
  end
  local marbles = {}
  for i = 0, 7 do marbles[#marbles + 1] = Marble((i % 2 == 0) and 0.2 or -0.2, 0.5, -0.2 + i * 0.055) end
  -- where each marble first passes below the plates: under the slot, or outside
  local below, out = {}, 0
  Steps(120, function()
    for i, m in ipairs(marbles) do
      local p = Pos(m)
      if not below[i] and p.y < -0.03 then
        below[i] = true
        if math.abs(p.x) < 0.1 then out = out + 1 end
      end
    end
  end)
  Row("m05", out)
end)

Case(function()  -- marbles at 30 m/s onto a 2 mm track: none goes through
  Box(2, 0.002, 2, 0, -0.001, 0)
  local marbles = {}
  for i = 0, 4 do
    local m = Marble(-0.4 + i * 0.2, 0.3, 0)
    m:SetVelocity(Vec3(0, -30, 0), 1)
    marbles[#marbles + 1] = m
  end
  Steps(30)
  Row("m06", Below(marbles))
end)

-- A car on a large map -------------------------------------------------------------
Case(function()  -- standing near the origin: sunk 800 x 9.81 / 4 / 30000
  Road(0, -100, 100)
  local _, chassis = Car(0, 0)
  Steps(120)
  Row("c01", Pos(chassis).y)
end)
Case(function()  -- standing 900 m out along x and z
  Road(900, 800, 1000)
  local _, chassis = Car(900, 900)
  Steps(120)
  Row("c02", Pos(chassis).y)
end)

local function Drive(x, rowSpeed, rowKeep, rowRide)
  Road(x, 600, 1000)
  local car, chassis = Car(x, 680)
  Steps(60)
  AddTireTorque(car, 2000, -1)
  Steps(120)
  local v0 = GetBodyVelocity(chassis, 0).z
  Row(rowSpeed, v0)
  if rowKeep then
    AddTireTorque(car, 0, -1)
    local rest, worst = Pos(chassis).y, 0
    Steps(600, function() worst = math.max(worst, math.abs(Pos(chassis).y - rest)) end)
    Row(rowKeep, GetBodyVelocity(chassis, 0).z / v0)
    Row(rowRide, worst)
  end
end
Case(function() Drive(0, "c03", "c04", "c05") end)  -- 10 m/s^2 for 2 s, then coasts over the seams at 800 and 900 m
Case(function() Drive(900, "c06") end)

Case(function()  -- a loose wheel rolling at 10 m/s on the road keeps rolling
  Road(0, -100, 100)
  local wheel = CreateBodyCylinder(0.4, 0.3, nil)
  RotateEntity(wheel, Vec3(0, 0, 90), 1)  -- the axle along x
  PositionEntity(wheel, Vec3(0, 0.4, -40), 1)
  Setup(wheel, 20)
  SetBodyDamping(wheel, 0, 0)
  Steps(5)
  wheel:SetVelocity(Vec3(0, 0, 10), 1)
  wheel:SetOmega(Vec3(math.deg(10 / 0.4), 0, 0), 1)
  Steps(300)
  Row("c07", Vel(wheel).z / 10)
end)

-- Ragdoll-like chains -------------------------------------------------------------
Case(function()  -- five links released level from an anchor
  Collisions(2, 2, 0)
  local anchor = CreateBodyPivot(nil)
  PositionEntity(anchor, Vec3(0, 5, 0), 1)
  local links, prev = {}, anchor
  for i = 0, 4 do
    local link = Box(0.5, 0.1, 0.1, 0.25 + 0.5 * i, 5, 0, 1, 0, 0, 2)
    SetBodyDamping(link, 0, 0)
    CreateJointBall(prev, link, Vec3(0.5 * i, 5, 0), nil)
    links[#links + 1], prev = link, link
  end
  Steps(180)
  local gap = Dist(TFormPoint(Vec3(-0.25, 0, 0), links[1], nil), Vec3(0, 5, 0))
  for i = 2, 5 do
    gap = math.max(gap, Dist(TFormPoint(Vec3(0.25, 0, 0), links[i - 1], nil), TFormPoint(Vec3(-0.25, 0, 0), links[i], nil)))
  end
  Row("r01", gap)
  local e = 0
  for _, l in ipairs(links) do
    local v, w, p = Vel(l), GetBodyOmega(l, 0), Pos(l)
    local wx, wy, wz = math.rad(w.x), math.rad(w.y), math.rad(w.z)
    local ix, iy, iz = (0.01 + 0.01) / 12, (0.25 + 0.01) / 12, (0.25 + 0.01) / 12
    e = e + G * (p.y - 5) + 0.5 * (v.x * v.x + v.y * v.y + v.z * v.z) + 0.5 * (ix * wx * wx + iy * wy * wy + iz * wz * wz)
  end
  Row("r02", e)  -- the energy gained since the release, in joules: at most 0
end)

local function Ragdoll(y)
  Collisions(2, 2, 0)
  local parts = {
    {Box(0.4, 0.6, 0.2, 0, y, 0, 30, 0, 0, 2), 0.4, 0.6, 0.2},
    {Box(0.1, 0.6, 0.1, 0.3, y, 0, 4, 0, 0, 2), 0.1, 0.6, 0.1},
    {Box(0.1, 0.6, 0.1, -0.3, y, 0, 4, 0, 0, 2), 0.1, 0.6, 0.1},
    {Box(0.15, 0.8, 0.15, 0.1, y - 0.7, 0, 8, 0, 0, 2), 0.15, 0.8, 0.15},
    {Box(0.15, 0.8, 0.15, -0.1, y - 0.7, 0, 8, 0, 0, 2), 0.15, 0.8, 0.15},
  }
  local head = Ball(0.12, 0, y + 0.45, 0, 5, 2)
  local torso = parts[1][1]
  CreateJointBall(torso, head, Vec3(0, y + 0.33, 0), nil)
  CreateJointBall(torso, parts[2][1], Vec3(0.3, y + 0.3, 0), nil)
  CreateJointBall(torso, parts[3][1], Vec3(-0.3, y + 0.3, 0), nil)
  CreateJointBall(torso, parts[4][1], Vec3(0.1, y - 0.3, 0), nil)
  CreateJointBall(torso, parts[5][1], Vec3(-0.1, y - 0.3, 0), nil)
  torso:SetOmega(Vec3(0, 0, 90), 1)
  return parts, head
end

Case(function()  -- a ragdoll dropped from 3 m onto the floor: how deep its deepest part goes
  Floor()
  local parts, head = Ragdoll(3)
  local deepest = 0
  Steps(240, function()
    for _, p in ipairs(parts) do deepest = math.max(deepest, -Lowest(p[1], p[2], p[3], p[4])) end
    deepest = math.max(deepest, 0.12 - Pos(head).y)
  end)
  Row("r03", deepest)
end)

Case(function()  -- a limb on a hinge with limits of 45 degrees each way drops from level
  local frame = CreateBodyPivot(nil)
  PositionEntity(frame, Vec3(0, 2, 0), 1)
  local limb = Box(0.6, 0.1, 0.1, 0.3, 2, 0, 3)
  local hinge = CreateJointHinge(frame, limb, Vec3(0, 2, 0), Vec3(0, 0, 1))
  SetHingeJointLimits(hinge, -45, 45)
  local lowest = 0
  Steps(180, function()
    local tip = TFormPoint(Vec3(0.3, 0, 0), limb, nil)
    lowest = math.max(lowest, math.deg(math.atan2(2 - tip.y, tip.x)))
  end)
  Row("r05", lowest)
end)


-- A fast player dropping from a height ----------------------------------------------
local function Drop(height, thickness, steps, x, z)
  x, z = x or 0, z or 0
  Box(20, thickness, 20, x, -thickness / 2, z)
  local p = Player(x, height, z)
  local lowest = height
  Steps(steps, function()
    p:Update(0, 0, 0, 0, 100, 1, 0)
    lowest = math.min(lowest, Pos(p).y)
  end)
  return Pos(p).y, -lowest, p
end

Case(function()
  local y, _, p = Drop(50, 1, 360)
  Row("p01", y)
end)
Case(function() Row("p03", (Drop(200, 1, 540))) end)
Case(function()
  local y, deepest = Drop(200, 0.02, 540)
  Row("p05", y)
  Row("p06", deepest)
end)
Case(function() Row("p07", (Drop(500, 0.01, 660))) end)
Case(function() Row("p08", (Drop(100, 0.02, 360, 900, 900))) end)

Case(function()  -- lands, then runs at 6 m/s over the seam between two floors
  Box(20, 1, 20, 0, -0.5, -9)
  Box(20, 1, 20, 0, -0.5, 11)
  local p = Player(0, 10, -5)
  Steps(120, function() p:Update(0, 0, 0, 0, 100, 1, 0) end)
  local start = Pos(p)
  Steps(120, function() p:Update(0, 6, 0, 0, 100, 1, 0) end)
  Row("p09", Pos(p).z - start.z)
end)

-- Thrown objects ------------------------------------------------------------------
Case(function()  -- thrown at 20 m/s, 45 degrees up: lands v^2 sin 2a / g away
  local ball = Ball(0.1, 0, 0, 0, 1)
  SetBodyDamping(ball, 0, 0)
  ball:SetVelocity(Vec3(20 / math.sqrt(2), 20 / math.sqrt(2), 0), 1)
  local last, range = Pos(ball), nil
  Steps(240, function()
    local p = Pos(ball)
    if not range and p.y < 0 and last.y >= 0 then range = last.x + (p.x - last.x) * last.y / (last.y - p.y) end
    last = p
  end)
  Row("t01", range or 0)
end)

Case(function()  -- elasticity 0 ball dropped 10 m: does not rise
  SetBodyElasticity(Floor(), 0)
  local ball = Ball(0.25, 0, 10.25, 0, 1)
  SetBodyElasticity(ball, 0)
  Row("t02", Rise(ball, 0.25, 180))
end)
Case(function()  -- elasticity 0 crate landing flat at 30 m/s: does not rise
  SetBodyElasticity(Floor(), 0)
  local box = Box(1, 1, 1, 0, 2.5, 0, 10)
  SetBodyElasticity(box, 0)
  box:SetVelocity(Vec3(0, -30, 0), 1)
  Row("t03", Rise(box, 0.5, 120))
end)
Case(function()  -- elasticity 1 x 0.8 from 4.5 m: back up to 0.64 of it
  SetBodyElasticity(Floor(), 0.8)
  local ball = Ball(0.5, 0, 5, 0, 1)
  SetBodyElasticity(ball, 1)
  SetBodyDamping(ball, 0, 0)
  Row("t04", Rise(ball, 0.5, 120) / 4.5)
end)
Case(function()  -- elasticity 1 x 1: never higher than it fell from
  SetBodyElasticity(Floor(), 1)
  local ball = Ball(0.5, 0, 5, 0, 1)
  SetBodyElasticity(ball, 1)
  SetBodyDamping(ball, 0, 0)
  Row("t05", Rise(ball, 0.5, 240) / 4.5)
end)
Case(function()  -- a knife: a 2 m rod spinning at 30 rad/s dropped flat near the floor
  Floor()
  local rod = Box(2, 0.05, 0.05, 0, 0.6, 0, 1)
  rod:SetOmega(Vec3(0, 0, math.deg(30)), 1)
  rod:SetVelocity(Vec3(0, -5, 0), 1)
  local deepest = 0
  Steps(60, function() deepest = math.max(deepest, -Lowest(rod, 2, 0.05, 0.05)) end)
  Row("t06", deepest)
end)

-- Thin plates ---------------------------------------------------------------------
Case(function()  -- a crate from 20 m onto a 1 cm plate
  Box(10, 0.01, 10, 0, -0.005, 0)
  local box = Box(1, 1, 1, 0, 20, 0, 5)
  Steps(180)
  Row("h01", Pos(box).y)
end)
Case(function()  -- a 10 cm ball at 300 m/s onto a 1 cm plate
  Box(10, 0.01, 10, 0, -0.005, 0)
  local ball = Ball(0.1, 0, 5, 0, 1)
  SetBodyElasticity(ball, 0)
  ball:SetVelocity(Vec3(0, -300, 0), 1)
  Steps(60)
  Row("h02", Pos(ball).y)
end)
Case(function()  -- a thin hull (4 x 1 cm x 4) as the floor, hit at 100 m/s
  local mesh = CreateCube(nil)
  ScaleMesh(mesh, Vec3(4, 0.01, 4))
  local hull = CreateBodyHull(GetSurface(mesh, 1), nil)
  PositionEntity(hull, Vec3(0, -0.005, 0), 1)
  EntityType(hull, 1)
  local ball = Ball(0.1, 0, 5, 0, 1)
  SetBodyElasticity(ball, 0)
  ball:SetVelocity(Vec3(0, -100, 0), 1)
  Steps(60)
  Row("h03", Pos(ball).y)
end)
Case(function()  -- a plate at 45 degrees, 2 cm thick, shot at 150 m/s: nothing through
  Box(3, 0.02, 3, 0, 0, 0, 0, 0, 45)
  local through = 0
  local balls = Volley(150)
  Steps(30)
  -- the far side of the plate's plane, whose normal is (-sin 45, cos 45, 0)
  for _, b in ipairs(balls) do if Pos(b).y - Pos(b).x < 0 then through = through + 1 end end
  Row("h05", through)
end)

-- Stacks --------------------------------------------------------------------------
Case(function()  -- ten crates stacked: the top one stays 9.5 m up
  Floor()
  local crates = {}
  for i = 0, 9 do crates[#crates + 1] = Box(1, 1, 1, 0, 0.5 + i, 0, 10) end
  Steps(300)
  Row("s01", Pos(crates[10]).y)
end)

local function Slope(degrees, slopeFriction, boxFriction)
  local slope = Box(4, 0.2, 8, 0, 0, 0, 0, degrees, 0)
  SetBodyFriction(slope, slopeFriction, slopeFriction)
  local n = Vec3(0, math.cos(math.rad(degrees)), math.sin(math.rad(degrees)))
  local box = Box(1, 1, 1, n.x * 0.601, n.y * 0.601, n.z * 0.601, 10, degrees, 0)
  SetBodyFriction(box, boxFriction, boxFriction)
  return box
end
Case(function()  -- a crate on 20 degrees with friction 0.6 (> tan 20): stays
  local box = Slope(20, 1, 0.6)
  Steps(30)
  local p = Pos(box)
  Steps(180)
  Row("s04", Dist(Pos(box), p))
end)
Case(function()  -- a crate on 30 degrees with friction 0.25: slides at g (sin - 0.25 cos)
  local box = Slope(30, 0.5, 0.5)
  Steps(60)
  Row("s05", Vel(box):Length())
end)

-- Near misses ---------------------------------------------------------------------
Case(function()  -- 50 m/s, 1 cm beside a wall
  Box(0.2, 4, 10, 0, 0, 0)
  local b = Ball(0.1, 0.21, 0, -8, 1)
  Free(b)
  b:SetVelocity(Vec3(0, 0, 50), 1)
  Steps(30)
  local v = Vel(b)
  Row("n02", Len(v.x, v.y, v.z - 50))
end)
Case(function()  -- a crate spinning by another at 20 m/s, 5 cm clear: the other stays
  local still = Box(1, 1, 1, 0, 0, 0, 1)
  Free(still)
  -- its corners reach 0.707 from its centre: pass the still crate's face at 0.05
  local spinner = Box(1, 1, 1, 0.5 + 0.05 + 0.7072, 0, -10, 1)
  Free(spinner)
  spinner:SetOmega(Vec3(0, 900, 0), 1)
  spinner:SetVelocity(Vec3(0, 0, 20), 1)
  Steps(60)
  Row("n03", Len(Pos(still).x, Pos(still).y, Pos(still).z))
end)

Print("END")
