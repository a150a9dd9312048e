-- The bad-argument sweep, run as the application's start script by
-- binding_sweep_e2etest.cpp. It reads the binding table (bindings.tsv) and calls every
-- command, method and field of the rows it is given with no arguments, nil, wrong
-- types, a freed entity, a plain NewT... object, huge and NaN numbers; after every
-- field write it uses the object. Every call runs under pcall: a Lua error is the
-- expected answer to bad input. What the test looks for is the process ending.
--
-- The test sets these globals before running this file:
--   SWEEP_TABLE   the path of bindings.tsv
--   SWEEP_CLASSES the row classes of this batch ("" stands for the commands)
--   SWEEP_FIRST   the number of the first call to make (earlier ones are counted only)
--   SWEEP_ENDS    the calls left out: those that end the program on purpose, and
--                 those that take as long as they are asked to. The key is the Lua
--                 name of a command, or "Class:Method" (engine class name); the value
--                 a function of the argument list, true when the call is left out
-- Before each call it prints "sweep <n>: <what>", at the end "sweep done <n>".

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

local rows = ReadRows(SWEEP_TABLE)

-- Script names and constructor globals, from the constructor rows.
local ctor = {}
for _, r in ipairs(rows) do
  if r.kind == "constructor" then ctor[r.class] = r.lua_name end
end

local function Quiet(f, ...)
  local ok, v = pcall(f, ...)
  if ok then return v end
  return nil
end

-- Objects ---------------------------------------------------------------------------

local function Plain(cls)
  local name = ctor[cls]
  if not name or type(_G[name]) ~= "function" then return nil end
  return Quiet(_G[name])
end

local function IsEntity(o) return o ~= nil and pcall(GetEntityClass, o) end
local function IsBody(o) return o ~= nil and pcall(GetBodyMass, o) end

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

-- A working object of each class, made the way scripts make them.
local makers = {
  TWorld = function() return CurrentWorld() end,
  TEntity = function() return CreatePivot() end,
  TPivot = function() return CreatePivot() end,
  TBody = function() return CreateBodyBox(1, 1, 1) end,
  TOctreeNode = function() return Quiet(function() return CurrentWorld().octree end) end,
  TBuffer = function() return BackBuffer() end,
  TVec2 = function() return Vec2(1, 2) end,
  TVec3 = function() return Vec3(1, 2, 3) end,
  TVec4 = function() return Vec4(1, 2, 3, 1) end,
  TQuat = function() return Quat(Vec3(10, 20, 30)) end,
  TPlane = function() return Plane(0, 1, 0, 0) end,
  TListEnumWrapper = function() return Quiet(ListEnum, CreateList()) end,
  TList = function() return CreateList() end,
  TMesh = function() return CreateCube() end,
  TSurface = function() return GetSurface(CreateCube(), 1) end,
  TTexture = function() return CreateTexture(4, 4, 4) end,
  TListener = function() return CreateListener(nil) end,
  TFramework = function() return NewFramework() end,
  TLayer = function() local f = NewFramework() return f and f.main end,
  TRenderer = function() return WorkingRenderer() end,
}

local function Good(cls)
  local make = makers[cls]
  if make then return Quiet(make) end
  return Plain(cls)
end

-- A freed entity: of the class when it is an entity class, else a pivot.
local function Freed(cls)
  local e = cls and Good(cls)
  if not IsEntity(e) then e = CreatePivot() end
  FreeEntity(e)
  return e
end

-- An object that is surely not of the class: a vector for entities, a pivot otherwise.
local function Stranger(cls)
  if cls == "TVec3" or cls == "TVec4" or cls == "TVec2" then return Quiet(CreatePivot) end
  local v = Vec3(1, 2, 3)
  local probe = Good(cls)
  if IsEntity(probe) then
    if cls ~= "TEntity" and cls ~= "TPivot" then return CreatePivot() end
    return v
  end
  return Quiet(CreatePivot) or v
end

-- Values ----------------------------------------------------------------------------

local NaN = 0 / 0
local numbers = {
  {"huge", 1e300}, {"-huge", -1e300}, {"inf", math.huge}, {"-inf", -math.huge}, {"NaN", NaN},
  {"2^31-1", 2147483647}, {"-2^31", -2147483648}, {"2^53", 2 ^ 53}, {"-1", -1}, {"0", 0},
}

local function DeepTable(n)
  local t = {}
  local inner = t
  for _ = 1, n do
    inner[1] = {}
    inner = inner[1]
  end
  return t
end

