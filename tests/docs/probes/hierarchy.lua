-- Parents and children, moving and turning, keys, types, colours, groups and the
-- entities' kinds.

Claim("commands.md#createpivot", "Errors: raises \"CreatePivot: the parent has been freed\" for a freed parent, and \"No current world.\" when no world is current.", function()
  local parent = Freed()
  local freed = {Raises("CreatePivot: the parent has been freed", CreatePivot, parent)}
  local world = CurrentWorld()
  SetWorld(nil)
  local none = {Raises("No current world.", CreatePivot, nil)}
  SetWorld(world)
  return All(freed[1], freed[2], none[1], none[2])
end)

Claim("commands.md#createbone", "Errors: raises \"CreateBone: the parent has been freed\" for a freed parent", function()
  local parent = Freed()
  return Raises("CreateBone: the parent has been freed", CreateBone, parent)
end)

Claim("commands.md#getentityclass", "The entity's kind as a number: 1 mesh, 2 emitter, 4 model, 8 body, 16 terrain, 64 bone, 128 camera, 256 corona, 512 spot light, 1024 listener, 2048 pivot, 8192 point light, 16384 directional light, 65536 controller.", function()
  local kinds = {
    {CreateEmitter(1, 100, nil, 0, nil), 2}, {LoadModel("abstract::ramp.gmf", nil), 4},
    {CreateTerrain(8), 16}, {CreateBone(nil), 64}, {CreateCamera(nil), 128}, {CreateCorona(nil), 256},
    {CreateSpotLight(5, nil), 512}, {CreateListener(nil), 1024}, {CreatePointLight(5, nil), 8192},
    {CreateDirectionalLight(nil), 16384}, {CreateController(1.8, 0.4, 0.5, 45), 65536}, {CreateBodySphere(1, nil), 8},
  }
  for _, k in ipairs(kinds) do
    local result = Is(GetEntityClass(k[1]), k[2], "an entity of kind " .. k[2])
    if result ~= true then return result end
  end
  return true
end)

Claim("commands.md#copyentity", "The copy has the entity's keys, colour, collision type, material and place in the world, and goes into the current world, at the top (without a parent).", function()
  local parent = CreatePivot(nil)
  PositionEntity(parent, Vec3(10, 0, 0), 1)
  local child = CreateCube(parent)
  PositionEntity(child, Vec3(1, 2, 3), 0)
  EntityType(child, 7)
  local material = CreateMaterial()
  PaintEntity(child, material, 0)
  local copy = CopyEntity(child, 0)
  return All(Is(GetParent(copy), nil, "the copy's parent"), NearVec(EntityPosition(copy, 1), Vec3(11, 2, 3), 1e-5,
             "its world position"), Is(GetEntityType(copy), 7, "its collision type"), Is(GetEntityMaterial(copy), material,
             "its material"))
end)

Claim("commands.md#copyentity", "Errors: raises \"Copy: the entity has been freed\" after FreeEntity.", function()
  local box = CreateCube(nil)
  FreeEntity(box)
  return Raises("Copy: the entity has been freed", CopyEntity, box, 0)
end)

Claim("commands.md#positionentity", "global: 0 (the default) the parent's space, 1 world space; the same for an entity without a parent", function()
  local a = CreatePivot(nil)
  PositionEntity(a, Vec3(1, 2, 3), 0)
  local b = CreatePivot(nil)
  PositionEntity(b, Vec3(1, 2, 3), 1)
  return All(NearVec(EntityPosition(a, 1), Vec3(1, 2, 3), 0, "global 0"), NearVec(EntityPosition(b, 0), Vec3(1, 2, 3), 0,
             "global 1 read locally"))
end)

Claim("commands.md#scaleentity", "The scale is relative to the parent, and multiplies the entity's children", function()
  local parent = CreatePivot(nil)
  local child = CreatePivot(parent)
  PositionEntity(child, Vec3(1, 0, 0), 0)
  ScaleEntity(parent, Vec3(3, 3, 3))
  return All(NearVec(EntityPosition(child, 1), Vec3(3, 0, 0), 1e-5, "the child's world position"),
             NearVec(EntityScale(child), Vec3(1, 1, 1), 0, "the child's own scale"))
end)

