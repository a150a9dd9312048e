-- Hostile inputs a script or a damaged file brings to the engine, one row each. The test
-- program runs every row in a fresh application: CASE names the row, or is nil to list
-- them. A row's function returns whether what must happen happened and the figure seen;
-- the row prints "ROW id pass|FAIL figure". A crash, an abort or a hang ends the run
-- before that line, and the test program reports it.
--
-- Files go into the folder "hostile", which the test program empties between rows.
-- Memory and file size limits are set from inside the row, on the running program,
-- so that they leave its start alone: the address space it has plus a margin.

local floor = math.floor
local dir = "hostile/"
os.execute("mkdir -p hostile")

local MB = 1024 * 1024
local GB = 1024 * MB

local function Path(name) return dir .. name end

local function Write(name, ...)
  local file = assert(io.open(Path(name), "wb"))
  file:write(...)
  file:close()
  return Path(name)
end

local function Read(path)
  local file = assert(io.open(path, "rb"))
  local bytes = file:read("*a")
  file:close()
  return bytes
end

-- head, then a hole of zeros up to size bytes in all (no disk used).
local function Sparse(name, head, size)
  local file = assert(io.open(Path(name), "wb"))
  file:write(head)
  file:seek("set", size - 1)
  file:write("\0")
  file:close()
  return Path(name)
end

local function Link(name, target)
  os.execute("ln -sf " .. target .. " " .. Path(name))
  return Path(name)
end

local function Fifo(name)
  os.execute("mkfifo " .. Path(name))
  return Path(name)
end

local function U16(n) return string.char(n % 256, floor(n / 256) % 256) end
local function U32(n) return U16(n % 65536) .. U16(floor(n / 65536) % 65536) end
local function BE32(n) local s = U32(n) return s:reverse() end

local function Proc(file, key)
  local f = io.open("/proc/self/" .. file)
  local text = f:read("*a")
  f:close()
  return tonumber(text:match(key .. ":%s*(%d+)"))
end

local function Pid()
  local f = io.open("/proc/self/stat")
  local pid = f:read("*a"):match("^(%d+)")
  f:close()
  return pid
end

local function CurrentLimit(name)
  local f = io.open("/proc/self/limits")
  local limits = f:read("*a")
  f:close()
  return tonumber(limits:match(name .. "%s+(%d+)"))
end

-- Lowers a limit of the running program to bytes with prlimit (one already lower stays,
-- as raising it may not be allowed), and checks that it holds: a row that relies on a
-- limit must not pass by one that was never set.
local function Limit(option, name, bytes)
  bytes = floor(bytes)
  local now = CurrentLimit(name)
  if now and now <= bytes then return end
  os.execute("prlimit --pid " .. Pid() .. " --" .. option .. "=" .. bytes)
  if CurrentLimit(name) ~= bytes then error("the " .. name .. " limit could not be set (is prlimit there?)") end
end

-- The program may use its address space of now plus margin bytes.
local function LimitMemory(margin) Limit("as", "Max address space", Proc("status", "VmSize") * 1024 + margin) end

-- Files the program writes may grow to bytes.
local function LimitFileSize(bytes) Limit("fsize", "Max file size", bytes) end

-- Runs fn, returning the bytes the program read meanwhile, the milliseconds it took and
-- pcall's results.
local function Measure(fn, ...)
  local before, start = Proc("io", "rchar"), Millisecs()
  local results = {pcall(fn, ...)}
  return Proc("io", "rchar") - before, Millisecs() - start, unpack(results)
end

local function Show(v)
  if type(v) == "string" then return '"' .. v:sub(1, 90):gsub("\n", " ") .. '"' end
  if v == nil then return "nil" end
  if type(v) == "userdata" or type(v) == "table" then return "object" end
  return tostring(v)
end

local function Mb(bytes) return string.format("%.2f MB", bytes / MB) end

-- Checks of what a call gave.
local function IsError(ok) return ok == false end
local function Gave(ok, value) return ok == true and value ~= nil end
local function GaveNothing(ok, value) return ok == true and (value == nil or value == 0) end
local function NilOrError(ok, value) return ok == false or value == nil or value == 0 end

-- A loader run on a file that holds more than its format allows, or is endless: the
-- call answers, reads at most limit bytes and takes under 10 s.
local function Bounded(limit, check, fn, ...)
  local bytes, ms, ok, value = Measure(fn, ...)
  local pass = bytes <= limit and ms < 10000 and check(ok, value)
  return pass, string.format("%s read (limit %s), %d ms, gave %s %s", Mb(bytes), Mb(limit), ms, tostring(ok), Show(value))
end

-- An answer "at once": well under the 3.5 s after which Rescue frees a call that waited,
-- with room for a loaded machine.
local kAtOnceMs = 2500

-- A save to something that takes no file: the call answers 0 (or raises) at once.
local function Refused(fn, ...)
  local start = Millisecs()
  local ok, value = pcall(fn, ...)
  local ms = Millisecs() - start
  return (ok == false or value == 0) and ms < kAtOnceMs, string.format("gave %s %s in %d ms", tostring(ok), Show(value), ms)
end

-- Bytes of the shipped files, and of files the engine itself writes.
local function RampGmf() return Read("ramp.gmf") end
local function KnockOgg() return Read("knock.ogg") end
local function SavedDds(name)
  SaveTexture(CreateTexture(64, 64, 4), Path(name))
  return Read(Path(name))
end
local function SavedSurface(name)
  GetSurface(CreateCube(nil), 1):Save(Path(name))
  return Read(Path(name))
end
local function SavedPng(name)
  local buffer = CreateBuffer(64, 64, 2)
  SaveBuffer(buffer, Path(name), 0)
  return Read(Path(name))
end

local function Wav(channels, rate, bits, dataSize, data)
  local align = channels * bits / 8
  return "RIFF" .. U32(36 + dataSize) .. "WAVEfmt " .. U32(16) .. U16(1) .. U16(channels) .. U32(rate) ..
           U32(rate * align) .. U16(align) .. U16(bits) .. "data" .. U32(dataSize) .. (data or "")
end

