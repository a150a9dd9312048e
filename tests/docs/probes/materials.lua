-- Materials, ".mat" files, textures and shaders.

-- The colour of the cube's middle in FrameOfCube, as "r,g,b".
local function Drawn(setup)
  local r, g, b = FrameOfCube(setup)
  return r .. "," .. g .. "," .. b
end

Claim("commands.md#creatematerial", "A new empty material of its own (not shared with any file): give it textures, a shader and keys.", function()
  local a, b = CreateMaterial(), CreateMaterial()
  SetMaterialKey(a, "sound", "metal")
  return All(Is(MaterialName(a), "", "its name"), Is(GetMaterialKey(b, "sound", "none"), "none", "the other material's key"),
             Is(GetMaterialTexture(a, 0), nil, "its texture 0"), Is(GetMaterialShader(a, 0), nil, "its shader"))
end)

Claim("commands.md#loadmaterial", "Each load gives a material object of its own, but loads of one file share its data: a key, texture or shader set on one is set on all.", function()
  local a = LoadMaterial("abstract::glow.mat", 0)
  local b = LoadMaterial("abstract::glow.mat", 0)
  local picture = CreateTexture(4, 4, 4)
  SetMaterialTexture(a, picture, 5)
  local shared = GetMaterialTexture(b, 5)
  SetMaterialTexture(a, nil, 5)
  return Is(shared, picture, "the texture in the other load's slot 5")
end)

Claim("commands.md#materialname", "The path of the file the material was loaded from, \"\" for a material made in code.", function()
  local glow = LoadMaterial("abstract::glow.mat", 0)
  return Is(MaterialName(glow):find("glow.mat", 1, true) ~= nil, true, "the name " .. MaterialName(glow))
end)

Claim("commands.md#loadmaterialmat", "The material data of a \".mat\" file, read anew and not shared: an object scripts can only hand on. nil when it cannot be read", function()
  return All(Is(LoadMaterialMat("abstract::glow.mat") ~= nil, true, "glow.mat"), Is(LoadMaterialMat("nothing.mat"), nil, "a missing file"))
end)

Claim("commands.md#setmaterialtexture", "Puts a texture into one of the material's 32 texture slots (index 0 to 31)", function()
  local m = CreateMaterial()
  local picture = CreateTexture(4, 4, 4)
  SetMaterialTexture(m, picture, 31)
  local ok = Quiet(SetMaterialTexture, m, picture, -1)
  return All(Is(GetMaterialTexture(m, 31), picture, "slot 31"), ok, Is(GetMaterialTexture(m, -1), nil, "slot -1"))
end)

Claim("commands.md#setmaterialkey", "key: any text; keys keep their case", function()
  local m = CreateMaterial()
  SetMaterialKey(m, "Footstep", "metal")
  return All(Is(GetMaterialKey(m, "footstep", "none"), "none", "the key in lower case"), Is(GetMaterialKey(m, "Footstep", "none"),
             "metal", "as given"))
end)

Claim("commands.md#setmaterialkey", "Stores a text value under a key of the material (an empty value removes it)", function()
  local m = CreateMaterial()
  SetMaterialKey(m, "sound", "metal")
  SetMaterialKey(m, "sound", "")
  return Is(GetMaterialKey(m, "sound", "gone"), "gone")
end)

Claim("commands.md#getmaterialkey", "GetMaterialKey(m, \"blend\", \"\") of a material whose file says blend=light is \"\".", function()
  return Is(GetMaterialKey(LoadMaterial("abstract::glow.mat", 0), "blend", ""), "")
end)

Claim("commands.md#setmaterialshader", "shadow: 0 (the default) the shader the material is drawn with; any other value the one it is drawn into shadow maps with", function()
  local m = CreateMaterial()
  local shader = LoadShader("abstract::mesh.vert", "abstract::mesh.frag", "", 120)
  SetMaterialShader(m, shader, 2)
  return All(Is(GetMaterialShader(m, 1), shader, "the shadow-map shader"), Is(GetMaterialShader(m, 0), nil, "the drawing shader"),
             Is(m:GetShader(7), shader, "GetShader(7)"))
end)

