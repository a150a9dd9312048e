-- Cameras: ranges, projections, clearing, zoom, the screen and culling. Renders go into
-- small buffers of their own and are read back.

-- Renders the world into a fresh 16 x 16 buffer (after clearing it to red with 2D
-- drawing) and gives the colour of a pixel, (8, 8) by default.
local function Rendered(elements, x, y)
  local buffer = CreateBuffer(16, 16, 3)
  SetBuffer(buffer)
  SetColorf(1, 0, 0, 1)
  ClearBuffer(3)
  SetColorf(1, 1, 1, 1)
  RenderWorld(elements or 0)
  SetBuffer(BackBuffer())
  local r, g, b = Pixel(buffer, x or 8, y or 8)
  return r .. "," .. g .. "," .. b
end

Claim("commands.md#createcamera", "A camera renders when RenderWorld runs, into the current buffer, after clearing it to its clear colour (CameraClearColor, black by default).", function()
  local camera = CreateCamera(nil)
  local c = camera.clscolor
  return All(Is(Rendered(), "0,0,0", "the buffer after a render"), NearVec(c, Vec4(0, 0, 0, 1), 0, "clscolor"), Is(c.w, 1, "its alpha"))
end)

Claim("commands.md#createcamera", "Several cameras of a world render one after the other, in the order they were made, each over the whole buffer", function()
  local first = CreateCamera(nil)
  CameraClearColor(first, Vec4(1, 0, 0, 1))
  local second = CreateCamera(nil)
  CameraClearColor(second, Vec4(0, 0, 1, 1))
  return Is(Rendered(), "0,0,255", "the buffer's middle after both rendered")
end)

Claim("commands.md#createcamera", "Errors: raises \"CreateCamera: the parent has been freed\" for a freed parent", function()
  local parent = Freed()
  return Raises("CreateCamera: the parent has been freed", CreateCamera, parent)
end)

Claim("commands.md#camerarange", "Errors: unless 0 < near < far, the camera keeps its ranges and the log gets the warning \"SetViewRange: camera ranges need 0 < near < far.\".", function()
  local camera = CreateCamera(nil)
  CameraRange(camera, 1, 200)
  local warned = Logs("Warning: SetViewRange: camera ranges need 0 < near < far.", CameraRange, camera, 10, 5)
  local method = Logs("Warning: SetViewRange: camera ranges need 0 < near < far.", camera.SetViewRange, camera, 5, 5)
  return All(warned, method, Is(camera.nearRange, 1, "near"), Is(camera.farRange, 200, "far"))
end)

Claim("commands.md#camerarange", "Nothing nearer than near nor farther than far is drawn.", function()
  local camera = CreateCamera(nil)
  local cube = Cube(Vec3(0, 0, 5))
  CameraRange(camera, 0.1, 3)
  local beyond = Rendered()
  CameraRange(camera, 6, 100)
  local nearer = Rendered()
  CameraRange(camera, 0.1, 100)
  return All(Is(beyond, "0,0,0", "a cube beyond far"), Is(nearer, "0,0,0", "a cube nearer than near"), Is(Rendered(), "255,255,255",
             "the cube within the range"))
end)

Claim("classes.md#tcamera-fields", "The projection (CameraProjMode): 1 perspective, 2 orthographic, 0 the camera renders nothing; any other value clears and draws without a projection of its own.", function()
  local camera = CreateCamera(nil)
  CameraClearColor(camera, Vec4(0, 0, 1, 1))
  camera.projMode = 0
  local off = Rendered()
  camera.projMode = 3
  return All(Is(off, "255,0,0", "the buffer (cleared red) after a render in mode 0"),
             Is(Rendered(), "0,0,255", "the buffer after a render in mode 3"))
end)

