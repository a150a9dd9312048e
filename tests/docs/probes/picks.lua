-- Line, entity and camera picks, visibility tests and ray casts.

Claim("commands.md#linepick", "radius: not used: the pick is a thin line whatever the radius, and finds only what the line itself crosses", function()
  -- A cube 0.8 m beside the line: no radius makes the pick meet it; one on the line is met.
  local cube = Cube(Vec3(1.3, 0, 5))
  local results = {}
  for _, radius in ipairs({0, 1, 5}) do
    results[#results + 1] = Is(LinePick(Vec3(0, 0, 0), Vec3(0, 0, 10), radius, 0), nil, "the pick of radius " .. radius)
  end
  local on = LinePick(Vec3(1.3, 0, 0), Vec3(1.3, 0, 10), 5, 0)
  results[#results + 1] = Is(on ~= nil and on.entity == cube, true, "a pick of radius 5 along the cube's own line hits it")
  return All(unpack(results))
end)

Claim("commands.md#pointvisible", "radius: not used, as for LinePick", function()
  -- a cube 0.8 m beside the line blocks no line, whatever its radius; one on the line blocks it
  local cube = Cube(Vec3(1.3, 0, 5))
  return All(Is(PointVisible(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, 0), 1, "a thin line"),
             Is(PointVisible(Vec3(0, 0, 0), Vec3(0, 0, 10), 1, 0), 1, "a line of radius 1"),
             Is(PointVisible(Vec3(1.3, 0, 0), Vec3(1.3, 0, 10), 1, 0), 0, "a line of radius 1 through the cube"))
end)

Claim("commands.md#entitypick", "radius: not used, as for LinePick", function()
  local cube = Cube(Vec3(1.3, 0, 5))
  local eye = CreatePivot(nil)
  local beside = EntityPick(eye, 10, 1, 0)
  PositionEntity(eye, Vec3(1.3, 0, 0), 1)
  local through = EntityPick(eye, 10, 1, 0)
  return All(Is(beside, nil, "a pick of radius 1 beside a cube 0.8 m off its line"),
             Is(through ~= nil and through.entity == cube, true, "a pick of radius 1 through the cube hits it"))
end)

Claim("commands.md#linepick", "The pick's fields: entity (the mesh or terrain hit), surface (nil for a terrain), position and normal in world space, triangle (from 0; -1 for a terrain).", function()
  local ground = CreateTerrain(64)
  local pick = LinePick(Vec3(3, 10, 3), Vec3(3, -10, 3), 0, 0)
  if not pick then return "the terrain is not hit" end
  return All(Is(pick.entity, ground, "the entity"), Is(pick.surface, nil, "the surface"), Is(pick.triangle, -1,
             "the triangle"), NearVec(pick.position, Vec3(3, 0, 3), 1e-3, "the position"), NearVec(pick.normal,
             Vec3(0, 1, 0), 1e-3, "the normal"))
end)

Claim("commands.md#linepick", "What the line from point1 to point2 hits first", function()
  local near = Cube(Vec3(0, 0, 6))
  local far = Cube(Vec3(0, 0, 3))
  local forward = LinePick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, 0)
  local back = LinePick(Vec3(0, 0, 10), Vec3(0, 0, 0), 0, 0)
  return All(Is(forward and forward.entity == far, true, "from z 0: the cube at z 3"), Is(back and back.entity == near,
             true, "from z 10: the cube at z 6"), Near(back and back.position.z, 6.5, 1e-4, "from z 10: z"))
end)

Claim("commands.md#linepick", "point2: where it ends", function()
  local cube = Cube(Vec3(0, 0, 5))
  return Is(LinePick(Vec3(0, 0, 0), Vec3(0, 0, 4), 0, 0), nil, "a line ending 0.5 m short of the cube")
end)

Claim("commands.md#linepick", "type: a collision type; 0 (the default) any entity that is not hidden, another only entities whose type it collides with (Collisions)", function()
  local cube = Cube(Vec3(0, 0, 5))
  EntityType(cube, 1)
  Collisions(5, 1, 1)
  local hit5 = LinePick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, 5)
  local hit6 = LinePick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, 6)
  HideEntity(cube)
  local hidden = LinePick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, 0)
  return All(Is(hit5 ~= nil, true, "type 5, which collides with 1, hits"), Is(hit6, nil, "type 6, colliding with nothing"),
             Is(hidden, nil, "type 0 and the cube hidden"))
