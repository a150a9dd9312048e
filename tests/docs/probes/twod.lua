-- 2D drawing, fonts and render buffers. Each check draws into a small buffer of its own
-- and reads its pixels back. The first claim needs a run in which no text was drawn or
-- measured yet: it comes first.

Claim("commands.md#getfont", "Before any text was drawn or measured it gives nil; from then on the built-in font until SetFont sets another.", function()
  local before = GetFont()
  TextWidth("A")
  return All(Is(before, nil, "before any text"), Is(GetFont() ~= nil, true, "a font after TextWidth"))
end)

-- A buffer of the size given, cleared to black, made current.
local function Canvas(width, height)
  local buffer = CreateBuffer(width or 16, height or 16, 2)
  SetBuffer(buffer)
  SetBlend(0)
  SetColorf(0, 0, 0, 1)
  ClearBuffer(2)
  SetColorf(1, 1, 1, 1)
  return buffer
end

-- The red of a pixel.
local function Red(buffer, x, y)
  local r = Pixel(buffer, x, y)
  return r
end

-- How many pixels of a rectangle have a red above half.
local function Lit(buffer, x0, y0, x1, y1)
  SaveBuffer(buffer, "probe_lit.bmp", 0)
  local file = io.open("probe_lit.bmp", "rb")
  local bmp = file:read("*a")
  file:close()
  os.remove("probe_lit.bmp")
  local row = math.floor((BufferWidth(buffer) * 3 + 3) / 4) * 4
  local n = 0
  for y = y0, y1 do
    for x = x0, x1 do
      if bmp:byte(55 + y * row + 3 * x + 2) > 128 then n = n + 1 end
    end
  end
  return n
end

Claim("commands.md#setcolor", "The four numbers are copied: changing the vector afterwards changes nothing.", function()
  local buffer = Canvas()
  local colour = Vec4(0, 0, 1, 1)
  SetColor(colour)
  colour.x, colour.z = 1, 0
  DrawRect(0, 0, 4, 4)
  local r, g, b = Pixel(buffer, 1, 1)
  return Is(r .. "," .. g .. "," .. b, "0,0,255")
end)

Claim("commands.md#setblend", "Errors: none of its own; a mode outside 0 to 5 draws as mode 0.", function()
  local buffer = Canvas()
  SetColorf(0.5, 0, 0, 1)
  ClearBuffer(2)
  SetBlend(9)
  SetColorf(1, 0, 0, 0.5)
  DrawRect(0, 0, 4, 4)
  return Is(Red(buffer, 1, 1), 255, "half-transparent red over dark red, mode 9")
end)

Claim("commands.md#setviewport", "The rectangle also limits ClearBuffer.", function()
  -- the back buffer, where the rectangle is in the window's pixels
  SetBuffer(BackBuffer())
  SetColorf(0, 0, 0, 1)
  ClearBuffer(2)
  SetViewport(Vec4(0, 0, 10, 10))
  SetColorf(1, 0, 0, 1)
  ClearBuffer(2)
  SetViewport(nil)
  return All(Is(Red(BackBuffer(), 5, 5), 255, "inside the rectangle"), Is(Red(BackBuffer(), 20, 5), 0, "outside it"))
end)

Claim("commands.md#setviewport", "Errors: none of its own; a negative width or height is kept as it is and clips everything.", function()
  SetBuffer(BackBuffer())
  SetColorf(0, 0, 0, 1)
  ClearBuffer(2)
  SetViewport(Vec4(0, 0, -10, 10))
  local v = GetViewport()
  SetColorf(1, 0, 0, 1)
  DrawRect(0, 0, 20, 20)
  SetViewport(nil)
  return All(Is(v.z, -10, "the width kept"), Is(Red(BackBuffer(), 5, 5), 0, "a rectangle drawn"))
end)

Claim("commands.md#getviewport", "The 2D drawing rectangle (x, y, width, height) as a new Vec4", function()
  SetViewport(Vec4(1, 2, 30, 40))
  local v = GetViewport()
  v.z = 500
  local again = GetViewport()
  SetViewport(nil)
  return Is(again.z, 30, "the width after changing the vector given")
end)