Claim("commands.md#cameraprojmode", "Any other mode (3, -1 ...) is kept, and such a camera renders as any other, clearing its buffer and drawing, but without a projection of its own", function()
  local camera = CreateCamera(nil)
  CameraProjMode(camera, 7)
  local seven = camera.projMode
  CameraProjMode(camera, -1)
  return All(Is(seven, 7, "projMode after 7"), Is(camera.projMode, -1, "projMode after -1"))
end)

Claim("commands.md#cameraclearcolor", "The colour is copied: changing the vector afterwards changes nothing.", function()
  local camera = CreateCamera(nil)
  local colour = Vec4(0, 1, 0, 1)
  CameraClearColor(camera, colour)
  colour.y = 0
  return Is(Rendered(), "0,255,0")
end)

Claim("commands.md#camerazoom", "A negative zoom turns the picture upside down and left to right.", function()
  local camera = CreateCamera(nil)
  CameraZoom(camera, -1)
  local p = CameraUnproject(camera, Vec3(2, 1, 5))
  return All(Between(p.x, -10000, GraphicsWidth() / 2 - 1, "x of a point right of the axis"), Between(p.y, GraphicsHeight() / 2 + 1,
             10000, "y of a point above it"))
end)

Claim("commands.md#camerazoom", "In perspective the zoom fixes the horizontal field of view: 90 degrees at zoom 1, and 2 × atan(1 / zoom) in general (53 degrees at 2)", function()
  local camera = CreateCamera(nil)
  CameraZoom(camera, 2)
  -- the right edge of the picture at zoom 2: tan(26.57) = 0.5
  local p = CameraUnproject(camera, Vec3(2.5, 0, 5))
  return Near(p.x, GraphicsWidth(), 1, "x of a point at half its depth to the right")
end)

Claim("commands.md#camerazoom", "Errors: a zoom of 0 or one that is not finite keeps the camera's zoom and writes the warning \"SetZoom: a camera zoom must be a finite number other than 0.\" to the log.", function()
  local camera = CreateCamera(nil)
  CameraZoom(camera, 3)
  local warned = Logs("Warning: SetZoom: a camera zoom must be a finite number other than 0.", CameraZoom, camera, math.huge)
  return All(warned, Is(camera.zoom, 3, "the zoom"))
end)

Claim("classes.md#tcamera-fields", "The tangent of half the horizontal field of view: 1 / zoom.", function()
  local camera = CreateCamera(nil)
  CameraZoom(camera, 4)
  return Near(camera.theta, 0.25, 1e-6)
end)

Claim("commands.md#cameraclearmode", "With mode 0 the camera draws over what the buffer holds: a second camera drawn over a first one's picture.", function()
  local camera = CreateCamera(nil)
  CameraClearColor(camera, Vec4(0, 0, 1, 1))
  CameraClearMode(camera, 0)
  local cube = Cube(Vec3(0, 0, 3))
  return All(Is(Rendered(0, 0, 0), "255,0,0", "the corner, cleared red before"), Is(Rendered(0, 8, 8), "255,255,255",
             "the middle, the cube"), Is(camera.clsmode, 0, "clsmode"))
end)

Claim("commands.md#cameraclearmode", "What the camera clears before it renders: 1 the depth, 2 the colour (to its clear colour), 3 both (the default), 0 nothing.", function()
  local camera = CreateCamera(nil)
  local default = camera.clsmode
  CameraClearColor(camera, Vec4(0, 0, 1, 1))
  CameraClearMode(camera, 1)
  return All(Is(default, 3, "a new camera's mode"), Is(Rendered(), "255,0,0", "mode 1: the colour kept"))
end)

Claim("commands.md#setcameraclipplane", "Errors: none of its own; an index outside 0 to 11 is quietly ignored.", function()
  local camera = CreateCamera(nil)
  local cube = Cube(Vec3(0, 0, 3))
  local ok = All(Quiet(SetCameraClipPlane, camera, 12, Plane(0, 1, 0, -10)), Quiet(SetCameraClipPlane, camera, -1, Plane(0, 1, 0, -10)))
  return All(ok, Is(Rendered(), "255,255,255", "the cube, with no plane set"))
end)