Claim("files.md", "Without a shader line, a material with a texture1 gets the shipped bump-map shaders, one with only a texture0 the shipped diffuse shaders, one without textures none.", function()
  SaveTexture(CreateTexture(4, 4, 4), "probe_wood.dds")
  WriteFile("probe_plain.mat", "gloss=0.2\n")
  WriteFile("probe_diffuse.mat", "texture0=probe_wood.dds\n")
  WriteFile("probe_bump.mat", "texture0=probe_wood.dds\ntexture1=probe_wood.dds\n")
  local plain = LoadMaterial("probe_plain.mat", 0)
  local diffuse = LoadMaterial("probe_diffuse.mat", 0)
  local bump = LoadMaterial("probe_bump.mat", 0)
  for _, name in ipairs({"probe_wood.dds", "probe_plain.mat", "probe_diffuse.mat", "probe_bump.mat"}) do os.remove(name) end
  local d, b = GetMaterialShader(diffuse, 0), GetMaterialShader(bump, 0)
  return All(Is(GetMaterialShader(plain, 0), nil, "no textures"), Is(d ~= nil, true, "a texture0: a shader"), Is(b ~= nil, true,
             "a texture1: a shader"), Is(d ~= b, true, "the two shaders differ"))
end)

Claim("files.md", "shader, shadowshader | a vertex and a fragment shader file, separated by \",\"", function()
  WriteFile("probe_flat.vert", "void main() { gl_Position = ftransform(); }\n")
  WriteFile("probe_flat.frag", "void main() { gl_FragColor = vec4(1.0); }\n")
  WriteFile("probe_shaded.mat", "shader=probe_flat.vert,probe_flat.frag\nshadowshader=probe_flat.vert,probe_flat.frag\n")
  RegisterAbstractPath(".")
  local m = LoadMaterial("probe_shaded.mat", 0)
  for _, name in ipairs({"probe_flat.vert", "probe_flat.frag", "probe_shaded.mat"}) do os.remove(name) end
  return All(Is(GetMaterialShader(m, 0) ~= nil, true, "its shader"), Is(GetMaterialShader(m, 1) ~= nil, true, "its shadow shader"))
end)

Claim("files.md", "color | red, green, blue and optionally alpha, 0 to 1, separated by \",\"", function()
  WriteFile("probe_green.mat", "blend=light\ndepthmask=0\nzsort=1\ncolor=0,1,0\n")
  local colour = Drawn(function(cube) PaintEntity(cube, LoadMaterial("probe_green.mat", 0), 0) end)
  os.remove("probe_green.mat")
  return Is(colour, "0,255,0", "a white cube of an additive green material, unlit")
end)

Claim("files.md", "lines are trimmed, \"//\" starts a comment (also after a value), double quotes in a value are dropped, keys are compared in lower case, a line without \"=\" is skipped, and a later line of a key replaces an earlier one.", function()
  WriteFile("probe_keys.mat", "  Sound = \"clank\"   // metal\nsound=thud\nGrip=high\n  // a comment\nno equals here\n")
  local m = LoadMaterial("probe_keys.mat", 0)
  os.remove("probe_keys.mat")
  return All(Is(GetMaterialKey(m, "sound", ""), "thud", "sound"), Is(GetMaterialKey(m, "grip", ""), "high", "grip"))
end)

Claim("files.md", "blend | \"alpha\" (or 1), \"light\" (2: added to what lies behind, for glows), \"shade\" (3: multiplied), \"mod2x\" (4), in any case; another value leaves blending off", function()
  WriteFile("probe_two.mat", "blend=2\ndepthmask=0\nzsort=1\ncolor=1,0,0\n")
  WriteFile("probe_odd.mat", "blend=glow\ncolor=1,0,0\n")
  local two = Drawn(function(cube) PaintEntity(cube, LoadMaterial("probe_two.mat", 0), 0) end)
  local odd = Drawn(function(cube) PaintEntity(cube, LoadMaterial("probe_odd.mat", 0), 0) end)
  os.remove("probe_two.mat")
  os.remove("probe_odd.mat")
  return All(Is(two, "255,0,0", "blend=2: the unlit cube glows red"), Is(odd, "0,0,0", "blend=glow: unlit, black"))
end)

