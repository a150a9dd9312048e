-- The bad-argument sweep, run as the application's start script by
-- binding_sweep_e2etest.cpp. It reads the binding table (bindings.tsv) and calls every
-- command, method and field of the rows it is given with no arguments, nil, wrong
-- types, freed, plain NewT... and working objects, huge, absurd and NaN numbers, a 1 MB
-- string, several bad arguments at once and extra arguments; every method row runs on
-- working objects of its class and of the classes derived from it (the objects come
-- from binding_sweep_objects.lua); after every field write it uses the object. Every
-- call runs under pcall: a Lua error is the expected answer to bad input. What the
-- test looks for is the process ending, and errors that no call should raise.
--
-- The test sets these globals before running this file:
--   SWEEP_TABLE   the path of bindings.tsv
--   SWEEP_OBJECTS the path of binding_sweep_objects.lua
--   SWEEP_CLASSES the row classes of this batch ("" stands for the commands)
--   SWEEP_FIRST   the number of the first call to make (earlier ones are counted only)
--   SWEEP_ENDS    the calls left out: those that end the program on purpose, and
--                 those that take as long as they are asked to. The key is the Lua
--                 name of a command, or "Class:Method" (engine class name); the value
--                 a function of the argument list, true when the call is left out
-- Before each call it prints "sweep <n>: <what>", at the end "sweep done <n>"; a call
-- that raised an error it must not raise prints "sweep wrong <n>: <what>: <error>", and
-- one that took what it must refuse (an object of another class, also where nil is
-- allowed: taken as nil, it would quietly do something else) "sweep took <n>: <what>".
-- To see where the time goes, or what each call answered, set SWEEP_TIMING or
-- SWEEP_ERRORS too.

dofile(SWEEP_OBJECTS)
local rows = SWEEP_ROWS

local ctor = SweepConstructor
local Quiet, Plain, Good, Freed = SweepQuiet, SweepPlain, SweepGood, SweepFreed
local IsEntity, Stranger = SweepIsEntity, SweepStranger
local function IsBody(o) return o ~= nil and pcall(GetBodyMass, o) end

-- Values ----------------------------------------------------------------------------

