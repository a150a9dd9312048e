-- The engine's text files (scenes, a model's side files), scripts run from files,
-- abstract paths, the log and the loaders' answers to missing or damaged files.

-- The body of a class script that notes what the engine calls in the global ProbeCalls.
local recorder = [[
ProbeCalls = ProbeCalls or {}
ProbeCalls.script = (ProbeCalls.script or 0) + 1
local function Note(what, ...) ProbeCalls[#ProbeCalls + 1] = {what, ...} end
function class:CreateObject(model)
  local object = {}
  objecttable[model] = object
  Note("CreateObject", model)
  function object:GetKey(key, value) if key == "mood" then return "answered" end return value end
  function object:SetTarget(target, index) Note("SetTarget", target, index) end
  function object:ReceiveMessage(message, extra) Note("ReceiveMessage", message, extra) end
  function object:Update() Note("Update") end
  function object:UpdatePhysics() Note("UpdatePhysics") end
  function object:Draw(camera) Note("Draw", camera) end
  function object:Free() Note("Free", model) end
end
function class:Free() Note("ClassFree") end
]]

-- How many calls of a kind the recorder noted.
local function Calls(what)
  local n = 0
  for _, call in ipairs(ProbeCalls or {}) do if call[1] == what then n = n + 1 end end
  return n
end

-- A model of a fresh file with the recorder as its class script, its name, and the
-- function that removes its files.
local copies = 0
local function Recorded()
  copies = copies + 1
  local name = "probe_rec" .. copies
  local forget = ModelFiles(name, recorder)
  ProbeCalls = {}
  return LoadModel("abstract::" .. name .. ".gmf", nil), name, forget
end

Claim("files.md", "The first line is \"VXS\", \"_\", a number, \"_\" and a number (\"VXS_1_0\")", function()
  WriteFile("probe_v27.vxs", "VXS_2_7\nname=later\n")
  local scene = LoadScene("probe_v27.vxs")
  os.remove("probe_v27.vxs")
  return All(Is(scene ~= nil, true, "a scene of header VXS_2_7"), Is(scene and GetEntityKey(scene, "name", ""), "later", "its key"))
end)

Claim("commands.md#loadscene", "Returns a pivot that is the parent of every loaded entity and holds the scene's keys", function()
  WriteFile("probe_one.vxs", "VXS_1_0\nmodel {\npath=ramp.gmf\n}\n")
  local scene = LoadScene("probe_one.vxs")
  os.remove("probe_one.vxs")
  return All(Is(GetEntityClass(scene), 2048, "the scene's class"), Is(CountChildren(scene), 1, "its children"),
             Is(GetEntityClass(GetChild(scene, 1)), 4, "its child's class"))
end)

Claim("files.md", "A model nested in another model's block becomes its child; a model nested in a group block joins that group.", function()
  WriteFile("probe_nest.vxs", "VXS_1_0\nmodel {\npath=ramp.gmf\nid=outer\nmodel {\npath=ramp.gmf\nposition=0,5,0\n}\n}\n"
            .. "group {\nmodel {\npath=ramp.gmf\nid=grouped\nposition=9,0,0\n}\n}\n")
  local scene = LoadScene("probe_nest.vxs")
  os.remove("probe_nest.vxs")
  local outer, grouped
  for i = 1, CountChildren(scene) do
    local model = GetChild(scene, i)
    if EntityPosition(model, 1).x > 5 then grouped = model else outer = model end
  end
  if not outer or not grouped then return CountChildren(scene) .. " children of the scene" end
  local root = GetGroupParent(CreateGroup(nil))
  return All(Is(CountChildren(outer), 2, "the outer model's children (its level of detail and the nested model)"),
             Is(GetEntityGroup(grouped) ~= root, true, "the grouped model is in a group of its own"),
             Near(EntityPosition(GetChild(outer, 2), 1).y, 5, 1e-4, "the nested model's height"))
end)

Claim("files.md", "The keys are the model file's: every model of it reads them with GetEntityKey, until a key of the model's own replaces one.", function()
  local forget = ModelFiles("probe_keyed")
  WriteFile("probe_keyed.ini", "sound=creak\n")
  RegisterAbstractPath(".")
  local a = LoadModel("abstract::probe_keyed.gmf", nil)
  local b = LoadModel("abstract::probe_keyed.gmf", nil)
  SetEntityKey(a, "sound", "squeak")
  forget()
  os.remove("probe_keyed.ini")
  return All(Is(GetEntityKey(a, "sound", ""), "squeak", "the model's own key"), Is(GetEntityKey(b, "sound", ""), "creak",
             "the other model's"))
end)

Claim("files.md", "It runs once, with the model reference (TModelRef) as its argument", function()
  local model, name, forget = Recorded()
  local other = LoadModel("abstract::" .. name .. ".gmf", nil)
  forget()
  return All(Is(ProbeCalls.script, 1, "runs of the script for two models"), Is(Calls("CreateObject"), 2, "CreateObject calls"))
end)

Claim("files.md", "GetKey(key, value)", function()
  local model, _, forget = Recorded()
  forget()
  return All(Is(GetEntityKey(model, "mood", "none"), "answered", "a key the script answers"), Is(GetEntityKey(model, "other", "none"),
             "none", "another key"))
end)

Claim("files.md", "SetTarget(target, index)", function()
  local model, _, forget = Recorded()
  forget()
  local target = CreatePivot(nil)
  SetEntityTarget(model, target, 3)
  return All(Is(Calls("SetTarget"), 1, "SetTarget calls"), Is(ProbeCalls[#ProbeCalls][2], target, "the target"),
             Is(ProbeCalls[#ProbeCalls][3], 3, "the index"))
end)

Claim("files.md", "Update() and UpdatePhysics() every world update", function()
  local model, _, forget = Recorded()
  forget()
  UpdateWorld(1)
  UpdateWorld(1)
  return All(Is(Calls("Update"), 2, "Update calls in two updates"), Is(Calls("UpdatePhysics"), 2, "UpdatePhysics calls"))
end)

Claim("files.md", "Draw(camera) once a render", function()
  local model, _, forget = Recorded()
  forget()
  local camera = CreateCamera(nil)
  PositionEntity(camera, Vec3(0, 1, -6), 1)
  local buffer = CreateBuffer(16, 16, 3)
  SetBuffer(buffer)
  RenderWorld()
  RenderWorld()
  SetBuffer(BackBuffer())
  local last = ProbeCalls[#ProbeCalls]
  return All(Is(Calls("Draw"), 2, "Draw calls in two renders"), Is(last[1] == "Draw" and last[2], camera, "the camera"))
end)

Claim("files.md", "and Free() when the model is freed; the class's own Free() when the last model of the file goes.", function()
  local model, name, forget = Recorded()
  local other = LoadModel("abstract::" .. name .. ".gmf", nil)
  forget()
  FreeEntity(model)
  local one, classOne = Calls("Free"), Calls("ClassFree")
  FreeEntity(other)
  return All(Is(one, 1, "object Free calls after the first model"), Is(classOne, 0, "class Free calls then"),
             Is(Calls("ClassFree"), 1, "class Free calls after the last"))
end)

Claim("commands.md#sendentitymessage", "Sends a message with an extra object to the entity: with delay 0 at once, otherwise delivered by the world update once delay milliseconds of application time have passed.", function()
  local model, _, forget = Recorded()
  forget()
  SetAppTime_(1000)
  local extra = CreatePivot(nil)
  SendEntityMessage(model, "later", extra, 500)
  UpdateWorld(1)
  local early = Calls("ReceiveMessage")
  SetAppTime_(1600)
  UpdateWorld(1)
  local last = ProbeCalls[#ProbeCalls]
  for i = #ProbeCalls, 1, -1 do if ProbeCalls[i][1] == "ReceiveMessage" then last = ProbeCalls[i] break end end
  return All(Is(early, 0, "delivered before 500 ms passed"), Is(Calls("ReceiveMessage"), 1, "delivered after"),
             Is(last[2], "later", "the message"), Is(last[3], extra, "the extra object"))
end)

Claim("first-steps.md", "The log is written anew at each start, and each line reaches the file at once, so the last lines before a failure are there.", function()
  Print("probe line reaching the log")
  local text = LogText()
  return Is(text:find("\nprobe line reaching the log\n", 1, true) ~= nil, true, "the line in gearhaven.log")
end)

Claim("commands.md#print", "text: a string; a number is printed as its digits, any other value as an empty line", function()
  local mark = LogMark()
  Print(42)
  Print(nil)
  Print("after")
  return Is(LogSince(mark), "42\n\nafter\n")
end)

Claim("commands.md#applog", "flags: 0 the line as it is, 1 after \"Warning: \", 2 after \"Error: \" and then the end of the program; 3 both (\"Error: Warning: \")", function()
  local mark = LogMark()
  AppLog("probe plain", 0)
  AppLog("probe warned", 1)
  return Is(LogSince(mark), "probe plain\nWarning: probe warned\n")
end)

Claim("commands.md#dofile", "a plain file name is not looked up among the registered files", function()
  os.execute("mkdir -p probe_mods")
  WriteFile("probe_mods/probe_helper.lua", "ProbeHelperRan = true\n")
  RegisterAbstractPath("probe_mods")
  ProbeHelperRan = nil
  local plain = dofile("probe_helper.lua")
  local abstract = dofile("abstract::probe_helper.lua")
  os.remove("probe_mods/probe_helper.lua")
  os.remove("probe_mods")
  return All(Is(plain, 0, "dofile of the plain name"), Is(abstract, 1, "dofile of abstract::"), Is(ProbeHelperRan, true, "the file ran"))
end)

Claim("commands.md#require", "an extension given is dropped and \".lua\" looked for first, then \".luac\"", function()
  os.execute("mkdir -p probe_lib")
  WriteFile("probe_lib/ext.lua", "ProbeExtRuns = (ProbeExtRuns or 0) + 1\n")
  local result = require("probe_lib/ext.txt")
  os.remove("probe_lib/ext.lua")
  os.remove("probe_lib")
  return All(Is(result, 1, "require of probe_lib/ext.txt"), Is(ProbeExtRuns, 1, "runs of ext.lua"))
end)

Claim("commands.md#require", "A Lua error inside the file is printed as for dofile and gives 0; the file still counts as run, so a second require of it returns 1 without running it.", function()
  WriteFile("probe_broken.lua", "ProbeBrokenRuns = (ProbeBrokenRuns or 0) + 1\nerror('probe broken module')\n")
  local first = require("probe_broken")
  local second = require("probe_broken")
  os.remove("probe_broken.lua")
  return All(Is(first, 0, "the first require"), Is(second, 1, "the second"), Is(ProbeBrokenRuns, 1, "runs of the file"))
end)

Claim("commands.md#require", "Errors: a name that leads to no file returns 0 and prints nothing", function()
  local mark = LogMark()
  local result = require("probe_no_such_module")
  return All(Is(result, 0, "the result"), Is(LogSince(mark), "", "what the log got"))
end)

Claim("commands.md#runscript", "once: 0 (the default) runs the file every time, as dofile; any other value runs it only the first time, as require (the same record of files run)", function()
  WriteFile("probe_counted.lua", "ProbeCountedRuns = (ProbeCountedRuns or 0) + 1\n")
  ProbeCountedRuns = 0
  RunScript("probe_counted.lua", 0)
  RunScript("probe_counted.lua", 0)
  local every = ProbeCountedRuns
  RunScript("probe_counted.lua", 1)
  RunScript("probe_counted.lua", 1)
  local once = ProbeCountedRuns - every
  local failed = RunScript("probe_no_such_script.lua", 0)
  os.remove("probe_counted.lua")
  return All(Is(every, 2, "runs with once 0"), Is(once, 1, "runs with once 1, twice"), Is(failed, 0, "a missing file"))
end)

Claim("commands.md#registerabstractpath", "Registers every file of the folder and its subfolders (and the entries of \".pak\" archives found there) by its file name, so that \"abstract::name\" finds it; a later registration of a name wins.", function()
  os.execute("mkdir -p probe_first/deep probe_second")
  WriteFile("probe_first/deep/probe_same.txt", "first")
  WriteFile("probe_second/probe_same.txt", "second")
  RegisterAbstractPath("probe_first")
  local deep = AbstractPath("abstract::probe_same.txt")
  RegisterAbstractPath("probe_second")
  local later = AbstractPath("abstract::probe_same.txt")
  os.remove("probe_first/deep/probe_same.txt")
  os.remove("probe_first/deep")
  os.remove("probe_first")
  os.remove("probe_second/probe_same.txt")
  os.remove("probe_second")
  return All(Is(deep:find("probe_first/deep/probe_same.txt", 1, true) ~= nil, true, "from a subfolder: " .. deep),
             Is(later:find("probe_second/probe_same.txt", 1, true) ~= nil, true, "the later registration: " .. later))
end)

Claim("commands.md#registerabstractpath", "The names are kept as they are found: files added to the folder later need another registration.", function()
  os.execute("mkdir -p probe_late")
  RegisterAbstractPath("probe_late")
  WriteFile("probe_late/probe_new.txt", "new")
  local before = AbstractPath("abstract::probe_new.txt")
  RegisterAbstractPath("probe_late")
  local after = AbstractPath("abstract::probe_new.txt")
  os.remove("probe_late/probe_new.txt")
  os.remove("probe_late")
  return All(Is(before, "", "before registering again"), Is(after ~= "", true, "after"))
end)

Claim("commands.md#registerabstractpath", "Errors: none; a folder that does not exist registers nothing. Returns 0 either way.", function()
  return All(Is(RegisterAbstractPath("probe_no_such_folder"), 0, "a missing folder"), Is(RegisterAbstractPath("."), 0, "the application's folder"))
end)

Claim("commands.md#registerabstractpath", "A path holding a zero byte is a Lua error, here and wherever a file is named.", function()
  local ok1 = pcall(RegisterAbstractPath, "probe\0folder")
  local ok2 = pcall(LoadTexture, "probe\0.dds", 0)
  return All(Is(ok1, false, "RegisterAbstractPath succeeded"), Is(ok2, false, "LoadTexture succeeded"))
end)

Claim("commands.md#abstractpath", "for a plain path the lower-cased absolute path of an existing file or folder (\"\" when missing)", function()
  WriteFile("Probe_Case.TXT", "x")
  local path = AbstractPath("Probe_Case.TXT")
  os.remove("Probe_Case.TXT")
  return All(Is(path:sub(1, 1), "/", "an absolute path: " .. path), Is(path:find("probe_case.txt$") ~= nil, true, "lower-cased: " .. path))
end)

Claim("classes.md#tsurfacesave", "Errors: 0 when the file cannot be written, or when the surface has a vertex index above 65535 (the format keeps 16-bit indices).", function()
  return Is(GetSurface(CreateCube(nil), 1):Save("no/such/folder/cube.srf"), 0)
end)

Claim("commands.md#loadsurface", "\"Failed to load surface \"path\": the record is truncated.\" or the like for a damaged one", function()
  GetSurface(CreateCube(nil), 1):Save("probe_cube.srf")
  local file = io.open("probe_cube.srf", "rb")
  local bytes = file:read("*a")
  file:close()
  WriteFile("probe_cut.srf", bytes:sub(1, math.floor(#bytes / 2)))
  local surface
  local warned = Logs("Warning: Failed to load surface \"probe_cut.srf\": ", function() surface = LoadSurface("probe_cut.srf", nil) end)
  os.remove("probe_cube.srf")
  os.remove("probe_cut.srf")
  return All(warned, Is(surface, nil, "the surface"))
end)

Claim("commands.md#loadmesh", "\"Failed to read GMF file ...\" followed by \"Failed to load mesh \"...\": Mesh loader failed.\" for a damaged one, both naming the file by its full path", function()
  WriteFile("probe_junk.gmf", string.rep("junk", 64))
  local mesh
  local mark = LogMark()
  mesh = LoadMesh("probe_junk.gmf", nil, 0)
  local written = LogSince(mark)
  os.remove("probe_junk.gmf")
  local read = written:match("Failed to read GMF file \"([^\"]*)\"")
  local failed = written:match("Failed to load mesh \"([^\"]*)\": Mesh loader failed%.")
  local function Full(path) return path ~= nil and path:sub(1, 1) == "/" and path:sub(-15) == "/probe_junk.gmf" end
  return All(Is(mesh, nil, "the mesh"), Is(Full(read), true, "the file named by the first line: " .. tostring(read)),
             Is(Full(failed), true, "the file named by \"Mesh loader failed.\": " .. tostring(failed)),
             Is(written:find("Mesh loader failed", 1, true) > written:find("Failed to read GMF file", 1, true), true, "in this order"))
end)

Claim("commands.md#meshname", "The full path (lower-cased) of the file the mesh was loaded from, \"\" for a mesh made in code.", function()
  local mesh = LoadMesh("abstract::ramp.gmf", nil, 0)
  local name = MeshName(mesh)
  return All(Is(name:find("/ramp.gmf$") ~= nil and name:sub(1, 1) == "/", true, "the name " .. name), Is(MeshName(CreateCube(nil)), "",
             "a cube's"))
end)

Claim("commands.md#loadbody", "or \"Failed to load body \"...\".\" when it is no shape file", function()
  WriteFile("probe_junk.phy", string.rep("junk", 64))
  local body
  local warned = Logs("Failed to load body \"", function() body = LoadBody("probe_junk.phy", nil) end)
  os.remove("probe_junk.phy")
  return All(warned, Is(body, nil, "the body"))
end)

Claim("commands.md#loadanimation", "Errors: 0 when the file is missing.", function()
  return Is(LoadAnimation(CreatePivot(nil), "probe_no_such_animation.gmf"), 0)
end)

Claim("commands.md#convertfbxtogmf", "Errors: always 0, with the warning \"fbx2gmf.exe not found.\".", function()
  local result
  local warned = Logs("Warning: fbx2gmf.exe not found.", function() result = ConvertFBXToGMF("model.fbx") end)
  return All(warned, Is(result, 0, "the result"))
end)

Claim("commands.md#convertdaetogmf", "Errors: always 0, with the warning \"dae2fbx.exe not found.\".", function()
  local result
  local warned = Logs("Warning: dae2fbx.exe not found.", function() result = ConvertDAEToGMF("model.dae") end)
  return All(warned, Is(result, 0, "the result"))
end)

Claim("commands.md#modelname", "The model's own path field, which LoadModel leaves empty (\"\"): the file's path is its reference's (TModelRef.path).", function()
  local model = LoadModel("abstract::ramp.gmf", nil)
  return All(Is(ModelName(model), "", "ModelName"), Is(model.reference.path:find("ramp.gmf", 1, true) ~= nil, true, "the reference's path"))
end)

Claim("commands.md#findmodelreference", "path: the path the model was loaded with, or the full path it leads to", function()
  local model = LoadModel("abstract::pine.gmf", nil)
  local full = AbstractPath("abstract::pine.gmf")
  return All(Is(FindModelReference(full), model.reference, "by the full path " .. full), Is(FindModelReference("abstract::nothing.gmf"),
             nil, "a file never loaded"))
end)

Claim("commands.md#getmodellodentity", "Errors: none; nil for another index.", function()
  local model = LoadModel("abstract::pine.gmf", nil)
  return All(Is(GetModelLODEntity(model, CountModelLODEntities(model)), nil, "one past the last"), Is(GetModelLODEntity(model, -1), nil,
             "index -1"))
end)

Claim("classes.md#tluastream", "NewTLuaStream() makes one without a stream, which reads 0 and writes nothing.", function()
  local stream = NewTLuaStream()
  return All(Is(stream:ReadInt(), 0, "ReadInt"), Is(stream:ReadFloat(), 0, "ReadFloat"), Quiet(stream.WriteInt, stream, 5))
end)

Claim("commands.md#input", "Errors: none; \"\" when the console has no more input (standard input closed).", function()
  return Is(Input(""), "")
end)

Claim("commands.md#loadterrainheightmap", "a \".raw\" or \".r16\" file of 2 bytes per sample (as SaveTerrainHeightmap writes)", function()
  local terrain = CreateTerrain(64)
  SetTerrainHeight(terrain, 10, 20, 0.75, 1)
  SaveTerrainHeightmap(terrain, "probe_heights.raw")
  local file = io.open("probe_heights.raw", "rb")
  local bytes = file:read("*a")
  file:close()
  WriteFile("probe_heights.r16", bytes)
  local copy = CreateTerrain(64)
  local loaded = LoadTerrainHeightmap(copy, "probe_heights.r16")
  os.remove("probe_heights.raw")
  os.remove("probe_heights.r16")
  return All(Is(#bytes, 64 * 64 * 2, "the .raw file's size"), Is(loaded, 1, "loading it as .r16"), Near(TerrainHeight(copy, 10, 20), 0.75,
             1e-4, "the height read back"))
end)

Claim("commands.md#setglobalnumber", "The values are shared by every script of the process, the states made with NewTLuaState included, and last until the program ends.", function()
  local other = NewTLuaState()
  other:DoString("SetGlobalString('probe_motto', 'shared') SetGlobalObject('probe_thing', CreateMaterial())")
  return All(Is(GetGlobalString("probe_motto"), "shared", "a string set in another state"), Is(GetGlobalObject("probe_thing") ~= nil, true,
             "an object set there"))
end)
