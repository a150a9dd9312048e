-- The demo application. It grows with the engine.
--
-- A frame loop that updates and renders the world, a scene over a terrain, through the
-- framework (a sun casting shadows, distance fog in the sky's colour, the frame rate in
-- its corner), with a lamp circling the pile and a spot light on the ramp; a second
-- view of it that the script composes itself (the world into a G-buffer, then its
-- lights into a light buffer); a side view of the scene and a caption in 2D over it;
-- and flips until the window is closed or Escape is pressed. With the
-- environment variable GEARHAVEN_DEMO_SECONDS set (as "make run" does on a machine
-- without a display) it also ends by itself after that many seconds.

local KEY_ESCAPE = 27

local seconds = tonumber(os.getenv("GEARHAVEN_DEMO_SECONDS") or "")
local started = Millisecs()

Print("Demo: window " .. GraphicsWidth() .. " x " .. GraphicsHeight())
if seconds then
  Print("Demo: ending by itself after " .. seconds .. " seconds")
end

-- The framework: the scene goes into its main world (current from here on), its
-- camera stands above the floor looking down at the scene, its listener hears from
-- there. The far hills fade into the sky's colour.
local framework = CreateFramework()
local sky = Vec4(0.1, 0.2, 0.3, 1)
SetBackgroundColor(sky)
SetDistanceFog(1)
SetDistanceFogColor(sky)
SetDistanceFogRange(15, 60)
SetStats(1)
local camera = framework.main.camera
PositionEntity(camera, Vec3(0, 9, -20), 1)
RotateEntity(camera, Vec3(22, 0, 0), 1)

-- Light: a low sun casts the scene's shadows over a dim sky light.
AmbientLight(Vec3(0.35, 0.38, 0.45))
local sun = CreateDirectionalLight(nil)
RotateEntity(sun, Vec3(45, -30, 0), 1)
EntityColor(sun, Vec4(1, 0.95, 0.85, 1))

-- What the camera sees of a body: a cube attached to it, scaled to its size.
local function Shape(body, sx, sy, sz, r, g, b)
  local cube = CreateCube(body)
  ScaleEntity(cube, Vec3(sx, sy, sz))
  EntityColor(cube, Vec4(r, g, b, 1))
  return cube
end

-- The scene file names the demo and plants pines around it: a layer of vegetation on a
-- terrain of its own whose tiles are all hidden (Maps/demo.vxs), meshes near the camera
-- and billboards farther away.
local scene = LoadScene("abstract::demo.vxs")
local title = scene and GetEntityKey(scene, "name", "") or ""
if title == "" then title = "Gearhaven demo" end
Print("Demo: scene \"" .. title .. "\"")

-- The ground: a terrain of 128 x 128 samples, flat where the scene stands and rising to
-- hills around it, grass with rock on the steep slopes and snow on the tops.
Collisions(1, 1, 1)
local ground = CreateTerrain(128)
ScaleEntity(ground, Vec3(1, 30, 1))  -- a metre per sample, 30 m from the lowest to the highest
EntityType(ground, 1, 0)
for x = 0, 127 do
  for y = 0, 127 do
    local r = math.sqrt((x - 64) ^ 2 + (y - 64) ^ 2)
    local hill = math.max(0, r - 26) / 30
    local h = math.min(1, hill * hill) * (0.6 + 0.4 * math.sin(x * 0.3) * math.cos(y * 0.25))
    SetTerrainHeight(ground, x, y, h)
  end
end
ground:UpdateHeightmap(-1, -1, 1, 1)
UpdateTerrainNormals(ground, -1, 0, 0, 0)
-- A plain colour as a texture: a small render buffer cleared to it.
local function Colour(r, g, b)
  local buffer = CreateBuffer(4, 4, 2)
  SetBuffer(buffer)
  SetColorf(r, g, b, 1)
  ClearBuffer(2)
  SetBuffer(BackBuffer())
  SetColorf(1, 1, 1, 1)
  return GetColorBuffer(buffer, 0)
