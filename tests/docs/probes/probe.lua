-- What every probe script shares: Claim runs one small check of a sentence of docs/,
-- each in a world of its own, and the report at the end tells what held, what is known
-- to be wrong (known_wrong.lua) and what is wrong and not yet known.
--
-- The start script sets PROBE_DOCS (the docs/ folder, ending in "/") and PROBE_AREA
-- (the probe file's name without ".lua") before this file runs.
--
-- A check returns true when the page is right; else what the engine did (a string). The
-- quote is the page's own text, without its markdown links and backticks: a quote that
-- is no longer on its page fails, so that the probes follow the pages as they change.

local claims, known, seen = {}, {}, {}
local counts = {claims = 0, holds = 0, known = 0, failures = 0}

-- The known-wrong rows of this area, by page and quote.
function KnownWrong(row)
  if row.area == PROBE_AREA then known[row.page .. "\n" .. row.claim] = row end
end

-- The text of a page of docs/ as the quotes are written: links and backticks out,
-- every run of white space one space.
local pages = {}
local function Plain(text)
  text = text:gsub("%[([^%]]*)%]%([^%)]*%)", "%1"):gsub("`", "")
  return (text:gsub("%s+", " "))
end
local function PageText(page)
  local file = page:match("^[^#]*")
  if pages[file] == nil then
    pages[file] = false
    for _, folder in ipairs({"", "reference/", "howto/"}) do
      local f = io.open(PROBE_DOCS .. folder .. file, "rb")
      if f then
        pages[file] = Plain(f:read("*a"))
        f:close()
        break
      end
    end
  end
  return pages[file]
end

local function Report(kind, page, quote, detail)
  Print(string.format("PROBE %s [%s] \"%s\": %s", kind, page, quote, detail))
end

-- What the claims change outside their world, put back after each.
local frameworks = {}
local function Restore()
  for _, framework in ipairs(frameworks) do FreeFramework(framework) end
  frameworks = {}
  FlipHook, UpdateWorldHook, UpdatePhysicsHook = nil, nil, nil
  ClearCollisions()
  SetShader(nil)
  SetBuffer(BackBuffer())
  SetViewport(nil)
  SetBlend(0)
  SetColorf(1, 1, 1, 1)
end

function Claim(page, quote, check)
  local id = page .. "\n" .. quote
  counts.claims = counts.claims + 1
  if seen[id] then
    counts.failures = counts.failures + 1
    Report("TWICE", page, quote, "the same claim is probed twice")
  end
  seen[id] = true
  local text = PageText(page)
  if not text then
    counts.failures = counts.failures + 1
    Report("UNQUOTED", page, quote, "no such page")
    return
  elseif not text:find(Plain(quote), 1, true) then
    counts.failures = counts.failures + 1
    Report("UNQUOTED", page, quote, "the page no longer says this")
  end
  local world = CreateWorld()
  local ran, holds, detail = pcall(check)
  if not ran then
    holds, detail = false, "raised " .. tostring(holds)
  elseif holds ~= true then
    detail = type(holds) == "string" and holds or (detail or "the check gave " .. tostring(holds))
  end
  Restore()
  if world then FreeWorld(world) end
  local row = known[id]
  if holds == true then
    counts.holds = counts.holds + 1
    if row then
      counts.failures = counts.failures + 1
      Report("FIXED", page, quote, "holds now: take its row out of known_wrong.lua")
    end
  elseif row then
    counts.known = counts.known + 1
    row.met = true
    Report("KNOWN", page, quote, tostring(detail))
  else
    counts.failures = counts.failures + 1
    Report("WRONG", page, quote, tostring(detail))
  end
end

-- A framework for one claim, freed after it.
function Framework()
  local framework = CreateFramework()
  frameworks[#frameworks + 1] = framework
  return framework
end

function ProbeReport()
  for id, row in pairs(known) do
    if not seen[id] then
      counts.failures = counts.failures + 1
      Report("STALE", row.page, row.claim, "a known-wrong row that no claim probes")
    end
  end
  Print(string.format("PROBE DONE %s: %d claims, %d hold, %d known wrong, %d failures", PROBE_AREA,
                      counts.claims, counts.holds, counts.known, counts.failures))
end

---------------------------------------------------------------------------------------
-- Helpers a check uses.

local function Show(v)
  if type(v) == "number" then
    if v ~= v then return "NaN" end
    return string.format("%.6g", v)
  elseif type(v) == "string" then
    return string.format("%q", v)
  elseif type(v) == "userdata" then
    -- a vector: as many of x, y, z and w as it has
    local parts = {}
    for _, field in ipairs({"x", "y", "z", "w"}) do
      local ok, value = pcall(function() return v[field] end)
      if not ok or type(value) ~= "number" then break end
      parts[#parts + 1] = string.format("%.4g", value)
    end
    if #parts >= 2 then return "(" .. table.concat(parts, ", ") .. ")" end
  end
  return tostring(v)
end
ShowValue = Show

-- Each helper gives true when its check holds, else a string of what the engine did,
-- so that several of them can be handed to All.

function Is(got, want, what)
  if got == want then return true end
  return string.format("%sgives %s, not %s", what and (what .. " ") or "", Show(got), Show(want))
end

function Near(got, want, tolerance, what)
  if type(got) == "number" and math.abs(got - want) <= tolerance then return true end
  return string.format("%sgives %s, not %s (within %g)", what and (what .. " ") or "", Show(got), Show(want),
                              tolerance)
end

function NearVec(got, want, tolerance, what)
  local ok = got ~= nil and math.abs(got.x - want.x) <= tolerance and math.abs(got.y - want.y) <= tolerance
             and math.abs(got.z - want.z) <= tolerance
  if ok then return true end
  return string.format("%sgives %s, not %s (within %g)", what and (what .. " ") or "", Show(got), Show(want),
                              tolerance)
end

function Between(got, low, high, what)
  if type(got) == "number" and got >= low and got <= high then return true end
  return string.format("%sgives %s, not %g to %g", what and (what .. " ") or "", Show(got), low, high)
end

-- Every result must hold; the first that does not tells what went wrong. nil counts as
-- no verdict, so that the second value of a pcall may be passed along.
function All(...)
  for i = 1, select("#", ...) do
    local result = select(i, ...)
    if result ~= nil and result ~= true then return result == false and "a check gave false" or result end
  end
  return true
end

-- fn raises a Lua error whose message holds the text.
function Raises(text, fn, ...)
  local ok, message = pcall(fn, ...)
  if ok then return "raises nothing" end
  if tostring(message):find(text, 1, true) then return true end
  return "raises " .. Show(tostring(message))
end

-- fn raises no error.
function Quiet(fn, ...)
  local ok, message = pcall(fn, ...)
  if ok then return true end
  return "raises " .. Show(tostring(message))
end

-- The log as it stands, and what was written to it since a mark.
function LogText()
  local file = io.open("gearhaven.log", "rb")
  if not file then return "" end
  local text = file:read("*a")
  file:close()
  return (text:gsub("\r", ""))
end
function LogMark() return #LogText() end
function LogSince(mark) return LogText():sub(mark + 1) end

-- fn writes a log line holding the text.
function Logs(text, fn, ...)
  local mark = LogMark()
  local ok, message = pcall(fn, ...)
  if not ok then return "raises " .. Show(tostring(message)) end
  local written = LogSince(mark)
  if written:find(text, 1, true) then return true end
  return "writes " .. Show(written)
end

-- The colour of pixel (x, y) of a buffer, counted from its top-left corner as drawing
-- counts: red, green and blue from 0 to 255.
function Pixel(buffer, x, y)
  SaveBuffer(buffer, "probe_pixels.bmp", 0)
  local file = io.open("probe_pixels.bmp", "rb")
  local bmp = file:read("*a")
  file:close()
  os.remove("probe_pixels.bmp")
  local width, height = BufferWidth(buffer), BufferHeight(buffer)
  local row = math.floor((width * 3 + 3) / 4) * 4
  -- A render buffer is saved bottom-up, the back buffer the right way up; a BMP file
  -- holds its rows from the bottom.
  local stored = buffer == BackBuffer() and (height - 1 - y) or y
  local at = 55 + stored * row + 3 * x
  local b, g, r = bmp:byte(at, at + 2)
  return r, g, b
end

-- Runs the world on by whole physics steps.
function Steps(count)
  for _ = 1, count do UpdateWorld(1) end
end

-- A static floor of collision type 1 with its top at y = 0.
function Floor(size, type)
  local floor = CreateBodyBox(size or 40, 1, size or 40, nil)
  PositionEntity(floor, Vec3(0, -0.5, 0), 1)
  EntityType(floor, type or 1)
  return floor
end

-- The number of elements of an engine list.
function ListCount(list)
  local n, walk = 0, ListEnum(list)
  while walk and walk:HasNext() == 1 do
    walk:NextObject()
    n = n + 1
  end
  return n
end

-- Whether an engine list holds the object.
function ListHas(list, object)
  local walk = ListEnum(list)
  while walk and walk:HasNext() == 1 do
    if walk:NextObject() == object then return true end
  end
  return false
end

-- Busy-waits a number of milliseconds of the clock.
function Wait(ms)
  local start = Millisecs()
  while Millisecs() - start < ms do end
end

-- Writes a file of the script's own into the application folder.
function WriteFile(name, text)
  local file = io.open(name, "wb")
  file:write(text)
  file:close()
end

-- A cube mesh at a world position, 1 m unless scaled.
function Cube(position, scale)
  local cube = CreateCube(nil)
  if scale then ScaleEntity(cube, scale) end
  PositionEntity(cube, position, 1)
  return cube
end

-- A box body of the sizes at a world position, of a collision type and a mass (0, static,
-- when left out).
function BodyBox(size, position, type, mass)
  local body = CreateBodyBox(size.x, size.y, size.z, nil)
  PositionEntity(body, position, 1)
  if type then EntityType(body, type) end
  if mass then SetBodyMass(body, mass) end
  return body
end

-- A render buffer of one colour texture cleared to a colour; the back buffer stays current.
function Filled(width, height, red, green, blue)
  local buffer = CreateBuffer(width, height, 2)
  SetBuffer(buffer)
  SetColorf(red, green, blue, 1)
  ClearBuffer(2)
  SetBuffer(BackBuffer())
  SetColorf(1, 1, 1, 1)
  return buffer
end

-- A framework's frame of a 2 m cube 3 m ahead, in a world with no ambient light and a
-- black background, drawn into a 32 x 32 buffer after setup(cube) ran: the red, green and
-- blue of the cube's middle.
function FrameOfCube(setup)
  Framework()
  SetStats(0)
  SetBackgroundColor(Vec4(0, 0, 0, 1))
  AmbientLight(Vec3(0, 0, 0))
  local cube = Cube(Vec3(0, 0, 3), Vec3(2, 2, 2))
  setup(cube)
  local buffer = CreateBuffer(32, 32, 3)
  SetBuffer(buffer)
  UpdateFramework()
  RenderFramework()
  SetBuffer(BackBuffer())
  return Pixel(buffer, 16, 16)
end

-- A model file of the script's own in the application folder, a copy of the demo's ramp,
-- with a class script beside it when its body is given: the lines that follow the
-- making of the class table `class` (its CreateObject and the object's functions, as
-- files.md describes them). Returns a function that removes the files again.
function ModelFiles(name, object)
  local source = io.open("ramp.gmf", "rb")
  WriteFile(name .. ".gmf", source:read("*a"))
  source:close()
  if object then
    WriteFile(name .. ".lua", [[
local ref = ...
classtable = classtable or {}
objecttable = objecttable or {}
local class = {}
classtable[ref] = class
]] .. object)
  end
  RegisterAbstractPath(".")
  return function()
    os.remove(name .. ".gmf")
    os.remove(name .. ".lua")
  end
end

-- An entity that has been freed.
function Freed()
  local pivot = CreatePivot(nil)
  FreeEntity(pivot)
  return pivot
end