local NaN = 0 / 0
local megabyte = string.rep("ab\0/", 256 * 1024)
local numbers = {
  {"huge", 1e300}, {"-huge", -1e300}, {"inf", math.huge}, {"-inf", -math.huge}, {"NaN", NaN},
  -- Finite in single precision, and absurd as any size, speed or force.
  {"1e30", 1e30}, {"-1e30", -1e30},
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

-- {label, maker, refused} triples: makers run at call time, so each call gets fresh
-- objects; a call given a value marked refused must raise an error.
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
    add("a 1 MB string", function() return megabyte end)
  elseif kind == "Object" or kind:match("^object:") then
    local cls = kind:match("^object:(.*)$")
    add("a number", function() return 1e300 end)
    add("a string", function() return "x" end)
    add("a table", function() return {1, 2} end)
    add("a deep table", function() return DeepTable(70) end)
    if cls then
      add("a freed " .. cls, function() return Freed(cls) end)
      add("a plain " .. cls, function() return Plain(cls) end)
      out[#out + 1] = {"another class", function() return Stranger(cls) end, true}
    else
      add("a freed entity", function() return Freed() end)
      add("a freed world", function() return Freed("TWorld") end)
      add("a freed buffer", function() return Freed("TBuffer") end)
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

-- Several bad arguments at once: each parameter gets a bad value of its kind, by one of
-- these mixes.
local mixes = {
  {"NaN, 1 MB, freed", {number = function() return NaN end, string = function() return megabyte end,
                         object = function(cls) return Freed(cls) end,
                         array = function() local t = {} t[1] = t return t end}},
  {"-2^31, empty, another class", {number = function() return -2147483648 end, string = function() return "" end,
                                   object = function(cls) return Stranger(cls) end,
                                   array = function() return {1e300, NaN} end}},
  {"inf, a table, plain", {number = function() return math.huge end, string = function() return {} end,
                           object = function(cls) return Plain(cls or "TEntity") end,
                           array = function() return DeepTable(70) end}},
}

local function MixValue(mix, kind)
  if kind == "int" or kind == "float" or kind == "double" then return mix.number() end
  if kind == "string" then return mix.string() end
  if kind == "Object" or kind:match("^object:") then return mix.object(kind:match("^object:(.*)$")) end
  if kind:match("^array:") then return mix.array() end
  return nil
end

-- What a call may be given after its own arguments.
local function Extras()
  return {Freed(), NaN, megabyte, {}, print}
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

-- An error no call may raise: the kit reading a position that was not given. Every
-- call here gives its receiver, and a command called with nothing reads nothing.
local function Wrong(err)
  err = tostring(err)
  if err:find("Invalid index %(") then return err end
  return nil
end

-- Makes call number `count`: the arguments are built (a list of n values), then f runs
-- with them under pcall. Calls before the first are only counted. A call of the Lua
-- name `name` whose arguments end the program on purpose is counted, not made.
local function Call(what, name, build, f, refused)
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
  local ok, err = pcall(f, unpack(args, 1, n))
  if SWEEP_ERRORS and not ok then Print("error: " .. tostring(err)) end
  local wrong = not ok and Wrong(err)
  if wrong then Print("sweep wrong " .. count .. ": " .. what .. ": " .. wrong) end
  if refused and ok then Print("sweep took " .. count .. ": " .. what) end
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

local function MixArgs(params, mix)
  local args = {}
  for k, kind in ipairs(params) do args[k] = MixValue(mix, kind) end
  return args
end

-- The good arguments, then the extras.
local function ExtraArgs(params)
  local args = Args(params)
  for _, v in ipairs(Extras()) do args[#args + 1] = v end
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

-- Several bad arguments at once and extra arguments, for a call of n parameters whose
-- argument list `with` completes (adding the receiver of a method).
local function SweepMixes(name, lua, params, with, f)
  local n = #params
  if n >= 2 then
    for _, mix in ipairs(mixes) do
      Call(name .. "(" .. mix[1] .. ")", lua, function() return with(MixArgs(params, mix[2]), n) end, f)
    end
  end
  Call(name .. "(good arguments and extra ones)", lua, function()
    local args = ExtraArgs(params)
    return with(args, #args)
  end, f)
end

local function SweepCommand(r)
  local f = _G[r.lua_name]
  local name = r.lua_name
  local params = r.paramlist
  local n = #params
  -- The application's own functions do nothing when their first argument is no entity,
  -- whatever it is; the generated wrappers refuse an object of another class.
  local generated = r.kind ~= "app"
  local function plain(args, an) return args, an end
  Call(name .. "()", name, nil, f)
  Call(name .. "(nil x" .. n .. ")", name, function() return {}, n end, f)
  for k, kind in ipairs(params) do
    for _, bad in ipairs(BadValues(kind)) do
      Call(name .. ": argument " .. k .. " " .. bad[1], name, function() return Args(params, k, bad[2]), n end, f,
           bad[3] and generated)
    end
  end
  SweepMixes(name, name, params, plain, f)
  Call(name .. "(good arguments)", name, function() return Args(params), n end, f)
  -- Each working kind of each object parameter, the others good.
  for k, kind in ipairs(params) do
    local cls = kind:match("^object:(.*)$")
    local kinds = cls and SweepKinds(cls) or {}
    for i = 2, #kinds do
      Call(name .. ": argument " .. k .. " " .. kinds[i].label, name,
           function() return Args(params, k, function() return Quiet(kinds[i].make) end), n end, f)
    end
  end
end

local function Receivers(cls)
  local list = {
    {"nil", function() return nil end},
    {"a number", function() return 1 end},
    {"another class", function() return Stranger(cls) end},
    {"a plain " .. cls, function() return Plain(cls) end},
  }
  if SweepHasFreed(cls) then list[#list + 1] = {"a freed " .. cls, function() return Freed(cls) end} end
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
           function() return WithSelf(Good(cls), Args(params, k, bad[2]), n) end, f, bad[3])
    end
  end
  SweepMixes(name, lua, params, function(args, an) return WithSelf(Good(cls), args, an) end, f)
  Call(name .. "(good arguments)", lua, function() return WithSelf(Good(cls), Args(params), n) end, f)
  -- The other working kinds of the class and of the classes derived from it: no
  -- arguments, good ones, and bad ones all at once.
  local kinds = SweepKinds(cls)
  for i = 2, #kinds do
    local kind = kinds[i]
    local function self() return Quiet(kind.make) end
    local on = name .. " on " .. kind.label
    Call(on .. "()", lua, function() return {self()}, 1 end, f)
    Call(on .. "(good arguments)", lua, function() return WithSelf(self(), Args(params), n) end, f)
    if n >= 1 then
      Call(on .. "(" .. mixes[1][1] .. ")", lua, function() return WithSelf(self(), MixArgs(params, mixes[1][2]), n) end, f)
    end
  end
end

local function SweepField(r)
  local cls = r.class
  local name = (ctor[cls] or cls) .. "." .. r.lua_name
  for _, recv in ipairs(Receivers(cls)) do
    Call("read " .. name .. " on " .. recv[1], nil, nil, function() return recv[2]()[r.lua_name] end)
    Call("write " .. name .. " on " .. recv[1], nil, nil,
         function() recv[2]()[r.lua_name] = GoodValue(r.field_type) end)
  end
  local function WriteAndUse(make, value)
    return function()
      local o = make()
      if o == nil then return end
      pcall(function()
        if value then o[r.lua_name] = value() else o[r.lua_name] = o[r.lua_name] end
      end)
      pcall(function() return o[r.lua_name] end)
      Use(cls, o)
    end
  end
  local values = BadValues(r.field_type)
  values[#values + 1] = {"a good value", function() return GoodValue(r.field_type) end}
  values[#values + 1] = {"its own value", false}
  for _, bad in ipairs(values) do
    Call("write " .. name .. " on a working " .. cls .. ": " .. bad[1] .. ", then use it", nil, nil,
         WriteAndUse(function() return Good(cls) end, bad[2]))
    Call("write " .. name .. " on a plain " .. cls .. ": " .. bad[1] .. ", then use it", nil, nil,
         WriteAndUse(function() return Plain(cls) end, bad[2]))
  end
  for _, bad in ipairs(values) do
    if bad[3] then
      Call("write " .. name .. " on a working " .. cls .. ": " .. bad[1], nil, nil, function()
        local o = Good(cls)
        o[r.lua_name] = bad[2]()
      end, true)
    end
  end
  -- The other working kinds: the first of several bad values, then use it.
  local kinds = SweepKinds(cls)
  local worst = {"the bad value " .. mixes[1][1], function() return MixValue(mixes[1][2], r.field_type) end}
  for i = 2, #kinds do
    Call("write " .. name .. " on " .. kinds[i].label .. ": " .. worst[1] .. ", then use it", nil, nil,
         WriteAndUse(function() return Quiet(kinds[i].make) end, worst[2]))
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