Claim("commands.md#drawtext", "Errors: none of its own; a number is drawn as its digits, nil draws nothing.", function()
  local buffer = Canvas(32, 17)
  SetBlend(1)
  local ok = Quiet(DrawText, nil, 0, 0)
  local blank = Lit(buffer, 0, 0, 31, 16)
  DrawText(7, 0, 0)
  local seven = Lit(buffer, 0, 0, 31, 16)
  Canvas(32, 17)
  SetBlend(1)
  DrawText("7", 0, 0)
  local text = Lit(CurrentBuffer(), 0, 0, 31, 16)
  return All(ok, Is(blank, 0, "pixels lit by nil"), Between(seven, 1, 200, "pixels lit by the number 7"), Is(seven, text,
             "the same as the text \"7\""))
end)

Claim("commands.md#drawtext", "text: the characters' codes, one byte each; a code the font has no glyph for draws as the font's first glyph (a space with the built-in font)", function()
  SetFont(nil)
  local buffer = Canvas(32, 17)
  SetBlend(1)
  DrawText(string.char(200), 0, 0)
  return All(Is(Lit(buffer, 0, 0, 31, 16), 0, "pixels lit by code 200"), Is(TextWidth(string.char(200)), TextWidth(" "),
             "its width against a space's"))
end)

Claim("commands.md#textwidth", "The sum of each character's advance: what DrawText moves the pen by.", function()
  SetFont(nil)
  return All(Is(TextWidth("Hello"), TextWidth("H") + TextWidth("e") + 2 * TextWidth("l") + TextWidth("o"), "TextWidth(\"Hello\")"),
             Is(TextWidth(12), TextWidth("12"), "a number"))
end)

Claim("commands.md#setfont", "The font of later DrawText; nil brings back the built-in default font.", function()
  local builtin = FontHeight()
  local font = LoadFont("incbin::Arial9")
  SetFont(font)
  local set = GetFont()
  SetFont(nil)
  return All(Is(set, font, "GetFont after SetFont"), Is(FontHeight(), builtin, "the height after SetFont(nil)"))
end)

Claim("commands.md#loadfont", "The \".ini\" file gives the number of glyphs (\"NumFont=\"), the width of a space (\"SpaceWidth=\") and, for each glyph i from 0, lines such as", function()
  SaveTexture(CreateTexture(8, 8, 4), "probe_font.dds")
  WriteFile("probe_font.ini", "NumFont=2\nSpaceWidth=4\n0Char=65\n0A=1\n0C=2\n0Wid=5\n0Hgt=12\n0X1=0\n0Y1=0\n0X2=0,5\n0Y2=0.5\n"
            .. "1Char=66\n1A=0\n1C=0\n1Wid=3\n1Hgt=20\n1X1=0.5\n1Y1=0\n1X2=1\n1Y2=1\n")
  local font = LoadFont("probe_font")
  os.remove("probe_font.dds")
  os.remove("probe_font.ini")
  if not font then return "LoadFont gave nil" end
  SetFont(font)
  local height, a, b = FontHeight(), TextWidth("A"), TextWidth("B")
  SetFont(nil)
  -- the pen moves 1 before A and 2 after it; its box, 5 wide, does not move the pen
  return All(Is(height, 20, "the font's height (its tallest glyph)"), Is(a, 3, "the advance of A"), Is(b, 0,
             "the advance of B"))
end)

Claim("commands.md#drawrect", "Covers the columns x to x + width - 1 and the rows y to y + height - 1. With a width or height of 0 it draws nothing.", function()
  local buffer = Canvas()
  DrawRect(2, 2, 0, 5)
  DrawRect(2, 2, 5, 0)
  local none = Lit(buffer, 0, 0, 15, 15)
  DrawRect(3, 4, 5, 2)
  return All(Is(none, 0, "pixels lit by rectangles of width or height 0"), Is(Lit(buffer, 0, 0, 15, 15), 10, "pixels of a 5 x 2 rectangle"),
             Is(Lit(buffer, 3, 4, 7, 5), 10, "of them in columns 3 to 7, rows 4 and 5"))
end)