end)

Claim("commands.md#linepick", "What the line from point1 to point2 hits first: a pick with the entity, position, normal and triangle hit, or nil", function()
  local cube = Cube(Vec3(0, 0, 0))
  RotateEntity(cube, Vec3(0, 45, 0), 1)
  local pick = LinePick(Vec3(0, 10, 0), Vec3(0, -10, 0), 0, 0)
  return All(NearVec(pick and pick.position, Vec3(0, 0.5, 0), 1e-4, "the top face: position"), NearVec(pick and pick.normal,
             Vec3(0, 1, 0), 1e-4, "the normal"), Between(pick and pick.triangle, 0, 11, "the triangle"))
end)

Claim("commands.md#linepick", "point1: where the line starts, a world position in metres", function()
  local cube = CreateCube(nil)
  ScaleEntity(cube, Vec3(4, 4, 4))
  PositionEntity(cube, Vec3(0, 0, 10), 1)
  local pick = LinePick(Vec3(0, 0, 0), Vec3(0, 0, 20), 0, 0)
  return NearVec(pick and pick.position, Vec3(0, 0, 8), 1e-4, "a cube scaled to 4 m at z 10")
end)

Claim("picking.md", "A body with no mesh under it has nothing a pick can hit.", function()
  local body = BodyBox(Vec3(2, 2, 2), Vec3(0, 0, 5))
  return Is(LinePick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, 0), nil, "the pick of a bare body box")
end)

Claim("picking.md", "A pick (CameraPick, LinePick, EntityPick) reports the entity whose triangles it hit: always a mesh (class 1) or a terrain, never the body the mesh hangs under.", function()
  local crate = BodyBox(Vec3(1, 1, 1), Vec3(0, 0, 5))
  local looks = CreateCube(crate)
  local eye = CreatePivot(nil)
  local pick = EntityPick(eye, 10, 0, 0)
  return All(Is(pick and pick.entity, looks, "EntityPick's entity"), Is(pick and GetEntityClass(pick.entity), 1, "its class"))
end)

Claim("commands.md#entitypick", "What the entity's +Z axis hits first within range metres: a pick with the entity, position, normal and triangle hit, or nil.", function()
  local ahead = Cube(Vec3(0, 0, 5))
  local left = Cube(Vec3(-5, 0, 0))
  local eye = CreatePivot(nil)
  local near = EntityPick(eye, 10, 0, 0)
  local short = EntityPick(eye, 3, 0, 0)
  RotateEntity(eye, Vec3(0, 90, 0), 1)  -- facing -x
  local turned = EntityPick(eye, 10, 0, 0)
  return All(Is(near and near.entity, ahead, "facing +z"), Near(near and near.position.z, 4.5, 1e-4, "the point's z"),
             Is(short, nil, "range 3"), Is(turned and turned.entity, left, "turned to face -x"))
end)

Claim("commands.md#entitypick", "type 0 tests every entity, another collision type only those that collide with it.", function()
  local cube = Cube(Vec3(0, 0, 5))
  EntityType(cube, 2)
  Collisions(3, 2, 1)
  local eye = CreatePivot(nil)
  return All(Is(EntityPick(eye, 10, 0, 3) ~= nil, true, "type 3 hits a cube of type 2"), Is(EntityPick(eye, 10, 0, 4), nil,
             "type 4"))
end)