end
-- Crates: a board pattern drawn in 2D into a render buffer, the boxes' texture.
local function CrateMaterial()
  local buffer = CreateBuffer(64, 64, 2)
  SetBuffer(buffer)
  SetColorf(0.85, 0.8, 0.7, 1)
  ClearBuffer(2)
  SetColorf(0.45, 0.35, 0.25, 1)
  DrawRect(0, 0, 64, 6)
  DrawRect(0, 58, 64, 6)
  DrawRect(0, 0, 6, 64)
  DrawRect(58, 0, 6, 64)
  for y = 16, 48, 16 do DrawLine(6, y, 57, y) end
  for d = 0, 3 do DrawLine(6 + d, 6, 57, 57 - d) end
  SetBuffer(BackBuffer())
  SetColorf(1, 1, 1, 1)
  local material = CreateMaterial()
  SetMaterialTexture(material, GetColorBuffer(buffer, 0), 0)
  return material
end
local crate = CrateMaterial()
SetTerrainTexture(ground, Colour(0.3, 0.5, 0.25), 0, 0)
SetTerrainTexture(ground, Colour(0.45, 0.42, 0.4), 0, 1)
SetTerrainTextureConstraints(ground, 25, 90, 0, 30, 1)  -- rock on slopes above 25 degrees
BlendTerrainTexture(ground, -1, 0, 1, 1)
SetTerrainTexture(ground, Colour(0.95, 0.95, 1), 0, 2)
SetTerrainTextureConstraints(ground, 0, 90, 18, 30, 2)  -- snow above 18 m
BlendTerrainTexture(ground, -1, 0, 1, 2)
-- A few boxes fall onto a floor and come to rest; the world steps with application time.
-- Each carries a cube mesh, which line picks hit.
local floor = CreateBodyBox(40, 1, 40)  -- under the terrain's flat middle: the terrain shows
PositionEntity(floor, Vec3(0, -0.5, 0), 1)
EntityType(floor, 1, 0)
local boxes = {}
for i = 1, 5 do
  local box = CreateBodyBox(1, 1, 1)
  PositionEntity(box, Vec3((i - 3) * 0.4, 2 + i * 1.5, 0), 1)
  RotateEntity(box, Vec3(i * 17, i * 29, 0), 1)
  EntityType(box, 1, 0)
  SetBodyMass(box, 1)
  PaintEntity(Shape(box, 1, 1, 1, 1, 0.3 + i * 0.12, 0.2), crate, 0)
  boxes[i] = box
end

-- Each box knocks where it hits something hard, heard at the camera.
local knock = LoadSound("abstract::knock.ogg")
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

-- A character walks in a circle and a car on four sprung tires drives a curve.
local walker = CreateController(1.8, 0.4, 0.5, 45)
PositionEntity(walker, Vec3(-6, 0, -6), 1)
EntityType(walker, 1, 0)
SetBodyMass(walker, 1)
-- The controller stands on its position: its shape rises from there.
PositionEntity(Shape(walker, 0.8, 1.8, 0.8, 0.3, 1, 0.4), Vec3(0, 0.9, 0), 0)
local chassis = CreateBodyBox(2, 0.5, 4)
PositionEntity(chassis, Vec3(6, 1, -6), 1)
EntityType(chassis, 1, 0)
SetBodyMass(chassis, 100)
Shape(chassis, 2, 0.5, 4, 0.4, 0.6, 1)
local car = CreateVehicle(chassis)
for _, x in ipairs({-0.9, 0.9}) do
  for _, z in ipairs({1.5, -1.5}) do car:AddTire(Vec3(x, -0.25, z), 0.4, 0.2, 2000, 20000) end
end
SetTireSteerAngle(car, 25, 0)
SetTireSteerAngle(car, 25, 1)

-- Models: a ramp (with a coarser level of detail) that a small box slides down, and an
-- arm whose two bones swing through the keys of its model file.
local ramp = LoadModel("abstract::ramp.gmf")
PositionEntity(ramp, Vec3(4, 0, 0), 1)
EntityType(ramp, 1, 0)
local slider = CreateBodyBox(0.5, 0.5, 0.5)
PositionEntity(slider, Vec3(5.5, 3, 0), 1)
EntityType(slider, 1, 0)
SetBodyMass(slider, 1)
local arm = LoadModel("abstract::arm.gmf")
PositionEntity(arm, Vec3(-5, 0, 0), 1)
local shoulder, elbow = FindChild(arm, "shoulder"), FindChild(arm, "elbow")

