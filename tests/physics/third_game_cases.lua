-- A third fifty situations a game meets, each in a world of its own: draw, follow and
-- cut shots and cushions, pins scattered and a lane of tiles, a marble run with a kink,
-- a bend and a jump, a car 1.5 to 2 km out on slopes, jumps and turns, chains, a
-- ragdoll, a pendulum and a plank bridge, a player landing on slopes and thin plates,
-- pyramids and towers, crates at the friction threshold, bodies thrown at each other.
-- Each prints "ROW <id> <figure>"; third_game_cases_e2etest.cpp builds the same scenes
-- in plain Bullet (third_game_cases_bullet.cpp) and judges both. The shared helpers
-- (game_helpers.lua) run ahead of this file.

-- A static box turned by a pitch, placed so that the point (x, y, z) of its own space
-- lies at the world point p.
local function Tilted(w, h, d, pitch, x, y, z, p)
  local b = Box(w, h, d, 0, 0, 0, 0, pitch)
  local off = At(b, x, y, z)
  PositionEntity(b, Sub(p, off), 1)
  return b
end
-- Kinetic energy, turning included (inertia along the body's own axes), and height
-- energy above y 0.
local function Energy(b, mass, ix, iy, iz)
  local v, w = Vel(b), GetBodyOmega(b, 0)
  local wx, wy, wz = math.rad(w.x), math.rad(w.y), math.rad(w.z)
  return 0.5 * mass * Dot(v, v) + 0.5 * (ix * wx * wx + iy * wy * wy + iz * wz * wz) + mass * G * Pos(b).y
end
local function BoxInertia(m, w, h, d) return m * (h * h + d * d) / 12, m * (w * w + d * d) / 12, m * (w * w + h * h) / 12 end

-- Billiards on the cloth ------------------------------------------------------------
Case(function()  -- a sliding ball at 4 m/s square into a cushion of elasticity 0.8
  Cloth()
  SetBodyElasticity(Box(4, 0.1, 0.2, 0, BR, 0.1), 0.8)  -- its face the plane z = 0
  local ball = ClothBall(0, -0.3 - BR)
  Steps(5)
  ball:SetVelocity(Vec3(0, 0, 4), 1)
  local before, back = 0, 0
  Steps(30, function()
    local vz = Vel(ball).z
    if vz > 0 and back == 0 then before = vz end
    back = math.max(back, -vz)
  end)
  Row("bi1", back / before)
end)
-- A cue ball sliding at 3 m/s with spin w r about x, half a millimetre short of a ball
-- straight ahead: the hit stops it and its spin takes it on (or back) at 2/7 w r.
local function SpinShot(spin)
  Cloth()
  ClothBall(0, 0)
  local cue = ClothBall(0, -2 * BR - 0.0005)
  Steps(5)
  cue:SetVelocity(Vec3(0, 0, 3), 1)
  cue:SetOmega(Vec3(math.deg(spin / BR), 0, 0), 1)
  Steps(90)
  return Vel(cue).z
end
Case(function() Row("bi2", SpinShot(-6)) end)
Case(function() Row("bi3", SpinShot(6)) end)
Case(function()  -- a 30 degree cut at 3 m/s without spin: the balls part at 90 degrees
  Cloth()
  local object = ClothBall(0, 0)
  local cue = ClothBall(BR, -2 * BR * math.cos(math.rad(30)) - 0.001)
  Steps(5)
  cue:SetVelocity(Vec3(0, 0, 3), 1)
  Steps(3)
  local a, b = Vel(cue), Vel(object)
  local cosine = (a.x * b.x + a.z * b.z) / (math.sqrt(a.x * a.x + a.z * a.z) * math.sqrt(b.x * b.x + b.z * b.z))
  Row("bi4", math.deg(math.acos(cosine)))
end)
Case(function()  -- two balls of elasticity 1 laid touching on the cloth stay put
  Cloth()
  local balls = {ClothBall(0, 0), ClothBall(0, 2 * BR)}
  local from = {Pos(balls[1]), Pos(balls[2])}
  local moved = 0
  Steps(180, function()
    for i, b in ipairs(balls) do moved = math.max(moved, Dist(Pos(b), from[i])) end
  end)
  Row("bi5", moved)
end)

-- Bowling ----------------------------------------------------------------------------
local PR, PH, PM = 0.06, 0.38, 1.5
Case(function()  -- a 7 kg ball rolling at 8 m/s into ten pins: no energy gained, no pin in the lane
  local lane = Box(10, 0.1, 40, 0, -0.05, 10)
  SetBodyFriction(lane, 0.2, 0.2)
  local ball = Ball(0.109, 0.05, 0.109, 14, 7)
  SetBodyDamping(ball, 0, 0)
  local pins = {}
  local pitch = 0.3048
  for row = 0, 3 do
    for i = 0, row do
      pins[#pins + 1] = Cylinder(PR, PH, (i - row / 2) * pitch, PH / 2, 18 + row * pitch * 0.866, PM)
    end
  end
  Steps(2)
  ball:SetVelocity(Vec3(0, 0, 8), 1)
  ball:SetOmega(Vec3(math.deg(8 / 0.109), 0, 0), 1)
  local ibx, iby = PM * (3 * PR * PR + PH * PH) / 12, PM * PR * PR / 2
  local ib = 0.4 * 7 * 0.109 * 0.109
  local function Total()
    local e = Energy(ball, 7, ib, ib, ib) - 7 * G * 0.109
    for _, p in ipairs(pins) do e = e + Energy(p, PM, ibx, iby, ibx) - PM * G * PH / 2 end
    return e
  end
  local e0, most, deepest = Total(), -math.huge, 0
  Steps(120, function()
    most = math.max(most, Total())
    for _, p in ipairs(pins) do deepest = math.max(deepest, -CylinderLowest(p, PR, PH)) end
  end)
  Row("bo1", most / e0)
  Row("bo2", deepest)
end)
Case(function()  -- rolling at 8 m/s over a lane of 1 m tiles: rolls on, losing nothing at the seams
  for i = 0, 23 do Box(2, 0.1, 1, 0, -0.05, i + 0.5) end
  local ball = Ball(0.109, 0, 0.109, 0.5, 7)
  SetBodyDamping(ball, 0, 0)
  Steps(2)
  ball:SetVelocity(Vec3(0, 0, 8), 1)
  ball:SetOmega(Vec3(math.deg(8 / 0.109), 0, 0), 1)
  Steps(144)
  Row("bo3", Vel(ball):Length() / 8)
end)

-- A marble run -----------------------------------------------------------------------
Case(function()  -- down 1.5 m of a 20 degree ramp onto the flat: the kink keeps (5 cos + 2) / 7
  local ramp = Tilted(1, 0.1, 2, 20, 0, 0.05, 1, Vec3(0, 0, 0))  -- its foot at the origin
  Box(1, 0.1, 6, 0, -0.05, 3)
  local m = BigMarble(0, 0, 0)
  PositionEntity(m, At(ramp, 0, 0.05 + GR + 0.0005, -0.5), 1)
  local hop = 0
  Steps(120, function()
    if Pos(m).z > 0.1 then hop = math.max(hop, Pos(m).y - GR) end
  end)
  Row("mr1", Vel(m):Length())
  Row("mr2", hop)
end)
Case(function()  -- rolling at 5 m/s into a bend of eight 2 cm boards on a 0.6 m arc
  Box(6, 0.1, 6, 0.5, -0.05, 0.5)
  Box(0.02, 0.1, 1.2, -0.01, 0.05, -0.6)  -- straight in along x = 0
  Box(2, 0.1, 0.02, 1.6, 0.05, 0.61)  -- straight out along z = 0.6
  local R, parts = 0.6, 8
  for i = 0, parts - 1 do
    local a = math.rad(90 * (i + 0.5) / parts)
    local len = 2 * (R + 0.01) * math.sin(math.rad(90 / parts / 2)) + 0.01
    local board = Box(0.02, 0.1, len, R - (R + 0.01) * math.cos(a), 0.05, (R + 0.01) * math.sin(a))
    RotateEntity(board, Vec3(0, -math.deg(a), 0), 1)
  end
  local m = BigMarble(GR + 0.001, GR, -0.8)
  Steps(2)
  m:SetVelocity(Vec3(0, 0, 5), 1)
  m:SetOmega(Vec3(math.deg(5 / GR), 0, 0), 1)
  local deepest, out = -math.huge, nil
  Steps(45, function()
    local p = Pos(m)
    local into
    if p.z <= 0 then
      into = GR - p.x
    elseif p.x >= R then
      into = p.z + GR - R
    else
      into = Len(p.x - R, 0, p.z) + GR - R
    end
    deepest = math.max(deepest, into)
    if not out and p.x > 1 then out = Vel(m):Length() end
  end)
  Row("mr3", deepest)
  Row("mr4", (out or 0) / 5)
end)
Case(function()  -- rolling at 2 m/s off a table's edge, 0.8 m down: lands 2 sqrt(1.6 / g) on
  Box(1, 0.1, 2, 0, -0.05, -1)
  Box(2, 0.1, 4, 0, -0.85, 2)
  local m = BigMarble(0, GR, -1.5)
  Steps(2)
  m:SetVelocity(Vec3(0, 0, 2), 1)
  m:SetOmega(Vec3(math.deg(2 / GR), 0, 0), 1)
  local landed
  Steps(90, function()
    if not landed and Pos(m).y <= -0.8 + GR + 0.002 then landed = Pos(m).z end
  end)
  Row("mr5", landed or -1)
end)

-- A car far out ----------------------------------------------------------------------
-- The car set on a slope turned by pitch, its front down the slope, its chassis 1.2 m
-- above the slope's top at z along it.
local function CarOnSlope(slope, pitch, z)
  local car, chassis = Car(0, 0)
  RotateEntity(chassis, Vec3(pitch, 0, 0), 1)
  PositionEntity(chassis, At(slope, 0, 0.5 + 1.2, z), 1)
  return car, chassis
end
local function Slope10(x, z) return Box(40, 1, 200, x, 0, z, 0, 10, 0) end
-- A map 2 km out each way: the world's physics space made to hold it.
local function BigMap() SetWorldSize(Vec3(8192, 2048, 8192)) end
Case(function()  -- rolling freely down 10 degrees 1.5 km out: a = g sin 10
  BigMap()
  local car, chassis = CarOnSlope(Slope10(1500, -1500), 10, -80)
  Steps(60)
  local v1 = GetBodyVelocity(chassis, 0).z
  Steps(120)
  Row("cr1", (GetBodyVelocity(chassis, 0).z - v1) / 2)
end)
Case(function()  -- held on 10 degrees by m g tan 10 / 4 a tire up the slope: stands still
  BigMap()
  local car, chassis = CarOnSlope(Slope10(-1500, 1500), 10, 0)
  AddTireTorque(car, -800 * G * math.tan(math.rad(10)) / 4, -1)
  Steps(60)
  local from = Pos(chassis)
  Steps(180)
  Row("cr2", Dist(Pos(chassis), from))
end)
Case(function()  -- 4 x 2000 N for 2 s, 2 km out
  BigMap()
  Road(2000, -2100, -1800)
  local car, chassis = Car(2000, -2080)
  Steps(60)
  AddTireTorque(car, 2000, -1)
  Steps(120)
  Row("cr3", GetBodyVelocity(chassis, 0).z)
end)
Case(function()  -- off a 1 m ledge at 15 m/s, 1.5 km out: lands, settles, keeps its speed
  BigMap()
  local X = -1500
  Box(20, 1, 100, X, 0.5, 1450)  -- its top at 1, its end at z 1500
  Box(20, 1, 300, X, -0.5, 1650)
  local car, chassis = Car(X, 1460)
  PositionEntity(chassis, Vec3(X, 2.2, 1460), 1)
  Steps(60)
  AddTireTorque(car, 2000, -1)
  Steps(90)
  AddTireTorque(car, 0, -1)
  local v0 = GetBodyVelocity(chassis, 0).z
  Steps(300)
  Row("cr4", Pos(chassis).y)
  Row("cr5", GetBodyVelocity(chassis, 0).z / v0)
end)
Case(function()  -- at 5 m/s with both front tires steered 20 left, 1.5 km out
  BigMap()
  Box(200, 1, 200, 1500, -0.5, 1500)
  local car, chassis = Car(1500, 1450)
  Steps(60)
  AddTireTorque(car, 1000, -1)
  Steps(60)
  AddTireTorque(car, 0, -1)
  SetTireSteerAngle(car, 20, 0)
  SetTireSteerAngle(car, 20, 1)
  Steps(30)
  -- heading: positive to the left, from +z toward -x
  local function Heading()
    local f = Along(chassis, 0, 0, 1)
    return math.atan2(-f.x, f.z)
  end
  local turned, path, h, p = 0, 0, Heading(), Pos(chassis)
  Steps(120, function()
    local h2, p2 = Heading(), Pos(chassis)
    local d = h2 - h
    if d > math.pi then d = d - 2 * math.pi elseif d < -math.pi then d = d + 2 * math.pi end
    turned, path, h, p = turned + d, path + Len(p2.x - p.x, 0, p2.z - p.z), h2, p2
  end)
  Row("cr6", path / turned)
end)

-- Chains, a ragdoll, a pendulum, a plank bridge ------------------------------------
Case(function()  -- six 0.2 kg links and a 10 kg ball on ball joints, released level
  local anchor = CreateBodyPivot(nil)
  local joints, parts, prev = {}, {}, anchor
  for i = 1, 6 do
    local link = Box(0.3, 0.05, 0.05, 0.3 * i - 0.15, 3, 0, 0.2, 0, 0, 2)
    Link(joints, CreateJointBall, prev, link, Vec3(0.3 * (i - 1), 3, 0), nil)
    parts[#parts + 1] = {link, 0.2, BoxInertia(0.2, 0.3, 0.05, 0.05)}
    prev = link
  end
  local ball = Ball(0.1, 1.9, 3, 0, 10, 2)
  Link(joints, CreateJointBall, prev, ball, Vec3(1.8, 3, 0), nil)
  local ib = 0.4 * 10 * 0.01
  parts[#parts + 1] = {ball, 10, ib, ib, ib}
  for _, p in ipairs(parts) do SetBodyDamping(p[1], 0, 0) end
  local function Total()
    local e = 0
    for _, p in ipairs(parts) do e = e + Energy(p[1], p[2], p[3], p[4], p[5]) end
    return e
  end
  local e0, widest = Total(), 0
  Steps(180, function() widest = math.max(widest, WidestGap(joints)) end)
  Row("rg1", widest)
  Row("rg2", Total() - e0)
end)
Case(function()  -- a ragdoll of eleven boxes dropped from 4 m, tumbling
  Floor()
  local joints, parts = {}, {}
  local function Part(b) parts[#parts + 1] = b return b end
  local y = 4
  local pelvis = Part(Box(0.35, 0.2, 0.2, 0, y, 0, 10, 0, 0, 2))
  local torso = Part(Box(0.4, 0.5, 0.22, 0, y + 0.35, 0, 20, 0, 0, 2))
  local head = Part(Box(0.22, 0.22, 0.22, 0, y + 0.72, 0, 5, 0, 0, 2))
  Link(joints, CreateJointBall, pelvis, torso, Vec3(0, y + 0.1, 0), nil)
  Link(joints, CreateJointBall, torso, head, Vec3(0, y + 0.6, 0), nil)
  local knees = {}
  for _, s in ipairs({-1, 1}) do
    local upper = Part(Box(0.3, 0.1, 0.1, s * 0.35, y + 0.5, 0, 2, 0, 0, 2))
    local lower = Part(Box(0.3, 0.08, 0.08, s * 0.65, y + 0.5, 0, 1.5, 0, 0, 2))
    Link(joints, CreateJointBall, torso, upper, Vec3(s * 0.2, y + 0.5, 0), nil)
    Link(joints, CreateJointHinge, upper, lower, Vec3(s * 0.5, y + 0.5, 0), Vec3(0, 1, 0))
    local thigh = Part(Box(0.12, 0.45, 0.12, s * 0.1, y - 0.325, 0, 6, 0, 0, 2))
    local shin = Part(Box(0.1, 0.45, 0.1, s * 0.1, y - 0.775, 0, 4, 0, 0, 2))
    Link(joints, CreateJointBall, pelvis, thigh, Vec3(s * 0.1, y - 0.1, 0), nil)
    local knee = Link(joints, CreateJointHinge, thigh, shin, Vec3(s * 0.1, y - 0.55, 0), Vec3(1, 0, 0))
    SetHingeJointLimits(knee, -45, 45)
    knees[#knees + 1] = {thigh, shin}
  end
  torso:SetOmega(Vec3(90, 0, 45), 1)
  local widest, bent = 0, 0
  Steps(300, function()
    widest = math.max(widest, WidestGap(joints))
    for _, k in ipairs(knees) do
      local c = Dot(Along(k[1], 0, 1, 0), Along(k[2], 0, 1, 0))
      bent = math.max(bent, math.deg(math.acos(math.min(1, c))))
    end
  end)
  local fastest = 0
  for _, p in ipairs(parts) do fastest = math.max(fastest, Vel(p):Length()) end
  Row("rg3", widest)
  Row("rg4", fastest)
  Row("rg5", bent - 45)
end)
Case(function()  -- a 1 kg ball on a 2 m ball joint swung from 60 degrees, no drag
  local anchor = CreateBodyPivot(nil)
  PositionEntity(anchor, Vec3(0, 5, 0), 1)
  local bob = Ball(0.1, 2 * math.sin(math.rad(60)), 5 - 2 * math.cos(math.rad(60)), 0, 1, 2)
  SetBodyDamping(bob, 0, 0)
  CreateJointBall(anchor, bob, Vec3(0, 5, 0), nil)
  local crossings, last, step, widest = {}, Pos(bob).x, 0, 0
  Steps(900, function(i)
    local x = Pos(bob).x
    if last > 0 and x <= 0 then crossings[#crossings + 1] = (i - 1 + last / (last - x)) * STEP end
    last = x
    if i > 700 then widest = math.max(widest, math.deg(math.atan2(Pos(bob).x, 5 - Pos(bob).y))) end
  end)
  Row("rg6", crossings[3] and crossings[3] - crossings[2] or 0)
  Row("rg7", widest / 60)
end)
Case(function()  -- a bridge of ten 2 kg planks on hinges, 5 m of it slung over 4.8 m; a 50 kg crate dropped on it
  local sag = math.deg(math.acos(4.8 / 5))
  local joints, at, prev = {}, Vec3(0, 3, 0), CreateBodyPivot(nil)
  for i = 1, 10 do
    local plank = Box(0.5, 0.05, 1, 0, 0, 0, 2, 0, i <= 5 and -sag or sag, 2)
    PositionEntity(plank, Sub(at, Sub(At(plank, -0.25, 0, 0), Pos(plank))), 1)
    Link(joints, CreateJointHinge, prev, plank, at, Vec3(0, 0, 1))
    at, prev = At(plank, 0.25, 0, 0), plank
  end
  Link(joints, CreateJointHinge, prev, nil, at, Vec3(0, 0, 1))
  Box(0.4, 0.4, 0.4, 2.4, 3 - 2.5 * math.sin(math.rad(sag)) + 0.75, 0, 50)
  local widest = 0
  Steps(180, function() widest = math.max(widest, WidestGap(joints)) end)
  Row("rg8", widest)
end)

-- A player landing on slopes and thin plates ----------------------------------------
Case(function()  -- drops 100 m onto a 30 degree slope: stands on it with its rim, r sin 30 above
  local slope = Box(40, 1, 40, 0, 0, 0, 0, 30, 0)
  local p = Player(0, 100, 0)
  Steps(480, function() Stand(p) end)
  local from = Pos(p)
  Row("pl1", Above(p, slope, 0.5))
  Steps(120, function() Stand(p) end)
  Row("pl2", Dist(Pos(p), from))
end)
Case(function()  -- drops 300 m onto a 2 cm plate tipped 20 degrees
  local plate = Box(40, 0.02, 40, 0, 0, 0, 0, 20, 0)
  local p = Player(0, 300, 0)
  local deepest = -math.huge
  Steps(540, function()
    Stand(p)
    deepest = math.max(deepest, 0.4 * math.sin(math.rad(20)) - Above(p, plate, 0.01))
  end)
  Row("pl3", deepest)
end)
Case(function()  -- drops 20 m onto a 60 degree slope, steeper than it walks: slides down it
  local slope = Box(40, 1, 400, 0, 0, 0, 0, 60, 0)
  local p = Player(0, 20, -3)
  local deepest, from = -math.huge, nil
  Steps(180, function(i)
    Stand(p)
    deepest = math.max(deepest, 0.4 * math.sin(math.rad(60)) - Above(p, slope, 0.5))
    if i == 150 then from = Pos(p) end
  end)
  Row("pl4", deepest)
  Row("pl5", Dot(Sub(Pos(p), from), Along(slope, 0, 0, 1)))
end)
Case(function()  -- a jump of 5 m/s from the floor: v^2 / 2 g
  Floor()
  local p = Player(0, 0, 0)
  Steps(30, function() Stand(p) end)
  p:Update(0, 0, 0, 5, 100, 1, 0)
  local top = 0
  Steps(90, function(i)
    if i > 1 then Stand(p) end
    top = math.max(top, Pos(p).y)
  end)
  Row("pl6", top)
end)
Case(function()  -- drops 300 m onto a 5 mm plate at x 1500, z 1500
  BigMap()
  Box(40, 0.005, 40, 1500, -0.0025, 1500)
  local p = Player(1500, 300, 1500)
  Steps(600, function() Stand(p) end)
  Row("pl7", Pos(p).y)
end)

-- Stacks ---------------------------------------------------------------------------
Case(function()  -- a pyramid of fifteen 1 m crates, 1 cm apart
  Floor()
  local crates, from, top = {}, {}, nil
  for row = 0, 4 do
    for i = 0, 4 - row do
      top = Box(1, 1, 1, (i - (4 - row) / 2) * 1.01, 0.5 + row, 0, 10)
      crates[#crates + 1], from[#from + 1] = top, Pos(top)
    end
  end
  local drift = 0
  Steps(300, function()
    for i, c in ipairs(crates) do drift = math.max(drift, Len(Pos(c).x - from[i].x, 0, Pos(c).z - from[i].z)) end
  end)
  Row("st1", Pos(top).y)
  Row("st2", drift)
end)
Case(function()  -- six crates, 1 kg and 50 kg in turn, the light one at the bottom
  Floor()
  local top
  for i = 0, 5 do top = Box(1, 1, 1, 0, 0.5 + i, 0, i % 2 == 0 and 1 or 50) end
  Steps(300)
  Row("st3", Pos(top).y)
end)
Case(function()  -- five 20 kg barrels stood on one another
  Floor()
  local top
  for i = 0, 4 do top = Cylinder(0.3, 0.8, 0, 0.4 + 0.8 * i, 0, 20) end
  Steps(300)
  Row("st4", Pos(top).y)
end)
Case(function()  -- three crates stacked on a 15 degree slope, mu 1
  local slope = Box(10, 1, 10, 0, 0, 0, 0, 15, 0)
  SetBodyFriction(slope, 1, 1)
  local top
  for i = 0, 2 do
    top = OnSlope(Box(1, 1, 1, 0, 0, 0, 10), slope, 15, 0.5, 0.5 + i * 1.0005, 0)
    SetBodyFriction(top, 1, 1)
  end
  Steps(30)
  local from = Pos(top)
  Steps(240)
  Row("st5", Dist(Pos(top), from))
end)

-- Crates and a ball at the friction threshold on 25 and 30 degrees -----------------------
local function SlopeCrate(degrees, static, kinetic)
  local slope = Box(10, 1, 20, 0, 0, 0, 0, degrees, 0)
  SetBodyFriction(slope, 1, 1)
  local crate = OnSlope(Box(1, 1, 1, 0, 0, 0, 10), slope, degrees, 0.5, 0.5, -5)
  SetBodyFriction(crate, static, kinetic)
  return crate
end
local T25 = math.tan(math.rad(25))
Case(function()  -- mu 1.1 tan 25: holds
  local crate = SlopeCrate(25, 1.1 * T25, 1.1 * T25)
  local from = Pos(crate)
  Steps(180)
  Row("sl1", Dist(Pos(crate), from))
end)
Case(function()  -- mu 0.9 tan 25: slides at g (sin - mu cos)
  local crate = SlopeCrate(25, 0.9 * T25, 0.9 * T25)
  Steps(180)
  Row("sl2", Vel(crate):Length())
end)
Case(function()  -- static 0.6, kinetic 0.3: holds at rest
  local crate = SlopeCrate(25, 0.6, 0.3)
  local from = Pos(crate)
  Steps(180)
  Row("sl3", Dist(Pos(crate), from))
end)
Case(function()  -- static 0.6, kinetic 0.3, pushed down at 1 m/s: slides at g (sin - 0.3 cos)
  local crate = SlopeCrate(25, 0.6, 0.3)
  Steps(1)
  crate:SetVelocity(Along(crate, 0, 0, 1), 1)
  Steps(120)
  Row("sl4", Vel(crate):Length())
end)
Case(function()  -- a ball on 30 degrees with mu 0.1, below 2/7 tan 30: slides as it rolls
  local slope = Box(10, 1, 20, 0, 0, 0, 0, 30, 0)
  SetBodyFriction(slope, 1, 1)
  local ball = Ball(0.2, 0, 0, 0, 5)
  PositionEntity(ball, At(slope, 0, 0.5 + 0.2 + 0.0005, -5), 1)
  SetBodyFriction(ball, 0.1, 0.1)
  SetBodyDamping(ball, 0, 0)
  Steps(60)
  Row("sl5", Vel(ball):Length())
end)

-- Bodies thrown at each other --------------------------------------------------------
Case(function()  -- 10 kg at 20 m/s into 2 kg at 30 m/s head-on, elasticity 0.5 x 1
  local a, b = Box(0.5, 0.5, 0.5, -2, 0, 0, 10), Box(0.5, 0.5, 0.5, 2, 0, 0, 2)
  Free(a)
  Free(b)
  SetBodyElasticity(a, 0.5)
  SetBodyElasticity(b, 1)
  a:SetVelocity(Vec3(20, 0, 0), 1)
  b:SetVelocity(Vec3(-30, 0, 0), 1)
  Steps(20)
  Row("th1", (Vel(b).x - Vel(a).x) / 50)
  Row("th2", (10 * Vel(a).x + 2 * Vel(b).x) / 140)
end)
Case(function()  -- 5 cm balls at 200 m/s into 5 kg crates flying at them at 50 m/s
  local pairs = {}
  for i, off in ipairs({0, 0.15, -0.2}) do
    local ball, crate = Ball(0.05, -5, 0, 3 * i + off, 0.2), Box(0.5, 0.5, 0.5, 5, 0, 3 * i, 5)
    Free(ball)
    Free(crate)
    ball:SetVelocity(Vec3(200, 0, 0), 1)
    crate:SetVelocity(Vec3(-50, 0, 0), 1)
    pairs[#pairs + 1] = {ball, crate}
  end
  Steps(20)
  local through = 0
  for _, p in ipairs(pairs) do if Pos(p[1]).x > Pos(p[2]).x then through = through + 1 end end
  Row("th3", through)
end)
Case(function()  -- two 1 m crates of elasticity 0 at 15 m/s head-on: they stay together
  local a, b = Box(1, 1, 1, -2, 0, 0, 5), Box(1, 1, 1, 2, 0, 0, 5)
  for _, c in ipairs({a, b}) do
    Free(c)
    SetBodyElasticity(c, 0)
  end
  a:SetVelocity(Vec3(15, 0, 0), 1)
  b:SetVelocity(Vec3(-15, 0, 0), 1)
  Steps(20)
  Row("th4", math.abs(Vel(b).x - Vel(a).x))
end)
-- A ball at 30 m/s glancing off a resting one, 60 degrees off the line of centres, with
-- elasticity 0.5 x 1 and friction 0.5 x 0.5; it starts gap metres short of touching.
-- Gives the target's velocity (the impulse on it) along the line of centres n and along
-- the slip t, and the speed at which the balls part along n.
local function Glancing(gap)
  local r, phi = 0.1, math.rad(60)
  local target = Ball(r, 0, 0, 0, 1)
  local ball = Ball(r, -2 * r * math.cos(phi) - gap, 0, -2 * r * math.sin(phi), 1)
  Free(target)
  Free(ball)
  SetBodyElasticity(target, 1)
  SetBodyElasticity(ball, 0.5)
  ball:SetVelocity(Vec3(30, 0, 0), 1)
  Steps(10)
  local j, n, t = Vel(target), Vec3(math.cos(phi), 0, math.sin(phi)), Vec3(math.sin(phi), 0, -math.cos(phi))
  return Dot(j, n), Dot(j, t), Dot(Sub(Vel(target), Vel(ball)), n)
end
Case(function()  -- touching at the end of a step: slides through the hit
  local normal, along = Glancing(1)
  Row("th5", along / (0.25 * normal))
end)
Case(function()  -- touching halfway through a step: parts at e of the closing speed
  local _, _, parting = Glancing(1.25)
  Row("th6", parting / (30 * math.cos(math.rad(60))))
end)

Print("END")