Claim("commands.md#setcameraclipplane", "plane: a world plane (Plane(a, b, c, d): the points where a x + b y + c z + d = 0, its front on the side the normal (a, b, c) points to); nil removes it", function()
  local camera = CreateCamera(nil)
  local cube = Cube(Vec3(0, 0, 3))
  SetCameraClipPlane(camera, 3, Plane(0, 1, 0, -10))
  local clipped = Rendered()
  SetCameraClipPlane(camera, 3, nil)
  return All(Is(clipped, "0,0,0", "the cube behind plane 3"), Is(Rendered(), "255,255,255", "plane 3 removed"))
end)

Claim("commands.md#setcameraclipplane", "Sets one of the camera's 12 clip-plane slots (index 0 to 11): what lies on the plane's back side is not drawn, by as many slots as the graphics card clips with (at least 6); nil removes it.", function()
  local camera = CreateCamera(nil)
  local cube = Cube(Vec3(0, 0, 3))
  local clips = {}
  for index = 0, 11 do
    SetCameraClipPlane(camera, index, Plane(0, 1, 0, -10))  -- the cube behind it
    clips[index] = Rendered() == "0,0,0"
    SetCameraClipPlane(camera, index, nil)
  end
  -- the slots that clip are those below the card's count: 0 up to some n of 6 or more
  local n = 0
  while n <= 11 and clips[n] do n = n + 1 end
  local beyond = ""
  for index = n, 11 do
    if clips[index] then beyond = beyond .. " " .. index end
  end
  return All(Between(n, 6, 12, "the slots from 0 that clip"), Is(beyond, "", "slots above the first that does not clip, clipping"),
             Is(Rendered() ~= "0,0,0", true, "the cube drawn once the planes were removed"))
end)

Claim("commands.md#setcameraclipplane", "The engine asks the card for that number: the slots below it clip, and a plane in a slot at or beyond it is kept (the TCamera.clipPlane field shows it) but clips nothing.", function()
  local camera = CreateCamera(nil)
  SetCameraClipPlane(camera, 11, Plane(0, 1, 0, -10))
  local kept = camera.clipPlane[12]  -- slot 11, the field's 12th element
  return Is(kept ~= nil and kept.d, -10, "slot 11's plane in the field")
end)

Claim("classes.md#tcamera-fields", "The viewport's width divided by its height, as of the camera's last render: 1 for a new camera until it first renders.", function()
  local camera = CreateCamera(nil)
  local new = camera.aspect
  local wide = CreateBuffer(32, 16, 3)
  SetBuffer(wide)
  RenderWorld(0)
  SetBuffer(BackBuffer())
  local inBuffer = camera.aspect
  RenderWorld(0)
  return All(Is(new, 1, "a new camera's aspect"), Near(inBuffer, 2, 0.01, "after a render into a 32 x 16 buffer"),
             Near(camera.aspect, GraphicsWidth() / GraphicsHeight(), 0.01, "after a render into the window"))
end)

Claim("classes.md#tcamerasetviewport", "Fixes the camera's viewport to this rectangle (pixels, y from the top) instead of the size of the buffer it renders into: its projection takes the rectangle's shape, and screen points (CameraProject, CameraUnproject) count in it. The camera still clears and draws over the whole buffer.", function()
  local camera = CreateCamera(nil)
  CameraClearColor(camera, Vec4(0, 0, 1, 1))
  camera:SetViewport(0, 0, 8, 16)  -- the left half
  local left, right = Rendered(0, 4, 8), Rendered(0, 12, 8)
  local axis = CameraUnproject(camera, Vec3(0, 0, 5))
  local back = CameraProject(camera, Vec3(4, 8, 5))
  return All(Is(left, "0,0,255", "the left half"), Is(right, "0,0,255", "the right half"),
             Is(camera.viewportSpecified, 1, "viewportSpecified"), Near(camera.aspect, 0.5, 1e-6, "the aspect"),
             NearVec(axis, Vec3(4, 8, 5), 1e-3, "the view axis on the screen"), NearVec(back, Vec3(0, 0, 5), 1e-3, "and back"))
end)