-- Smoke rises behind the pile, and a glow hangs over the car's path; both are added
-- to what lies behind them.
local glowing = LoadMaterial("abstract::glow.mat")
local smoke = CreateEmitter(150, 3000, Vec3(0, 1.2, 0), 0)
PositionEntity(smoke, Vec3(-3.5, 0, 2), 1)
smoke:SetVelocity(Vec3(0, 1.2, 0), Vec3(0.25, 0.2, 0.25))
SetEmitterArea(smoke, Vec3(1.5, 0.2, 1.5))
SetEmitterRadius(smoke, 0.15, 0.7)
SetEmitterWaver(smoke, 1.5)
EntityColor(smoke, Vec4(0.75, 0.75, 0.8, 1))
PaintEntity(smoke, glowing, 0)
local glow = CreateCorona(nil)
PositionEntity(glow, Vec3(3, 5, 2), 1)
SetCoronaRadius(glow, 1.2, -1)
EntityColor(glow, Vec4(1, 0.85, 0.5, 1))
PaintEntity(glow, glowing, 0)

-- A side view of the scene, drawn in 2D into a render buffer and shown over the frame
-- with a caption: boxes, the walker and the car as squares, the floor as a line, a
-- grid behind them.
local view = CreateBuffer(320, 200, 2)
local function Mark(entity, size, r, g, b)
  local p = EntityPosition(entity, 1)
  SetColorf(r, g, b, 1)
  DrawRect(160 + math.floor(p.x * 20 - size / 2), 180 - math.floor(p.y * 20 + size / 2), size, size)
end
-- Straight down over the middle box: the first cube the line meets is the top of the
-- pile there.
local function PickTop()
  local p = EntityPosition(boxes[3], 1)
  return LinePick(Vec3(p.x, 12, p.z), Vec3(p.x, -1, p.z), 0, 0)
end

local function DrawSideView(top)
  SetBuffer(view)
  SetColorf(0.05, 0.05, 0.1, 1)
  ClearBuffer(2)
  SetColorf(0.2, 0.25, 0.35, 1)
  for x = 0, 320, 20 do DrawLine(x, 0, x, 199) end
  for y = 0, 200, 20 do DrawLine(0, y, 319, y) end
  SetColorf(0.8, 0.8, 0.8, 1)
  DrawLine(0, 180, 319, 180)
  for i, box in ipairs(boxes) do Mark(box, 20, 1, 0.3 + i * 0.12, 0.2) end
  Mark(walker, 8, 0.3, 1, 0.4)
  Mark(chassis, 12, 0.4, 0.6, 1)
  SetColorf(0.9, 0.7, 0.3, 1)
  DrawLine(160 + 2 * 20, 180, 160 + 6 * 20, 180 - 30)  -- the ramp's slope
  Mark(slider, 10, 1, 0.9, 0.3)
  local base, s, e = EntityPosition(arm, 1), EntityPosition(shoulder, 1), EntityPosition(elbow, 1)
  SetColorf(0.8, 0.5, 1, 1)
  for _, p in ipairs({{base, s}, {s, e}}) do
    DrawLine(160 + math.floor(p[1].x * 20), 180 - math.floor(p[1].y * 20), 160 + math.floor(p[2].x * 20),
             180 - math.floor(p[2].y * 20))
  end
  if top then
    SetColorf(1, 1, 1, 1)
    DrawRect(158 + math.floor(top.position.x * 20), 178 - math.floor(top.position.y * 20), 4, 4)
  end
  SetBuffer(BackBuffer())
  -- Images are tinted by the drawing colour. Render textures are stored bottom-up:
  -- drawn with a negative height they stand upright.
  SetColorf(1, 1, 1, 1)
  DrawImage(GetColorBuffer(view, 0), GraphicsWidth() - 340, 220, 320, -200)
end