Claim("commands.md#drawline", "Both end pixels are drawn: DrawLine(0, 0, 10, 0) lights the 11 pixels 0 to 10, and a line whose two ends are the same pixel is one point.", function()
  local buffer = Canvas()
  DrawLine(0, 0, 10, 0)
  local row = Lit(buffer, 0, 0, 15, 0)
  local last = Red(buffer, 10, 0)
  DrawLine(5, 5, 5, 5)
  return All(Is(row, 11, "pixels lit in row 0"), Is(last, 255, "pixel 10"), Is(Lit(buffer, 0, 1, 15, 15), 1, "pixels lit by a line of one point"))
end)

Claim("commands.md#plot", "Errors: none of its own; a point outside the buffer draws nothing.", function()
  local buffer = Canvas()
  local ok = All(Quiet(Plot, -1, -1), Quiet(Plot, 16, 3), Quiet(Plot, 3, 99))
  return All(ok, Is(Lit(buffer, 0, 0, 15, 15), 0, "pixels lit"))
end)

Claim("commands.md#drawimage", "Draws a texture as a rectangle, tinted by the current colour; a width or height of -1 takes the texture's own size.", function()
  local white = Filled(4, 4, 1, 1, 1)
  local buffer = Canvas()
  SetColorf(1, 0, 0, 1)
  DrawImage(GetColorBuffer(white, 0), 2, 2, -1, -1)
  local r, g = Pixel(buffer, 3, 3)
  return All(Is(Lit(buffer, 0, 0, 15, 15), 16, "pixels covered"), Is(Lit(buffer, 2, 2, 5, 5), 16, "of them at 2..5"),
             Is(r, 255, "red of white tinted red"), Is(g, 0, "green of white tinted red"))
end)

Claim("commands.md#drawimage", "width: pixels; -1 the texture's own width; left out, 0: nothing is drawn", function()
  local white = Filled(4, 4, 1, 1, 1)
  local buffer = Canvas()
  DrawImage(GetColorBuffer(white, 0), 2, 2)
  DrawImage(GetColorBuffer(white, 0), 2, 2, 0, 4)
  local ok = Quiet(DrawImage, nil, 0, 0, 8, 8)
  return All(ok, Is(Lit(buffer, 0, 0, 15, 15), 0, "pixels covered"))
end)

Claim("classes.md#ttexturedraw", "Draws the texture as a 2D image, as DrawImage does.", function()
  local white = Filled(4, 4, 1, 1, 1)
  local buffer = Canvas()
  GetColorBuffer(white, 0):Draw(0, 0, 3, 2)
  return Is(Lit(buffer, 0, 0, 15, 15), 6)
end)

Claim("commands.md#clearbuffer", "Errors: none of its own; 0 does nothing.", function()
  local buffer = Canvas()
  SetColorf(1, 0, 0, 1)
  ClearBuffer(0)
  ClearBuffer(1)  -- the depth only
  return Is(Red(buffer, 3, 3), 0, "the colour after ClearBuffer(0) and ClearBuffer(1)")
end)

Claim("commands.md#createbuffer", "flags: the sum of 1 (a depth texture), 2 (colour texture 0), 4, 8 and 16 (colour textures 1, 2 and 3), and 256 (a depth texture for shadow maps, with no colour)", function()
  local buffer = CreateBuffer(8, 8, 1 + 2 + 4 + 8 + 16)
  local made = 0
  for index = 0, 3 do if GetColorBuffer(buffer, index) then made = made + 1 end end
  return All(Is(made, 4, "colour textures"), Is(GetDepthBuffer(buffer) ~= nil, true, "a depth texture"),
             Is(TextureFormat(GetColorBuffer(buffer, 3)), 4, "colour texture 3's format"))
end)

Claim("commands.md#createbuffer", "Errors: gives nil, without a message, for flags that make no drawable buffer, for a width or height below 1 or beyond the graphics card's limit.", function()
  local mark = LogMark()
  local big = CreateBuffer(MaxTextureSize() + 1, 8, 2)
  local tall = CreateBuffer(8, -3, 2)
  local written = LogSince(mark)
  return All(Is(big, nil, "a width beyond the limit"), Is(tall, nil, "a height of -3"), Is(written:find("Warning", 1, true), nil,
             "a warning"))
end)