Claim("classes.md#tcameraculled", "0 for the camera itself; else, as for any entity (EntityCulled), 1 when the other camera did not see this one at its last render, judged by this camera's box, which holds its own view volume (GetEntityAABB).", function()
  local camera = CreateCamera(nil)
  local behind = CreateCamera(nil)
  PositionEntity(behind, Vec3(0, 0, -20), 1)  -- its view reaches past the first camera
  local away = CreateCamera(nil)
  PositionEntity(away, Vec3(0, 0, -50), 1)
  TurnEntity(away, Vec3(0, 180, 0), 1)
  CameraRange(away, 1, 10)                     -- its view: z -51 to -60, behind the first
  Rendered()
  return All(Is(camera:Culled(camera), 0, "the camera itself"), Is(behind:Culled(camera), 0, "a camera whose view reaches ahead"),
             Is(away:Culled(camera), 1, "a camera whose view lies behind"),
             Is(away:Culled(camera), EntityCulled(away, camera), "the same as EntityCulled"))
end)

Claim("commands.md#entityculled", "The answer is kept per render, not per camera: the first answer found for an entity after a render, by the render itself or by a call of this command, is the one every later call gets until the next render, whichever camera it names. So ask about a camera right after its own render; with several cameras, the one that rendered last answers for the entities it tested.", function()
  local front = CreateCamera(nil)
  local back = CreateCamera(nil)
  TurnEntity(back, Vec3(0, 180, 0), 1)
  local ahead = Cube(Vec3(0, 0, 5))
  CameraProjMode(back, 0)
  Rendered()
  local own = EntityCulled(ahead, front)
  local kept = EntityCulled(ahead, back)  -- the front camera's answer, kept
  CameraProjMode(back, 1)
  Rendered()  -- the back camera renders last
  return All(Is(own, 0, "right after the front camera's render"), Is(kept, 0, "asked of the back camera then"),
             Is(EntityCulled(ahead, front), 1, "asked of the front camera after the back camera rendered too"))
end)

Claim("commands.md#entityculled", "An entity first asked about after the render is judged where it is now, against the view of the camera's last render. A camera that has not rendered yet has no view to judge by: until anything has been rendered in the run every entity counts as seen (0), and after that an entity first asked about for it counts as culled (1), wherever it lies.", function()
  -- (the claims before this one have rendered other worlds)
  local camera = CreateCamera(nil)
  Rendered()
  local fresh = CreateCamera(nil)
  CameraProjMode(fresh, 0)
  local ahead, behind = Cube(Vec3(0, 0, 5)), Cube(Vec3(0, 0, -5))
  local later, after = Cube(Vec3(0, 0, 5)), Cube(Vec3(0, 0, -5))
  return All(Is(EntityCulled(ahead, camera), 0, "a cube made since, ahead"), Is(EntityCulled(behind, camera), 1, "one behind"),
             Is(EntityCulled(later, fresh), 1, "a cube ahead, first asked for a camera that has not rendered"),
             Is(EntityCulled(after, fresh), 1, "one behind"))
end)

Claim("commands.md#renderworld", "elements picks what is drawn: 0 everything, or a sum of 1 (entities), 16 (terrains) and 32768 (vegetation).", function()
  local camera = CreateCamera(nil)
  local cube = Cube(Vec3(0, 0, 3))
  return All(Is(Rendered(16), "0,0,0", "elements 16: the cube"), Is(Rendered(1), "255,255,255", "elements 1: the cube"))
end)

Claim("commands.md#trisrendered", "The triangles drawn since the last call of the same kind, then starts counting again: kind 0 the scene, kind 1 the shadow maps.", function()
  local camera = CreateCamera(nil)
  local cube = Cube(Vec3(0, 0, 3))
  TrisRendered(0)
  Rendered()
  local drawn = TrisRendered(0)
  return All(Between(drawn, 12, 100000, "after a render of a cube"), Is(TrisRendered(0), 0, "again"), Is(TrisRendered(5), 0, "kind 5"))
end)

