-- The objects of the bad-argument sweep (binding_sweep.lua runs after this file, in the
-- same start script): for every class, working objects made the way scripts make
-- them, freed objects of every class a script can free, plain NewT... objects and
-- objects of another class. Every maker runs at call time, so each call gets fresh
-- objects; a maker that fails gives nil.
--
-- Reads the binding table (SWEEP_TABLE) into SWEEP_ROWS (one table per row, its
-- columns by name and its parameter kinds in `paramlist`); the constructor rows give
-- the constructor globals and the base classes scripts see.

local function Split(line)
  local out = {}
  for cell in (line .. "\t"):gmatch("([^\t]*)\t") do out[#out + 1] = cell end
  return out
end

local function ReadRows(path)
  local f = assert(io.open(path, "r"))
  local header
  local rows = {}
  for line in f:lines() do
    line = line:gsub("\r$", "")
    local cells = Split(line)
    if not header then
      header = cells
    else
      local r = {}
      for i, name in ipairs(header) do r[name] = cells[i] or "" end
      r.paramlist = {}
      for p in r.params:gmatch("[^,]+") do r.paramlist[#r.paramlist + 1] = p end
      rows[#rows + 1] = r
    end
  end
  f:close()
  return rows
end

SWEEP_ROWS = ReadRows(SWEEP_TABLE)

local function Quiet(f, ...)
  local ok, v = pcall(f, ...)
  if ok then return v end
  return nil
end
SweepQuiet = Quiet

-- Script names, constructor globals and base classes, from the constructor rows.
local ctor, base = {}, {}
for _, r in ipairs(SWEEP_ROWS) do
  if r.kind == "constructor" then
    ctor[r.class] = r.lua_name
    base[r.class] = r.base
  end
end
-- Entity kinds that scripts get from commands but cannot construct.
base.TBone, base.TListener, base.TCorona = "TEntity", "TEntity", "TEntity"
SweepConstructor = ctor

function SweepPlain(cls)
  local name = ctor[cls]
  if not name or type(_G[name]) ~= "function" then return nil end
  return Quiet(_G[name])
end
local Plain = SweepPlain

function SweepIsEntity(o) return o ~= nil and pcall(GetEntityClass, o) end
local IsEntity = SweepIsEntity

-- One framework at a time: each new one frees the one made before, whose three worlds
-- would otherwise pile up until a collection frees hundreds of them at once.
local lastFramework
local function NewFramework()
  if lastFramework then pcall(FreeFramework, lastFramework) end
  lastFramework = CreateFramework()
  return lastFramework
end

-- A renderer's calls leave its framework whole (its setters and fields reach no layer),
-- so one framework serves them while it stays so: a framework per call would take most
-- of the batch's time.
local rendererFramework
local function WorkingRenderer()
  local f = rendererFramework
  local ok, whole = pcall(function()
    return f.renderer and f.main.world and f.main.camera and f.background.world and f.transparency.world
  end)
  if not (ok and whole) then rendererFramework = CreateFramework() end
  return rendererFramework and rendererFramework.renderer
end

local function Sound() return LoadSound("abstract::knock.ogg") end
local function Model() return LoadModel("abstract::arm.gmf") end

local function Bodies()
  local a, b = CreateBodyBox(1, 1, 1), CreateBodyBox(1, 1, 1)
  PositionEntity(b, Vec3(0, 2, 0), 1)
  SetBodyMass(a, 1)
  SetBodyMass(b, 1)
  return a, b
end
local function Joint(create)
  local a, b = Bodies()
  return create(a, b, Vec3(0, 1, 0), Vec3(0, 1, 0))
end

local function Vehicle()
  local chassis = CreateBodyBox(2, 0.5, 4)
  SetBodyMass(chassis, 100)
  local car = CreateVehicle(chassis)
  for _, x in ipairs({-0.9, 0.9}) do car:AddTire(Vec3(x, -0.25, 1.5), 0.4, 0.2, 2000, 20000) end
  return car
end

local function Buffer() return CreateBuffer(16, 16, 3) end

-- A pick that hit a mesh.
local function Pick()
  CreateCube()
  return LinePick(Vec3(0.25, 5, 0), Vec3(0.25, -5, 0), 0, 0)
end

-- A stream a model script's "Load" was given while a scene loaded (the harness writes
-- the scene, the model and its script; the script keeps the streams in SWEEP_STREAMS).
local function SceneStream()
  SWEEP_STREAMS = {}
  LoadScene("abstract::sweep.vxs")
  return SWEEP_STREAMS[1]
end

-- Working objects: each class's first maker is the one every row is swept on; the
-- others (and the makers of derived classes) also take each row's typical calls.
local makers = {
  TWorld = {function() return CurrentWorld() end},
  TEntity = {function() return CreatePivot() end},
  TPivot = {function() return CreatePivot() end},
  TBone = {function() return CreateBone() end},
  TListener = {function() return CreateListener(nil) end},
  TCorona = {function() return CreateCorona(nil) end},
  TBody = {function() return CreateBodyBox(1, 1, 1) end, function() return CreateBodySphere(0.5) end},
  TModel = {Model},
  TModelRef = {function() return Model().reference end},
  TTerrain = {function() return CreateTerrain(128) end},
  TController = {function() return CreateController(1.8, 0.4, 0.5, 45) end},
  TMesh = {function() return CreateCube() end, function() return LoadMesh("abstract::arm.gmf") end},
  TSurface = {function() return GetSurface(CreateCube(), 1) end},
  TCamera = {function() return CreateCamera() end},
  TLight = {function() return CreateSpotLight(10) end},
  TPointLight = {function() return CreatePointLight(10) end},
  TSpotLight = {function() return CreateSpotLight(10) end},
  TDirectionalLight = {function() return CreateDirectionalLight() end},
  TEmitter = {function() return CreateEmitter(50, 1000, Vec3(0, 1, 0), 0) end},
  TOctreeNode = {function() return CurrentWorld().octree end},
  TJoint = {function() return Joint(CreateJointBall) end, function() return Joint(CreateJointFixed) end},
  TJointCustom = {function() return Joint(CreateJointBall) end},
  TJointCustomBall = {function() return Joint(CreateJointBall) end},
  TJointCustomSlider = {function() return Joint(CreateJointSlider) end},
  TJointCustom6DOF = {function() return Joint(CreateJointHinge) end},
  TJointCustom6DOFHinge = {function() return Joint(CreateJointHinge) end},
  TVehicle = {Vehicle},
  TTire = {function() return Vehicle():GetTire(0) end},
  TBuffer = {Buffer, function() return BackBuffer() end},
  TTexture = {function() return CreateTexture(4, 4, 4) end, function() return GetColorBuffer(Buffer(), 0) end,
              function() return LoadTexture("abstract::noise.dds") end},
  TMaterial = {function() return CreateMaterial() end, function() return LoadMaterial("abstract::glow.mat") end},
  TSound = {Sound},
  TSource = {function() return PlaySound(Sound(), 0) end, function() return CreateSource(Sound(), 1) end,
             function() return EmitSound(CreatePivot(), Sound(), 10, 1, 0) end},
  TLuaState = {function() return NewTLuaState() end},
  TLuaStream = {SceneStream},
  TFramework = {NewFramework},
  TLayer = {function() local f = NewFramework() return f and f.main end},
  TRenderer = {WorkingRenderer},
  TListEnumWrapper = {function() return Quiet(ListEnum, CreateList()) end},
  TList = {function() return CreateList() end},
  TVec2 = {function() return Vec2(1, 2) end},
  TVec3 = {function() return Vec3(1, 2, 3) end},
  TVec4 = {function() return Vec4(1, 2, 3, 1) end},
  TQuat = {function() return Quat(Vec3(10, 20, 30)) end},
  TPlane = {function() return Plane(0, 1, 0, 0) end},
  TMat4 = {function() return GetEntityMatrix(CreatePivot()) end},
  TAABB = {function() return GetEntityAABB(CreateCube()) end},
  TSolid = {function()
    local s = NewTSolid()
    for _, v in ipairs({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) do s:AddVertex(v[1], v[2], v[3]) end
    s:AddFace({false, true, true})
    s:Update()
    return s
  end},
  TPick = {Pick},
  TGroup = {function() return CreateGroup() end},
  TShape = {function() return Model().reference:BuildShape() end},
  TShader = {function() return LoadShader("abstract::mesh.vert", "abstract::mesh.frag", "", 120) end},
  TGLFont = {function() return LoadFont("incbin::Arial9") end},
  TPixmap = {function() return CreateTexture(4, 4, 4):GetPixels(0, 0) end},
  TLine = {function() return Line(0, 0, 0, 1, 1, 1) end},
  TTerrainBatch = {function() return CreateTerrain(128):DetermineVisibleSectors(CreateCamera()) end},
}

-- Freed objects: made working, then freed the way scripts free them. FreedPart frees
-- an owner and gives a part of it (the owner itself, or what went with it); the world
-- that was current stays current where it still exists.
local function FreedPart(make, free, part)
  local current = CurrentWorld()
  local owner = make()
  local o = part(owner)
  free(owner)
  if current then pcall(SetWorld, current) end
  return o
end
local function FreedWorld(part) return FreedPart(CreateWorld, FreeWorld, part) end
local function FreedFramework(part) return FreedPart(CreateFramework, FreeFramework, part) end
local function Itself(o) return o end
local function FreeItself(o) o:Free() end
local function FreedBuffer(part) return FreedPart(Buffer, FreeItself, part) end
local function FreedJoint(create) return FreedPart(function() return Joint(create) end, FreeJoint, Itself) end

local freers = {
  TWorld = function() return FreedWorld(Itself) end,
  TOctreeNode = function() return FreedWorld(function(w) return w.octree end) end,
  TGroup = function() return FreedPart(CreateGroup, FreeGroup, Itself) end,
  TJoint = function() return FreedJoint(CreateJointBall) end,
  TJointCustom = function() return FreedJoint(CreateJointBall) end,
  TJointCustomBall = function() return FreedJoint(CreateJointBall) end,
  TJointCustomSlider = function() return FreedJoint(CreateJointSlider) end,
  TJointCustom6DOF = function() return FreedJoint(CreateJointHinge) end,
  TJointCustom6DOFHinge = function() return FreedJoint(CreateJointHinge) end,
  TVehicle = function() return FreedPart(Vehicle, FreeItself, Itself) end,
  TTire = function() return FreedPart(Vehicle, FreeItself, function(v) return v:GetTire(0) end) end,
  TFramework = function() return FreedFramework(Itself) end,
  TLayer = function() return FreedFramework(function(f) return f.main end) end,
  TRenderer = function() return FreedFramework(function(f) return f.renderer end) end,
  TBuffer = function() return FreedBuffer(Itself) end,
  TTexture = function() return FreedBuffer(function(b) return GetColorBuffer(b, 0) end) end,
  -- A source its entity stopped when the entity was freed.
  TSource = function() return FreedPart(CreatePivot, FreeEntity, function(e) return EmitSound(e, Sound(), 10, 1, 1) end) end,
  TModelRef = function() return FreedPart(function() return Model().reference end, FreeItself, Itself) end,
  TSurface = function() return FreedPart(CreateCube, FreeEntity, function(m) return GetSurface(m, 1) end) end,
}

-- The classes a class's rows apply to: itself and every class derived from it, each
-- with its makers, the class's own first.
local function Derives(cls, ancestor)
  local c = cls
  while c and c ~= "" and c ~= "Object" do
    if c == ancestor then return true end
    c = base[c]
  end
  return false
end
SweepDerives = Derives

local kindsOf = {}
function SweepKinds(cls)
  if kindsOf[cls] then return kindsOf[cls] end
  local kinds = {}
  for i, make in ipairs(makers[cls] or {}) do kinds[#kinds + 1] = {label = "a working " .. cls .. (i > 1 and " (" .. i .. ")" or ""), make = make} end
  local derived = {}
  for c in pairs(makers) do
    if c ~= cls and Derives(c, cls) then derived[#derived + 1] = c end
  end
  table.sort(derived)
  for _, c in ipairs(derived) do
    for i, make in ipairs(makers[c]) do kinds[#kinds + 1] = {label = "a working " .. c .. (i > 1 and " (" .. i .. ")" or ""), make = make} end
  end
  kindsOf[cls] = kinds
  return kinds
end

-- The working object every row of the class is swept on.
function SweepGood(cls)
  local make = makers[cls] and makers[cls][1]
  if make then return Quiet(make) end
  return Plain(cls)
end
local Good = SweepGood

-- A freed object of the class: a freed entity of the class for entity classes, the
-- class's own freed object where scripts can free one, else a freed pivot.
function SweepFreed(cls)
  if cls and freers[cls] then
    local o = Quiet(freers[cls])
    if o ~= nil then return o end
  end
  local e = cls and Good(cls)
  if not IsEntity(e) then e = CreatePivot() end
  FreeEntity(e)
  return e
end

-- Whether the class has freed objects of its own (entities or the freers above).
function SweepHasFreed(cls)
  return freers[cls] ~= nil or IsEntity(Good(cls))
end

-- An object that is surely not of the class: a pivot for math classes, a vector for
-- entities (a pivot for other entity classes), a pivot otherwise.
function SweepStranger(cls)
  if cls == "TVec3" or cls == "TVec4" or cls == "TVec2" then return Quiet(CreatePivot) end
  local v = Vec3(1, 2, 3)
  local probe = Good(cls)
  if IsEntity(probe) then
    if cls ~= "TEntity" and cls ~= "TPivot" then return CreatePivot() end
    return v
  end
  return Quiet(CreatePivot) or v
end