Claim("classes.md#tentitygetscale", "The entity's scale: global 1 as it results in the world, 0 relative to its parent.", function()
  local parent = CreatePivot(nil)
  ScaleEntity(parent, Vec3(2, 2, 2))
  local child = CreatePivot(parent)
  ScaleEntity(child, Vec3(3, 3, 3))
  return All(Near(child:GetScale(1).x, 6, 1e-5, "global 1"), Near(child:GetScale(0).x, 3, 1e-5, "global 0"))
end)

Claim("commands.md#entityquat", "The entity's rotation relative to its parent, as a new quaternion.", function()
  local parent = CreatePivot(nil)
  RotateEntity(parent, Vec3(0, 30, 0), 1)
  local child = CreatePivot(parent)
  RotateEntity(child, Vec3(0, 20, 0), 0)
  return Near(EntityQuat(child):Yaw(), 20, 1e-3)
end)

Claim("commands.md#turnentity", "Turns the entity by Euler angles in degrees: global 0 about its own axes, 1 about the world axes.", function()
  -- rolled 90: its own y axis points along world -x
  local own = CreatePivot(nil)
  RotateEntity(own, Vec3(0, 0, 90), 1)
  TurnEntity(own, Vec3(0, 90, 0), 0)
  local world = CreatePivot(nil)
  RotateEntity(world, Vec3(0, 0, 90), 1)
  TurnEntity(world, Vec3(0, 90, 0), 1)
  return All(NearVec(TFormVector(Vec3(0, 0, 1), own, nil), Vec3(0, -1, 0), 1e-5, "global 0: the front"),
             NearVec(TFormVector(Vec3(0, 0, 1), world, nil), Vec3(-1, 0, 0), 1e-5, "global 1: the front"))
end)

Claim("commands.md#aligntovector", "direction: a world direction; its length does not matter, and the zero vector faces the entity along +z", function()
  local a = CreatePivot(nil)
  RotateEntity(a, Vec3(0, 90, 0), 1)
  AlignToVector(a, Vec3(0, 0, 0), 3, 1, 0)
  local b = CreatePivot(nil)
  AlignToVector(b, Vec3(0, 0, -50), 3, 1, 0)
  return All(NearVec(TFormVector(Vec3(0, 0, 1), a, nil), Vec3(0, 0, 1), 1e-4, "the zero vector: the front"),
             NearVec(TFormVector(Vec3(0, 0, 1), b, nil), Vec3(0, 0, -1), 1e-4, "(0, 0, -50): the front"))
end)

Claim("commands.md#aligntovector", "axis: 1 the entity's x axis, 2 its y axis, 3 its z axis; other values count as 3", function()
  local x = CreatePivot(nil)
  AlignToVector(x, Vec3(0, 1, 0), 1, 1, 0)
  local y = CreatePivot(nil)
  AlignToVector(y, Vec3(1, 0, 0), 2, 1, 0)
  local other = CreatePivot(nil)
  AlignToVector(other, Vec3(1, 0, 0), 7, 1, 0)
  return All(NearVec(TFormVector(Vec3(1, 0, 0), x, nil), Vec3(0, 1, 0), 1e-4, "axis 1: the x axis"),
             NearVec(TFormVector(Vec3(0, 1, 0), y, nil), Vec3(1, 0, 0), 1e-4, "axis 2: the y axis"),
             NearVec(TFormVector(Vec3(0, 0, 1), other, nil), Vec3(1, 0, 0), 1e-4, "axis 7: the z axis"))
end)