Claim("commands.md#cameraprojmode", "The camera's projection: 1 perspective (the default), 2 orthographic, 0 the camera renders nothing; another mode clears and draws without a projection of its own.", function()
  local camera = CreateCamera(nil)
  local default = camera.projMode
  CameraProjMode(camera, 2)
  CameraZoom(camera, 100)  -- 100 pixels a metre
  local p = CameraUnproject(camera, Vec3(1, 0, 50))
  CameraClearColor(camera, Vec4(0, 0, 1, 1))
  CameraProjMode(camera, 0)
  return All(Is(default, 1, "a new camera's mode"), Near(p.x - GraphicsWidth() / 2, 100, 0.5, "orthographic: 1 m right at 50 m, in pixels"),
             Is(Rendered(), "255,0,0", "the buffer (cleared red) after a render in mode 0"))
end)

Claim("commands.md#hideentity", "Hides the entity and its descendants: they are not drawn", function()
  local camera = CreateCamera(nil)
  local parent = CreatePivot(nil)
  local cube = CreateCube(parent)
  PositionEntity(cube, Vec3(0, 0, 3), 1)
  HideEntity(parent)
  return Is(Rendered(), "0,0,0", "a cube under a hidden pivot")
end)

Claim("commands.md#cameraprojmode", "A camera with mode 0 is left out of RenderWorld, as a hidden one is: it neither clears nor draws, and the buffer keeps what it held.", function()
  local camera = CreateCamera(nil)
  CameraClearColor(camera, Vec4(0, 0, 1, 1))
  HideEntity(camera)
  return Is(Rendered(), "255,0,0", "the buffer after a render with a hidden camera")
end)

Claim("classes.md#tworld-fields", "The world's cameras (lights included, as lights are cameras).", function()
  local camera = CreateCamera(nil)
  local lamp = CreatePointLight(5, nil)
  local cameras = CurrentWorld().cameras
  return All(Is(ListHas(cameras, camera), true, "the camera in the list"), Is(ListHas(cameras, lamp), true, "the light in the list"))
end)

Claim("classes.md#tcameracopyto", "Makes the target camera a copy of this one: zoom, projection, ranges, clear mode and colour and viewport, then the entity's settings.", function()
  local camera = CreateCamera(nil)
  CameraZoom(camera, 3)
  CameraProjMode(camera, 2)
  CameraRange(camera, 2, 30)
  CameraClearMode(camera, 1)
  CameraClearColor(camera, Vec4(0, 1, 0, 1))
  local target = CreateCamera(nil)
  camera:CopyTo(target, 0)
  return All(Is(target.zoom, 3, "zoom"), Is(target.projMode, 2, "projection"), Is(target.nearRange, 2, "near"),
             Is(target.farRange, 30, "far"), Is(target.clsmode, 1, "clear mode"), Is(target.clscolor.y, 1, "clear colour's green"))
end)

Claim("classes.md#tcamera-fields", "The six planes of the view volume (near, far, top, bottom, right, left), facing inward.", function()
  local camera = CreateCamera(nil)
  CameraRange(camera, 1, 100)
  Rendered()
  local planes = camera.plane
  if type(planes) ~= "table" then return "plane is " .. tostring(planes) end
  -- a point ahead, inside the view, is in front of each inward-facing plane
  for i, p in ipairs(planes) do
    if p:DistanceToPoint(Vec3(0, 0, 10)) <= 0 then return "the point ahead lies behind plane " .. i end
  end
  return All(Is(#planes, 6, "the number of planes"), Is(planes[1]:DistanceToPoint(Vec3(0, 0, 0.5)) < 0, true,
             "a point nearer than near lies behind the near plane"))
end)
