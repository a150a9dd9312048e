-- Fifty more situations a game meets, each in a world of its own: coins, playing cards,
-- a skateboard, swords and arrows, a long bowling lane, spun-up wheels and balls, a
-- marble on a triangle track, players against thin walls, a car far out, dominoes,
-- elastic floors, a chain on a thin plate, fast hits with friction. Each prints
-- "ROW <id> <figure>"; more_game_cases_e2etest.cpp builds the same scenes in plain
-- Bullet (more_game_cases_bullet.cpp) and judges both. The shared helpers
-- (game_helpers.lua) run ahead of this file.

-- A static hull made from a unit cube scaled to w x h x d.
local function Hull(w, h, d, x, y, z, pitch, roll)
  local mesh = CreateCube(nil)
  ScaleMesh(mesh, Vec3(w, h, d))
  local hull = CreateBodyHull(GetSurface(mesh, 1), nil)
  RotateEntity(hull, Vec3(pitch or 0, 0, roll or 0), 1)
  PositionEntity(hull, Vec3(x, y, z), 1)
  EntityType(hull, 1)
  return hull
end
local function Table() return Box(100, 0.05, 100, 0, -0.025, 0) end  -- its top at 0

-- Coins ---------------------------------------------------------------------------
local CR, CH, CM = 0.0125, 0.002, 0.0075
local function Coin(x, y, z, roll) return Cylinder(CR, CH, x, y, z, CM, 0, roll) end

Case(function()  -- dropped flat from 30 cm: lies on the table, not in it
  Table()
  local coin = Coin(0, 0.3, 0)
  local deepest = 0
  Steps(120, function() deepest = math.max(deepest, -CylinderLowest(coin, CR, CH)) end)
  Row("k01", Pos(coin).y)
  Row("k02", deepest)
end)
Case(function()  -- dropped on its edge at 5 m/s
  Table()
  local coin = Coin(0, CR + 0.05, 0, 90)
  coin:SetVelocity(Vec3(0, -5, 0), 1)
  local deepest = 0
  Steps(60, function() deepest = math.max(deepest, -CylinderLowest(coin, CR, CH)) end)
  Row("k03", deepest)
end)
Case(function()  -- a stack of ten coins
  Table()
  local top
  for i = 0, 9 do top = Coin(0, CH / 2 + i * CH, 0) end
  Steps(180)
  Row("k04", Pos(top).y)
end)

-- Playing cards -------------------------------------------------------------------
local KW, KH, KD, KM = 0.063, 0.001, 0.088, 0.0018
Case(function()  -- dropped flat from 50 cm
  Table()
  local card = Box(KW, KH, KD, 0, 0.5, 0, KM)
  Steps(120)
  Row("d01", Pos(card).y)
end)
Case(function()  -- thrown at 15 m/s, 20 degrees down, spinning: slides on, never into the table
  Table()
  local card = Box(KW, KH, KD, 0, 0.3, 0, KM)
  local a = math.rad(20)
  card:SetVelocity(Vec3(15 * math.cos(a), -15 * math.sin(a), 0), 1)
  card:SetOmega(Vec3(0, math.deg(30), 0), 1)
  local deepest = 0
  Steps(60, function() deepest = math.max(deepest, -Lowest(card, KW, KH, KD)) end)
  Row("d02", deepest)
end)