Claim("commands.md#getdepthbuffer", "Errors: gives nil when the buffer has no depth texture (the back buffer has none).", function()
  return All(Is(GetDepthBuffer(BackBuffer()), nil, "the back buffer"), Is(GetDepthBuffer(CreateBuffer(8, 8, 2)), nil,
             "a buffer of flags 2"))
end)

Claim("commands.md#getbuffer", "The current render buffer (as CurrentBuffer).", function()
  local buffer = CreateBuffer(8, 8, 2)
  SetBuffer(buffer)
  local same = GetBuffer() == CurrentBuffer() and GetBuffer() == buffer
  SetBuffer(BackBuffer())
  return Is(same, true, "GetBuffer is the buffer set")
end)

Claim("commands.md#getcolorbuffer", "Errors: gives nil for an index outside 0 to 3, and for a slot without a texture.", function()
  local buffer = CreateBuffer(8, 8, 2 + 4)
  return All(Is(GetColorBuffer(buffer, 4), nil, "index 4"), Is(GetColorBuffer(buffer, -1), nil, "index -1"),
             Is(GetColorBuffer(buffer, 2), nil, "empty slot 2"), Is(buffer:GetColorBuffer(1) ~= nil, true, "slot 1"))
end)

Claim("commands.md#setcolorbuffer", "The slots fill in order: a texture for a slot past the first empty one is refused, and so is nil for a slot in use (the buffer goes on drawing into it) and a texture the buffer cannot draw into, such as a depth texture.", function()
  local buffer = CreateBuffer(8, 8, 2)
  local keep = GetColorBuffer(buffer, 0)
  return All(Is(SetColorBuffer(buffer, CreateTexture(8, 8, 4), 2), 0, "a texture for slot 2 with slot 1 empty"),
             Is(SetColorBuffer(buffer, nil, 0), 0, "nil for slot 0"), Is(SetColorBuffer(buffer, CreateTexture(8, 8, 10), 1), 0,
             "a depth texture"), Is(GetColorBuffer(buffer, 0), keep, "slot 0 afterwards"), Is(SetColorBuffer(buffer,
             CreateTexture(8, 8, 4), 1), 1, "a texture for slot 1"))
end)

Claim("commands.md#setdepthbuffer", "Errors: gives 0 and keeps the old texture when the buffer cannot use the new one, such as a colour texture; no message.", function()
  local buffer = CreateBuffer(8, 8, 3)
  local depth = GetDepthBuffer(buffer)
  local refused = SetDepthBuffer(buffer, CreateTexture(8, 8, 4))
  local kept = GetDepthBuffer(buffer)
  local other = CreateBuffer(8, 8, 2)
  return All(Is(refused, 0, "a colour texture"), Is(kept, depth, "the depth texture afterwards"), Is(SetDepthBuffer(other, depth), 1,
             "another buffer's depth texture"), Is(BufferWidth(other), 8, "the width kept"))
end)

Claim("commands.md#copybuffer", "Errors: none of its own; it always returns 0, and copies nothing for a buffer onto itself or for textures a side does not have.", function()
  local buffer = CreateBuffer(8, 8, 3)
  local other = CreateBuffer(8, 8, 2)
  return All(Is(CopyBuffer(buffer, buffer, 3), 0, "onto itself"), Is(CopyBuffer(buffer, other, 1), 0, "a depth texture other lacks"))
end)

Claim("commands.md#savebuffer", "Errors: gives 0 for another extension, a buffer without colour texture 0 and a file that cannot be written; no message.", function()
  local shadow = CreateBuffer(8, 8, 256)
  local saved = SaveBuffer(shadow, "probe_shadow.png", 0)
  os.remove("probe_shadow.png")
  return Is(saved, 0, "a buffer of flags 256")
end)

Claim("commands.md#savebuffer", "quality: 0 to 100, for \".jpg\" only", function()
  local buffer = CreateBuffer(64, 64, 2)
  SetBuffer(buffer)
  for i = 0, 63 do
    SetColorf((i % 7) / 7, (i % 3) / 3, (i % 5) / 5, 1)
    DrawLine(i, 0, 63 - i, 63)
  end
  SetBuffer(BackBuffer())
  SaveBuffer(buffer, "probe_low.jpg", 5)
  SaveBuffer(buffer, "probe_high.jpg", 95)
  local low, high = io.open("probe_low.jpg", "rb"), io.open("probe_high.jpg", "rb")
  local lowSize, highSize = #low:read("*a"), #high:read("*a")
  low:close()
  high:close()
  os.remove("probe_low.jpg")
  os.remove("probe_high.jpg")
  return Is(lowSize < highSize, true, "a file at quality 5 smaller than at 95")
end)

