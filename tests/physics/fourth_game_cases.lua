-- A fourth set of situations a game meets, each in a world of its own: long rolls, stun
-- shots and a row of touching balls, pins and barrels tipping over, marbles on a moving
-- platform and on slopes of many angles, a car driving straight and parked across a slope
-- 2 km out, chains and hinges under load, a player landing on slopes near its limit, on a
-- loose crate and on thin plates, towers of very different masses, a coin on a tonne,
-- leaning plates at the friction threshold, crates sliding at many angles, and bodies of
-- very different masses thrown at each other. Each prints "ROW <id> <figure>";
-- fourth_game_cases_e2etest.cpp builds the same scenes in plain Bullet
-- (fourth_game_cases_bullet.cpp) and judges both. The shared helpers (game_helpers.lua)
-- run ahead of this file.

local function Flat(v) return math.sqrt(v.x * v.x + v.z * v.z) end
local function Slope(degrees, friction)
  local s = Box(10, 1, 40, 0, 0, 0, 0, degrees, 0)
  SetBodyFriction(s, friction, friction)
  return s
end

-- Billiards on the cloth ------------------------------------------------------------
Case(function()  -- a ball rolling at 1 m/s for 30 s: no drag, keeps its speed and its line
  Cloth()
  local ball = ClothBall(0, -15)
  Steps(2)
  ball:SetVelocity(Vec3(0, 0, 1), 1)
  ball:SetOmega(Vec3(math.deg(1 / BR), 0, 0), 1)
  Steps(1800)
  Row("bl1", Vel(ball).z)
  Row("bl2", math.abs(Pos(ball).x))
end)
Case(function()  -- stun shot: sliding without spin at 3 m/s square into a ball: the cue stops
  Cloth()
  local object = ClothBall(0, 0)
  local cue = ClothBall(0, -2 * BR - 0.0005)
  Steps(5)
  cue:SetVelocity(Vec3(0, 0, 3), 1)
  Steps(60)
  Row("bl3", Flat(Vel(cue)))
  Row("bl4", Vel(object).z)
end)
Case(function()  -- 2 m/s into a row of three touching balls: the last leaves at the cue's speed
  Cloth()
  local last
  for i = 0, 2 do last = ClothBall(0, 2 * BR * i) end
  local cue = ClothBall(0, -2 * BR - 0.0005)
  Steps(5)
  cue:SetVelocity(Vec3(0, 0, 2), 1)
  cue:SetOmega(Vec3(math.deg(2 / BR), 0, 0), 1)
  local fastest = 0
  Steps(12, function() fastest = math.max(fastest, Vel(last).z) end)
  Row("bl5", fastest / 2)
end)

-- Pins and barrels tipping over ----------------------------------------------------
local PR, PH, PM = 0.06, 0.38, 1.5
Case(function()  -- a pin pushed at its top at 1.5 m/s falls over and lies on the lane
  Floor()
  local pin = Cylinder(PR, PH, 0, PH / 2, 0, PM)
  Steps(5)
  pin:SetVelocity(Vec3(0.75, 0, 0), 1)
  pin:SetOmega(Vec3(0, 0, -math.deg(0.75 / (PH / 2))), 1)
  local deepest = 0
  Steps(180, function() deepest = math.max(deepest, -CylinderLowest(pin, PR, PH)) end)
  Row("bw1", Pos(pin).y)
  Row("bw2", deepest)
end)
Case(function()  -- a 20 kg barrel flung over its rim at 4 rad/s lands on its side
  Floor()
  local barrel = Cylinder(0.3, 0.8, 0, 0.4, 0, 20)
  Steps(5)
  barrel:SetVelocity(Vec3(1.6, 1.2, 0), 1)  -- turning about its rim at x 0.3
  barrel:SetOmega(Vec3(0, 0, -math.deg(4)), 1)
  local deepest = 0
  Steps(240, function() deepest = math.max(deepest, -CylinderLowest(barrel, 0.3, 0.8)) end)
  Row("bw3", deepest)
  Row("bw4", Pos(barrel).y)
end)