Claim("commands.md#camerapick", "point: x and y in pixels from the top-left corner of the window (MouseX() and MouseY()), z how far the line reaches, in metres", function()
  local camera = CreateCamera(nil)
  local box = Cube(Vec3(0, 0, 5))
  local centre = Vec3(GraphicsWidth() / 2, GraphicsHeight() / 2, 3)
  local short = CameraPick(camera, centre, 0, 0)
  local side = CreateCube(nil)
  PositionEntity(side, Vec3(4, 0, 4), 1)  -- 45 degrees right of the axis: the right edge
  local edge = CameraPick(camera, Vec3(GraphicsWidth() - 1, GraphicsHeight() / 2, 100), 0, 0)
  return All(Is(short, nil, "a line of 3 m toward a cube 4.5 m away"), Is(edge and edge.entity, side,
             "at the right edge of the window"))
end)

Claim("classes.md#tpick-fields", "For a hit on a terrain's vegetation, the index of its vegetation layer; -1 for other hits.", function()
  local cube = Cube(Vec3(0, 0, 5))
  local pick = LinePick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, 0)
  return Is(pick and pick.vegetationindex, -1)
end)

Claim("commands.md#pointvisible", "1 when nothing lies on the line between the two points, else 0; type as for EntityVisible.", function()
  local wall = CreateCube(nil)
  ScaleEntity(wall, Vec3(0.2, 4, 4))
  EntityType(wall, 1)
  Collisions(3, 1, 1)
  return All(Is(PointVisible(Vec3(-2, 0, 0), Vec3(2, 0, 0), 0, 3), 0, "type 3, the wall of type 1 between"),
             Is(PointVisible(Vec3(-2, 0, 0), Vec3(2, 0, 0), 0, 4), 1, "type 4, which collides with nothing"))
end)

Claim("commands.md#entityvisible", "Errors: none of its own; a freed entity is tested at its last position.", function()
  local a = CreatePivot(nil)
  PositionEntity(a, Vec3(-3, 0, 0), 1)
  local b = CreatePivot(nil)
  PositionEntity(b, Vec3(3, 0, 0), 1)
  local wall = CreateCube(nil)
  ScaleEntity(wall, Vec3(0.2, 4, 4))
  FreeEntity(b)
  local through = EntityVisible(a, b, 0, 0)
  FreeEntity(wall)
  return All(Is(through, 0, "a wall between"), Is(EntityVisible(a, b, 0, 0), 1, "the wall freed"))
end)

Claim("commands.md#hideentity", "A hidden entity is not drawn, and picks do not find it (unless its parent is shown: picks test the children of what they find)", function()
  local parent = Cube(Vec3(0, 0, 5))
  local child = CreateCube(parent)
  PositionEntity(child, Vec3(0, 0, -2), 0)  -- nearer the start of the line
  HideEntity(child)
  local pick = LinePick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, 0)
  return Is(pick and pick.entity, child, "the hidden child of a shown parent")
end)

Claim("commands.md#entityviewrange", "4 never drawn, found by line picks only", function()
  local cube = Cube(Vec3(0, 0, 5))
  EntityViewRange(cube, 4, 0)
  local pick = LinePick(Vec3(0, 0, 0), Vec3(0, 0, 10), 0, 0)
  return Is(pick and pick.entity, cube)
end)

Claim("commands.md#createmesh", "A mesh built in code shows its new geometry once UpdateMesh has run: until then its box (and so picking and culling) is that of the mesh before the edits.", function()
  local mesh = CreateMesh(nil)
  PositionEntity(mesh, Vec3(0, 0, 5), 1)
  local s = CreateSurface(mesh, nil)
  -- a triangle around (3, 0) of the mesh's space, away from the box of the empty mesh
  local a = s:AddVertex(Vec3(2, -1, 0), Vec3(0, 0, -1), nil, nil)
  local b = s:AddVertex(Vec3(3, 1, 0), Vec3(0, 0, -1), nil, nil)
  local c = s:AddVertex(Vec3(4, -1, 0), Vec3(0, 0, -1), nil, nil)
  AddTriangle(s, a, b, c)
  local before = LinePick(Vec3(3, 0, 0), Vec3(3, 0, 10), 0, 0)
  UpdateMesh(mesh)
  local after = LinePick(Vec3(3, 0, 0), Vec3(3, 0, 10), 0, 0)
  return All(Is(before, nil, "before UpdateMesh"), Is(after and after.entity, mesh, "after"))
end)