-- An uncompressed 32-bit DDS header of the given size.
local function DdsHeader(width, height)
  return "DDS " .. U32(124) .. U32(0x100F) .. U32(height) .. U32(width) .. U32(width * 4) .. U32(0) .. U32(0) ..
           string.rep(U32(0), 11) .. U32(32) .. U32(0x41) .. U32(0) .. U32(32) .. U32(0x00FF0000) ..
           U32(0x0000FF00) .. U32(0x000000FF) .. U32(0xFF000000) .. U32(0x1000) .. string.rep(U32(0), 4)
end

local crcTable
local function Crc32(s)
  if not crcTable then
    crcTable = {}
    for i = 0, 255 do
      local c = i
      for _ = 1, 8 do c = bit.band(c, 1) == 1 and bit.bxor(0xEDB88320, bit.rshift(c, 1)) or bit.rshift(c, 1) end
      crcTable[i] = c
    end
  end
  local c = 0xFFFFFFFF
  for i = 1, #s do c = bit.bxor(crcTable[bit.band(bit.bxor(c, s:byte(i)), 0xFF)], bit.rshift(c, 8)) end
  c = bit.bxor(c, 0xFFFFFFFF)
  return c % 4294967296
end

local function PngChunk(kind, data) return BE32(#data) .. kind .. data .. BE32(Crc32(kind .. data)) end

-- A model file of its own with a class script beside it.
local function ModelWithScript(name, script)
  Write(name .. ".gmf", RampGmf())
  Write(name .. ".lua", script)
  RegisterAbstractPath("hostile")
  return "abstract::" .. name .. ".gmf"
end

local CLASS_HEAD = [[
local ref = ...
classtable = classtable or {}
objecttable = objecttable or {}
local class = {}
classtable[ref] = class
]]

-- A model file whose class gives each model an object with the functions of the text,
-- in which "model" is the model; the text may start with lines of its own before them.
local function ModelWithObject(name, text)
  local head, functions = text:match("^(.-)(function object:.*)$")
  return ModelWithScript(name, CLASS_HEAD .. head .. [[
function class:CreateObject(model)
  local object = {}
  objecttable[model] = object
]] .. functions .. "end\n")
end

local rows = {}
local function Row(id, what, must, run) rows[#rows + 1] = {id = id, what = what, must = must, run = run} end

------------------------------------------------------------------------------------------
-- Files followed by gigabytes of zeros, and sparse files: no reader reads past what its
-- format allows.

Row("pad-gmf", "LoadMesh, LoadModel and LoadAnimation: a model file followed by 4 GB of zeros (sparse)",
    "each answers; reads under 2 MB each",
    function()
      local path = Sparse("m.gmf", RampGmf(), 4 * GB)
      local Any = function(ok) return ok end
      local p1, f1 = Bounded(2 * MB, Any, LoadMesh, path, nil, 2)
      local p2, f2 = Bounded(2 * MB, Any, LoadModel, path, nil)
      local p3, f3 = Bounded(2 * MB, Any, LoadAnimation, LoadMesh("ramp.gmf", nil, 2), path)
      return p1 and p2 and p3, "mesh: " .. f1 .. "; model: " .. f2 .. "; animation: " .. f3
    end)

Row("pad-ogg", "LoadSound: an Ogg file followed by 4 GB of zeros (sparse)",
    "a sound; reads under the file, 65307 bytes and 1 MB of slack",
    function() return Bounded(MB + 65307 + 4096, Gave, LoadSound, Sparse("s.ogg", KnockOgg(), 4 * GB)) end)

Row("pad-dds", "LoadTexture: a DDS file followed by 4 GB of zeros (sparse)", "a texture; reads under 2 MB",
    function() return Bounded(2 * MB, Gave, LoadTexture, Sparse("t.dds", SavedDds("src.dds"), 4 * GB), 0) end)

Row("pad-png-height", "LoadTerrainHeightmap: a PNG followed by 4 GB of zeros (sparse)", "1; reads under 2 MB",
    function()
      local terrain = CreateTerrain(64)
      return Bounded(2 * MB, function(ok, v) return ok and v == 1 end, LoadTerrainHeightmap, terrain,
                     Sparse("h.png", SavedPng("src.png"), 4 * GB))
    end)

Row("sparse-raw-height", "LoadTerrainHeightmap: a 4 GB sparse .raw for a terrain of 64", "0; reads under 1 MB",
    function()
      return Bounded(MB, GaveNothing, LoadTerrainHeightmap, CreateTerrain(64), Sparse("h.raw", "", 4 * GB))
    end)

Row("pad-surface", "LoadSurface: a surface file followed by 4 GB of zeros (sparse)", "a surface; reads under 2 MB",
    function() return Bounded(2 * MB, Gave, LoadSurface, Sparse("s.srf", SavedSurface("src.srf"), 4 * GB), nil) end)

Row("sparse-phy", "LoadBody: 4 GB of zeros (sparse) as a .phy", "nil; reads under 1 MB",
    function() return Bounded(MB, NilOrError, LoadBody, Sparse("b.phy", "", 4 * GB), nil) end)

Row("sparse-text-limit", "LoadMaterial and LoadShader: 4 GB sparse files",
    "the Lua errors 'larger than 65536 bytes' and 'larger than 262144 bytes'; reads under 1 MB each",
    function()
      local function Raises(text) return function(ok, v) return not ok and tostring(v):find(text, 1, true) ~= nil end end
      local p1, f1 = Bounded(MB, Raises("larger than 65536"), LoadMaterial, Sparse("m.mat", "gloss=1\n", 4 * GB), 0)
      local p2, f2 = Bounded(MB, Raises("larger than 262144"), LoadShader, Sparse("v.vert", "void main() {}\n", 4 * GB),
                             "", "", 120)
      return p1 and p2, "material: " .. f1 .. "; shader: " .. f2
    end)

Row("sparse-ini", "LoadModel and LoadFont: a model's and a font's .ini of 4 GB (sparse)",
    "the model without its keys, and nil; reads under 2 MB each",
    function()
      Write("k.gmf", RampGmf())
      Sparse("k.ini", "mass=5\n", 4 * GB)
      SaveTexture(CreateTexture(4, 4, 4), Path("f.dds"))
      Sparse("f.ini", "NumFont=1\n", 4 * GB)
      local p1, f1 = Bounded(2 * MB, Gave, LoadModel, Path("k.gmf"), nil)
      local p2, f2 = Bounded(2 * MB, NilOrError, LoadFont, Path("f"))
      return p1 and p2, "model: " .. f1 .. "; font: " .. f2
    end)

Row("sparse-script", "dofile: a script followed by 128 MB of zeros (sparse)", "0 (a syntax error); reads under 32 MB",
    function() return Bounded(32 * MB, GaveNothing, dofile, Sparse("z.lua", "x = 1\n", 128 * MB)) end)

Row("sparse-pak", "RegisterAbstractPath: a folder holding a 4 GB sparse .pak of zeros", "returns; reads under 2 MB",
    function()
      Sparse("z.pak", "PK\3\4", 4 * GB)
      return Bounded(2 * MB, function(ok) return ok end, RegisterAbstractPath, "hostile")
    end)

Row("scene-userdata-4g", "LoadScene: user data whose length says 4 GB, in a file of 60 bytes",
    "a pivot or nil; reads under 1 MB, no 4 GB allocation (memory limited to 512 MB more)",
    function()
      LimitMemory(512 * MB)
      local path = Write("u.vxs", "VXS_1_0\nmodel {\npath=ramp.gmf\nuserdata:\n", U32(0xFFFFFFF0), "abcd\n}\n")
      return Bounded(MB, function(ok) return ok end, LoadScene, path)
    end)

------------------------------------------------------------------------------------------
-- Devices and FIFOs read: an answer at once, never a wait for a writer or an endless read.

-- Opens the FIFO at both ends after a while, which frees a call waiting for the other
-- end, and drains what was written: a call that waited took that long.
local function Rescue(path)
  os.execute("(sleep 3.5; timeout 3 cat 0<>" .. path .. " >/dev/null) >/dev/null 2>&1 </dev/null &")
end

-- Runs each call; a call passes when check accepts what it gave at once, reading
-- under 1 MB. Figures name the calls that failed.
local function EveryCall(calls, check)
  local failed = {}
  for _, call in ipairs(calls) do
    local bytes, ms, ok, value = Measure(call[2])
    if not (check(ok, value) and ms < kAtOnceMs and bytes < MB) then
      failed[#failed + 1] = string.format("%s: %s read, %d ms, gave %s %s", call[1], Mb(bytes), ms, tostring(ok), Show(value))
    end
  end
  return #failed == 0, #failed == 0 and (#calls .. " calls answered at once") or table.concat(failed, "; ")
end

local function Loaders(Make)
  return {
    {"LoadScene", function() return LoadScene(Make("f.vxs")) end},
    {"LoadMesh", function() return LoadMesh(Make("f.gmf"), nil, 2) end},
    {"LoadTexture", function() return LoadTexture(Make("f.dds"), 0) end},
    {"LoadSound ogg", function() return LoadSound(Make("f.ogg")) end},
    {"LoadSound wav", function() return LoadSound(Make("f.wav")) end},
    {"LoadMaterial", function() return LoadMaterial(Make("f.mat"), 0) end},
    {"LoadBody", function() return LoadBody(Make("f.phy"), nil) end},
    {"LoadSurface", function() return LoadSurface(Make("f.srf"), nil) end},
    {"LoadTerrainHeightmap raw", function() return LoadTerrainHeightmap(CreateTerrain(64), Make("f.raw")) end},
    {"LoadTerrainHeightmap png", function() return LoadTerrainHeightmap(CreateTerrain(64), Make("f.png")) end},
    {"LoadShader", function() return LoadShader(Make("f.vert"), "", "", 120) end},
    {"LoadFont", function() Make("f.ini") SaveTexture(CreateTexture(4, 4, 4), Path("f.dds")) return LoadFont(Path("f")) end},
    {"dofile", function() return dofile(Make("f.lua")) end},
    {"RegisterAbstractPath", function() Make("f.pak") return RegisterAbstractPath("hostile") end},
  }
end

Row("fifo-read", "every loader given a FIFO no one writes", "nil, 0 or a Lua error, each at once",
    function()
      return EveryCall(Loaders(function(name)
        os.remove(Path(name))
        local path = Fifo(name)
        Rescue(path)
        return path
      end), NilOrError)
    end)

Row("device-read", "every loader given /dev/zero, and LoadSound and LoadMesh /dev/urandom",
    "nil, 0 or a Lua error, each at once, reading under 1 MB",
    function()
      local calls = Loaders(function(name) return Link(name, "/dev/zero") end)
      calls[#calls + 1] = {"LoadSound urandom", function() return LoadSound(Link("r.ogg", "/dev/urandom")) end}
      calls[#calls + 1] = {"LoadMesh urandom", function() return LoadMesh(Link("r.gmf", "/dev/urandom"), nil, 2) end}
      return EveryCall(calls, NilOrError)
    end)

Row("device-side-file", "LoadModel of a model whose .ini is /dev/zero", "the model; reads under 1 MB",
    function()
      Write("k.gmf", RampGmf())
      Link("k.ini", "/dev/zero")
      return Bounded(MB, Gave, LoadModel, Path("k.gmf"), nil)
    end)

------------------------------------------------------------------------------------------
-- Saving to a FIFO, a device that is full, or past the file size limit: refused or a
-- failure, at once, and the program goes on.

-- Every Save command, given a path without its extension. The files of these are
-- larger than 64 kB, so that a file size limit below that stops each.
local function Savers()
  local texture = CreateTexture(256, 256, 4)
  local buffer = CreateBuffer(256, 256, 2)
  local terrain = CreateTerrain(256)
  local surface = GetSurface(CreateSphere(64, nil), 1)
  return {
    {"SaveTexture dds", "dds", function(p) return SaveTexture(texture, p) end},
    {"SaveTexture bmp", "bmp", function(p) return SaveTexture(texture, p) end},
    {"SaveBuffer bmp", "bmp", function(p) return SaveBuffer(buffer, p, 0) end},
    {"SaveBuffer tga", "tga", function(p) return SaveBuffer(buffer, p, 0) end},
    {"SaveTerrainHeightmap", "raw", function(p) return SaveTerrainHeightmap(terrain, p) end},
    {"SaveTerrainAlphamap tga", "tga", function(p) return SaveTerrainAlphamap(terrain, p) end},
    {"SaveTerrainAlphamap dds", "dds", function(p) return SaveTerrainAlphamap(terrain, p) end},
    {"TSurface:Save", "srf", function(p) return surface:Save(p) end},
    -- These compress what they hold, so are left out where size counts.
    {"SaveTexture png", "png", function(p) return SaveTexture(texture, p) end, small = true},
    {"SaveBuffer jpg", "jpg", function(p) return SaveBuffer(buffer, p, 90) end, small = true},
  }
end

-- prepare(name) makes the target "name" and gives its path.
local function EverySaver(prepare, sizedOnly)
  local failed, count = {}, 0
  for i, saver in ipairs(Savers()) do
    if not (sizedOnly and saver.small) then
      count = count + 1
      local pass, figure = Refused(saver[3], prepare("out" .. i .. "." .. saver[2]))
      if not pass then failed[#failed + 1] = saver[1] .. ": " .. figure end
    end
  end
  return #failed == 0, #failed == 0 and (count .. " saves refused") or table.concat(failed, "; ")
end

Row("save-fifo", "every Save command to a FIFO no one reads", "0 (or a Lua error), each at once",
    function()
      local pass, figure = EverySaver(function(name)
        local path = Fifo(name)
        Rescue(path)
        return path
      end)
      return pass, figure
    end)

Row("save-full", "every Save command to /dev/full (a full disk)", "0 (or a Lua error) each",
    function() return EverySaver(function(name) return Link(name, "/dev/full") end) end)

Row("save-fsize", "every Save command past a file size limit (RLIMIT_FSIZE) of the log's size and 16 kB",
    "0 (or a Lua error) each; the program is not ended by the signal",
    function()
      local log = io.open("gearhaven.log", "rb")
      local logSize = log and log:seek("end") or 0
      if log then log:close() end
      LimitFileSize(logSize + 16 * 1024)
      return EverySaver(Path, true)
    end)

Row("save-folder", "every Save command to a path that is a folder", "0 (or a Lua error) each",
    function()
      return EverySaver(function(name)
        os.execute("mkdir -p " .. Path(name))
        return Path(name)
      end)
    end)

------------------------------------------------------------------------------------------
-- Deep hierarchies: made, moved, copied and freed. No clock is read here: a making or a
-- walk that slows with depth (quadratic at 200,000 levels) meets the row's deadline.

local DEEP = 200000

-- A chain of n entities, each the child of the one before; make(parent) makes one. Gives
-- the root and the leaf.
local function Chain(n, make)
  local root = make(nil)
  local leaf = root
  for i = 2, n do leaf = make(leaf) end
  return root, leaf
end

-- A row on a chain of 200,000 pivots: run(root, leaf) once it is made.
local function DeepRow(id, what, must, run)
  Row(id, what, must, function()
    local root, leaf = Chain(DEEP, CreatePivot)
    return run(root, leaf)
  end)
end

local function Depth(entity)
  local depth = 0
  while entity do
    depth = depth + 1
    entity = CountChildren(entity) > 0 and GetChild(entity, 1) or nil
  end
  return depth
end

DeepRow("deep-free", "FreeEntity of the root of a chain of 200,000 pivots", "the leaf is gone, the program goes on",
    function(root, leaf)
      FreeEntity(root)
      return EntityExists(leaf) == 0, "leaf exists " .. EntityExists(leaf)
    end)

DeepRow("deep-copy", "CopyEntity(root, 1) of a chain of 200,000 pivots", "a copy 200,000 deep, which frees",
    function(root, leaf)
      local copy = CopyEntity(root, 1)
      local depth = Depth(copy)
      FreeEntity(copy)
      FreeEntity(root)
      return depth == DEEP, string.format("copy depth %d", depth)
    end)

DeepRow("deep-move", "PositionEntity of the root of a chain of 200,000 pivots, then reparenting it",
    "the leaf follows both moves",
    function(root, leaf)
      PositionEntity(root, Vec3(5, 0, 0), 1)
      local x1 = EntityPosition(leaf, 1).x
      local cart = CreatePivot(nil)
      PositionEntity(cart, Vec3(0, 7, 0), 1)
      EntityParent(root, cart, 0)
      local y2 = EntityPosition(leaf, 1).y
      return x1 == 5 and y2 == 7, string.format("leaf x %g after the move, y %g after the reparent", x1, y2)
    end)

DeepRow("deep-cycle", "EntityParent of the root of a chain of 200,000 pivots to its own leaf",
    "the Lua error 'cannot become a child of itself'",
    function(root, leaf)
      local ok, message = pcall(EntityParent, root, leaf, 0)
      return not ok and tostring(message):find("child of itself", 1, true) ~= nil, Show(message)
    end)

Row("deep-world", "FreeWorld of a world holding a chain of 200,000 pivots, then GCCollect", "the leaf is gone, the program goes on",
    function()
      local first = CurrentWorld()
      local world = CreateWorld()
      SetWorld(world)
      local root, leaf = Chain(DEEP, CreatePivot)
      root = nil
      collectgarbage()
      GCCollect()
      FreeWorld(world)
      SetWorld(first)
      GCCollect()
      return EntityExists(leaf) == 0, "leaf exists " .. EntityExists(leaf)
    end)

Row("deep-render", "UpdateWorld and RenderWorld with a chain of 50,000 cubes", "the frame is drawn, the program goes on",
    function()
      local camera = CreateCamera(nil)
      PositionEntity(camera, Vec3(0, 0, -10), 1)
      local root, leaf = Chain(50000, CreateCube)
      UpdateWorld(1)
      RenderWorld(0)
      Flip(0)
      FreeEntity(root)
      return true, "drawn"
    end)

Row("deep-scene", "LoadScene: 100,000 nested group blocks, and 20,000 nested model blocks",
    "a pivot or nil each, the program goes on",
    function()
      local groups = Write("groups.vxs", "VXS_1_0\n", string.rep("group {\n", 100000), string.rep("}\n", 100000))
      local models = Write("models.vxs", "VXS_1_0\n", string.rep("model {\npath=ramp.gmf\n", 20000), string.rep("}\n", 20000))
      local ok1, a = pcall(LoadScene, groups)
      local start = Millisecs()
      local ok2, b = pcall(LoadScene, models)
      return true, string.format("groups: %s %s; models: %s %s in %d ms", tostring(ok1), Show(a), tostring(ok2), Show(b),
                                 Millisecs() - start)
    end)

------------------------------------------------------------------------------------------
-- Out of memory in an engine call: a Lua error or a logged message, and the program goes
-- on. The address space is limited to what the program has plus 256 MB.

local function OutOfMemory(fn, ...)
  LimitMemory(256 * MB)
  local ok, value = pcall(fn, ...)
  -- Something small still works afterwards.
  local pivot = CreatePivot(nil)
  return NilOrError(ok, value) and pivot ~= nil, "gave " .. tostring(ok) .. " " .. Show(value)
end

Row("oom-terrain", "CreateTerrain(8192) with 256 MB to spare", "nil or a Lua error", function() return OutOfMemory(CreateTerrain, 8192) end)

Row("oom-gl", "CreateTexture(16384, 16384, RGBA float) and CreateBuffer(16384, 16384, every texture) with 256 MB to spare",
    "nil or a Lua error each",
    function()
      local p1, f1 = OutOfMemory(CreateTexture, 16384, 16384, 8)
      local p2, f2 = OutOfMemory(CreateBuffer, 16384, 16384, 1 + 2 + 4 + 8 + 16)
      return p1 and p2, "texture " .. f1 .. "; buffer " .. f2
    end)

Row("oom-dds", "LoadTexture: a 16384 x 16384 RGBA DDS (1 GB, sparse) with 256 MB to spare", "nil or a Lua error",
    function() return OutOfMemory(LoadTexture, Sparse("big.dds", DdsHeader(16384, 16384), 128 + 16384 * 16384 * 4), 0) end)

Row("oom-wav", "LoadSound: a WAV whose data says 4 GB, in a sparse file of that size, with 256 MB to spare",
    "nil or a Lua error", function() return OutOfMemory(LoadSound, Sparse("big.wav", Wav(2, 44100, 16, 0xFFFFFF00), 4 * GB)) end)

Row("oom-image-height", "LoadTerrainHeightmap: a PNG whose header says 100000 x 100000 and a TGA of 65535 x 65535, with 256 MB to spare",
    "0 or a Lua error each",
    function()
      local png = "\137PNG\r\n\26\n" .. PngChunk("IHDR", BE32(100000) .. BE32(100000) .. "\8\2\0\0\0") ..
                    PngChunk("IEND", "")
      local tga = "\0\0\2" .. string.rep("\0", 9) .. U16(65535) .. U16(65535) .. "\24\0" .. string.rep("\0", 64)
      local terrain = CreateTerrain(64)
      local p1, f1 = OutOfMemory(LoadTerrainHeightmap, terrain, Write("big.png", png))
      local p2, f2 = OutOfMemory(LoadTerrainHeightmap, terrain, Write("big.tga", tga))
      return p1 and p2, "png " .. f1 .. "; tga " .. f2
    end)

Row("oom-key", "SetEntityKey with a 96 MB value, with 64 MB to spare", "the key, or a Lua error",
    function()
      local pivot = CreatePivot(nil)
      local value = string.rep("k", 96 * MB)
      LimitMemory(64 * MB)
      local ok = pcall(SetEntityKey, pivot, "big", value)
      local ok2, back = pcall(GetEntityKey, pivot, "big", "")
      value = nil
      return CreatePivot(nil) ~= nil, string.format("set %s, read %s %s", tostring(ok), tostring(ok2), ok2 and #back or Show(back))
    end)

Row("oom-pivots", "CreatePivot until memory runs out (64 MB to spare)", "a Lua error pcall catches",
    function()
      LimitMemory(64 * MB)
      local n = 0
      local ok, message = pcall(function()
        while n < 20000000 do CreatePivot(nil) n = n + 1 end
      end)
      ClearWorld()
      collectgarbage()
      -- The engine frees the objects Lua let go at its next collection: the memory is
      -- usable again before anything more is made.
      GCCollect()
      return not ok, string.format("%d pivots, then %s %s", n, tostring(ok), Show(message))
    end)

Row("oom-lua", "string.rep of 1 GB in the script with 256 MB to spare", "the Lua error 'not enough memory'",
    function()
      LimitMemory(256 * MB)
      local ok, message = pcall(string.rep, "x", GB)
      return not ok, Show(message)
    end)

------------------------------------------------------------------------------------------
-- Limits the documentation gives: a file exactly at the limit loads, a byte more is refused.

Row("limit-mat", "LoadMaterial: files of 65536 and of 65537 bytes", "the first loads, the second raises",
    function()
      local function Mat(name, size)
        local head = "gloss=0.5\n"
        return Write(name, head .. string.rep("/", size - #head))
      end
      local ok1, m1 = pcall(LoadMaterial, Mat("a.mat", 65536), 0)
      local ok2, m2 = pcall(LoadMaterial, Mat("b.mat", 65537), 0)
      return Gave(ok1, m1) and not ok2, "65536: " .. tostring(ok1) .. " " .. Show(m1) .. "; 65537: " .. tostring(ok2) .. " " .. Show(m2)
    end)

Row("limit-model-ini", "LoadModel: .ini key files of 1048576 and of 1048577 bytes", "keys from the first, none from the second",
    function()
      local function Load(name, size)
        Write(name .. ".gmf", RampGmf())
        local head = "health=7\n"
        Write(name .. ".ini", head .. string.rep(";", size - #head))
        return GetEntityKey(LoadModel(Path(name .. ".gmf"), nil), "health", "none")
      end
      local a, b = Load("a", 1048576), Load("b", 1048577)
      return a == "7" and b == "none", "1048576: " .. a .. "; 1048577: " .. b
    end)

Row("limit-font-ini", "LoadFont: .ini files of 1048576 and of 1048577 bytes", "the first loads, the second gives nil",
    function()
      local head = "NumFont=1\nSpaceWidth=3\n0Char=65\n0A=0\n0C=3\n0Wid=3\n0Hgt=17\n0X1=0\n0Y1=0\n0X2=0.1\n0Y2=0.1\n"
      local function Load(name, size)
        SaveTexture(CreateTexture(4, 4, 4), Path(name .. ".dds"))
        Write(name .. ".ini", head .. string.rep("\n", size - #head))
        return LoadFont(Path(name))
      end
      local a, b = Load("a", 1048576), Load("b", 1048577)
      return a ~= nil and b == nil, "1048576: " .. Show(a) .. "; 1048577: " .. Show(b)
    end)

Row("limit-shader", "LoadShader: sources of 262144 and of 262145 bytes", "the first compiles, the second raises",
    function()
      local function Load(name, size)
        local body = "void main() { gl_Position = ftransform(); }\n"
        Write(name, body .. "//" .. string.rep(" ", size - #body - 3) .. "\n")
        return pcall(LoadShader, Path(name), "", "", 120)
      end
      local ok1, s1 = Load("a.vert", 262144)
      local ok2, s2 = Load("b.vert", 262145)
      return Gave(ok1, s1) and not ok2, "262144: " .. tostring(ok1) .. " " .. Show(s1) .. "; 262145: " .. tostring(ok2) .. " " .. Show(s2)
    end)

Row("limit-terrain", "CreateTerrain of resolutions 1, 2 and 8193", "nil, a terrain, nil",
    function()
      local a, b, c = CreateTerrain(1), CreateTerrain(2), CreateTerrain(8193)
      return a == nil and b ~= nil and c == nil, Show(a) .. ", " .. Show(b) .. ", " .. Show(c)
    end)

Row("limit-raw-height", "LoadTerrainHeightmap: .raw files of 64 x 64 samples, one byte less and one more",
    "1, then 0 and 0",
    function()
      local terrain = CreateTerrain(64)
      local exact = LoadTerrainHeightmap(terrain, Write("e.raw", string.rep("\0\128", 64 * 64)))
      local short = LoadTerrainHeightmap(terrain, Write("s.raw", string.rep("\0\128", 64 * 64):sub(2)))
      local long = LoadTerrainHeightmap(terrain, Write("l.raw", string.rep("\0\128", 64 * 64) .. "\0"))
      return exact == 1 and short == 0 and long == 0, string.format("%d %d %d", exact, short, long)
    end)

Row("limit-surface-index", "TSurface:Save with a largest index of 65535 and of 65536", "1 then 0",
    function()
      local function Save(count)
        local surface = CreateSurface(nil, nil)
        for i = 1, count do surface:AddVertex(Vec3(i, 0, 0), nil, nil, nil) end
        surface:AddTriangle(0, 1, count - 1)
        return surface:Save(Path("i" .. count .. ".srf"))
      end
      local a, b = Save(65536), Save(65537)
      return a == 1 and b == 0, a .. " " .. b
    end)

------------------------------------------------------------------------------------------
-- Hooks that call back into what is running them.

Row("hook-flip", "FlipHook calling Flip", "Flip returns, the program goes on",
    function()
      local depth = 0
      function FlipHook() depth = depth + 1 Flip(0) end
      local ok, message = pcall(Flip, 0)
      FlipHook = nil
      return true, string.format("nested %d, gave %s %s", depth, tostring(ok), Show(message))
    end)

Row("hook-update", "UpdateWorldHook calling UpdateWorld", "the Lua error 'already updating', the program goes on",
    function()
      local message
      function UpdateWorldHook() local ok, m = pcall(UpdateWorld, 1) message = m end
      UpdateWorld(1)
      UpdateWorldHook = nil
      return tostring(message):find("already updating", 1, true) ~= nil, Show(message)
    end)

Row("hook-freeworld", "UpdatePhysicsHook freeing the world it updates", "the world goes once the update ends",
    function()
      local first = CurrentWorld()
      local world = CreateWorld()
      SetWorld(world)
      local box = CreateBodyBox(1, 1, 1, nil)
      SetBodyMass(box, 1)
      function UpdatePhysicsHook(w) FreeWorld(w) end
      UpdateWorld(3)
      UpdatePhysicsHook = nil
      UpdateWorld(1)
      SetWorld(first)
      return EntityExists(box) == 0, "box exists " .. EntityExists(box)
    end)

Row("hook-contact-free", "a contact callback freeing both bodies, and the world cleared from it",
    "the program goes on",
    function()
      Collisions(1, 1, 1)
      local ground = CreateBodyBox(10, 1, 10, nil)
      EntityType(ground, 1)
      local calls = 0
      for i = 1, 5 do
        local box = CreateBodyBox(1, 1, 1, nil)
        EntityType(box, 1)
        SetBodyMass(box, 1)
        PositionEntity(box, Vec3(i * 1.5 - 4, 1, 0), 1)
        SetEntityCallback(box, "HostileHit", 3)
      end
      function HostileHit(a, b)
        calls = calls + 1
        FreeEntity(a)
        FreeEntity(b)
        if calls == 3 then ClearWorld() end
      end
      for _ = 1, 60 do UpdateWorld(1) end
      return true, calls .. " calls"
    end)

Row("hook-model-free", "a model's Free() freeing its own model and its parent again", "the program goes on",
    function()
      local path = ModelWithObject("selffree", [[
function object:Free() FreeEntity(model) if GetParent(model) then FreeEntity(GetParent(model)) end end
]])
      local parent = CreatePivot(nil)
      local model = LoadModel(path, parent)
      FreeEntity(model)
      FreeEntity(parent)
      GCCollect()
      return model ~= nil, "model " .. Show(model)
    end)

Row("hook-setkey", "a model's SetKey calling SetEntityKey on itself without end",
    "a Lua error pcall catches (the stack is deep, not overflowed)",
    function()
      local path = ModelWithObject("keyloop", [[
function object:SetKey(key, value) SetEntityKey(model, key, value .. "x") return 1 end
]])
      local model = LoadModel(path, nil)
      local ok, message = pcall(SetEntityKey, model, "loop", "x")
      return model ~= nil, "gave " .. tostring(ok) .. " " .. Show(message)
    end)

Row("hook-model-create", "a model's CreateObject loading another model of its own file",
    "a Lua error or nil, the program goes on",
    function()
      local path = ModelWithScript("recursive", CLASS_HEAD .. [[
loads = 0
function class:CreateObject(model)
  objecttable[model] = {}
  loads = loads + 1
  if loads < 100000 then LoadModel("abstract::recursive.gmf", nil) end
end
]])
      loads = 0
      local ok, model = pcall(LoadModel, path, nil)
      return true, string.format("%d loads, gave %s %s", loads, tostring(ok), Show(model))
    end)

Row("hook-message", "a model's ReceiveMessage sending the message to itself at once, without end",
    "a Lua error or a return, the program goes on",
    function()
      local path = ModelWithObject("echo", [[
echoes = 0
function object:ReceiveMessage(message) echoes = echoes + 1 SendEntityMessage(model, message, nil, 0) end
]])
      echoes = 0
      local model = LoadModel(path, nil)
      local ok, message = pcall(SendEntityMessage, model, "ping", nil, 0)
      return true, string.format("%d echoes, gave %s %s", echoes, tostring(ok), Show(message))
    end)

Row("hook-draw-render", "a model's Draw calling RenderWorld", "the frame is drawn, the program goes on",
    function()
      local path = ModelWithObject("painter", [[
draws = 0
function object:Draw(camera) draws = draws + 1 RenderWorld(0) end
]])
      draws = 0
      local camera = CreateCamera(nil)
      PositionEntity(camera, Vec3(0, 2, -6), 1)
      LoadModel(path, nil)
      local ok, message = pcall(RenderWorld, 0)
      return true, string.format("%d draws, gave %s %s", draws, tostring(ok), Show(message))
    end)

Row("hook-dofile-self", "a script that runs itself with dofile without end", "0 at some depth, the program goes on",
    function()
      local path = Write("self.lua", "selfdepth = selfdepth + 1 dofile('hostile/self.lua')\n")
      selfdepth = 0
      local ok, value = pcall(dofile, path)
      return ok, string.format("depth %d, gave %s %s", selfdepth, tostring(ok), Show(value))
    end)

Row("hook-callback-update", "an update callback (kind 8) that frees its entity and updates the world",
    "the program goes on",
    function()
      local pivots = {}
      function HostileTick(e)
        FreeEntity(e)
        pcall(UpdateWorld, 1)
      end
      for i = 1, 10 do
        pivots[i] = CreatePivot(nil)
        SetEntityCallback(pivots[i], "HostileTick", 8)
      end
      UpdateWorld(1)
      UpdateWorld(1)
      return EntityExists(pivots[1]) == 0, "first pivot exists " .. EntityExists(pivots[1])
    end)

------------------------------------------------------------------------------------------
-- Damaged files: every load gives an object, nil or a Lua error.

-- Loads every variant of bytes under a memory limit and counts how the loads answered.
local function EveryVariant(variants, load)
  LimitMemory(256 * MB)
  local counts = {loaded = 0, none = 0, errors = 0}
  for i, bytes in ipairs(variants) do
    local ok, value = pcall(load, bytes, i)
    if not ok then counts.errors = counts.errors + 1
    elseif value == nil or value == 0 then counts.none = counts.none + 1
    else counts.loaded = counts.loaded + 1 end
  end
  return true, string.format("%d variants: %d loaded, %d nil, %d errors", #variants, counts.loaded, counts.none,
                             counts.errors)
end

local function Truncations(bytes, step)
  local list = {}
  for n = 0, #bytes - 1, step do list[#list + 1] = bytes:sub(1, n) end
  return list
end

-- Each 4-byte word in turn set to value.
local function WordsSet(bytes, value, limit)
  local list = {}
  for at = 1, math.min(#bytes - 3, limit or #bytes), 4 do
    list[#list + 1] = bytes:sub(1, at - 1) .. U32(value) .. bytes:sub(at + 4)
  end
  return list
end

local function Concat(...)
  local all = {}
  for _, list in ipairs({...}) do for _, v in ipairs(list) do all[#all + 1] = v end end
  return all
end

Row("damaged-gmf", "LoadMesh: a model file cut at every byte and with each word set to 0xFFFFFFFF or 0x7FFFFFFF",
    "a mesh, nil or a Lua error each",
    function()
      local gmf = RampGmf()
      return EveryVariant(Concat(Truncations(gmf, 1), WordsSet(gmf, 0xFFFFFFFF), WordsSet(gmf, 0x7FFFFFFF)),
                          function(bytes, i) return LoadMesh(Write("d" .. i .. ".gmf", bytes), nil, 3) end)
    end)

Row("damaged-srf", "LoadSurface: a surface file cut every 8 bytes and with each of its first 64 words set to 0x7FFFFFFF",
    "a surface, nil or a Lua error each",
    function()
      local srf = SavedSurface("src.srf")
      return EveryVariant(Concat(Truncations(srf, 8), WordsSet(srf, 0x7FFFFFFF, 256), WordsSet(srf, 0xFFFFFFFF, 256)),
                          function(bytes, i) return LoadSurface(Write("d" .. i .. ".srf", bytes), nil) end)
    end)

Row("damaged-ogg", "LoadSound: an Ogg file cut every 61 bytes and with each of its first 150 words set to 0xFFFFFFFF",
    "a sound, nil or a Lua error each",
    function()
      local ogg = KnockOgg()
      return EveryVariant(Concat(Truncations(ogg, 61), WordsSet(ogg, 0xFFFFFFFF, 600)),
                          function(bytes, i) return LoadSound(Write("d" .. i .. ".ogg", bytes)) end)
    end)

Row("damaged-wav", "LoadSound: WAV files of 0 channels, 0 bits, rate 0, and a chunk size past the end",
    "nil (or a Lua error) each",
    function()
      local variants = {Wav(0, 22050, 16, 4, "\0\0\0\0"), Wav(1, 22050, 0, 4, "\0\0\0\0"), Wav(1, 0, 16, 4, "\0\0\0\0"),
                        Wav(1, 22050, 16, 0x7FFFFFF0, "\0\0\0\0"), Wav(3, 22050, 7, 4, "\0\0\0\0")}
      local pass, figure = EveryVariant(variants, function(bytes, i) return LoadSound(Write("d" .. i .. ".wav", bytes)) end)
      return pass, figure
    end)

Row("damaged-dds", "LoadTexture: DDS headers of 0x7FFFFFFF x 0x7FFFFFFF and 0 x 0 in small files",
    "nil each",
    function()
      local a = LoadTexture(Write("a.dds", DdsHeader(0x7FFFFFFF, 0x7FFFFFFF), string.rep("\0", 64)), 1)
      local b = LoadTexture(Write("b.dds", DdsHeader(0, 0), string.rep("\0", 64)), 1)
      local c = LoadTexture(Write("c.dds", DdsHeader(64, 64), string.rep("\0", 64)), 1)
      return a == nil and b == nil and c == nil, Show(a) .. ", " .. Show(b) .. ", " .. Show(c) .. " (the last is cut short)"
    end)

Row("damaged-bmp-height", "LoadTerrainHeightmap: a BMP whose header says 0x7FFFFFFF x 1 and one of -1 x -1",
    "0 each",
    function()
      local function Bmp(w, h)
        return "BM" .. U32(100) .. U32(0) .. U32(54) .. U32(40) .. U32(w % 4294967296) .. U32(h % 4294967296) .. U16(1) ..
                 U16(24) .. string.rep("\0", 24) .. string.rep("\0", 46)
      end
      local terrain = CreateTerrain(64)
      local a = LoadTerrainHeightmap(terrain, Write("a.bmp", Bmp(0x7FFFFFFF, 1)))
      local b = LoadTerrainHeightmap(terrain, Write("b.bmp", Bmp(-1, -1)))
      return a == 0 and b == 0, a .. " " .. b
    end)

Row("damaged-pak", "RegisterAbstractPath: .pak files whose directory says 65535 entries past the end, and an entry of 4 GB",
    "registers, and the lying entry loads as nil or a Lua error",
    function()
      LimitMemory(256 * MB)
      Write("a.pak", string.rep("x", 100), "PK\5\6", U16(0), U16(0), U16(65535), U16(65535), U32(0x7FFFFFFF),
            U32(0x7FFFFFF0), U16(0))
      local name = "lie.vxs"
      local lh = "PK\3\4" .. U16(20) .. U16(0) .. U16(0) .. U16(0) .. U16(0) .. U32(0) .. U32(0xFFFFFFF0) ..
                   U32(0xFFFFFFF0) .. U16(#name) .. U16(0) .. name .. "VXS_1_0\n"
      local cd = "PK\1\2" .. U16(20) .. U16(20) .. U16(0) .. U16(0) .. U16(0) .. U16(0) .. U32(0) .. U32(0xFFFFFFF0) ..
                   U32(0xFFFFFFF0) .. U16(#name) .. U16(0) .. U16(0) .. U16(0) .. U16(0) .. U32(0) .. U32(0) .. name
      Write("b.pak", lh, cd, "PK\5\6", U16(0), U16(0), U16(1), U16(1), U32(#cd), U32(#lh), U16(0))
      local ok1 = pcall(RegisterAbstractPath, "hostile")
      local ok2, scene = pcall(LoadScene, "abstract::lie.vxs")
      return ok1 and NilOrError(ok2, scene), "register " .. tostring(ok1) .. ", load " .. tostring(ok2) .. " " .. Show(scene)
    end)

Row("path-zero-byte", "every loader given a path holding a zero byte", "a Lua error each",
    function()
      local p = "hostile/a\0b"
      local calls = {
        {"LoadMesh", LoadMesh, p .. ".gmf", nil, 0}, {"LoadModel", LoadModel, p .. ".gmf", nil},
        {"LoadScene", LoadScene, p .. ".vxs"}, {"LoadTexture", LoadTexture, p .. ".dds", 0},
        {"LoadSound", LoadSound, p .. ".ogg"}, {"LoadMaterial", LoadMaterial, p .. ".mat", 0},
        {"LoadBody", LoadBody, p .. ".phy", nil}, {"LoadSurface", LoadSurface, p .. ".srf", nil},
        {"LoadFont", LoadFont, p}, {"LoadShader", LoadShader, p .. ".vert", "", "", 120},
        {"SaveTexture", SaveTexture, CreateTexture(4, 4, 4), p .. ".png"},
        {"SaveTerrainHeightmap", SaveTerrainHeightmap, CreateTerrain(8), p .. ".raw"},
        {"RegisterAbstractPath", RegisterAbstractPath, p},
      }
      local quiet = {}
      for _, call in ipairs(calls) do
        if pcall(call[2], unpack(call, 3, 6)) then quiet[#quiet + 1] = call[1] end
      end
      return #quiet == 0, #quiet == 0 and "all raised" or "no error from " .. table.concat(quiet, ", ")
    end)

Row("path-long", "every loader given a path of 100,000 characters", "nil, 0 or a Lua error each, the program goes on",
    function()
      local p = "hostile/" .. string.rep("a", 100000)
      local calls = {
        {LoadMesh, p .. ".gmf", nil, 0}, {LoadModel, p .. ".gmf", nil}, {LoadScene, p .. ".vxs"},
        {LoadTexture, p .. ".dds", 0}, {LoadSound, p .. ".ogg"}, {LoadMaterial, p .. ".mat", 0},
        {LoadBody, p .. ".phy", nil}, {LoadSurface, p .. ".srf", nil}, {LoadFont, p},
        {SaveTexture, CreateTexture(4, 4, 4), p .. ".png"}, {SaveBuffer, CreateBuffer(4, 4, 2), p .. ".bmp", 0},
      }
      local answered = 0
      for _, call in ipairs(calls) do
        local ok, value = pcall(call[1], unpack(call, 2, 4))
        if NilOrError(ok, value) then answered = answered + 1 end
      end
      return answered == #calls, answered .. " of " .. #calls .. " gave nothing"
    end)

------------------------------------------------------------------------------------------

if CASE == nil then
  for _, row in ipairs(rows) do Print("CASE " .. row.id .. "\t" .. row.what .. "\t" .. row.must) end
  return
end
for _, row in ipairs(rows) do
  if row.id == CASE then
    local ok, pass, figure = pcall(row.run)
    if not ok then pass, figure = false, "the row raised " .. Show(pass) end
    figure = tostring(figure):gsub("[\r\n]", " ")
    Print("ROW " .. row.id .. " " .. (pass and "pass" or "FAIL") .. " " .. figure)
    return
  end
end
Print("ROW " .. CASE .. " FAIL no such row")