-- Marbles ----------------------------------------------------------------------------
Case(function()  -- a marble set on a heavy platform gliding at 2 m/s: rolls on at 2/7 of it
  local platform = Box(4, 0.2, 20, 0, -0.1, 0, 1000)
  Free(platform)
  SetBodyFriction(platform, 1, 1)
  local m = BigMarble(0, GR + 0.0005, -8)
  Steps(2)
  platform:SetVelocity(Vec3(0, 0, 2), 1)
  Steps(60)
  Row("mb1", Vel(m).z)
end)
-- A marble rolling down a slope of friction 0.5 (0.5 with the marble's 1) from rest.
local function MarbleDown(degrees, steps)
  local slope = Slope(degrees, 0.5)
  local m = OnSlope(BigMarble(0, 0, 0), slope, degrees, 0.5, GR, -15)
  Steps(steps)
  return Vel(m):Length()
end
Case(function() Row("mb2", MarbleDown(5, 60)) end)
Case(function() Row("mb3", MarbleDown(45, 30)) end)
Case(function() Row("mb4", MarbleDown(70, 30)) end)

-- A car 2 km out ---------------------------------------------------------------------
local function BigMap() SetWorldSize(Vec3(8192, 2048, 8192)) end
Case(function()  -- driven straight for 6 s at x 2000, z 1500: holds its line
  BigMap()
  Road(2000, 1400, 2000)
  local car, chassis = Car(2000, 1420)
  Steps(60)
  AddTireTorque(car, 1500, -1)
  Steps(360)
  Row("cv1", math.abs(Pos(chassis).x - 2000))
  Row("cv2", GetBodyVelocity(chassis, 0).z)
end)
Case(function()  -- parked across a 10 degree side slope at x -2000, z -2000: the tires hold it
  BigMap()
  local slope = Box(40, 1, 40, -2000, 0, -2000, 0, 0, 10)
  local car, chassis = Car(0, 0)
  RotateEntity(chassis, Vec3(0, 0, 10), 1)
  PositionEntity(chassis, At(slope, 0, 0.5 + 1.2, 0), 1)
  Steps(60)
  local from = Pos(chassis)
  Steps(180)
  Row("cv3", Dist(Pos(chassis), from))
end)

-- Joints under load ------------------------------------------------------------------
Case(function()  -- ten 0.2 kg links hanging, a 100 kg weight hooked on: the chain holds
  local joints, prev = {}, CreateBodyPivot(nil)
  PositionEntity(prev, Vec3(0, 5, 0), 1)
  for i = 1, 10 do
    local link = Box(0.05, 0.2, 0.05, 0, 5 - 0.2 * i + 0.1, 0, 0.2, 0, 0, 2)
    Link(joints, CreateJointBall, prev, link, Vec3(0, 5 - 0.2 * (i - 1), 0), nil)
    prev = link
  end
  local weight = Box(0.3, 0.3, 0.3, 0, 3 - 0.15, 0, 100, 0, 0, 2)
  Link(joints, CreateJointBall, prev, weight, Vec3(0, 3, 0), nil)
  local widest = 0
  Steps(180, function() widest = math.max(widest, WidestGap(joints)) end)
  Row("jn1", widest)
end)
Case(function()  -- a door on a vertical hinge swung at 2 rad/s, no drag: keeps turning
  local frame = CreateBodyPivot(nil)
  local door = Box(1, 2, 0.05, 0.5, 1, 0, 20)
  SetBodyDamping(door, 0, 0)
  CreateJointHinge(frame, door, Vec3(0, 1, 0), Vec3(0, 1, 0))
  Steps(2)
  door:SetOmega(Vec3(0, math.deg(2), 0), 1)
  door:SetVelocity(Vec3(0, 0, -1), 1)
  Steps(300)
  Row("jn2", math.rad(GetBodyOmega(door, 1).y) / 2)
end)
Case(function()  -- a 1 m rod hung on a hinge at its end, 10 degrees out: T = 2 pi sqrt(2 L / 3 g)
  local pivot = CreateBodyPivot(nil)
  local a = math.rad(10)
  local rod = Box(0.02, 1, 0.02, 0.5 * math.sin(a), 5 - 0.5 * math.cos(a), 0, 1, 0, 0, 2)
  RotateEntity(rod, Vec3(0, 0, math.deg(a)), 1)
  SetBodyDamping(rod, 0, 0)
  CreateJointHinge(pivot, rod, Vec3(0, 5, 0), Vec3(0, 0, 1))
  local crossings, last = {}, Pos(rod).x
  Steps(360, function(i)
    local x = Pos(rod).x
    if last > 0 and x <= 0 then crossings[#crossings + 1] = (i - 1 + last / (last - x)) * STEP end
    last = x
  end)
  Row("jn3", crossings[3] and crossings[3] - crossings[2] or 0)
end)
Case(function()  -- a 5 kg ball on a 1 m ball joint circling at 60 degrees: keeps its cone
  local pivot = CreateBodyPivot(nil)
  PositionEntity(pivot, Vec3(0, 5, 0), 1)
  local a = math.rad(60)
  local r = math.sin(a)
  local bob = Ball(0.05, r, 5 - math.cos(a), 0, 5, 2)
  SetBodyDamping(bob, 0, 0)
  CreateJointBall(pivot, bob, Vec3(0, 5, 0), nil)
  Steps(1)
  local v = math.sqrt(G * r * math.tan(a))
  PositionEntity(bob, Vec3(r, 5 - math.cos(a), 0), 1)
  bob:SetVelocity(Vec3(0, 0, -v), 1)
  bob:SetOmega(Vec3(0, math.deg(v / r), 0), 1)
  local lo, hi = math.huge, -math.huge
  Steps(180, function()
    local p = Pos(bob)
    local cone = math.deg(math.atan2(Flat(p), 5 - p.y))
    lo, hi = math.min(lo, cone), math.max(hi, cone)
  end)
  Row("jn4", lo)
  Row("jn5", hi)
end)
Case(function()  -- six boxes on hinges of alternating axes dropped 3 m, tumbling, onto the floor
  Floor()
  local joints, prev, parts = {}, nil, {}
  for i = 0, 5 do
    local part = Box(0.3, 0.1, 0.1, 0.3 * i, 3, 0, 2, 0, 0, 2)
    if prev then
      Link(joints, CreateJointHinge, prev, part, Vec3(0.3 * i - 0.15, 3, 0), i % 2 == 0 and Vec3(0, 0, 1) or Vec3(0, 1, 0))
    end
    prev, parts[#parts + 1] = part, part
  end
  parts[1]:SetOmega(Vec3(0, 0, 200), 1)
  local widest = 0
  Steps(300, function() widest = math.max(widest, WidestGap(joints)) end)
  local fastest = 0
  for _, p in ipairs(parts) do fastest = math.max(fastest, Vel(p):Length()) end
  Row("jn6", widest)
  Row("jn7", fastest)
end)

-- A player landing -------------------------------------------------------------------
Case(function()  -- drops 60 m onto a 40 degree slope, just under its 45: stands still
  local slope = Box(40, 1, 40, 0, 0, 0, 0, 40, 0)
  local p = Player(0, 60, 0)
  Steps(300, function() Stand(p) end)
  local from = Pos(p)
  Steps(120, function() Stand(p) end)
  Row("pc1", Dist(Pos(p), from))
  Row("pc2", 0.4 * math.sin(math.rad(40)) - Above(p, slope, 0.5))
end)
Case(function()  -- drops 60 m onto a 50 degree slope, just over its 45: slides down
  local slope = Box(40, 1, 400, 0, 0, 0, 0, 50, 0)
  local p = Player(0, 60, 0)
  local from
  Steps(300, function(i)
    Stand(p)
    if i == 270 then from = Pos(p) end
  end)
  Row("pc3", Dot(Sub(Pos(p), from), Along(slope, 0, 0, 1)))
end)
Case(function()  -- drops 150 m onto a loose 1 t crate on the floor: stands on its top
  Floor()
  Box(2, 1, 2, 0, 0.5, 0, 1000)
  local p = Player(0, 150, 0)
  Steps(420, function() Stand(p) end)
  Row("pc4", Pos(p).y)
end)
Case(function()  -- stands 20 s on a 1 cm plate
  Box(20, 0.01, 20, 0, -0.005, 0)
  local p = Player(0, 0.01, 0)
  Steps(30, function() Stand(p) end)
  local from = Pos(p)
  Steps(1200, function() Stand(p) end)
  Row("pc6", Dist(Pos(p), from))
end)
Case(function()  -- runs at 10 m/s off a 30 m tower onto a 2 cm plate 2 km out
  BigMap()
  Box(4, 1, 4, 2000, 29.5, 2000)
  Box(60, 0.02, 100, 2000, -0.01, 2040)
  local p = Player(2000, 30, 2000)
  local lowest = math.huge
  Steps(300, function(i)
    p:Update(0, 10, 0, 0, 100, 1, 0)
    if i > 30 then lowest = math.min(lowest, Pos(p).y) end
  end)
  Row("pc5", lowest)
end)

-- Stacks -----------------------------------------------------------------------------
Case(function()  -- a 7 g coin 2 mm thick on a 1 t crate on the floor, 10 s
  Floor()
  Box(1, 1, 1, 0, 0.5, 0, 1000)
  local coin = Cylinder(0.012, 0.002, 0.1, 1.0015, 0.1, 0.007)
  Steps(600)
  Row("sk1", Pos(coin).y)
end)
Case(function()  -- six 1 m crates from 0.1 kg at the bottom to 100 kg at the top, 5 s
  Floor()
  local top
  for i = 0, 5 do top = Box(1, 1, 1, 0, 0.5 + i * 1.0005, 0, 0.1 * 10 ^ (i * 3 / 5)) end
  Steps(300)
  Row("sk2", Pos(top).y)
end)
Case(function()  -- ten 2 cm plates of 1 m stacked, standing 20 s
  Floor()
  local top, from
  for i = 0, 9 do top = Box(1, 0.02, 1, 0, 0.01 + i * 0.0205, 0, 5) end
  from = Pos(top)
  Steps(1200)
  Row("sk3", Pos(top).y)
  Row("sk4", Len(Pos(top).x - from.x, 0, Pos(top).z - from.z))
end)
-- A 5 mm plate 0.3 m long leaning 30 degrees off upright on a frictionless wall (its
-- face the plane x = 0): it stands while the floor's friction holds tan 30 / 2.
local function Leaning(friction)
  local floor = Floor()
  SetBodyFriction(floor, 1, 1)
  SetBodyFriction(Box(0.2, 1, 1, 0.1, 0.5, 0), 0, 0)
  local plate = Box(0.005, 0.3, 0.2, 0, 0, 0, 0.2, 0, -30)
  local x, low = -math.huge, math.huge
  for _, c in ipairs(Corners(plate, 0.005, 0.3, 0.2)) do x, low = math.max(x, c.x), math.min(low, c.y) end
  PositionEntity(plate, Vec3(-0.0005 - x, 0.0005 - low, 0), 1)
  SetBodyFriction(plate, friction, friction)
  local from = Pos(plate).y
  Steps(300)
  return from - Pos(plate).y
end
Case(function() Row("sk5", Leaning(0.4)) end)
Case(function() Row("sk6", Leaning(0.2)) end)

-- Crates and a barrel on slopes at many angles --------------------------------------
local function SlopeCrate(degrees, mu)
  local slope = Slope(degrees, 1)
  local crate = OnSlope(Box(1, 1, 1, 0, 0, 0, 10), slope, degrees, 0.5, 0.5, -15)
  SetBodyFriction(crate, mu, mu)
  return crate
end
Case(function()  -- 10 degrees, mu 0.9 tan 10: slides at g (sin - mu cos)
  local crate = SlopeCrate(10, 0.9 * math.tan(math.rad(10)))
  Steps(180)
  Row("sp1", Vel(crate):Length())
end)
Case(function()  -- 10 degrees, mu 1.1 tan 10: holds
  local crate = SlopeCrate(10, 1.1 * math.tan(math.rad(10)))
  local from = Pos(crate)
  Steps(180)
  Row("sp5", Dist(Pos(crate), from))
end)
Case(function()  -- 40 degrees, mu 1.05 tan 40: holds
  local crate = SlopeCrate(40, 1.05 * math.tan(math.rad(40)))
  local from = Pos(crate)
  Steps(180)
  Row("sp2", Dist(Pos(crate), from))
end)
Case(function()  -- 40 degrees, mu 0.9 tan 40: slides
  local crate = SlopeCrate(40, 0.9 * math.tan(math.rad(40)))
  Steps(60)
  Row("sp3", Vel(crate):Length())
end)
Case(function()  -- a barrel on its side rolling down 20 degrees: 2/3 g sin 20
  local slope = Slope(20, 1)
  local barrel = Cylinder(0.3, 0.8, 0, 0, 0, 20, 20, 90)
  PositionEntity(barrel, At(slope, 0, 0.5 + 0.3 + 0.0005, -15), 1)
  SetBodyDamping(barrel, 0, 0)
  Steps(60)
  Row("sp4", Vel(barrel):Length())
end)

-- Bodies of very different masses thrown at each other ---------------------------
Case(function()  -- 0.1 kg ball at 50 m/s into a free 100 kg crate, elasticity 0.5 x 1
  local ball, crate = Ball(0.05, -3, 0, 0, 0.1), Box(1, 1, 1, 0, 0, 0, 100)
  Free(ball)
  Free(crate)
  SetBodyElasticity(ball, 0.5)
  SetBodyElasticity(crate, 1)
  ball:SetVelocity(Vec3(50, 0, 0), 1)
  Steps(20)
  Row("hx1", (Vel(crate).x - Vel(ball).x) / 50)
  Row("hx2", (0.1 * Vel(ball).x + 100 * Vel(crate).x) / 5)
end)
Case(function()  -- 1 t crate at 10 m/s into a 1 kg crate, elasticity 0: they go on together
  local big, small = Box(2, 2, 2, -3, 0, 0, 1000), Box(0.5, 0.5, 0.5, 0, 0, 0, 1)
  for _, c in ipairs({big, small}) do
    Free(c)
    SetBodyElasticity(c, 0)
  end
  big:SetVelocity(Vec3(10, 0, 0), 1)
  Steps(30)
  Row("hx3", Vel(small).x)
end)
Case(function()  -- two balls of elasticity 0 glancing at 45 degrees: nothing left approaching
  local r = 0.1
  local a, b = Ball(r, 0, 0, 0, 1), Ball(r, -0.5, 0, -2 * r * math.sin(math.rad(45)), 1)
  for _, x in ipairs({a, b}) do
    Free(x)
    SetBodyElasticity(x, 0)
  end
  b:SetVelocity(Vec3(20, 0, 0), 1)
  Steps(20)
  local n = Vec3(math.cos(math.rad(45)), 0, math.sin(math.rad(45)))
  Row("hx4", Dot(Sub(Vel(a), Vel(b)), n) / 20)
end)
Case(function()  -- 1 kg ball at 30 m/s, elasticity 1, glancing a free crate spinning 10 rad/s
  local ball, crate = Ball(0.1, -3, 0, 0.3, 1), Box(1, 1, 1, 0, 0, 0, 10)
  Free(ball)
  Free(crate)
  SetBodyElasticity(ball, 1)
  SetBodyElasticity(crate, 1)
  ball:SetVelocity(Vec3(30, 0, 0), 1)
  crate:SetOmega(Vec3(0, math.deg(10), 0), 1)
  local function Total()
    local w = GetBodyOmega(crate, 1)
    local i = 10 / 6
    return 0.5 * Dot(Vel(ball), Vel(ball)) + 5 * Dot(Vel(crate), Vel(crate)) + 0.5 * i * Dot(w, w) * (math.pi / 180) ^ 2
  end
  local e0, most = Total(), 0
  Steps(20, function() most = math.max(most, Total()) end)
  Row("hx7", most / e0)
end)
Case(function()  -- a crate of elasticity 0 spinning 20 rad/s upright dropped at 15 m/s onto the floor
  local floor = Floor()
  SetBodyElasticity(floor, 0)
  local crate = Box(1, 0.5, 1, 0, 3, 0, 10)
  SetBodyElasticity(crate, 0)
  crate:SetVelocity(Vec3(0, -15, 0), 1)
  crate:SetOmega(Vec3(0, math.deg(20), 0), 1)
  local deepest, touched, top = 0, false, -math.huge
  Steps(120, function()
    deepest = math.max(deepest, -Lowest(crate, 1, 0.5, 1))
    if Vel(crate).y > -0.01 then touched = true end
    if touched then top = math.max(top, Lowest(crate, 1, 0.5, 1)) end
  end)
  Row("hx5", deepest)
  Row("hx6", top)
end)
Case(function()  -- a 2 cm plate falling edge first at 20 m/s onto a 2 cm plate
  Box(10, 0.02, 10, 0, -0.01, 0)
  local plate = Box(1, 0.02, 1, 0, 2, 0, 10, 80, 0)
  plate:SetVelocity(Vec3(0, -20, 0), 1)
  local deepest = 0
  Steps(120, function() deepest = math.max(deepest, -Lowest(plate, 1, 0.02, 1)) end)
  Row("tn1", deepest)
end)
Case(function()  -- a domino 5 x 2.5 x 0.8 cm tipped over: lies flat
  Floor()
  local d = Box(0.025, 0.05, 0.008, 0, 0.025, 0, 0.01)
  Steps(2)
  d:SetOmega(Vec3(math.deg(8), 0, 0), 1)
  d:SetVelocity(Vec3(0, 0.032, 0.2), 1)  -- turning about its lower front edge
  local deepest = 0
  Steps(180, function() deepest = math.max(deepest, -Lowest(d, 0.025, 0.05, 0.008)) end)
  Row("tn3", Pos(d).y)
  Row("tn4", deepest)
end)
Case(function()  -- a 1 mm card skimmed flat at 10 m/s, 2 cm over the floor, spinning
  Floor()
  local card = Box(0.06, 0.001, 0.09, 0, 0.02, 0, 0.002)
  card:SetVelocity(Vec3(10, -2, 0), 1)
  card:SetOmega(Vec3(0, math.deg(30), 0), 1)
  local deepest = 0
  Steps(120, function() deepest = math.max(deepest, -Lowest(card, 0.06, 0.001, 0.09)) end)
  Row("tn2", deepest)
end)

Print("END")