Claim("commands.md#aligntovector", "rate: 1 turns all the way; below 1 that share of the way (0.1 each frame turns smoothly); 0 does not turn", function()
  local p = CreatePivot(nil)
  AlignToVector(p, Vec3(1, 0, 0), 3, 0, 0)
  return NearVec(TFormVector(Vec3(0, 0, 1), p, nil), Vec3(0, 0, 1), 1e-5, "rate 0: the front")
end)

Claim("commands.md#aligntovector", "roll: degrees about the aligned axis", function()
  local p = CreatePivot(nil)
  AlignToVector(p, Vec3(0, 0, 1), 3, 1, 90)
  return All(NearVec(TFormVector(Vec3(0, 0, 1), p, nil), Vec3(0, 0, 1), 1e-4, "the front"),
             Near(math.abs(TFormVector(Vec3(1, 0, 0), p, nil).y), 1, 1e-4, "the right side's y after a roll of 90"))
end)

Claim("commands.md#pointentity", "Errors: raises \"AlignToVector: the entity has been freed\" when the entity was freed; a freed target is pointed at where it was.", function()
  local p = CreatePivot(nil)
  local target = CreatePivot(nil)
  PositionEntity(target, Vec3(5, 0, 0), 1)
  FreeEntity(target)
  PointEntity(p, target, 3, 1, 0)
  local q = Freed()
  local ok, message = Raises("AlignToVector: the entity has been freed", PointEntity, q, p, 3, 1, 0)
  return All(NearVec(TFormVector(Vec3(0, 0, 1), p, nil), Vec3(1, 0, 0), 1e-4, "the front toward the freed target"), ok,
             message)
end)

Claim("commands.md#setentitymatrix", "Sets the entity's world matrix (position, rotation and scale at once); its local position, rotation and scale follow from it.", function()
  local parent = CreatePivot(nil)
  PositionEntity(parent, Vec3(10, 0, 0), 1)
  local child = CreatePivot(parent)
  local template = CreatePivot(nil)
  PositionEntity(template, Vec3(11, 0, 0), 1)
  ScaleEntity(template, Vec3(2, 2, 2))
  SetEntityMatrix(child, GetEntityMatrix(template))
  return All(NearVec(EntityPosition(child, 0), Vec3(1, 0, 0), 1e-5, "the local position"),
             NearVec(EntityScale(child), Vec3(2, 2, 2), 1e-5, "the scale"))
end)

Claim("commands.md#setentitymatrix", "Errors: raises \"SetMatrix: the entity has been freed\" after FreeEntity.", function()
  local p = CreatePivot(nil)
  local m = GetEntityMatrix(p)
  FreeEntity(p)
  return Raises("SetMatrix: the entity has been freed", SetEntityMatrix, p, m)
end)

Claim("commands.md#entityparent", "Errors: raises \"SetParent: an entity cannot become a child of itself or of its descendants\", \"SetParent: the entity has been freed\" and \"SetParent: the new parent has been freed\".", function()
  local a = CreatePivot(nil)
  local freed = Freed()
  local r1 = {Raises("SetParent: an entity cannot become a child of itself or of its descendants", EntityParent, a, a, 0)}
  local r2 = {Raises("SetParent: the entity has been freed", EntityParent, freed, a, 0)}
  local r3 = {Raises("SetParent: the new parent has been freed", EntityParent, a, freed, 0)}
  return All(r1[1], r1[2], r2[1], r2[2], r3[1], r3[2])
end)

Claim("commands.md#entityparent", "Attaches the entity to a new parent (nil: none).", function()
  local parent = CreatePivot(nil)
  PositionEntity(parent, Vec3(5, 0, 0), 1)
  local child = CreatePivot(parent)
  EntityParent(child, nil, 1)
  return All(Is(GetParent(child), nil, "the parent"), Is(CountChildren(parent), 0, "the old parent's children"),
             NearVec(EntityPosition(child, 1), Vec3(5, 0, 0), 1e-5, "the world position with global 1"))
end)