Claim("commands.md#setterrainheight", "With update 0 the height is the terrain's at once, for TerrainHeight, TerrainElevation, picks and bodies", function()
  local terrain = CreateTerrain(64)
  ScaleEntity(terrain, Vec3(1, 10, 1))
  SetTerrainHeight(terrain, 32, 32, 0.5, 0)
  local pick = LinePick(Vec3(0, 50, 0), Vec3(0, -50, 0), 0, 0)
  return Near(pick and pick.position.y, 5, 0.01, "the pick's height")
end)

Claim("classes.md#tsurfaceraycast", "Tests the segment from start to finish (the surface's own space) against the triangles: 0 for no hit, else 1 + the index of the triangle hit", function()
  local s = GetSurface(CreateCube(nil), 1)
  local normal = Vec3()
  local hit = s:RayCast(Vec3(0, 5, 0), Vec3(0, -5, 0), nil, normal, 0, 0)
  local miss = s:RayCast(Vec3(2, 5, 0), Vec3(2, -5, 0), nil, nil, 0, 0)
  return All(Between(hit, 1, 12, "a ray through the top"), NearVec(normal, Vec3(0, 1, 0), 1e-4, "its normal"),
             Is(miss, 0, "a ray beside it"))
end)

Claim("classes.md#tbodyraycast", "Errors: 0 for a body without a shape.", function()
  local body = CreateBodyPivot(nil)
  local box = CreateBodyBox(1, 1, 1, nil)
  local p, n = Vec3(), Vec3()
  return All(Is(body:RayCast(Vec3(0, 5, 0), Vec3(0, -5, 0), p, n, 0, 0), 0, "a body pivot"),
             Is(box:RayCast(Vec3(3, 5, 0), Vec3(3, -5, 0), p, n, 0, 0), 0, "a box missed"))
end)

Claim("classes.md#tbodyraycast", "Tests the segment from start to finish (the body's own space) against its collision shape", function()
  local box = CreateBodyBox(2, 2, 2, nil)
  PositionEntity(box, Vec3(100, 0, 0), 1)  -- its own space goes with it
  local p, n = Vec3(), Vec3()
  local found = box:RayCast(Vec3(0, 5, 0), Vec3(0, -5, 0), p, n, 0, 0)
  return All(Is(found, 1, "a ray down its own axis"), Near(p.y, 1, 1e-4, "the point's y"))
end)

Claim("classes.md#tcameracullspoint", "1 when the point lies more than radius outside the camera's view (its frustum at the last render), else 0.", function()
  local camera = CreateCamera(nil)
  local buffer = CreateBuffer(16, 16, 3)
  SetBuffer(buffer)
  RenderWorld()
  SetBuffer(BackBuffer())
  return All(Is(camera:CullsPoint(Vec3(0, 0, 10), 0), 0, "a point ahead"), Is(camera:CullsPoint(Vec3(0, 0, -10), 0), 1,
             "a point behind"), Is(camera:CullsPoint(Vec3(0, 0, -1), 5), 0, "1 m behind, radius 5"))
end)

Claim("classes.md#tcameracullsaabb", "1 when the box lies wholly outside the camera's view, else 0.", function()
  local camera = CreateCamera(nil)
  local ahead = Cube(Vec3(0, 0, 5))
  local behind = Cube(Vec3(0, 0, -5))
  local buffer = CreateBuffer(16, 16, 3)
  SetBuffer(buffer)
  RenderWorld()
  SetBuffer(BackBuffer())
  return All(Is(camera:CullsAABB(GetEntityAABB(ahead)), 0, "a box ahead"), Is(camera:CullsAABB(GetEntityAABB(behind)), 1,
             "a box behind"), Is(camera:CountAABBPointsInFrustum(GetEntityAABB(ahead)), 8, "the corners of the box ahead in view"))
end)
