-- 2D text over a 3D scene.
--
-- Each frame draws the scene first, then the 2D part over it: a half-transparent
-- panel and three lines of text, in pixels from the window's top-left corner.

local framework = CreateFramework()
SetStats(0)  -- no frame-rate line from the framework: the script writes its own text
SetBackgroundColor(Vec4(0.15, 0.2, 0.3, 1))
local camera = framework.main.camera
PositionEntity(camera, Vec3(0, 1.5, -4), 1)
RotateEntity(camera, Vec3(15, 0, 0), 1)

AmbientLight(Vec3(0.3, 0.3, 0.35))
local sun = CreateDirectionalLight(nil)
RotateEntity(sun, Vec3(45, -30, 0), 1)
local cube = CreateCube(nil)
EntityColor(cube, Vec4(0.3, 0.8, 0.4, 1))

local title = "Gearhaven: text over a scene"
local started, frames = Millisecs(), 0
while AppTerminate() == 0 and Millisecs() - started < 3000 do
  -- AppSpeed is 1 at 60 frames per second: the cube turns at the same pace at any
  -- frame rate.
  TurnEntity(cube, Vec3(0, 2 * AppSpeed(), 0), 0)
  UpdateFramework()
  RenderFramework()

  local lines = {
    title,
    string.format("The cube has turned %.0f degrees", EntityRotation(cube, 1).y % 360),
    "Frame " .. frames,
  }
  local width = 0
  for _, text in ipairs(lines) do width = math.max(width, TextWidth(text)) end
  local height = FontHeight()

  SetBlend(1)  -- alpha blending: the panel lets the scene show through
  SetColorf(0, 0, 0, 0.6)
  DrawRect(20, 20, width + 20, #lines * height + 20)
  for i, text in ipairs(lines) do
    if i == 1 then SetColorf(1, 1, 1, 1) else SetColorf(1, 0.85, 0.3, 1) end
    DrawText(text, 30, 30 + (i - 1) * height)
  end
  SetBlend(0)
  SetColorf(1, 1, 1, 1)

  Flip(0)
  frames = frames + 1
end

Print(string.format("The title is %d pixels wide and a line %d pixels high (%d frames).",
                    TextWidth(title), FontHeight(), frames))