Claim("classes.md#tentity-fields", "The entity's parent, nil for none; writing it reparents the entity as SetParent(parent, 0) does.", function()
  local parent = CreatePivot(nil)
  PositionEntity(parent, Vec3(5, 0, 0), 1)
  local child = CreatePivot(nil)
  PositionEntity(child, Vec3(1, 0, 0), 1)
  child.parent = parent
  return All(Is(GetParent(child), parent, "the parent"), NearVec(EntityPosition(child, 1), Vec3(6, 0, 0), 1e-5,
             "the world position (kept relative)"))
end)

Claim("commands.md#getchild", "index: 1 to CountChildren, in the order the children were attached", function()
  local base = CreatePivot(nil)
  local a, b, c = CreatePivot(base), CreatePivot(nil), CreatePivot(base)
  EntityParent(b, base, 0)
  return All(Is(GetChild(base, 1), a, "child 1"), Is(GetChild(base, 2), c, "child 2"), Is(GetChild(base, 3), b, "child 3"))
end)

Claim("commands.md#getchild", "Errors: raises \"List index out of range\" for any other index.", function()
  local base = CreatePivot(nil)
  CreatePivot(base)
  local r0 = {Raises("List index out of range", GetChild, base, 0)}
  local r1 = {Raises("List index out of range", GetChild, base, -1)}
  local r2 = {Raises("List index out of range", base.GetChild, base, 2)}
  return All(r0[1], r0[2], r1[1], r1[2], r2[1], r2[2])
end)

Claim("commands.md#findchild", "The entity itself or its first descendant whose key \"name\" is the name, nil when none.", function()
  local ship = CreatePivot(nil)
  SetEntityKey(ship, "name", "Ship")
  local deck = CreatePivot(ship)
  SetEntityKey(deck, "name", "Deck")
  return All(Is(FindChild(ship, "Ship"), ship, "the entity itself"), Is(ship:FindChild("Deck"), deck, "the method"),
             Is(FindChild(deck, "Ship"), nil, "an ancestor"))
end)

Claim("commands.md#getentitykey", "key: lower-cased as SetEntityKey does", function()
  local e = CreatePivot(nil)
  SetEntityKey(e, "colour", "red")
  return Is(GetEntityKey(e, "COLOUR", "-"), "red")
end)

Claim("commands.md#entitytype", "recursive: 1 sets the descendants' types too, 0 (the default) the entity's alone", function()
  local base = CreatePivot(nil)
  local kid = CreatePivot(CreatePivot(base))
  EntityType(base, 3, 0)
  local alone = GetEntityType(kid)
  EntityType(base, 4, 1)
  return All(Is(alone, 0, "the grandchild after recursive 0"), Is(GetEntityType(kid), 4, "after recursive 1"))
end)

Claim("commands.md#entitytype", "Errors: none of its own; any number is stored.", function()
  local e = CreatePivot(nil)
  EntityType(e, 5000)
  return All(Is(GetEntityType(e), 5000), Is(e.collisiontype, 5000, "the field"))
end)

Claim("classes.md#tentitysetcolor", "Sets the entity's colour from a Vec4 (red, green, blue, alpha), of its descendants too when recursive is 1.", function()
  local box = CreateCube(nil)
  local kid = CreateCube(box)
  box:SetColor(Vec4(0, 1, 0, 0.5), 1)
  local c = GetEntityColor(kid)
  return All(Is(c.y, 1, "the child's green"), Is(c.x, 0, "the child's red"), Is(c.w, 0.5, "the child's alpha"))
end)

Claim("classes.md#tentitysetcolorf", "Sets the entity's colour (0 to 1 each), of its descendants too when recursive is 1.", function()
  local box = CreateCube(nil)
  local kid = CreateCube(box)
  box:SetColorf(0.25, 0.5, 0.75, 1, 0)
  local c = GetEntityColor(box)
  return All(Is(c.z, 0.75, "blue"), Is(GetEntityColor(kid).x, 1, "the child's red with recursive 0"))
end)

Claim("commands.md#entityorder", "recursive: 1 for the descendants too", function()
  local base = CreateCube(nil)
  local kid = CreateCube(base)
  EntityOrder(base, 5, 1)
  return All(Is(base.order, 5, "its order"), Is(kid.order, 5, "the child's order"))
end)

