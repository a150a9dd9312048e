-- A lit, textured scene with a shadow.
--
-- A crate whose texture the script draws itself stands on a floor; a sun casts its
-- shadow. At the end the script saves the frame as a picture and reads two of its
-- pixels back, to tell how much darker the shadow is than the sunlit floor.

local framework = CreateFramework()
SetBackgroundColor(Vec4(0.45, 0.6, 0.8, 1))
local camera = framework.main.camera
PositionEntity(camera, Vec3(0, 5, -9), 1)
RotateEntity(camera, Vec3(28, 0, 0), 1)

-- A texture drawn in 2D into a render buffer: the boards of a crate. Drawing goes to
-- the current buffer, so the back buffer is made current again afterwards. A render
-- buffer's texture stops at its edges instead of repeating: that is right for a cube,
-- whose faces show the texture once each; for one that should repeat (BoxMapMesh on a
-- large mesh), ClampTexture(texture, 0, 0, 0).
local function CrateTexture()
  local buffer = CreateBuffer(64, 64, 2)
  SetBuffer(buffer)
  SetColorf(0.85, 0.7, 0.45, 1)
  ClearBuffer(2)
  SetColorf(0.45, 0.3, 0.15, 1)
  DrawRect(0, 0, 64, 6)
  DrawRect(0, 58, 64, 6)
  DrawRect(0, 0, 6, 64)
  DrawRect(58, 0, 6, 64)
  for y = 16, 48, 16 do DrawLine(6, y, 57, y) end
  SetBuffer(BackBuffer())
  SetColorf(1, 1, 1, 1)
  return GetColorBuffer(buffer, 0)
end
local crate = CreateMaterial()
SetMaterialTexture(crate, CrateTexture(), 0)

-- The scene: a grey floor and the crate standing on it.
local floor = CreateCube(nil)
ScaleEntity(floor, Vec3(16, 0.2, 16))
PositionEntity(floor, Vec3(0, -0.1, 0), 1)
EntityColor(floor, Vec4(0.6, 0.6, 0.6, 1))
local box = CreateCube(nil)
ScaleEntity(box, Vec3(1.5, 1.5, 1.5))
PositionEntity(box, Vec3(0, 0.75, 0), 1)
PaintEntity(box, crate, 0)

-- The light: a dim sky and a sun shining along its own +Z axis, which casts shadows.
AmbientLight(Vec3(0.25, 0.25, 0.3))
local sun = CreateDirectionalLight(nil)
RotateEntity(sun, Vec3(35, -70, 0), 1)

local started, frames = Millisecs(), 0
while AppTerminate() == 0 and Millisecs() - started < 3000 do
  UpdateFramework()
  RenderFramework()
  Flip(0)
  frames = frames + 1
end

-- The frame as a BMP file: 54 bytes of header, then rows of blue, green and red bytes
-- from the bottom row up, each row padded to a multiple of 4 bytes.
RenderFramework()
SaveBuffer(BackBuffer(), "frame.bmp", 0)
local file = io.open("frame.bmp", "rb")
local bmp = file:read("*a")
file:close()
os.remove("frame.bmp")

-- The brightness of the frame where a point of the world is drawn. CameraUnproject
-- gives the pixel a world point lands on.
local function Brightness(point)
  local screen = CameraUnproject(camera, point)
  local width, height = GraphicsWidth(), GraphicsHeight()
  local row = math.floor((width * 3 + 3) / 4) * 4
  local at = 54 + (height - 1 - math.floor(screen.y)) * row + 3 * math.floor(screen.x) + 1
  local b, g, r = bmp:byte(at, at + 2)
  return (r + g + b) / 3
end

-- A point of the floor in the crate's shadow: follow the sun's ray down from a point
-- of the crate's axis 1 m above the floor. The same point on the other side of the
-- crate is in the sun.
local ray = TFormVector(Vec3(0, 0, 1), sun, nil)
local t = -1 / ray.y
local shaded = Vec3(ray.x * t, 0, ray.z * t)
local sunny = Vec3(-shaded.x, 0, -shaded.z)
Print(string.format("The floor in the shadow is %.0f%% as bright as in the sun (%d frames).",
                    100 * Brightness(shaded) / Brightness(sunny), frames))