local function DrawCaption(frames, top)
  -- Below the framework's frame-rate line.
  local y = 24
  SetBlend(1)
  SetColorf(0, 0, 0, 0.5)
  DrawRect(10, y, 300, 4 * FontHeight() + 10)
  SetColorf(1, 1, 1, 1)
  DrawText(title, 16, y + 5)
  DrawText(#boxes .. " boxes, " .. knocks .. " knocks heard", 16, y + 5 + FontHeight())
  DrawText(top and string.format("top of the pile at %.2f m", top.position.y) or "nothing under the pick",
           16, y + 5 + 2 * FontHeight())
  DrawText("frame " .. frames .. ", Escape ends", 16, y + 5 + 3 * FontHeight())
  SetBlend(0)
end

-- More lights: a warm lamp circling the pile (with shadows of its own) and a spot light
-- on the ramp.
local lamp = CreatePointLight(9, nil)
EntityColor(lamp, Vec4(1, 0.6, 0.3, 0))
local spot = CreateSpotLight(14, nil)
PositionEntity(spot, Vec3(6, 7, -3), 1)
RotateEntity(spot, Vec3(70, -20, 0), 1)
LightConeAngles(spot, 15, 25)
EntityColor(spot, Vec4(0.5, 0.7, 1, 0))

-- The script's own frame, from a second camera beside the pile: the world into a
-- G-buffer (albedo, normals, specular, glow and depth), then its lights into a light
-- buffer, shown in a corner. Each camera renders alone: the other is hidden meanwhile.
local inset = CreateCamera(nil)
PositionEntity(inset, Vec3(10, 5, -6), 1)
PointEntity(inset, boxes[3], 3, 1, 0)
HideEntity(inset)
local insetG = CreateBuffer(320, 180, 1 + 2 + 4 + 8 + 16)
local insetLit = CreateBuffer(320, 180, 1 + 2)
local function DrawInset()
  HideEntity(camera)
  ShowEntity(inset)
  SetBuffer(insetG)
  RenderWorld()
  SetBuffer(insetLit)
  RenderLights(insetG)
  HideEntity(inset)
  ShowEntity(camera)
  SetBuffer(BackBuffer())
  SetColorf(1, 1, 1, 1)
  DrawImage(GetColorBuffer(insetLit, 0), GraphicsWidth() - 340, 440, 320, -180)
end

local frames = 0
while AppTerminate() == 0 and KeyHit(KEY_ESCAPE) == 0 do
  if seconds and Millisecs() - started >= seconds * 1000 then break end
  walker:Update(frames * 2, 2, 0, 0, 10, 1, 0)
  AddTireTorque(car, Millisecs() - started < 2000 and 40 or 0, -1)
  UpdateFramework()
  Animate(arm, (Millisecs() - started) / 100, 1, 0, 1)
  Knocks()
  local top = PickTop()
  local t = (Millisecs() - started) / 1000
  PositionEntity(lamp, Vec3(math.cos(t) * 3, 2.5, math.sin(t) * 3), 1)
  RenderFramework()
  DrawInset()
  DrawSideView(top)
  DrawCaption(frames, top)
  Flip(1)
  frames = frames + 1
end

local heights = {}
for i, box in ipairs(boxes) do heights[i] = string.format("%.2f", EntityPosition(box, 1).y) end
Print("Demo: boxes at heights " .. table.concat(heights, ", "))
Print("Demo: " .. knocks .. " knocks heard")
local top = PickTop()
if top then Print(string.format("Demo: the top of the pile at %.2f m", top.position.y)) end

local w, c = EntityPosition(walker, 1), EntityPosition(chassis, 1)
Print(string.format("Demo: the walker at (%.1f, %.1f), the car at (%.1f, %.1f)", w.x, w.z, c.x, c.z))

Print(string.format("Demo: the hills rise to %.1f m", TerrainElevation(ground, 0, 60)))

local r = EntityPosition(slider, 1)
Print(string.format("Demo: the slider at (%.1f, %.1f), the arm at %d levels and %d keys", r.x, r.y,
                    CountModelLODEntities(arm), AnimationLength(shoulder, 0)))

Print("Demo: " .. #smoke.particlealpha .. " smoke particles")
Print(string.format("Demo: lit by a sun, a lamp and a spot light at shadow quality %d", GetShadowQuality()))
Print("Demo: " .. frames .. " frames in " .. (Millisecs() - started) .. " ms")
