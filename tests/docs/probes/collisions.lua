-- Collision types and responses, collision callbacks, and what bodies do in contact.

-- A 1 kg box of type 1 dropped from a height onto the floor.
local function Box(height, type)
  local box = BodyBox(Vec3(1, 1, 1), Vec3(0, height or 2, 0), nil, 1)
  EntityType(box, type or 1)
  return box
end

-- A new box body's field, and the field after set(body, value).
local function Setting(field, set, value)
  local body = CreateBodyBox(1, 1, 1, nil)
  local default = body[field]
  set(body, value)
  return default, body[field]
end

Claim("commands.md#setentitycallback", "kind 3 at every contact of the entity's body, with the entity and the other entity", function()
  local floor = Floor()
  CreateCube(floor)  -- the floor's looks: a mesh under the body
  local box = Box()
  Collisions(1, 1, 1)
  local got = {}
  function ProbeHit(entity, other) got[#got + 1] = {entity, other} end
  SetEntityCallback(box, "ProbeHit", 3)
  Steps(60)
  if #got == 0 then return "no call" end
  return All(Is(got[1][1], box, "the first argument"), Is(got[1][2], floor, "the second argument (the floor body)"))
end)

Claim("first-steps.md", "The collision callback runs for every contact of every physics step", function()
  Floor()
  local box = Box(0.5)  -- resting on the floor
  Collisions(1, 1, 1)
  local calls = 0
  function ProbeHit() calls = calls + 1 end
  SetEntityCallback(box, "ProbeHit", 3)
  Steps(30)
  calls = 0
  UpdateWorld(1)
  local one = calls
  calls = 0
  UpdateWorld(3)
  return All(Between(one, 1, 100, "calls in one step at rest"), Is(calls, 3 * one, "calls in three steps"))
end)

Claim("commands.md#collisions", "2 they pass through each other but collision callbacks still run", function()
  Floor()
  local box = Box()
  Collisions(1, 1, 2)
  local calls = 0
  function ProbeHit() calls = calls + 1 end
  SetEntityCallback(box, "ProbeHit", 3)
  Steps(90)
  return All(Between(calls, 1, 100000, "callback calls"), Between(EntityPosition(box, 1).y, -1000, -1, "the box's height"))
end)

Claim("commands.md#collisions", "Declares how bodies of two collision types (1 to 999, see EntityType) meet: 0 not at all (the default)", function()
  Floor()
  local box = Box()
  local calls = 0
  function ProbeHit() calls = calls + 1 end
  SetEntityCallback(box, "ProbeHit", 3)
  Steps(90)
  return All(Is(calls, 0, "callback calls without a declaration"), Between(EntityPosition(box, 1).y, -1000, -1, "the box's height"))
end)

Claim("commands.md#collisions", "response: 0 (the default), 1 or 2; only the lowest 8 bits are kept (256 is 0)", function()
  Floor()
  local box = Box()
  Collisions(1, 1, 257)
  Steps(90)
  local kept = EntityPosition(box, 1).y
  local other = Box(2, 2)
  PositionEntity(other, Vec3(5, 2, 0), 1)
  Collisions(1, 2, 256)
  Steps(90)
  return All(Near(kept, 0.5, 0.05, "response 257: the box's height"), Between(EntityPosition(other, 1).y, -1000, -1,
             "response 256: the other box's height"))
end)

Claim("commands.md#collisions", "Errors: none; a type outside 1 to 999 is quietly ignored", function()
  Floor(40, 1000)
  local box = Box(2, 1000)
  local ok = Quiet(Collisions, 1000, 1000, 1)
  Steps(90)
  return All(ok, Between(EntityPosition(box, 1).y, -1000, -1, "a box of type 1000 over a floor of type 1000"))
end)

Claim("commands.md#clearcollisions", "Forgets every declaration made with Collisions: nothing collides.", function()
  Floor()
  local box = Box()
  Collisions(1, 1, 1)
  ClearCollisions()
  Steps(90)
  return Between(EntityPosition(box, 1).y, -1000, -1, "the box's height")
end)

Claim("commands.md#setentitycallback", "function: the name of a global function; \"\" removes the callback", function()
  Floor()
  local box = Box(0.5)
  Collisions(1, 1, 1)
  local calls = 0
  function ProbeHit() calls = calls + 1 end
  SetEntityCallback(box, "ProbeHit", 3)
  Steps(5)
  local before = calls
  SetEntityCallback(box, "", 3)
  calls = 0
  Steps(5)
  return All(Between(before, 1, 1000, "calls before"), Is(calls, 0, "calls after \"\""))
end)

Claim("commands.md#setentitycallback", "The name is looked up at each call, so the function can be defined or replaced later.", function()
  Floor()
  local box = Box(0.5)
  Collisions(1, 1, 1)
  ProbeLater = nil
  SetEntityCallback(box, "ProbeLater", 3)
  Steps(2)
  local calls = 0
  function ProbeLater() calls = calls + 1 end
  Steps(2)
  ProbeLater = nil
  return Between(calls, 1, 1000, "calls of the function defined after SetEntityCallback")
end)

Claim("commands.md#setentitycallback", "Errors: an error inside the function, or a missing function, is ignored without a message.", function()
  Floor()
  local box = Box(0.5)
  local other = Box(0.5)
  PositionEntity(other, Vec3(5, 0.5, 0), 1)
  Collisions(1, 1, 1)
  function ProbeFails() error("probe callback failure") end
  SetEntityCallback(box, "ProbeFails", 3)
  SetEntityCallback(other, "ProbeMissing", 3)
  local mark = LogMark()
  local ok = Quiet(Steps, 5)
  local written = LogSince(mark)
  return All(ok, Is(written:find("probe callback failure", 1, true), nil, "the error in the log"),
             Is(written:find("ProbeMissing", 1, true), nil, "the missing name in the log"))
end)

Claim("commands.md#setentitycallback", "The callbacks keep their data in the entity's user data, replacing what SetEntityUserData kept there; SetEntityUserData afterwards ends both callbacks without a word (see there): keep a script's own values with SetEntityLuaData, which lives beside them.", function()
  local pivot = CreatePivot(nil)
  local mine = CreateMaterial()
  SetEntityUserData(pivot, mine)
  local calls = 0
  function ProbeTick() calls = calls + 1 end
  SetEntityCallback(pivot, "ProbeTick", 8)
  local replaced = GetEntityUserData(pivot) ~= mine
  SetEntityLuaData(pivot, {name = "crate"})
  UpdateWorld(1)
  local beside = calls
  SetEntityUserData(pivot, mine)
  UpdateWorld(1)
  return All(Is(replaced, true, "the user data is replaced"), Is(beside, 1, "update calls with Lua data beside them"),
             Is(calls, 1, "update calls after SetEntityUserData"))
end)

Claim("commands.md#setentityuserdata", "Keeps any object with the entity as its user data. SetEntityCallback and SetEntityLuaData keep their data there: setting it after them ends the entity's callbacks and forgets its Lua data.", function()
  local pivot = CreatePivot(nil)
  local mine = CreateMaterial()
  SetEntityUserData(pivot, mine)
  local kept = GetEntityUserData(pivot)
  local calls = 0
  function ProbeTick() calls = calls + 1 end
  SetEntityCallback(pivot, "ProbeTick", 8)
  SetEntityLuaData(pivot, {name = "crate"})
  SetEntityUserData(pivot, CreateMaterial())
  UpdateWorld(1)
  UpdateWorld(1)
  return All(Is(kept, mine, "the object kept"), Is(calls, 0, "update calls after SetEntityUserData"),
             Is(GetEntityLuaData(pivot), nil, "the Lua data after it"))
end)

Claim("commands.md#setentitycallback", "A freed entity raises \"SetEntityCallback: the entity has been freed.\" for kind 8 with a name; nil or an object that is not an entity does nothing, and a number or a boolean in its place raises \"Value at index (1) is not an object.\".", function()
  local e = Freed()
  return All(Raises("SetEntityCallback: the entity has been freed.", SetEntityCallback, e, "ProbeTick", 8),
             Quiet(SetEntityCallback, nil, "ProbeTick", 8), Quiet(SetEntityCallback, CreateMaterial(), "ProbeTick", 8),
             Raises("Value at index (1) is not an object.", SetEntityCallback, 5, "ProbeTick", 8),
             Raises("Value at index (1) is not an object.", SetEntityCallback, true, "ProbeTick", 8))
end)

Claim("commands.md#setentitycallback", "kind: 8 the world update, 3 the body's contacts; other kinds change no callback. A fraction is cut toward zero", function()
  local a = CreatePivot(nil)
  local b = CreatePivot(nil)
  local calls = {}
  function ProbeTick(e) calls[e] = (calls[e] or 0) + 1 end
  SetEntityCallback(a, "ProbeTick", 5)
  SetEntityCallback(b, "ProbeTick", 8.9)
  UpdateWorld(1)
  return All(Is(calls[a], nil, "kind 5: calls"), Is(calls[b], 1, "kind 8.9: calls"))
end)

Claim("commands.md#setentitycallback", "The function returns nothing.", function()
  return Is(select("#", SetEntityCallback(CreatePivot(nil), "", 8)), 0, "the number of results")
end)

Claim("commands.md#setentitycallback", "the contact function with the entity and the other entity", function()
  local floor = Floor()
  local box = Box()
  Collisions(1, 1, 1)
  local got
  function ProbeFloorHit(entity, other) got = got or {entity, other} end
  SetEntityCallback(floor, "ProbeFloorHit", 3)
  Steps(60)
  if not got then return "the floor's callback never ran" end
  return All(Is(got[1], floor, "the first argument"), Is(got[2], box, "the second argument"))
end)

-- A falling box of 1 kg placed at y 10 once, by place(box) set up as where(place, box)
-- hands it on, and its heights (to the centimetre) after each update of the steps given.
local function PlacedHeights(where, steps)
  local box = CreateBodyBox(1, 1, 1, nil)
  SetBodyMass(box, 1)
  UpdateWorld(1)
  local placed = false
  where(function()
    if not placed then
      placed = true
      PositionEntity(box, Vec3(0, 10, 0), 1)
    end
  end, box)
  local heights = {}
  for i, step in ipairs(steps) do
    UpdateWorld(step)
    heights[i] = math.floor(EntityPosition(box, 1).y + 0.5)
  end
  return table.concat(heights, " ")
end
local function InPhysicsHook(place) UpdatePhysicsHook = place end
local function InWorldHook(place) UpdateWorldHook = place end
local function InContact(place, box)
  Floor()
  Collisions(1, 1, 1)
  EntityType(box, 1)
  function ProbeHit() place() end
  SetEntityCallback(box, "ProbeHit", 3)
end
local function InUpdateCallback(place, box)
  function ProbeTick() place() end
  SetEntityCallback(box, "ProbeTick", 8)
end

Claim("commands.md#positionentity", "A body placed while its world updates (in UpdatePhysicsHook, UpdateWorldHook, a model's Update or UpdatePhysics, or a contact callback) is placed for physics too, but the blend of its poses between physics steps does not learn of it.", function()
  -- placed for physics: it falls on from 10, in the hook and in a contact callback alike
  return All(Is(PlacedHeights(InWorldHook, {1, 1, 30}), "10 10 9", "placed in UpdateWorldHook, then half a second"),
             Is(PlacedHeights(InContact, {1, 1, 1, 30}), "10 10 10 9", "placed in a contact callback"))
end)

Claim("commands.md#positionentity", "Placed in UpdatePhysicsHook, it shows where physics had it until the next physics step; and while updates take less than a whole step each (UpdateWorld(AppSpeed()) above 60 frames a second), it may show at its old place, or on the way from there to the new one, until two physics steps have passed.", function()
  -- quarter steps: a physics step at the 3rd and the 7th update after it was placed
  return All(Is(PlacedHeights(InPhysicsHook, {1, 1}), "0 10", "placed in UpdatePhysicsHook"),
             Is(PlacedHeights(InWorldHook, {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25}), "10 0 0 10 2 5 7 10",
                "placed in UpdateWorldHook, quarter steps"))
end)

Claim("commands.md#positionentity", "Placed between updates, or in an update callback (SetEntityCallback kind 8, which runs once the update is done), it is where it was put at once.", function()
  return Is(PlacedHeights(InUpdateCallback, {0.5, 0.5, 0.5, 0.5}), "10 10 10 10", "placed in an update callback, half steps")
end)

Claim("classes.md#tbody", "A body placed while its world updates (from UpdatePhysicsHook, UpdateWorldHook or a contact callback) may show at its old place, or on the way from there, until two physics steps have passed (see PositionEntity): place bodies between updates or in an update callback.", function()
  local box = CreateBodyBox(1, 1, 1, nil)
  SetBodyMass(box, 1)
  UpdateWorld(1)
  PositionEntity(box, Vec3(0, 10, 0), 1)  -- between updates
  local heights = {}
  for i = 1, 3 do
    UpdateWorld(0.5)
    heights[i] = math.floor(EntityPosition(box, 1).y + 0.5)
  end
  return All(Is(PlacedHeights(InWorldHook, {0.5, 0.5, 0.5, 0.5, 0.5}), "10 0 10 5 10", "placed in UpdateWorldHook, half steps"),
             Is(table.concat(heights, " "), "10 10 10", "placed between updates, half steps"))
end)

Claim("commands.md#bodyactive", "a force, velocity or torque given to it, or a body knocking into it, wakes it", function()
  Floor()
  local sleeper = Box(0.5)
  Collisions(1, 1, 1)
  Steps(300)
  local asleep = BodyActive(sleeper)
  local knocker = Box(3)
  local woke = 0
  for _ = 1, 60 do
    UpdateWorld(1)
    if BodyActive(sleeper) == 1 then woke = 1 end
  end
  return All(Is(asleep, 0, "the resting box before"), Is(woke, 1, "after a box fell onto it"))
end)

Claim("commands.md#setbodyfriction", "two bodies in contact multiply their values", function()
  local floor = Floor(100)
  SetBodyFriction(floor, 0, 0)
  local box = Box(1)
  SetBodyFriction(box, 1, 1)
  Collisions(1, 1, 1)
  UpdateWorld(1)
  box:SetVelocity(Vec3(5, 0, 0), 1)
  Steps(120)
  return Near(GetBodyVelocity(box, 1).x, 5, 0.1, "a box of friction 1 on a floor of 0: the speed after 2 s")
end)

Claim("classes.md#tbody-fields", "How much the body bounces (default 0.3).", function()
  local default, set = Setting("elasticity", SetBodyElasticity, 0.7)
  return All(Near(default, 0.3, 1e-6, "a new body's"), Near(set, 0.7, 1e-6, "after SetBodyElasticity(0.7)"))
end)

Claim("classes.md#tbody-fields", "How softly its contacts give (default 0.5).", function()
  local default, set = Setting("softness", function(body, value) body:SetSoftness(value) end, 0.2)
  return All(Near(default, 0.5, 1e-6, "a new body's"), Near(set, 0.2, 1e-6, "after SetSoftness(0.2)"))
end)

Claim("classes.md#tbody-fields", "The friction while resting on something (default 0.5).", function()
  local body = CreateBodyBox(1, 1, 1, nil)
  local s, k = body.staticfriction, body.kineticfriction
  SetBodyFriction(body, 0.8, 0.4)
  return All(Near(s, 0.5, 1e-6, "static, new"), Near(k, 0.5, 1e-6, "kinetic, new"), Near(body.staticfriction, 0.8, 1e-6,
             "static, set"), Near(body.kineticfriction, 0.4, 1e-6, "kinetic, set"))
end)

Claim("commands.md#setbodystepmode", "Whether controllers (walking characters) can step onto the body: 1 (the default) yes, 0 no.", function()
  local default, set = Setting("stepmode", SetBodyStepMode, 0)
  return All(Is(default, 1, "a new body's"), Is(set, 0, "after mode 0"))
end)

Claim("commands.md#setbodybuoyancymode", "Whether the body floats in the world's fluid (the framework's water): 1 (the default) yes, 0 no.", function()
  local default, set = Setting("buoyant", SetBodyBuoyancyMode, 0)
  return All(Is(default, 1, "a new body's"), Is(set, 0, "after mode 0"))
end)

Claim("commands.md#setbodygravitymode", "Whether gravity pulls the body: 1 (the default) yes, 0 no.", function()
  local body = CreateBodyBox(1, 1, 1, nil)
  SetBodyMass(body, 1)
  local default = body.usegravity
  SetBodyGravityMode(body, 0)
  Steps(30)
  return All(Is(default ~= 0, true, "a new body's usegravity is not 0"), Is(GetBodyVelocity(body, 1).y, 0,
             "the velocity without gravity"))
end)

Claim("commands.md#createbodypivot", "A body without a shape collides with nothing; with a mass it falls like any other body.", function()
  Floor()
  local body = CreateBodyPivot(nil)
  PositionEntity(body, Vec3(0, 2, 0), 1)
  SetBodyMass(body, 1)
  EntityType(body, 1)
  Collisions(1, 1, 1)
  Steps(60)
  return Near(EntityPosition(body, 1).y, 2 - 4.9, 0.1, "its height after falling for 1 s through the floor")
end)

Claim("commands.md#createbodybox", "Sizes are not checked: a negative size counts as its size without the sign, and 0 makes a flat or empty box.", function()
  Floor()
  local box = BodyBox(Vec3(-1, -1, -1), Vec3(0, 2, 0), nil, 1)
  EntityType(box, 1)
  Collisions(1, 1, 1)
  Steps(90)
  return Near(EntityPosition(box, 1).y, 0.5, 0.05, "a box of size -1 resting on the floor")
end)

Claim("commands.md#createbodytree", "The body stays static even with a mass, and turns and moves only when placed.", function()
  local body = CreateBodyTree(GetSurface(CreateCube(nil), 1), nil)
  PositionEntity(body, Vec3(0, 5, 0), 1)
  SetBodyMass(body, 1)
  Steps(30)
  return Near(EntityPosition(body, 1).y, 5, 1e-4, "a tree body of mass 1 after half a second")
end)

Claim("commands.md#createbodyhull", "A body whose shape is the convex hull of the surface's vertices, which may move; nil when the vertices give no hull.", function()
  Floor()
  local hull = CreateBodyHull(GetSurface(CreateCube(nil), 1), nil)
  PositionEntity(hull, Vec3(0, 3, 0), 1)
  SetBodyMass(hull, 1)
  EntityType(hull, 1)
  Collisions(1, 1, 1)
  Steps(120)
  local empty = CreateSurface(CreateMesh(nil), nil)
  return All(Near(EntityPosition(hull, 1).y, 0.5, 0.05, "the hull of a cube resting on the floor"),
             Is(CreateBodyHull(empty, nil), nil, "the hull of no vertices"))
end)

Claim("commands.md#sweptcollision", "The body's continuous-collision mode, which TBody:GetSweptCollisionMode reads back; a copy of the body has mode 1 when this one's is not 0, else 0.", function()
  local body = CreateBodyBox(1, 1, 1, nil)
  local default = body:GetSweptCollisionMode()
  local plain = CopyEntity(body, 0)
  SweptCollision(body, 3)
  local copy = CopyEntity(body, 0)
  local other = NewTBody()
  body:CopyTo(other, 0)
  return All(Is(default, 0, "a new body's"), Is(body:GetSweptCollisionMode(), 3, "after mode 3"),
             Is(plain:GetSweptCollisionMode(), 0, "a copy of mode 0"), Is(copy:GetSweptCollisionMode(), 1, "a copy of mode 3"),
             Is(other:GetSweptCollisionMode(), 1, "CopyTo of mode 3"))
end)

Claim("classes.md#tbodysetforce", "Replaces the force gathered for the next physics step (global 1 world space, 0 the body's own axes).", function()
  local body = CreateBodySphere(0.5, nil)
  SetBodyMass(body, 2)
  SetBodyGravityMode(body, 0)
  body:AddForce(Vec3(600, 0, 0), 1)
  body:SetForce(Vec3(120, 0, 0), 1)  -- 120 N on 2 kg for 1/60 s: 1 m/s
  UpdateWorld(1)
  return Near(GetBodyVelocity(body, 1).x, 1, 0.01)
end)

Claim("classes.md#tbodyaddforce", "The force acts during the next physics step only (1/60 s), and is then used up: push every frame for a lasting force.", function()
  local body = CreateBodySphere(0.5, nil)
  SetBodyMass(body, 2)
  SetBodyGravityMode(body, 0)
  SetBodyDamping(body, 0, 0)
  body:AddForce(Vec3(120, 0, 0), 0)
  body:AddForce(Vec3(120, 0, 0), 0)  -- two forces add up
  Steps(10)
  return Near(GetBodyVelocity(body, 1).x, 2, 0.01, "the speed after two pushes for one step and nine steps more")
end)

Claim("classes.md#tbodycalcvelocity", "The velocity that moves the body to the position, scaled by factor (1: in one second): hand it to SetVelocity to steer a body.", function()
  local body = BodyBox(Vec3(1, 1, 1), Vec3(1, 0, 0))
  return All(NearVec(body:CalcVelocity(Vec3(1, 0, 10), 1), Vec3(0, 0, 10), 1e-3, "factor 1"),
             NearVec(body:CalcVelocity(Vec3(1, 0, 10), 2), Vec3(0, 0, 20), 1e-3, "factor 2"))
end)

Claim("classes.md#tbodygetvelocityatpoint", "The velocity of the body at a world point, moving and turning together: a new vector.", function()
  local body = CreateBodyBox(1, 1, 1, nil)
  SetBodyMass(body, 1)
  SetBodyGravityMode(body, 0)
  SetBodyDamping(body, 0, 0)
  body:SetVelocity(Vec3(0, 0, 2), 1)
  UpdateWorld(1)
  local centre = body:GetVelocityAtPoint(EntityPosition(body, 1))
  return NearVec(centre, Vec3(0, 0, 2), 1e-3, "at its own position")
end)

Claim("classes.md#tbodysetautosleepmode", "1 (the default) lets physics put the body to sleep once it rests, 0 keeps it awake.", function()
  Floor()
  local box = Box(0.5)
  box:SetAutoSleepMode(0)
  Collisions(1, 1, 1)
  Steps(300)
  return Is(BodyActive(box), 1, "a resting box with auto-sleep 0 after 5 s")
end)

Claim("commands.md#freezebody", "Freezes the body: it stays where it is until UnfreezeBody or a force, velocity or torque is given to it.", function()
  local body = BodyBox(Vec3(1, 1, 1), Vec3(0, 10, 0), nil, 1)
  FreezeBody(body)
  Steps(10)
  local held = EntityPosition(body, 1).y
  body:SetVelocity(Vec3(0, 0, 1), 1)
  Steps(30)
  return All(Is(held, 10, "its height while frozen"), Is(BodyFrozen(body), 0, "frozen after a velocity"),
             Between(EntityPosition(body, 1).y, -1000, 9.5, "its height after"))
end)

Claim("commands.md#resetbody", "Puts the body back at rest, at the pose its last Fix stored (the world's origin when it was never fixed); forces and velocities become 0.", function()
  local body = BodyBox(Vec3(1, 1, 1), Vec3(3, 5, 0), nil, 1)
  Steps(10)
  ResetBody(body)
  return All(NearVec(EntityPosition(body, 1), Vec3(0, 0, 0), 1e-4, "its position"), NearVec(GetBodyVelocity(body, 1),
             Vec3(0, 0, 0), 1e-4, "its velocity"))
end)

Claim("classes.md#tbodycopyto", "Errors: raises \"CopyTo: an entity cannot be copied onto itself\" for the body itself, and \"CopyTo: the target is not a body\" for a target that is no body.", function()
  local body = CreateBodyBox(1, 1, 1, nil)
  return All(Raises("CopyTo: an entity cannot be copied onto itself", body.CopyTo, body, body, 0),
             Raises("CopyTo: the target is not a body", body.CopyTo, body, CreatePivot(nil), 0))
end)

Claim("classes.md#tbodycopyto", "Makes the target body a copy of this one: its shape (shared), mass, buoyancy, pose and the entity's settings.", function()
  local body = BodyBox(Vec3(1, 1, 1), Vec3(4, 0, 0), nil, 3)
  SetBodyBuoyancyMode(body, 0)
  EntityType(body, 6)
  local target = CreateBodySphere(1, nil)
  body:CopyTo(target, 0)
  return All(Is(GetBodyMass(target), 3, "the mass"), Is(target.buoyant, 0, "buoyancy"), NearVec(EntityPosition(target, 1),
             Vec3(4, 0, 0), 1e-4, "the position"), Is(GetEntityType(target), 6, "the collision type"))
end)

Claim("files.md", "Collision(entity, position, normal, force, speed)", function()
  -- a model whose class script notes its collisions, a box dropped onto it
  local forget = ModelFiles("probe_pad", [[
function class:CreateObject(model)
  local object = {}
  objecttable[model] = object
  function object:Collision(entity, position, normal, force, speed)
    ProbePadHits = ProbePadHits or {}
    ProbePadHits[#ProbePadHits + 1] = {entity, position, normal, force, speed}
  end
end
]])
  ProbePadHits = nil
  local pad = LoadModel("abstract::probe_pad.gmf", nil)
  EntityType(pad, 1)
  local box = Box(4)
  Collisions(1, 1, 1)
  Steps(90)
  forget()
  if not ProbePadHits then return "the model's Collision never ran" end
  local hit = ProbePadHits[1]
  return All(Is(hit[1], box, "the entity"), Is(type(hit[2]) == "userdata" and hit[2].y ~= nil, true, "the position is a vector"),
             Is(type(hit[3]) == "userdata" and hit[3].y ~= nil, true, "the normal is a vector"), Is(type(hit[5]), "number", "the speed"))
end)

Claim("commands.md#setwater", "1 turns on an endless water plane at the water height, which lifts buoyant bodies (they come to rest only in a fluid with viscosity, SetFluidViscosity); 0 off.", function()
  -- a 25 kg box let go 2 m under the water comes up; it rests at the surface only with viscosity
  Framework()
  SetWater(1)
  SetWaterHeight(0)
  local function Float()
    local box = BodyBox(Vec3(1, 1, 1), Vec3(0, -2, 0), nil, 25)
    Steps(600)
    local low, high = 1e9, -1e9
    for _ = 1, 120 do
      UpdateWorld(1)
      local y = EntityPosition(box, 1).y
      low, high = math.min(low, y), math.max(high, y)
    end
    FreeEntity(box)
    return low, high
  end
  local low0, high0 = Float()
  SetFluidViscosity(10, -1)
  local low, high = Float()
  return All(Between(high0, -1, 10, "its highest height without viscosity (lifted)"),
             Between(high0 - low0, 0.5, 100, "how far it still bobs in the 11th and 12th second"),
             Between(low, -1, 1, "its lowest height with viscosity 10"), Between(high, -1, 1, "its highest"),
             Between(high - low, 0, 0.05, "how far it moves then"))
end)