Claim("commands.md#entityviewrange", "range: 0 near, 1 medium (the default), 2 far, 3 the camera's own far range, 4 never drawn", function()
  local e = CreateCube(nil)
  local default = e.viewdistance
  local kid = CreateCube(e)
  EntityViewRange(e, 2, 1)
  return All(Is(default, 1, "a new entity's class"), Is(e.viewdistance, 2, "after EntityViewRange"), Is(kid.viewdistance, 2,
             "the child's with recursive 1"))
end)

Claim("commands.md#entityviewrange", "Errors: raises \"SetViewDistance: the entity has been freed\" after FreeEntity for a range other than the one it has (its own changes nothing and passes quietly); other numbers than 0 to 4 are stored as they are.", function()
  local odd = CreateCube(nil)
  EntityViewRange(odd, 9, 0)
  local e = CreateCube(nil)
  FreeEntity(e)
  local same = {Quiet(EntityViewRange, e, 1, 0)}
  local other = {Raises("SetViewDistance: the entity has been freed", EntityViewRange, e, 2, 0)}
  return All(Is(odd.viewdistance, 9, "a class of 9"), same[1], same[2], other[1], other[2])
end)

Claim("commands.md#paintentity", "material: nil takes the entity's material away", function()
  local base = CreateCube(nil)
  local kid = CreateCube(base)
  local m = CreateMaterial()
  PaintEntity(base, m, 1)
  local painted = GetEntityMaterial(kid)
  PaintEntity(base, nil, 0)
  return All(Is(painted, m, "the child's material with recursive 1"), Is(GetEntityMaterial(base), nil, "after nil"),
             Is(base.material, nil, "the field"))
end)

Claim("commands.md#entityshadowmode", "mode: on an object 0, 1 (the default) or 2; on a light a sum of 1, 2, 4 and 8 (3 is the default), as the description says", function()
  local cube = CreateCube(nil)
  local lamp = CreatePointLight(5, nil)
  local c, l = cube:GetShadowMode(), lamp:GetShadowMode()
  EntityShadowMode(cube, 2, 0)
  return All(Is(c, 1, "a cube's mode"), Is(l, 3, "a light's mode"), Is(cube.castshadows, 2, "the field after mode 2"))
end)

Claim("commands.md#hideentity", "Showing a parent does not show a child that was hidden on its own.", function()
  local parent = CreatePivot(nil)
  local child = CreatePivot(parent)
  HideEntity(child)
  HideEntity(parent)
  ShowEntity(parent)
  return All(Is(EntityHidden(child), 1, "the child"), Is(parent:Hidden(), 0, "the parent"))
end)

Claim("commands.md#setentityuserdata", "object: any engine object; a string or table is kept as the engine keeps such values (see the index), nil forgets what was kept", function()
  local e = CreatePivot(nil)
  local other = CreatePivot(nil)
  SetEntityUserData(e, other)
  local kept = GetEntityUserData(e)
  SetEntityUserData(e, {1, 2, 3})
  local t = GetEntityUserData(e)
  SetEntityUserData(e, nil)
  return All(Is(kept, other, "an entity kept"), Is(type(t) == "table" and t[3], 3, "a table's third element"),
             Is(GetEntityUserData(e), nil, "after nil"))
end)

Claim("classes.md#tentity-fields", "The object kept with SetEntityUserData, nil when none; an entity with callbacks (SetEntityCallback) or Lua data holds their record here. Writing it is SetEntityUserData, and ends those callbacks.", function()
  local e = CreatePivot(nil)
  local m = CreateMaterial()
  local none = e.userdata
  SetEntityUserData(e, m)
  local kept = e.userdata
  local other = CreatePivot(nil)
  SetEntityLuaData(other, {1})
  local record = other.userdata
  local calls = 0
  function ProbeTick() calls = calls + 1 end
  SetEntityCallback(e, "ProbeTick", 8)
  UpdateWorld(1)
  e.userdata = m
  UpdateWorld(1)
  return All(Is(none, nil, "a new entity's"), Is(kept, m, "after SetEntityUserData"),
             Is(record ~= nil, true, "an entity with Lua data has a record"), Is(calls, 1, "update calls after writing it"),
             Is(GetEntityUserData(e), m, "GetEntityUserData after writing it"))
end)

