-- Random sequences of script calls, run as the application's start script by
-- tests/support/script_calls.cpp, after the sweep's calls that end the program on
-- purpose (SWEEP_ENDS) in the same start script. It reads the binding table and the
-- sweep's objects (binding_sweep_objects.lua) and, from a seed, draws steps: calls of
-- any row with live, freed and wrong-class objects, nil, extreme numbers and strings,
-- and between them frees, reparenting, world switches, updates, renders and flips,
-- changes of the registered folders (the engine's own files gone and back), and models
-- whose class-script hooks (Draw, UpdateMatrix, ...) free entities or clear the world
-- while the engine runs them.
--
-- Every step is one line of Lua, printed as "call <n>: <line>" before it runs under
-- pcall, so the printed lines are the run: CALLS_REPLAY names a file of such lines to
-- run instead of drawing. Objects live in the slots o[1..]; M(class, name) is a method
-- of a class, to call on any receiver. The draw depends on the seed alone, never on
-- what the engine answered, so a seed draws the same lines in every build.
--
-- Globals set before this file:
--   SWEEP_TABLE, SWEEP_OBJECTS, SWEEP_ENDS  as for the sweep
--   CALLS_SEED    the seed
--   CALLS_STEPS   how many steps to draw
--   CALLS_REPLAY  a file of lines to run instead (optional)
--   CALLS_ERRORS  print each error a line raised (optional, to see what the calls reach)
-- The run ends with "calls done <n>"; a line that does not compile (a fault of this
-- file) prints "calls bad line <n>: <error>".

dofile(SWEEP_OBJECTS)

local Print, pcall, loadstring, setfenv, collectgarbage = Print, pcall, loadstring, setfenv, collectgarbage
local Derives, Good, Plain, Kinds = SweepDerives, SweepGood, SweepPlain, SweepKinds
local floor, huge, format, concat = math.floor, math.huge, string.format, table.concat
local ends = SWEEP_ENDS

-- Rows ------------------------------------------------------------------------------

local rows = SWEEP_ROWS
local byKey, callable, frees = {}, {}, {}
for _, r in ipairs(rows) do
  if r.kind == "method" then
    r.key = r.class .. ":" .. r.lua_name
  elseif r.kind == "field" then
    r.key = r.class .. "." .. r.lua_name
  else
    r.key = r.lua_name
  end
  byKey[r.key] = byKey[r.key] or r
  if r.kind ~= "field" or r.access ~= "none" then callable[#callable + 1] = r end
  if (r.kind == "command" and r.lua_name:match("^Free") and #r.paramlist == 1) or (r.kind == "method" and r.lua_name == "Free") then
    frees[#frees + 1] = r
  end
end

-- The drawn steps besides any row: each a weight and the row keys it draws from.
local events = {
  {5, {"EntityParent", "TEntity:SetParent", "TEntity.parent", "SetGroupParent"}},
  {4, {"CreateWorld", "SetWorld", "FreeWorld", "ClearWorld", "SetEntityWorld", "SetWorldSize"}},
  {6, {"UpdateWorld", "UpdateFramework", "TWorld:Update", "UpdateAppTime"}},
  {4, {"RenderWorld", "RenderFramework", "RenderLights", "SetBuffer"}},
  {2, {"Flip"}},
}

-- The draw ---------------------------------------------------------------------------

-- A Park-Miller generator: the same numbers in every Lua and build.
local state = CALLS_SEED % 2147483646 + 1
local function Random()
  state = state * 16807 % 2147483647
  return state / 2147483647
end
local function Below(n) return floor(Random() * n) + 1 end
local function Pick(list) return list[Below(#list)] end
local function Chance(p) return Random() < p end

local function Num(v)
  if v ~= v then return "0/0" end
  if v == huge then return "1/0" end
  if v == -huge then return "-1/0" end
  if v == 0 and 1 / v < 0 then return "-0.0" end
  return format("%.17g", v)
end

-- A string as a Lua literal on one line: control and non-ASCII bytes as \ddd.
local function Str(s)
  return '"' .. s:gsub('[%c"\\\128-\255]', function(c) return format("\\%03d", c:byte()) end) .. '"'
end

local ints = {
  fit = {0, 1, 2, 3, 4, 8, 16, -1, 100, 255, 256},
  wild = {2147483647, -2147483648, 2 ^ 31, -2 ^ 31 - 1, 2 ^ 32, 2 ^ 53, -2 ^ 53, 2 ^ 63, 1e300, -1e300, huge, -huge,
          0 / 0, 0.5, -0.5, 65536, 1e9, -1e9},
}
local floats = {
  fit = {0, 1, -1, 0.5, 2, 10, 100, -100, 0.001},
  wild = {1e308, -1e308, 5e-324, 1e-300, 1e38, 3.5e38, -3.5e38, huge, -huge, 0 / 0, -0.0, 2147483648, -2147483649,
          1e9, -1e9},
}
-- Files of the application's folder and of the sweep's, and names that are not there.
-- Never the executable or its libraries (linked to the build's), nor start.lua.
local paths = {
  "abstract::arm.gmf", "abstract::pine.gmf", "abstract::knock.ogg", "abstract::demo_alpha.dds", "abstract::glow.mat",
  "abstract::mesh.vert", "abstract::mesh.frag", "abstract::sweep.vxs", "abstract::sweep.gmf", "abstract::noise.dds",
  "incbin::Arial9", "Maps/sweep.vxs", "calls.out", "Calls/out.dds", "missing.gmf", "abstract::missing.dds", "Maps", ".",
}
local words = {"x", "name", "1", "alpha", "color", "texture0", "FlipHook", "UpdateWorldHook"}
local wildStrings = {
  '""', Str("a\0b"), Str("\0\1\2"), '("ab\\0/"):rep(1000)', '("ab\\0/"):rep(262144)', Str("%s%n%d"),
  Str("\255\254\n"), Str("/nonexistent/x"), Str("abstract::"), Str("incbin::"), Str(("a/"):rep(300)),
}
local wildObjects = {"1", "1e308", '"x"', "{}", "{1, 2}", "print", "newproxy(true)"}

-- Math objects given as their constructors' calls.
local inline = {TVec2 = {"Vec2", 2}, TVec3 = {"Vec3", 3}, TVec4 = {"Vec4", 4}, TPlane = {"Plane", 4}}

-- The classes the draw believes its slots hold.
local SLOTS = 40
local slotClass = {}
local constructed = {}
for _, r in ipairs(rows) do
  if r.kind == "constructor" then constructed[#constructed + 1] = r.class end
end

-- One draw: the lines to run before the call (objects made into slots) and the slots
-- the call uses, which those makers must not overwrite.
local before, used

local function FreeSlot()
  local k = Below(SLOTS)
  while used[k] do k = k % SLOTS + 1 end
  used[k] = true
  return k
end

local function Slot(k)
  used[k] = true
  return "o[" .. k .. "]"
end

local function Make(cls, maker)
  local k = FreeSlot()
  before[#before + 1] = format("o[%d] = %s(%s)", k, maker, Str(cls))
  slotClass[k] = maker ~= "SweepStranger" and cls or nil
  return Slot(k)
end

-- A working object of one of the kinds the sweep makes for the class (or a derived one).
local function MakeKind(cls)
  local kinds = Kinds(cls)
  if #kinds == 0 then return Make(cls, "SweepGood") end
  local i = Below(#kinds)
  local k = FreeSlot()
  before[#before + 1] = format("o[%d] = SweepKinds(%s)[%d].make()", k, Str(cls), i)
  slotClass[k] = kinds[i].label:match("^a working (%S+)") or cls
  return Slot(k)
end

local function Fits(cls, want) return cls ~= nil and (want == "Object" or Derives(cls, want)) end

local function Slots(want)
  local list = {}
  for k = 1, SLOTS do
    if Fits(slotClass[k], want) then list[#list + 1] = k end
  end
  return list
end

local Value

local function Object(cls, fit)
  if fit then
    if inline[cls] and Chance(0.7) then
      local v = {}
      for i = 1, inline[cls][2] do v[i] = Value("float", Chance(0.9)) end
      return inline[cls][1] .. "(" .. concat(v, ", ") .. ")"
    end
    local list = Slots(cls)
    if #list > 0 and Chance(0.85) then return Slot(Pick(list)) end
    if cls == "Object" then cls = Pick(constructed) end
    return MakeKind(cls)
  end
  local r = Random()
  if r < 0.2 then return "nil" end
  if r < 0.5 then return Slot(Below(SLOTS)) end
  local real = cls ~= "Object" and cls or nil
  if r < 0.65 then return Make(real or "TEntity", "SweepFreed") end
  if r < 0.75 then return Make(real or "TEntity", "SweepStranger") end
  if r < 0.8 then return Make(real or Pick(constructed), "SweepPlain") end
  return Pick(wildObjects)
end

-- The text of a value of a parameter kind: fitting, or wild.
function Value(kind, fit)
  if kind == "int" then return Num(Pick(fit and ints.fit or ints.wild)) end
  if kind == "float" or kind == "double" then
    if fit then return Chance(0.5) and Num(Pick(floats.fit)) or Num(floor(Random() * 1600 - 800) / 8) end
    return Num(Pick(floats.wild))
  end
  if kind == "string" then
    if fit then return Str(Pick(Chance(0.6) and paths or words)) end
    return Pick(wildStrings)
  end
  local elem = kind:match("^array:(.*)$")
  if elem then
    if not fit and Chance(0.3) then return Pick(wildObjects) end
    local items = {}
    for i = 1, Below(5) - 1 do items[i] = Value(elem, fit or Chance(0.5)) end
    return "{" .. concat(items, ", ") .. "}"
  end
  local cls = kind == "Object" and "Object" or kind:match("^object:(.*)$")
  if cls then return Object(cls, fit) end
  return "nil"
end

-- The line of a call of row r: its receiver and arguments drawn, each wild with the
-- chance `wild`; `first`, when given, is the text of the first (a method's receiver).
local function CallLine(r, wild, first)
  local args = {}
  if r.kind == "method" or r.kind == "field" then
    args[1] = first or Object(r.class, not Chance(wild))
    first = nil
  end
  local n = #r.paramlist
  -- Now and then too few arguments, or more than asked.
  if Chance(0.04) then n = Below(n + 1) - 1 end
  for i = 1, n do
    if i == 1 and first then
      args[#args + 1] = first
    else
      args[#args + 1] = Value(r.paramlist[i], not Chance(wild))
    end
  end
  if Chance(0.03) then args[#args + 1] = Value(Pick({"int", "string", "Object"}), false) end
  local result = r.result:match("^object:(.*)$") or (r.kind == "constructor" and r.class)
  if r.kind == "field" then
    -- A receiver that is not a slot in parentheses, so that "(nil).x" compiles.
    if not args[1]:match("^o%[%d+%]$") then args[1] = "(" .. args[1] .. ")" end
    if not (Chance(0.5) and r.access == "readwrite") then
      result = r.field_type:match("^object:(.*)$")
      local into = result and FreeSlot()
      if into then slotClass[into] = result end
      return (into and Slot(into) or "local _") .. " = " .. args[1] .. "." .. r.lua_name, {args[1]}
    end
    local value = Value(r.field_type, not Chance(wild))
    return args[1] .. "." .. r.lua_name .. " = " .. value, {args[1], value}
  end
  local call
  if r.kind == "method" then
    call = format("M(%s, %s)(%s)", Str(r.class), Str(r.lua_name), concat(args, ", "))
  else
    call = r.lua_name .. "(" .. concat(args, ", ") .. ")"
  end
  if result then
    local into = FreeSlot()
    slotClass[into] = result
    call = Slot(into) .. " = " .. call
  end
  return call, args
end

local wildness = {0.02, 0.1, 0.3, 0.6}

-- Folder changes: without the application's folder the engine finds none of its own
-- files (shaders, models) until a line registers it again.
local folderLines = {
  "ClearAbstractPaths()", 'RegisterAbstractPath(".")', 'RegisterAbstractPath("Maps")',
  'ClearAbstractPaths() RegisterAbstractPath("Models")', 'RegisterAbstractPath("Models")',
}

-- The hooks of the model "hooked.gmf" (support/sweep_app.cpp) run HOOKS[name](model, a),
-- a the hook's first argument (the camera of Draw and DrawEach). A line sets one.
local hookNames = {"Draw", "DrawEach", "UpdateMatrix", "Update", "UpdatePhysics", "Collision", "ReceiveMessage", "Reset"}
local hookActions = {
  "FreeEntity(a)", "FreeEntity(m)", "ClearWorld()", "FreeWorld(CurrentWorld())", "FreeEntity(o[%d])",
  "FreeEntity(EntityParent(m, o[%d], 1) and o[%d])", "SetBodyMass(m, 1)", "ResetBody(m)",
  "PositionEntity(m, Vec3(0, 0, 4), 1)", "FreeEntity(a) FreeEntity(m) GCCollect()",
}

local function HookLine()
  local name = Pick(hookNames)
  if Chance(0.15) then return format("HOOKS.%s = nil", name) end
  local k = Below(SLOTS)
  return format("HOOKS.%s = function(m, a) %s end", name, format(Pick(hookActions), k, k))
end

-- A hooked model into a slot, placed where a camera at the origin sees it.
local function HookedModel()
  local k = FreeSlot()
  slotClass[k] = "TModel"
  return format("o[%d] = Hooked()", k)
end

-- A free of an object in a slot, by a row that frees its class.
local function FreeLine()
  local k = Below(SLOTS)
  local cls = slotClass[k]
  local fitting = {}
  for _, r in ipairs(frees) do
    local takes = r.kind == "method" and r.class or r.paramlist[1]:match("^object:(.*)$")
    if cls and takes and Derives(cls, takes) then fitting[#fitting + 1] = r end
  end
  local r = #fitting > 0 and Pick(fitting) or Pick(frees)
  return r, CallLine(r, 0.02, Slot(k))
end

-- Draws one step: the row (nil for steps of no row), its line (nil when the step is
-- only the lines before it) and its arguments' texts.
local function Draw()
  before, used = {}, {}
  local r = Random()
  if r < 0.08 then return FreeLine() end
  r = (r - 0.08) / 0.92
  if r < 0.25 then
    local total = 0
    for _, e in ipairs(events) do total = total + e[1] end
    local w = Random() * total
    for _, e in ipairs(events) do
      w = w - e[1]
      if w < 0 then
        local row = byKey[Pick(e[2])]
        if row then return row, CallLine(row, 0.05) end
        break
      end
    end
  end
  if r < 0.3 then
    -- An object made into a slot: the maker's line is the step.
    local cls = Pick(constructed)
    if Chance(0.8) then
      MakeKind(cls)
    else
      Make(cls, Pick({"SweepFreed", "SweepPlain", "SweepStranger"}))
    end
    return nil
  end
  if r < 0.33 then
    return nil, Pick({"collectgarbage()", "GCCollect()", "o[" .. Below(SLOTS) .. "] = nil"})
  end
  if r < 0.345 then return nil, Pick(folderLines) end
  if r < 0.37 then return nil, Chance(0.4) and HookedModel() or HookLine() end
  local row = Pick(callable)
  return row, CallLine(row, Pick(wildness))
end

-- Running ----------------------------------------------------------------------------

local methods = {}
local env = setmetatable({o = {}}, {__index = _G})
HOOKS = {}
function env.Hooked()
  local m = LoadModel("abstract::hooked.gmf")
  if m then PositionEntity(m, Vec3(0, 0, 4), 1) end
  return m
end
function env.M(cls, name)
  local key = cls .. ":" .. name
  if not methods[key] then
    -- Found on an object of the class; none is made while there is no world.
    local probe = Plain(cls) or Good(cls)
    local ok, f = pcall(function() return probe[name] end)
    methods[key] = ok and type(f) == "function" and f or nil
  end
  return methods[key] or error("no method " .. key)
end

local count = 0
local function Run(line)
  count = count + 1
  Print("call " .. count .. ": " .. line)
  local f, err = loadstring(line, "=call " .. count)
  if not f then
    Print("calls bad line " .. count .. ": " .. tostring(err))
    return
  end
  local ok, result = pcall(setfenv(f, env))
  if CALLS_ERRORS and not ok then Print("error: " .. tostring(result)) end
end

-- The values of a call's arguments, for the lists of calls left out.
local function Values(texts)
  if #texts == 0 then return {}, 0 end
  local f = loadstring("return " .. concat(texts, ", "))
  if not f then return {}, 0 end
  local values = {pcall(setfenv(f, env))}
  if not table.remove(values, 1) then return {}, 0 end
  return values, #texts
end

local function LeftOut(row, args)
  if not row then return false end
  local values, n = Values(args or {})
  if ends[row.key] and ends[row.key](values, n) then return true end
  return false
end

if CALLS_REPLAY then
  for line in io.lines(CALLS_REPLAY) do
    if line ~= "" then Run(line) end
  end
else
  for _ = 1, CALLS_STEPS do
    local row, line, args = Draw()
    for _, b in ipairs(before) do Run(b) end
    if line and not LeftOut(row, args) then Run(line) end
  end
end
Print("calls done " .. count)