-- A skateboard: a 1.5 cm deck on four wheels, rolling down a 10 degree ramp --------
Case(function()
  Collisions(2, 2, 0)
  local ramp = Box(1, 0.05, 12, 0, 0, 0, 0, 10, 0)
  SetBodyFriction(ramp, 1, 1)
  local WR = 0.05
  local deck = Box(0.2, 0.015, 0.8, 0, 0, 0, 2, 10, 0, 2)
  PositionEntity(deck, At(ramp, 0, 0.025 + WR + 0.0005 + 0.05, -4), 1)
  local wheels = {}
  for _, z in ipairs({-0.3, 0.3}) do
    for _, x in ipairs({-0.08, 0.08}) do
      local w = Cylinder(WR, 0.04, 0, 0, 0, 0.15, 0, 90, 2)
      SetBodyFriction(w, 1, 1)
      SetBodyDamping(w, 0, 0)
      local at = At(deck, x, -0.05, z)
      PositionEntity(w, at, 1)
      CreateJointHinge(deck, w, at, Along(deck, 1, 0, 0))
      wheels[#wheels + 1] = w
    end
  end
  SetBodyDamping(deck, 0, 0)
  local n = Along(ramp, 0, 1, 0)
  local deepest = 0
  Steps(120, function()
    for _, w in ipairs(wheels) do deepest = math.max(deepest, WR - (Dot(Pos(w), n) - 0.025)) end
  end)
  Row("e01", Vel(deck):Length())
  Row("e02", deepest)
end)

-- Swords thrown at a wall ---------------------------------------------------------
Case(function()  -- 1 m blades 1 cm thin, spinning, at 40, 60 and 80 m/s into a 10 cm wall
  Box(0.1, 4, 8, 5, 0, 0)  -- its near face at x 4.95
  local swords = {}
  for i, speed in ipairs({40, 60, 80}) do
    local s = Box(1, 0.01, 0.05, 0, 0, -3 + 2 * i, 1.5)
    Free(s)
    s:SetVelocity(Vec3(speed, 0, 0), 1)
    s:SetOmega(Vec3(0, math.deg(20), 0), 1)
    swords[#swords + 1] = s
  end
  local deepest = -math.huge
  Steps(60, function()
    for _, s in ipairs(swords) do
      for _, p in ipairs(Corners(s, 1, 0.01, 0.05)) do deepest = math.max(deepest, p.x - 4.95) end
    end
  end)
  local through = 0
  for _, s in ipairs(swords) do if Pos(s).x > 5 then through = through + 1 end end
  Row("x01", through)
  Row("x02", deepest)
end)

-- A shield: a 2 cm hull, hit by arrows ----------------------------------------------
local function Arrow(x, y, z, speed)
  local a = Box(0.7, 0.01, 0.01, x, y, z, 0.05)
  Free(a)
  a:SetVelocity(Vec3(speed, 0, 0), 1)
  return a
end
Case(function()  -- a held shield, tipped 20 and turned 70 degrees: no arrow through
  local shield = Hull(1, 0.02, 1, 0, 0, 0, 20, 70)
  local n = Along(shield, 0, 1, 0)
  local arrows = {}
  for _, at in ipairs({{0, 0}, {0.2, 0.2}, {-0.2, 0.2}, {0.2, -0.2}, {-0.2, -0.2}}) do
    arrows[#arrows + 1] = Arrow(-3, at[1], at[2], 70)
  end
  local side = {}
  for i, a in ipairs(arrows) do side[i] = Dot(Pos(a), n) end
  Steps(30)
  local through = 0
  for i, a in ipairs(arrows) do if Dot(Pos(a), n) * side[i] < 0 then through = through + 1 end end
  Row("y01", through)
end)
Case(function()  -- a loose 5 kg shield, turned to face the arrow, hit square by 50 g at 70 m/s
  local mesh = CreateCube(nil)
  ScaleMesh(mesh, Vec3(1, 0.02, 1))
  local shield = CreateBodyHull(GetSurface(mesh, 1), nil)
  RotateEntity(shield, Vec3(0, 0, 90), 1)
  Setup(shield, 5)
  Free(shield)
  SetBodyElasticity(shield, 0)
  local arrow = Arrow(-1, 0, 0, 70)
  SetBodyElasticity(arrow, 0)
  Steps(30)
  Row("y02", Vel(shield).x)
  Row("y03", Vel(arrow).x - Vel(shield).x)
end)

-- A bowling ball on a lane 240 m long ------------------------------------------------
local function LongLane(spin)
  local lane = Box(3, 0.1, 240, 0, -0.05, 0)
  SetBodyFriction(lane, 0.2, 0.2)
  local ball = Ball(0.109, 0, 0.109, -115, 7)
  SetBodyDamping(ball, 0, 0)
  Steps(2)
  ball:SetVelocity(Vec3(0, 0, 8), 1)
  ball:SetOmega(Vec3(math.deg(spin), 0, 0), 1)
  return ball
end
Case(function()  -- rolling at 8 m/s: rolls on, on the surface
  local ball = LongLane(8 / 0.109)
  local off = 0
  Steps(1200, function() off = math.max(off, math.abs(Pos(ball).y - 0.109)) end)
  Row("l01", Vel(ball):Length() / 8)
  Row("l02", off)
end)
Case(function()  -- 8 m/s with 20 rad/s of backspin: rolls on at (5 v - 2 r w) / 7
  local ball = LongLane(-20)
  Steps(300)
  Row("l04", Vel(ball):Length())
end)

-- Billiards on the cloth ------------------------------------------------------------
Case(function()  -- a rolling cue ball at 3 m/s head-on: it follows at 2/7, the other rolls at 5/7
  Cloth()
  local cue, object = ClothBall(0, -15), ClothBall(0, -14)
  Steps(5)
  cue:SetVelocity(Vec3(0, 0, 3), 1)
  cue:SetOmega(Vec3(math.deg(3 / BR), 0, 0), 1)
  Steps(90)
  Row("a01", Vel(cue).z)
  Row("a02", Vel(object).z)
end)
Case(function()  -- a break at 10 m/s into fifteen balls on the cloth
  Cloth()
  local gap = 2 * BR + 0.0005
  local balls = {ClothBall(0, -16)}
  for row = 0, 4 do
    for i = 0, row do balls[#balls + 1] = ClothBall((i - row / 2) * gap, -15 + row * gap * 0.866) end
  end
  Steps(5)
  balls[1]:SetVelocity(Vec3(0, 0, 10), 1)
  local e0 = 0.5 * BM * 100
  Steps(18)
  local e = 0
  for _, b in ipairs(balls) do
    local v, w = Vel(b), GetBodyOmega(b, 1)
    local spin = (math.rad(w.x) ^ 2 + math.rad(w.y) ^ 2 + math.rad(w.z) ^ 2) * 0.4 * BM * BR * BR
    e = e + 0.5 * BM * (v.x * v.x + v.y * v.y + v.z * v.z) + 0.5 * spin + BM * G * (Pos(b).y - BR)
  end
  Row("a03", e / e0)
end)

-- Spun up and set down ------------------------------------------------------------
-- The body, gripping the floor with friction 1 x 1, spun at 100 rad/s about x.
local function SpinUp(body)
  SetBodyFriction(Floor(), 1, 1)
  SetBodyFriction(body, 1, 1)
  SetBodyDamping(body, 0, 0)
  Steps(2)
  body:SetOmega(Vec3(math.deg(100), 0, 0), 1)
  return body
end
-- A wheel gripping on its two side ends is unstable in yaw (a yaw turns its friction
-- sideways, a yaw rate needs a torque across its spin: both load one end more, whose
-- larger friction yaws it on), so its heading drifts from rounding: judge its speed
-- along the floor, whatever its heading.
Case(function()  -- a 0.4 m wheel spun at 100 rad/s, set on the floor: rolls off at w r / 3
  local wheel = SpinUp(Cylinder(0.4, 0.3, 0, 0.4, -60, 20, 0, 90))
  Steps(180)
  local v = Vel(wheel)
  Row("u01", math.sqrt(v.x * v.x + v.z * v.z))
end)
Case(function()  -- a 0.1 m ball spun at 100 rad/s, set on the floor: rolls off at 2/7 w r
  local ball = SpinUp(Ball(0.1, 0, 0.1, 0, 1))
  Steps(120)
  Row("u02", Vel(ball).z)
end)
Case(function()  -- a log laid on its side on the floor stays where it was laid
  Floor()
  local log = Cylinder(0.05, 0.3, 0, 0.05, 0, 2, 0, 90)
  local at = Pos(log)
  Steps(240)
  Row("u04", Dist(Pos(log), at))
end)
Case(function()  -- a wheel rolling down 15 degrees: a = 2/3 g sin
  local ramp = Box(4, 0.2, 20, 0, 0, 0, 0, 15, 0)
  SetBodyFriction(ramp, 1, 1)
  local wheel = Cylinder(0.3, 0.2, 0, 0, 0, 10, 15, 90)
  PositionEntity(wheel, At(ramp, 0, 0.1 + 0.3 + 0.0005, -7), 1)
  SetBodyFriction(wheel, 1, 1)
  SetBodyDamping(wheel, 0, 0)
  Steps(120)
  Row("u03", Vel(wheel):Length())
end)

-- A marble on a track of triangles --------------------------------------------------
-- A grid of 0.25 m cells, nx by nz, through place(i, j) (a Vec3 for each corner).
local function Grid(nx, nz, place)
  local mesh = CreateMesh(nil)
  local surface = CreateSurface(mesh, nil)
  for i = 0, nx do
    for j = 0, nz do surface:AddVertex(place(i, j), Vec3(0, 1, 0), nil, nil) end
  end
  local function index(i, j) return i * (nz + 1) + j end
  for i = 0, nx - 1 do
    for j = 0, nz - 1 do
      AddTriangle(surface, index(i, j), index(i, j + 1), index(i + 1, j))
      AddTriangle(surface, index(i + 1, j), index(i, j + 1), index(i + 1, j + 1))
    end
  end
  local tree = CreateBodyTree(surface, nil)
  EntityType(tree, 1)
  SetBodyFriction(tree, 1, 1)
  return tree
end
Case(function()  -- rolling at 3 m/s over 1,500 flat triangles: rolls on, no bumps
  Grid(16, 48, function(i, j) return Vec3(-2 + 0.25 * i, 0, -6 + 0.25 * j) end)
  local m = BigMarble(0.1, GR, -5)
  Steps(2)
  m:SetVelocity(Vec3(0, 0, 3), 1)
  m:SetOmega(Vec3(math.deg(3 / GR), 0, 0), 1)
  local off = 0
  Steps(180, function() off = math.max(off, math.abs(Pos(m).y - GR)) end)
  Row("g01", Vel(m):Length() / 3)
  Row("g02", off)
end)
Case(function()  -- rolling down a 20 degree track of triangles: a = 5/7 g sin
  local c, s = math.cos(math.rad(20)), math.sin(math.rad(20))
  -- along the track t = 0.25 j, down its slope to +z
  Grid(8, 48, function(i, j) return Vec3(-1 + 0.25 * i, -0.25 * j * s, 0.25 * j * c) end)
  local t, a = 1, GR + 0.0005
  local m = BigMarble(0.1, -t * s + a * c, t * c + a * s)
  Steps(60)
  Row("g03", Vel(m):Length())
end)

-- Players against thin walls --------------------------------------------------------
Case(function()  -- spawned 0.3 m into a 10 cm wall, walking into it for 2 s
  Box(20, 1, 20, 0, -0.5, 0)
  Box(0.1, 3, 6, 0.05, 1.5, 0)  -- x from 0 to 0.1
  local p = Player(-0.1, 0, 0)
  local furthest = -math.huge
  Steps(120, function()
    p:Update(-90, 5, 0, 0, 100, 1, 0)  -- facing +x
    furthest = math.max(furthest, Pos(p).x)
  end)
  Row("q01", Pos(p).x)
  Row("q02", furthest)
end)
Case(function()  -- drops 200 m onto a 5 cm floor 700 m out while running at 8 m/s
  Box(200, 0.05, 200, 700, -0.025, -700)
  local p = Player(700, 200, -740)
  local lowest = 200
  Steps(540, function()
    p:Update(0, 8, 0, 0, 100, 1, 0)
    lowest = math.min(lowest, Pos(p).y)
  end)
  Row("q03", Pos(p).y)
  Row("q04", -lowest)
end)
Case(function()  -- runs at 8 m/s into the corner of two 2 cm walls
  Box(20, 1, 20, 0, -0.5, 0)
  Box(0.02, 3, 4, 0.01, 1.5, -2 + 0.02)  -- its face the plane x = 0
  Box(4, 3, 0.02, -2 + 0.02, 1.5, 0.01)  -- its face the plane z = 0
  local p = Player(-2, 0, -2)
  local deepest = -math.huge
  Steps(120, function()
    p:Update(-45, 8, 0, 0, 100, 1, 0)
    deepest = math.max(deepest, Pos(p).x + 0.4, Pos(p).z + 0.4)
  end)
  Row("q05", deepest)
end)
Case(function()  -- runs at 30 m/s into a 2 cm wall
  Box(20, 1, 20, 0, -0.5, 0)
  Box(0.02, 3, 6, 5.01, 1.5, 0)  -- its face the plane x = 5
  local p = Player(0, 0, 0)
  Steps(60, function() p:Update(-90, 30, 0, 0, 1000, 1, 0) end)
  Row("q06", Pos(p).x)
end)

-- A car far out ------------------------------------------------------------------
Case(function()  -- 900 m out, up to 30 m/s, then coasting 5 s over two seams
  Road(900, -100, 300)
  local car, chassis = Car(900, -80)
  Steps(60)
  AddTireTorque(car, 2000, -1)
  Steps(180)
  AddTireTorque(car, 0, -1)
  local v0, rest, worst = GetBodyVelocity(chassis, 0).z, Pos(chassis).y, 0
  Steps(300, function() worst = math.max(worst, math.abs(Pos(chassis).y - rest)) end)
  Row("v01", GetBodyVelocity(chassis, 0).z / v0)
  Row("v02", worst)
end)
Case(function()  -- standing on a 1 cm plate at x -900, z -900
  Box(20, 0.01, 20, -900, -0.005, -900)
  local _, chassis = Car(-900, -900)
  Steps(120)
  Row("v03", Pos(chassis).y)
end)

-- Dominoes -----------------------------------------------------------------------
-- The first one pushed `push` times the push, `offset` m along the row from its place.
local function Dominoes(push, offset)
  Table()
  local row = {}
  for i = 0, 19 do row[#row + 1] = Box(0.05, 0.1, 0.01, 0, 0.05, 0.06 * i + (i == 0 and offset or 0), 0.02) end
  if push then
    row[1]:SetOmega(Vec3(math.deg(3) * push, 0, 0), 1)  -- tipping about its front foot, toward +z
    row[1]:SetVelocity(Vec3(0, 0.015 * push, 0.15 * push), 1)
  end
  local deepest = 0
  Steps(240, function()
    for _, d in ipairs(row) do deepest = math.max(deepest, -Lowest(d, 0.05, 0.1, 0.01)) end
  end)
  local down = 0
  for _, d in ipairs(row) do if Along(d, 0, 1, 0).y < 0.95 then down = down + 1 end end
  return down, deepest
end
Case(function() Row("o01", (Dominoes(nil, 0))) end)
-- A row falls differently as its first push changes a little: the worst of nearby starts.
do
  local fewest, deepest = math.huge, 0
  for _, push in ipairs({0.95, 1, 1.05}) do
    for _, offset in ipairs({-0.001, 0, 0.001}) do
      Case(function()
        local down, deep = Dominoes(push, offset)
        fewest, deepest = math.min(fewest, down), math.max(deepest, deep)
      end)
    end
  end
  Row("o02", fewest)
  Row("o03", deepest)
end

-- Elastic floors and dead hits -----------------------------------------------------
Case(function()  -- a crate of elasticity 0.9 dropped 2 m flat onto a floor of 1: back up 0.81
  SetBodyElasticity(Floor(), 1)
  local crate = Box(1, 1, 1, 0, 2.5, 0, 10)
  SetBodyElasticity(crate, 0.9)
  SetBodyDamping(crate, 0, 0)
  Row("j01", Rise(crate, 0.5, 120) / 2)
end)
Case(function()  -- elasticity 0 ball at 40 m/s square into a 2 cm wall: stops dead
  SetBodyElasticity(Box(0.02, 4, 4, 3, 0, 0), 0)
  local ball = Ball(0.1, 0, 0, 0, 1)
  Free(ball)
  SetBodyElasticity(ball, 0)
  ball:SetVelocity(Vec3(40, 0, 0), 1)
  Steps(30)
  Row("j04", math.abs(Vel(ball).x))
end)

-- A chain of six cylinders dropped onto a thin plate ---------------------------------
Case(function()
  Collisions(2, 2, 0)
  Box(4, 0.02, 4, 0.9, -0.01, 0)
  local links, prev = {}, nil
  for i = 0, 5 do
    local link = Cylinder(0.05, 0.3, 0.15 + 0.3 * i, 2, 0, 2, 0, 90, 2)
    if prev then CreateJointBall(prev, link, Vec3(0.3 * i, 2, 0), nil) end
    links[#links + 1], prev = link, link
  end
  links[1]:SetOmega(Vec3(0, 0, 120), 1)
  local deepest = 0
  local function Depth()
    local d = 0
    for _, l in ipairs(links) do d = math.max(d, -CylinderLowest(l, 0.05, 0.3)) end
    return d
  end
  Steps(240, function() deepest = math.max(deepest, Depth()) end)
  Row("z01", deepest)
  Row("z02", Depth())
end)

-- Fast hits with friction ---------------------------------------------------------
-- A 1 cm plate of friction 0.6 and elasticity 0.5, its top at 0, no gravity.
local function HitPlate()
  local plate = Box(10, 0.01, 10, 0, -0.005, 0)
  SetBodyFriction(plate, 0.6, 0.6)
  SetBodyElasticity(plate, 0.5)
  return plate
end
Case(function()  -- a ball at 40 m/s, 60 degrees off the normal, mu 0.3: slides through the hit
  HitPlate()
  local ball = Ball(0.1, -2.6, 1.6, 0, 1)
  Free(ball)
  SetBodyElasticity(ball, 1)
  local v0 = Vec3(40 * math.sin(math.rad(60)), -40 * math.cos(math.rad(60)), 0)
  ball:SetVelocity(v0, 1)
  Steps(20)
  local v = Vel(ball)
  Row("f01", math.abs(v.x - v0.x) / (0.3 * math.abs(v.y - v0.y)))
  Row("f02", v.x)
end)
Case(function()  -- a crate face-flat at 30 m/s, 45 degrees, mu 0.5, elasticity 0
  SetBodyElasticity(HitPlate(), 0)
  local crate = Box(0.5, 0.5, 0.5, -1.5, 1.8, 0, 2)
  Free(crate)
  SetBodyFriction(crate, 0.5 / 0.6, 0.5 / 0.6)
  SetBodyElasticity(crate, 0)
  local v0 = Vec3(30 / math.sqrt(2), -30 / math.sqrt(2), 0)
  crate:SetVelocity(v0, 1)
  local deepest = 0
  Steps(20, function() deepest = math.max(deepest, -Lowest(crate, 0.5, 0.5, 0.5)) end)
  local v = Vel(crate)
  Row("f03", math.abs(v.x - v0.x) / (0.5 * math.abs(v.y - v0.y)))
  Row("f04", deepest)
end)

-- Nothing through at any speed ------------------------------------------------------
Case(function()  -- balls at 100 to 3,000 m/s and crates at 500 and 2,000 m/s onto a 1 cm plate
  Box(20, 0.01, 20, 0, -0.005, 0)
  local bodies = {}
  for i, speed in ipairs({100, 300, 1000, 3000}) do
    local b = Ball(0.05, -6 + 2 * i, 5, -2, 1)
    b:SetVelocity(Vec3(0, -speed, 0), 1)
    bodies[#bodies + 1] = b
  end
  for i, speed in ipairs({500, 2000}) do
    local b = Box(0.2, 0.2, 0.2, -4 + 4 * i, 5, 2, 1)
    b:SetVelocity(Vec3(0, -speed, 0), 1)
    bodies[#bodies + 1] = b
  end
  Steps(60)
  Row("i01", Below(bodies))
end)

-- Thin hulls turned -----------------------------------------------------------------
Case(function()  -- a hull made thin along x, turned flat: a crate rests on its top
  Hull(0.02, 4, 4, 0, -0.01, 0, 0, 90)
  local crate = Box(1, 1, 1, 0, 0.5 + 0.001, 0, 10)
  Steps(180)
  Row("h01", Lowest(crate, 1, 1, 1))
end)
Case(function()  -- a crate on a 1 cm hull tipped 10 degrees, mu 1: rests on the surface
  local hull = Hull(4, 0.01, 4, 0, 0, 0, 10, 0)
  SetBodyFriction(hull, 1, 1)
  local n = Along(hull, 0, 1, 0)
  local crate = Box(1, 1, 1, 0, 0, 0, 10, 10, 0)
  PositionEntity(crate, At(hull, 0, 0.005 + 0.5 + 0.0005, 0), 1)
  SetBodyFriction(crate, 1, 1)
  Steps(180)
  Row("h02", Dot(Pos(crate), n) - 0.005 - 0.5)
end)
Case(function()  -- balls at 120 m/s into a 3 cm hull tipped 45 degrees
  local hull = Hull(3, 0.03, 3, 0, 0, 0, 0, 45)
  local n = Along(hull, 0, 1, 0)
  local balls = Volley(120)
  Steps(30)
  local through = 0
  for _, b in ipairs(balls) do if Dot(Pos(b), n) < 0 then through = through + 1 end end
  Row("h04", through)
end)

Print("END")