-- An entity's box as "x0..x1 y0..y1 z0..z1".
local function Extent(entity)
  local b = GetEntityAABB(entity)
  return string.format("%g..%g %g..%g %g..%g", b.x0, b.x1, b.y0, b.y1, b.z0, b.z1)
end

Claim("commands.md#getentityaabb", "A pivot, a listener and a directional light have a box of one point, their position; a bone's stays a point at the origin.", function()
  local results = {}
  for _, make in ipairs({CreatePivot, CreateListener, CreateDirectionalLight}) do
    local e = make(nil)
    PositionEntity(e, Vec3(1, 2, 3), 1)
    results[#results + 1] = Is(Extent(e), "1..1 2..2 3..3", "the box of a " .. GetEntityKey(e, "class", "?"))
  end
  local bone = CreateBone(nil)
  PositionEntity(bone, Vec3(1, 2, 3), 1)
  results[#results + 1] = Is(Extent(bone), "0..0 0..0 0..0", "a bone's")
  return All(unpack(results))
end)

Claim("commands.md#getentityaabb", "A point light's box is the cube of its range around it, a spot light's the box around its cone, a corona's the cube of its larger radius.", function()
  local lamp = CreatePointLight(5, nil)
  PositionEntity(lamp, Vec3(-4, 0, 0), 1)
  local spot = CreateSpotLight(5, nil)  -- along +z, its cone 45 degrees to the side
  LightConeAngles(spot, 30, 45)
  local corona = CreateCorona(nil)
  PositionEntity(corona, Vec3(0, 9, 0), 1)
  SetCoronaRadius(corona, 0.5, 2)
  return All(Is(Extent(lamp), "-9..1 -5..5 -5..5", "the point light's"), Is(Extent(spot), "-5..5 -5..5 0..5", "the spot light's"),
             Is(Extent(corona), "-2..2 7..11 -2..2", "the corona's"))
end)

Claim("commands.md#getentityaabb", "A camera's box holds its view volume, from its near to its far range, as it was at its last render: before its first render it is a point at the origin, and a camera moved since keeps the old box until it renders again.", function()
  local camera = CreateCamera(nil)
  CameraRange(camera, 1, 10)
  PositionEntity(camera, Vec3(1, 2, 3), 1)
  local new = Extent(camera)
  local buffer = CreateBuffer(16, 16, 3)
  SetBuffer(buffer)
  RenderWorld(0)
  SetBuffer(BackBuffer())
  local rendered = Extent(camera)
  PositionEntity(camera, Vec3(51, 2, 3), 1)
  local moved = Extent(camera)
  SetBuffer(buffer)
  RenderWorld(0)
  SetBuffer(BackBuffer())
  -- zoom 1, a square buffer: 10 m to each side at the far range
  return All(Is(new, "0..0 0..0 0..0", "before a render"), Is(rendered, "-9..11 -8..12 4..13", "after it"),
             Is(moved, rendered, "moved since"), Is(Extent(camera), "41..61 -8..12 4..13", "after the next render"))
end)

Claim("commands.md#getentityaabb", "An emitter's box holds its particles (a point at the origin until it has some).", function()
  local emitter = CreateEmitter(10, 1000, Vec3(0, 1, 0), 0, nil)
  PositionEntity(emitter, Vec3(0, 9, 0), 1)
  local none = Extent(emitter)
  Steps(30)
  local b = GetEntityAABB(emitter)
  return All(Is(none, "0..0 0..0 0..0", "before any particle"), Between(b.y0, 9, 9.5, "its lowest particle"),
             Between(b.y1, 9.05, 10, "its highest"))
end)

Claim("commands.md#getentityaabb", "Children are never in it", function()
  local box = CreateCube(nil)
  local kid = CreateCube(box)
  PositionEntity(kid, Vec3(10, 0, 0), 0)
  return Is(GetEntityAABB(box).x1, 0.5, "the parent's x1")
end)

Claim("commands.md#getentityaabb", "It is a copy: changing it changes nothing.", function()
  local box = CreateCube(nil)
  local b = GetEntityAABB(box)
  b.x1 = 99
  return Is(GetEntityAABB(box).x1, 0.5)
end)

Claim("commands.md#getentitytarget", "index: 0 to 15; any other gives nil", function()
  local e = CreatePivot(nil)
  local t = CreatePivot(nil)
  SetEntityTarget(e, t, 15)
  return All(Is(GetEntityTarget(e, 15), t, "slot 15"), Is(GetEntityTarget(e, -1), nil, "slot -1"),
             Is(e:GetTarget(15), t, "the method"))
end)

Claim("commands.md#setentityworld", "Moves the entity into another world, with its body; its children stay where they are.", function()
  local home = CurrentWorld()
  local e = CreatePivot(nil)
  local kid = CreatePivot(e)
  local other = CreateWorld()
  SetWorld(home)
  SetEntityWorld(e, other)
  local result = {All(Is(e.world, other, "the entity's world"), Is(kid.world, home, "its child's world"))}
  FreeWorld(other)
  SetWorld(home)
  return result[1], result[2]
end)

Claim("commands.md#setentityworld", "Errors: raises \"SetWorld: the entity has been freed\" after FreeEntity.", function()
  local e = Freed()
  return Raises("SetWorld: the entity has been freed", SetEntityWorld, e, CurrentWorld())
end)

Claim("classes.md#tentity-fields", "The entity's world; writing it moves the entity there, as SetEntityWorld does.", function()
  local home = CurrentWorld()
  local e = CreatePivot(nil)
  local other = CreateWorld()
  SetWorld(home)
  e.world = other
  local moved = {All(Is(e.world, other, "the world"), Is(ListHas(other.entities, e), true, "in the other world's list"))}
  FreeWorld(other)
  SetWorld(home)
  return moved[1], moved[2]
end)

Claim("commands.md#freeentity", "Errors: freeing an entity twice does nothing.", function()
  local e = Freed()
  return Quiet(FreeEntity, e)
end)

Claim("commands.md#entitydistance", "Errors: none of its own; a freed entity counts at its last position.", function()
  local a = CreatePivot(nil)
  local b = CreatePivot(nil)
  PositionEntity(b, Vec3(0, 0, 7), 1)
  FreeEntity(b)
  return Near(EntityDistance(a, b), 7, 1e-5)
end)

Claim("classes.md#tentity-fields", "Writing it (or its x, y, z) does not move the entity: EntityPosition(e, 0) reports the new value while the entity stays where it was, until its next move starts from it.", function()
  local e = CreatePivot(nil)
  e.position = Vec3(5, 0, 0)
  return All(NearVec(EntityPosition(e, 0), Vec3(5, 0, 0), 0, "EntityPosition(e, 0)"),
             NearVec(GetEntityMatrix(e):Translation(), Vec3(0, 0, 0), 0, "where the entity's matrix has it"))
end)

Claim("classes.md#tentity-fields", "1 for meshes and bodies, 0 for other entities.", function()
  return All(Is(CreateCube(nil).ispickable, 1, "a mesh"), Is(CreateBodyBox(1, 1, 1, nil).ispickable, 1, "a body"),
             Is(CreatePivot(nil).ispickable, 0, "a pivot"), Is(CreateCamera(nil).ispickable, 0, "a camera"))
end)

Claim("classes.md#tentitygetobject", "The object kept under the name, or default when there is none.", function()
  local e = CreatePivot(nil)
  local m = CreateMaterial()
  local d = CreateMaterial()
  local before = e:GetObject("skin", d)
  e:SetObject("skin", m)
  local after = e:GetObject("skin", d)
  e:SetObject("skin", nil)
  return All(Is(before, d, "before"), Is(after, m, "after SetObject"), Is(e:GetObject("skin", d), d, "after nil"))
end)

Claim("commands.md#countchildren", "The number of the entity's children.", function()
  local base = CreatePivot(nil)
  local a = CreatePivot(base)
  CreatePivot(CreatePivot(base))
  FreeEntity(a)
  return Is(CountChildren(base), 1, "after freeing one of two children")
end)

Claim("commands.md#getgroupparent", "Errors: none; nil for a world's root group and a freed group.", function()
  local g = CreateGroup(nil)
  local inner = CreateGroup(g)
  FreeGroup(inner)
  return Is(GetGroupParent(inner), nil)
end)

Claim("commands.md#freegroup", "Errors: freeing a group twice does nothing.", function()
  local g = CreateGroup(nil)
  FreeGroup(g)
  return Quiet(FreeGroup, g)
end)

Claim("commands.md#setgroupparent", "nil for the parent raises \"Argument 2 is nil or not a TGroup.\"", function()
  local g = CreateGroup(nil)
  return Raises("Argument 2 is nil or not a TGroup.", SetGroupParent, g, nil)
end)

Claim("commands.md#setgroupparent", "Puts the group inside another group", function()
  local a = CreateGroup(nil)
  local b = CreateGroup(nil)
  SetGroupParent(b, a)
  HideGroup(a)
  return All(Is(GetGroupParent(b), a, "the parent"), Is(GroupHidden(b), 1, "hidden with its new parent"))
end)

Claim("commands.md#showgroup", "Shows the group again.", function()
  local g = CreateGroup(nil)
  local inner = CreateGroup(g)
  HideGroup(g)
  ShowGroup(g)
  return All(Is(GroupHidden(g), 0, "the group"), Is(GroupHidden(inner), 0, "the group inside"))
end)

Claim("commands.md#entityexists", "1 while the entity exists, 0 once it was freed or for nil.", function()
  local parent = CreatePivot(nil)
  local child = CreatePivot(parent)
  local world = CreateWorld()
  local other = CreatePivot(nil)
  FreeWorld(world)
  return All(Is(EntityExists(child), 1, "a child"), Is(EntityExists(other), 0, "an entity of a freed world"))
end)

Claim("commands.md#sendentitymessage", "Errors: raises \"SendMessage: the entity has been freed\" for a message with a delay after FreeEntity; one without a delay to a freed entity, or to an entity without a script that receives messages, is ignored.", function()
  local e = CreatePivot(nil)
  return All(Quiet(SendEntityMessage, e, "open", nil, 0), Quiet(SendEntityMessage, e, "open", nil, 100),
             Quiet(SendEntityMessage, Freed(), "open", nil, 0),
             Raises("SendMessage: the entity has been freed", SendEntityMessage, Freed(), "open", nil, 100))
end)

Claim("first-steps.md", "The binding's reader raises \"kit.cpp:316@lua_toquorobject: Value at index (2) is not an object.\": the value at place 2 of the call should have been an object (here a Vec3) and is a number.", function()
  -- numbers where a vector goes, the commonest slip, by command and by method
  local box = CreateCube(nil)
  local body = CreateBodyBox(1, 1, 1, nil)
  local message = "kit.cpp:316@lua_toquorobject: Value at index (2) is not an object."
  return All(Raises(message, PositionEntity, box, 0, 1, 0), Raises(message, TurnEntity, box, 0, 5, 0),
             Raises(message, box.Translate, box, 1, 0, 0), Raises(message, body.SetVelocity, body, 0, 5, 0, 1),
             Raises("kit.cpp:6@PositionEntity: Argument 1 is nil or not a TEntity.", PositionEntity, nil, Vec3(0, 1, 0), 1))
end)