-- {label, maker} pairs: makers run at call time, so each call gets fresh objects.
local function BadValues(kind)
  local out = {
    {"nil", function() return nil end},
    {"a function", function() return print end},
    {"a foreign userdata", function() return newproxy(true) end},
  }
  local function add(label, f) out[#out + 1] = {label, f} end
  if kind == "int" or kind == "float" or kind == "double" then
    for _, n in ipairs(numbers) do add(n[1], function() return n[2] end) end
    add("a string", function() return "x" end)
    add("a table", function() return {} end)
    add("true", function() return true end)
    add("an entity", function() return CreatePivot() end)
  elseif kind == "string" then
    add("a table", function() return {} end)
    add("huge", function() return 1e300 end)
    add("NaN", function() return NaN end)
    add("an entity", function() return CreatePivot() end)
    add("empty", function() return "" end)
    add("a long string", function() return string.rep("ab\0/", 1000) end)
  elseif kind == "Object" or kind:match("^object:") then
    local cls = kind:match("^object:(.*)$")
    add("a number", function() return 1e300 end)
    add("a string", function() return "x" end)
    add("a table", function() return {1, 2} end)
    add("a deep table", function() return DeepTable(70) end)
    add("a freed entity", function() return Freed(cls) end)
    if cls then
      add("a plain " .. cls, function() return Plain(cls) end)
      add("another class", function() return Stranger(cls) end)
    else
      add("a plain TEntity", function() return Plain("TEntity") end)
      add("a plain TWorld", function() return Plain("TWorld") end)
    end
  elseif kind:match("^array:") then
    add("a number", function() return 1 end)
    add("a string", function() return "x" end)
    add("numbers", function() return {1e300, NaN, -1} end)
    add("strings", function() return {"a", "b"} end)
    add("objects", function() return {Vec3(1, 2, 3), Freed()} end)
    add("a deep table", function() return DeepTable(70) end)
    add("a cycle", function() local t = {} t[1] = t return t end)
  end
  return out
end

local function GoodValue(kind)
  if kind == "int" then return 1 end
  if kind == "float" or kind == "double" then return 1.5 end
  if kind == "string" then return "x" end
  if kind == "Object" then return Vec3(1, 2, 3) end
  local cls = kind:match("^object:(.*)$")
  if cls then return Good(cls) end
  local elem = kind:match("^array:(.*)$")
  if elem == "int" or elem == "float" or elem == "double" then return {1, 2, 3} end
  if elem == "string" then return {"a", "b"} end
  if elem then
    local e = elem:match("^object:(.*)$")
    return {e and Good(e) or Vec3(1, 2, 3)}
  end
  return nil
end

-- Calls -----------------------------------------------------------------------------

local ends = SWEEP_ENDS
local wanted = {}
for _, c in ipairs(SWEEP_CLASSES) do wanted[c] = true end

local unpack = unpack or table.unpack
local count = 0
local first = SWEEP_FIRST

-- Makes call number `count`: the arguments are built (a list of n values), then f runs
-- with them under pcall. Calls before the first are only counted. A call of the Lua
-- name `name` whose arguments end the program on purpose is counted, not made.
local function Call(what, name, build, f)
  count = count + 1
  if count < first then return end
  if CurrentWorld() == nil then CreateWorld() end
  local args, n = {}, 0
  if build then
    local ok, a, an = pcall(build)
    if ok then args, n = a, an end
  end
  if name and ends[name] and ends[name](args, n) then return end
  Print("sweep " .. count .. ": " .. what)
  local started = SWEEP_TIMING and Millisecs()
  pcall(f, unpack(args, 1, n))
  -- Objects the calls let go of (worlds among them, megabytes each) wait for both
  -- collectors, and entities (lights with their shadow maps) for the world to be
  -- cleared: let them go now and then.
  if count % 16 == 0 then
    pcall(ClearWorld)
    collectgarbage()
    GCCollect()
  end
  if started and Millisecs() - started > 10 then Print("slow: " .. (Millisecs() - started) .. " ms") end
end

local function Args(params, bad, badValue)
  local args = {}
  for k, kind in ipairs(params) do
    if k == bad then args[k] = badValue() else args[k] = GoodValue(kind) end
  end
  return args
end


-- The commands that take an object of the class first: after a field write, the sweep
-- uses the object through each of them, freeing and clearing last.
local commandsFor = {}
local function CommandsTaking(cls, o)
  local list = {}
  for _, r in ipairs(rows) do
    if (r.kind == "command" or r.kind == "app") and not ends[r.lua_name] then
      local first = r.paramlist[1] and r.paramlist[1]:match("^object:(.*)$")
      if first == cls or (first == "TEntity" and IsEntity(o)) or (first == "TBody" and IsBody(o)) then
        list[#list + 1] = r
      end
    end
  end
  table.sort(list, function(a, b)
    local fa, fb = a.lua_name:match("^Free") ~= nil, b.lua_name:match("^Free") ~= nil
    if fa ~= fb then return fb end
    return a.order + 0 < b.order + 0
  end)
  return list
end

local function Use(cls, o)
  if o == nil then return end
  local key = cls .. (IsEntity(o) and ":entity" or "")
  commandsFor[key] = commandsFor[key] or CommandsTaking(cls, o)
  for _, r in ipairs(commandsFor[key]) do
    local args = Args(r.paramlist, 1, function() return o end)
    pcall(_G[r.lua_name], unpack(args, 1, #r.paramlist))
  end
  pcall(UpdateWorld, 1)
  pcall(RenderWorld)
  pcall(UpdateFramework)
  -- A framework frame into a small buffer: every pass runs, in a fraction of the time.
  local _, entry = pcall(CurrentBuffer)
  local ok, small = pcall(CreateBuffer, 16, 16, 3)
  if ok and small then pcall(SetBuffer, small) end
  pcall(RenderFramework)
  if entry then pcall(SetBuffer, entry) end
  pcall(function() return o:ToString() end)
end

local function Fixture()
  local w = CreateWorld()
  if w then SetWorld(w) end
  return w
end

local function EndFixture(w)
  pcall(ClearWorld, w)
  pcall(FreeWorld, w)
  GCCollect()
end

local function SweepCommand(r)
  local f = _G[r.lua_name]
  local name = r.lua_name
  local params = r.paramlist
  local n = #params
  Call(name .. "()", name, nil, f)
  Call(name .. "(nil x" .. n .. ")", name, function() return {}, n end, f)
  for k, kind in ipairs(params) do
    for _, bad in ipairs(BadValues(kind)) do
      Call(name .. ": argument " .. k .. " " .. bad[1], name, function() return Args(params, k, bad[2]), n end, f)
    end
  end
  Call(name .. "(good arguments)", name, function() return Args(params), n end, f)
end

local function Receivers(cls)
  local list = {
    {"nil", function() return nil end},
    {"a number", function() return 1 end},
    {"another class", function() return Stranger(cls) end},
    {"a plain " .. cls, function() return Plain(cls) end},
  }
  if IsEntity(Good(cls)) then list[#list + 1] = {"a freed entity", function() return Freed(cls) end} end
  return list
end

-- The arguments of a method call: the receiver, then the parameters.
local function WithSelf(self, args, n)
  table.insert(args, 1, self)
  return args, n + 1
end

local function SweepMethod(r)
  local cls = r.class
  local probe = Good(cls) or Plain(cls)
  local name = (ctor[cls] or cls) .. ":" .. r.lua_name
  if probe == nil then return end
  local ok, f = pcall(function() return probe[r.lua_name] end)
  if not ok or type(f) ~= "function" then return end  -- not built: its error is the answer
  local params = r.paramlist
  local n = #params
  local lua = cls .. ":" .. r.lua_name
  for _, recv in ipairs(Receivers(cls)) do
    Call(name .. " on " .. recv[1], lua, function() return WithSelf(recv[2](), Args(params), n) end, f)
  end
  Call(name .. "()", lua, function() return {Good(cls)}, 1 end, f)
  for k, kind in ipairs(params) do
    for _, bad in ipairs(BadValues(kind)) do
      Call(name .. ": argument " .. k .. " " .. bad[1], lua,
           function() return WithSelf(Good(cls), Args(params, k, bad[2]), n) end, f)
    end
  end
  Call(name .. "(good arguments)", lua, function() return WithSelf(Good(cls), Args(params), n) end, f)
end

local function SweepField(r)
  local cls = r.class
  local name = (ctor[cls] or cls) .. "." .. r.lua_name
  for _, recv in ipairs(Receivers(cls)) do
    Call("read " .. name .. " on " .. recv[1], nil, nil, function() return recv[2]()[r.lua_name] end)
    Call("write " .. name .. " on " .. recv[1], nil, nil,
         function() recv[2]()[r.lua_name] = GoodValue(r.field_type) end)
  end
  local values = BadValues(r.field_type)
  values[#values + 1] = {"a good value", function() return GoodValue(r.field_type) end}
  values[#values + 1] = {"its own value", false}
  for _, bad in ipairs(values) do
    for _, owner in ipairs({"a working", "a plain"}) do
      Call("write " .. name .. " on " .. owner .. " " .. cls .. ": " .. bad[1] .. ", then use it", nil, nil, function()
        local o = owner == "a working" and Good(cls) or Plain(cls)
        if o == nil then return end
        pcall(function()
          if bad[2] then o[r.lua_name] = bad[2]() else o[r.lua_name] = o[r.lua_name] end
        end)
        pcall(function() return o[r.lua_name] end)
        Use(cls, o)
      end)
    end
  end
end

for _, r in ipairs(rows) do
  local group = (r.kind == "method" or r.kind == "field") and r.class or ""
  local isCommand = r.kind == "command" or r.kind == "framework" or r.kind == "listenum" or r.kind == "app"
  if wanted[group] and (isCommand or r.kind == "method" or r.kind == "field") then
    local w = Fixture()
    if isCommand then
      SweepCommand(r)
    elseif r.kind == "method" then
      SweepMethod(r)
    else
      SweepField(r)
    end
    EndFixture(w)
  end
end

Print("sweep done " .. count)