Claim("commands.md#maxcolorbuffers", "A limit of the graphics card (8 with Mesa's software renderer); a buffer uses 4 at most.", function()
  return Is(MaxColorBuffers(), 8)
end)

Claim("classes.md#tbufferoffsetx", "0: buffers start at the left edge.", function()
  local buffer = CreateBuffer(8, 8, 2)
  return All(Is(buffer:OffsetX(), 0, "OffsetX"), Is(buffer:OffsetY(), 0, "OffsetY"))
end)

Claim("commands.md#graphics", "Errors: a width or height outside 1 to 16384 raises \"Graphics: no window of ... x ... can be made; each side must be 1 to 16384.\"", function()
  local ok, message = pcall(Graphics, 1360, 20000, 0, 0, 0)
  return All(Is(message, "Graphics: no window of 1360 x 20000 can be made; each side must be 1 to 16384.", "the message"),
             Is(GraphicsWidth(), 1360, "the window's width afterwards"))
end)

Claim("conventions.md", "A command that answers yes or no returns the number 1 or 0, never true or false.", function()
  local pivot = CreatePivot(nil)
  return All(Is(type(EntityExists(pivot)), "number", "EntityExists"), Is(type(KeyDown(32)), "number", "KeyDown"),
             Is(type(BodyActive(CreateBodyBox(1, 1, 1, nil))), "number", "BodyActive"))
end)

Claim("conventions.md", "Arguments that say yes or no (global, recursive, loop ...) take 0 and 1 too, and true and false count as 1 and 0.", function()
  local parent = CreatePivot(nil)
  PositionEntity(parent, Vec3(10, 0, 0), 1)
  local a = CreatePivot(parent)
  PositionEntity(a, Vec3(1, 0, 0), true)
  local b = CreatePivot(parent)
  PositionEntity(b, Vec3(1, 0, 0), false)
  return All(Is(EntityPosition(a, 1).x, 1, "global true"), Is(EntityPosition(b, 1).x, 11, "global false"))
end)

Claim("reference/README.md", "A missing argument at the end counts as 0, 0.0, the empty string or nil, by its type; UpdateWorld() is UpdateWorld(0).", function()
  local parent = CreatePivot(nil)
  PositionEntity(parent, Vec3(10, 0, 0), 1)
  local child = CreatePivot(parent)
  PositionEntity(child, Vec3(1, 0, 0))  -- global left out: 0
  return Is(EntityPosition(child, 1).x, 11, "the child's world x")
end)

Claim("reference/README.md", "int | a whole number; true and false count as 1 and 0; a fraction is rounded to the nearest whole number, halves to even (the application functions cut it toward zero)", function()
  local e = CreatePivot(nil)
  EntityType(e, 2.5)
  local half = GetEntityType(e)
  EntityType(e, 3.5)
  local other = GetEntityType(e)
  EntityType(e, 2.7)
  return All(Is(half, 2, "2.5"), Is(other, 4, "3.5"), Is(GetEntityType(e), 3, "2.7"))
end)

Claim("reference/README.md", "A method called on nil or on an object of another class raises \"No instance for call to ...\".", function()
  local box = CreateCube(nil)
  local ok, message = pcall(box.GetSurface, nil, 1)
  local ok2, message2 = pcall(box.GetSurface, CreatePivot(nil), 1)
  return All(Is(tostring(message):find("No instance for call to", 1, true) ~= nil, true, "on nil: " .. tostring(message)),
             Is(tostring(message2):find("No instance for call to", 1, true) ~= nil, true, "on a pivot: " .. tostring(message2)))
end)

Claim("reference/README.md", "Fields marked \"read only\" are kept by the engine; writing them raises a Lua error.", function()
  local world = CurrentWorld()
  local ok = pcall(function() world.entities = CreateList() end)
  return Is(ok, false, "writing TWorld.entities succeeded")
end)