Claim("commands.md#paintsurface", "Gives the surface a material (nil: none).", function()
  local s = GetSurface(CreateCube(nil), 1)
  local m = CreateMaterial()
  PaintSurface(s, m)
  local painted = GetSurfaceMaterial(s)
  s:Paint(nil)
  return All(Is(painted, m, "after PaintSurface"), Is(GetSurfaceMaterial(s), nil, "after Paint(nil)"), Is(s.material, nil, "the field"))
end)

Claim("commands.md#findsurface", "material: nil finds the first surface without a material", function()
  local mesh = CreateMesh(nil)
  local m = CreateMaterial()
  local painted = CreateSurface(mesh, m)
  local bare = CreateSurface(mesh, nil)
  return All(Is(FindSurface(mesh, nil), bare, "nil"), Is(FindSurface(mesh, m), painted, "the material"),
             Is(FindSurface(mesh, CreateMaterial()), nil, "another material"))
end)

Claim("commands.md#createtexture", "format 1 luminance, 2 alpha, 3 RGB, 4 RGBA (8 bits each), 5 depth 24 bits, 6 RGBA 16-bit float, 7 and 11 luminance float, 8 RGBA 32-bit float, 9 packed float RGB, 10 depth 32 bits.", function()
  local formats = {}
  for format = 1, 11 do
    local t = CreateTexture(8, 8, format)
    formats[#formats + 1] = t and TextureFormat(t) or "nil"
  end
  return Is(table.concat(formats, " "), "1 2 3 4 5 6 7 8 9 10 11", "TextureFormat of each format")
end)

Claim("commands.md#createcubemap", "Errors: nil for a side below 1 or above MaxTextureSize.", function()
  return All(Is(CreateCubemap(0, 8), nil, "a width of 0"), Is(CreateCubemap(8, MaxTextureSize() + 1), nil, "a height past the limit"),
             Is(CreateCubemap(8, 8) ~= nil, true, "8 x 8"))
end)

Claim("commands.md#loadtexture", "raw height fields (\".raw\" and \".r16\" of 16-bit samples, \".r32\" of 32-bit floats, square)", function()
  WriteFile("probe_height.r16", string.rep("\0\128", 16))       -- 4 x 4
  WriteFile("probe_height.r32", string.rep("\0\0\0\63", 9))     -- 3 x 3 floats of 0.5
  local r16 = LoadTexture("probe_height.r16")
  local r32 = LoadTexture("probe_height.r32")
  os.remove("probe_height.r16")
  os.remove("probe_height.r32")
  return All(Is(r16 and TextureWidth(r16), 4, "the .r16 file's width"), Is(r32 and TextureHeight(r32), 3, "the .r32 file's height"))
end)

Claim("commands.md#loadtexture", "of a kind the engine does not read (warning \"... No loader available for extension.\", also with flags 1)", function()
  local buffer = CreateBuffer(4, 4, 2)
  SaveBuffer(buffer, "probe_picture.bmp", 0)
  local texture
  local warned = Logs("No loader available for extension.", function() texture = LoadTexture("probe_picture.bmp", 1) end)
  os.remove("probe_picture.bmp")
  return All(warned, Is(texture, nil, "the texture"))
end)

Claim("commands.md#loadtexture", "A damaged DDS file gives nil and the warning \"Damaged texture file ...\" before that one.", function()
  WriteFile("probe_damaged.dds", "DDS " .. string.rep("\255", 40))
  local texture
  local warned = Logs("Warning: Damaged texture file", function() texture = LoadTexture("probe_damaged.dds", 0) end)
  os.remove("probe_damaged.dds")
  return All(warned, Is(texture, nil, "the texture"))
end)

Claim("commands.md#texturename", "The path of the file the texture was loaded from, \"\" for a texture made in code.", function()
  local t = LoadTexture("abstract::demo_alpha.dds")
  return All(Is(TextureName(t):find("demo_alpha.dds", 1, true) ~= nil, true, "the name " .. TextureName(t)), Is(t:Name(), TextureName(t),
             "the method"))
end)

Claim("commands.md#savetexture", "A floating-point texture (formats 6 to 9 and 11) or a 32-bit depth texture (format 10) gives 0 after the message box \"Unknown texture format.\"", function()
  local saved = SaveTexture(CreateTexture(4, 4, 6), "probe_float.png")
  os.remove("probe_float.png")
  return Is(saved, 0)
end)

Claim("commands.md#savetexture", "Errors: 0 when the extension is none of the five or the file cannot be written.", function()
  local t = CreateTexture(4, 4, 4)
  return All(Is(SaveTexture(t, "probe_picture.gif"), 0, "a .gif file"), Is(t:Save("no/such/folder/picture.png"), 0,
             "a file in a missing folder"))
end)

Claim("commands.md#texturefilter", "mode: 1 smooth between mipmap levels too, 2 smooth, 3 sharp (each texel a square), 0 or any other number leaves the filter as it is", function()
  local buffer = CreateBuffer(2, 2, 2)
  SetBuffer(buffer)
  SetColorf(0, 0, 1, 1)
  ClearBuffer(2)
  SetColorf(1, 0, 0, 1)
  DrawRect(0, 0, 1, 2)
  local picture = GetColorBuffer(buffer, 0)
  TextureFilter(picture, 2)
  TextureFilter(picture, 0)
  TextureFilter(picture, 9)
  local canvas = CreateBuffer(200, 4, 2)
  SetBuffer(canvas)
  SetColorf(1, 1, 1, 1)
  DrawImage(picture, 0, 0, 200, 4)
  SetBuffer(BackBuffer())
  local r = Pixel(canvas, 100, 1)
  return Between(r, 100, 160, "the red half way across, smooth after modes 0 and 9")
end)

Claim("commands.md#maxtextureunits", "The number of texture units the engine uses (the graphics card's, at most 32).", function()
  return All(Between(MaxTextureUnits(), 1, 32, "MaxTextureUnits"), Between(MaxTextureSize(), 1, 1e6, "MaxTextureSize"),
             Between(MaxAFilter(), 1, 64, "MaxAFilter"))
end)

Claim("commands.md#loadshader", "nil when a file's include is missing (with a warning) or both names are \"\".", function()
  WriteFile("probe_inc.vert", "include \"probe_missing.glsl\"\nvoid main() { gl_Position = ftransform(); }\n")
  WriteFile("probe_inc.frag", "void main() { gl_FragColor = vec4(1.0); }\n")
  local shader
  local warned = Logs("Warning: Failed to load vertex shader file", function()
    shader = LoadShader("probe_inc.vert", "probe_inc.frag", "", 0)
  end)
  os.remove("probe_inc.vert")
  os.remove("probe_inc.frag")
  return All(Is(LoadShader("", "", "", 0), nil, "two empty names"), warned, Is(shader, nil, "a missing include"))
end)

Claim("commands.md#loadshader", "A shader file may hold lines include \"file\" (without \"#\"), which put in the named file: a plain name from the folder of the including file", function()
  os.execute("mkdir -p probe_shaders")
  WriteFile("probe_shaders/part.glsl", "uniform vec4 tint;\n")
  WriteFile("probe_shaders/inc.frag", "include \"part.glsl\"\nvoid main() { gl_FragColor = tint; }\n")
  WriteFile("probe_shaders/inc.vert", "void main() { gl_Position = ftransform(); }\n")
  local ok, shader = pcall(LoadShader, "probe_shaders/inc.vert", "probe_shaders/inc.frag", "", 0)
  for _, name in ipairs({"part.glsl", "inc.frag", "inc.vert"}) do os.remove("probe_shaders/" .. name) end
  os.remove("probe_shaders")
  return All(Is(ok, true, "LoadShader ran: " .. tostring(shader)), Is(shader ~= nil, true, "a shader"))
end)

Claim("commands.md#loadshader", "Loads of the same files, defines and version share one program.", function()
  -- a uniform set through one load shows when drawing with the other
  WriteFile("probe_tint.vert", "void main() { gl_Position = ftransform(); }\n")
  WriteFile("probe_tint.frag", "uniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n")
  local a = LoadShader("probe_tint.vert", "probe_tint.frag", "", 0)
  local b = LoadShader("probe_tint.vert", "probe_tint.frag", "", 0)
  os.remove("probe_tint.vert")
  os.remove("probe_tint.frag")
  SetShaderVec4(a, "tint", Vec4(0, 1, 0, 1))
  local buffer = CreateBuffer(8, 8, 2)
  SetBuffer(buffer)
  SetShader(b)
  DrawRect(0, 0, 8, 8)
  SetShader(nil)
  SetBuffer(BackBuffer())
  local r, g = Pixel(buffer, 4, 4)
  return Is(r .. "," .. g, "0,255", "drawn with the second load after tinting the first green")
end)

Claim("commands.md#getshader", "The shader in use, nil when none.", function()
  local shader = LoadShader("abstract::mesh.vert", "abstract::mesh.frag", "", 120)
  SetShader(shader)
  local used = GetShader()
  SetShader(nil)
  return All(Is(used, shader, "after SetShader"), Is(GetShader(), nil, "after SetShader(nil)"))
end)

Claim("commands.md#setshaderint", "shader: nil does nothing (it is not the shader in use)", function()
  local shader = LoadShader("abstract::mesh.vert", "abstract::mesh.frag", "", 120)
  SetShader(shader)
  local mark = LogMark()
  local ok = All(Quiet(SetShaderInt, nil, "nothing", 1), Quiet(SetShaderVec2, nil, "nothing", Vec2(1, 2)),
                 Quiet(SetShaderVec3, shader, "nothing", nil), Quiet(SetShaderMat4, nil, "nothing", NewTMat4()))
  SetShader(nil)
  return All(ok, Is(LogSince(mark), "", "what the log got"))
end)

Claim("commands.md#setshaderint", "name: the uniform's name in the program; a name the program does not have warns once (\"Uniform \"name\" does not exist in shader.\") and is then ignored", function()
  WriteFile("probe_u.vert", "void main() { gl_Position = ftransform(); }\n")
  WriteFile("probe_u.frag", "uniform int probeCount;\nvoid main() { gl_FragColor = vec4(float(probeCount)); }\n")
  local shader = LoadShader("probe_u.vert", "probe_u.frag", "", 0)
  os.remove("probe_u.vert")
  os.remove("probe_u.frag")
  local mark = LogMark()
  SetShaderInt(shader, "probeMissing", 1)
  SetShaderInt(shader, "probeMissing", 2)
  SetShaderInt(shader, "probeCount", 1)
  local written = LogSince(mark)
  local _, count = written:gsub("Uniform \"probeMissing\" does not exist in shader%.", "")
  return Is(count, 1, "warnings about the missing name")
end)

Claim("commands.md#boxmapmesh", "Each triangle takes the plane its normal points along most: facing x, (u, v) is (z, y); facing y, (x, z); facing z, (x, y), each plus the offset and divided by the scale.", function()
  local cube = CreateCube(nil)
  BoxMapMesh(cube, Vec2(2, 2), Vec3(1, 1, 1))
  local s = GetSurface(cube, 1)
  -- each vertex, by the face it belongs to (its normal), against the rule
  for v = 0, CountVertices(s) - 1 do
    local p, n, uv = GetVertexPosition(s, v), GetVertexNormal(s, v), GetVertexTexCoords(s, v, 0)
    local u, w
    if math.abs(n.x) > 0.5 then u, w = p.z, p.y elseif math.abs(n.y) > 0.5 then u, w = p.x, p.z else u, w = p.x, p.y end
    u, w = (u + 1) / 2, (w + 1) / 2
    if math.abs(uv.x - u) > 1e-5 or math.abs(uv.y - w) > 1e-5 then
      return string.format("vertex %d at %s, normal %s: (%g, %g), not (%g, %g)", v, ShowValue(p), ShowValue(n), uv.x, uv.y, u, w)
    end
  end
  return true
end)

Claim("commands.md#createdecal", "surface: the surface to mark (an object of another kind gives nil)", function()
  return Is(CreateDecal(CreatePivot(nil), Vec3(0, 0, 0), 1, 0), nil)
end)
