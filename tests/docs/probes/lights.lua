-- Point, spot and directional lights: their defaults, settings, and what they light in
-- a framework's frame.

Claim("commands.md#createpointlight", "A point light that shines in every direction up to range metres and casts shadows", function()
  local inside = FrameOfCube(function()
    local lamp = CreatePointLight(10, nil)
    PositionEntity(lamp, Vec3(0, 0, 0), 1)
  end)
  local beyond = FrameOfCube(function()
    local lamp = CreatePointLight(10, nil)
    PositionEntity(lamp, Vec3(0, 0, -30), 1)
  end)
  return All(Between(inside, 40, 255, "the cube's red 2 m from a lamp of range 10"), Is(beyond, 0, "its red 32 m from it"))
end)

Claim("commands.md#createspotlight", "A spot light that shines along its +Z axis in a cone (see LightConeAngles), up to range metres, and casts shadows", function()
  local at = FrameOfCube(function() CreateSpotLight(10, nil) end)
  local away = FrameOfCube(function()
    local spot = CreateSpotLight(10, nil)
    RotateEntity(spot, Vec3(0, 180, 0), 1)
  end)
  return All(Between(at, 40, 255, "the cube's red with the spot aimed at it"), Is(away, 0, "aimed away"))
end)

Claim("commands.md#createdirectionallight", "The light shines along its +Z axis: turn it to aim it (pitch 90 shines straight down).", function()
  local sun = CreateDirectionalLight(nil)
  RotateEntity(sun, Vec3(90, 0, 0), 1)
  return NearVec(TFormVector(Vec3(0, 0, 1), sun, nil), Vec3(0, -1, 0), 1e-5, "pitch 90: the direction it shines")
end)

Claim("commands.md#createpointlight", "A light's colour is its entity colour (EntityColor), white by default", function()
  local spot = CreateSpotLight(5, nil)
  local sun = CreateDirectionalLight(nil)
  local green = {FrameOfCube(function()
    local lamp = CreatePointLight(10, nil)
    EntityColor(lamp, Vec4(0, 1, 0, 0))
  end)}
  return All(NearVec(GetEntityColor(spot), Vec4(1, 1, 1, 1), 0, "a spot light's colour"), Is(GetEntityColor(sun).w, 1,
             "a directional light's alpha"), Is(green[1], 0, "a green lamp: the cube's red"), Between(green[2], 40, 255,
             "its green"))
end)

Claim("commands.md#createspotlight", "Errors: as CreatePointLight, naming CreateSpotLight.", function()
  local parent = Freed()
  local spot
  local warned = Logs("Warning: SetRange: a light's range must be finite and above its near range (0.1).", function()
    spot = CreateSpotLight(0.05, nil)
  end)
  return All(Raises("CreateSpotLight: the parent has been freed", CreateSpotLight, 5, parent), warned,
             Is(GetLightRange(spot), 10, "the range kept"))
end)

Claim("commands.md#createpointlight", "Errors: raises \"CreatePointLight: the parent has been freed\" for a freed parent, and \"No current world.\" when no world is current.", function()
  local parent = Freed()
  local world = CurrentWorld()
  SetWorld(nil)
  local none = Raises("No current world.", CreatePointLight, 5, nil)
  SetWorld(world)
  return All(Raises("CreatePointLight: the parent has been freed", CreatePointLight, 5, parent), none)
end)

Claim("commands.md#createdirectionallight", "Errors: raises \"CreateDirectionalLight: the parent has been freed\" for a freed parent", function()
  local parent = Freed()
  return Raises("CreateDirectionalLight: the parent has been freed", CreateDirectionalLight, parent)
end)

Claim("commands.md#createspotlight", "Its cone is 35 degrees of full light and fades out at 45 degrees from its +Z axis until LightConeAngles sets it; it draws its shadows into one map of 256 pixels a side.", function()
  local spot = CreateSpotLight(10, nil)
  return All(Is(spot.innerconeangle, 35, "inner"), Is(spot.outerconeangle, 45, "outer"), Is(spot:GetShadowmapSize(), 256,
             "its shadow map"))
end)

Claim("commands.md#lightrange", "The distance a point or spot light reaches (as SetLightRange).", function()
  local lamp = CreatePointLight(5, nil)
  LightRange(lamp, 7)
  local set = GetLightRange(lamp)
  local warned = Logs("Warning: SetRange: a light's range must be finite and above its near range (0.1).", LightRange, lamp, 0)
  return All(Is(set, 7, "after LightRange 7"), warned, Is(lamp.range, 7, "the range after 0"))
end)

Claim("commands.md#lightconeangles", "An inner angle above the outer one is kept.", function()
  local spot = CreateSpotLight(10, nil)
  LightConeAngles(spot, 50, 40)
  return All(Is(spot.innerconeangle, 50, "inner"), Is(spot.outerconeangle, 40, "outer"))
end)

Claim("commands.md#lightconeangles", "Errors: an outer angle of 0 or less, of 90 or more, or an angle that is not finite keeps the cone and writes the warning \"SetConeAngles: cone angles must be finite, the outer one between 0 and 90 degrees.\" to the log.", function()
  local spot = CreateSpotLight(10, nil)
  local message = "Warning: SetConeAngles: cone angles must be finite, the outer one between 0 and 90 degrees."
  return All(Logs(message, LightConeAngles, spot, 10, 0), Logs(message, LightConeAngles, spot, 0 / 0, 30),
             Logs(message, spot.SetConeAngles, spot, 10, -5), Is(spot.outerconeangle, 45, "outer kept"), Is(spot.innerconeangle, 35, "inner kept"))
end)

Claim("commands.md#lightfalloff", "mode: 0 (the default) the light fades to nothing at its range, 1 by the inverse square of the distance", function()
  local lamp = CreatePointLight(5, nil)
  local default = lamp.inversesquarefalloff
  LightFalloff(lamp, 1)
  return All(Is(default, 0, "a new light's"), Is(lamp.inversesquarefalloff, 1, "after mode 1"))
end)

Claim("commands.md#setshadowmapsize", "Returns 1; 0 for a size below 2, refused with a warning, and for a size the graphics card cannot make, which leaves the light without a shadow map.", function()
  local spot = CreateSpotLight(10, nil)
  local done = SetShadowmapSize(spot, 128)
  return All(Is(done, 1, "a size of 128"), Is(spot:GetShadowmapSize(), 128, "the size"), Is(spot.shadowMapResolution, 128,
             "the field"), Is(spot:SetShadowmapSize(64), 1, "the method"))
end)

Claim("commands.md#setshadowoffset", "offset: the shadow's depth offset, against the stripes a surface casts on itself (\"shadow acne\"); 0 (the default) for point lights, 0.31, 0.4, 0.7 and 1.5 for a directional light's stages 0 to 3", function()
  local lamp = CreatePointLight(5, nil)
  local sun = CreateDirectionalLight(nil)
  local want = {0.31, 0.4, 0.7, 1.5}
  local checks = {Near(lamp:GetShadowOffset(0, 0), 0, 1e-6, "a point light's offset")}
  for stage = 0, 3 do
    checks[#checks + 1] = Near(sun:GetShadowOffset(0, stage), want[stage + 1], 1e-5, "the sun's offset, stage " .. stage)
  end
  return All(unpack(checks))
end)

Claim("commands.md#setshadowoffset", "scale: a factor of the shadow view's far distance; 0.96 (the default) for point lights, 1 for a directional light's stages", function()
  local lamp = CreatePointLight(5, nil)
  local sun = CreateDirectionalLight(nil)
  return All(Near(lamp:GetShadowOffset(1, 0), 0.96, 1e-5, "a point light's"), Near(sun:GetShadowOffset(1, 2), 1, 1e-5,
             "the sun's, stage 2"))
end)

Claim("commands.md#setshadowoffset", "Errors: none of its own; a stage outside 0 to 3 is quietly ignored.", function()
  local sun = CreateDirectionalLight(nil)
  local ok = Quiet(SetShadowOffset, sun, 9, 9, 4)
  SetShadowOffset(sun, 0.5, 0.8, 3)
  return All(ok, Near(sun:GetShadowOffset(0, 3), 0.5, 1e-5, "stage 3's offset"), Near(sun:GetShadowOffset(1, 3), 0.8, 1e-5,
             "stage 3's factor"), Near(sun:GetShadowOffset(0, 0), 0.31, 1e-5, "stage 0 untouched"))
end)

Claim("commands.md#setshadowsoftness", "Errors: a softness below 0, or one that is not finite, keeps the light's softness and writes the warning \"SetShadowSoftness: a shadow softness must be a finite number of 0 or more.\" to the log.", function()
  local lamp = CreatePointLight(5, nil)
  local default = lamp.shadowsoftness
  SetShadowSoftness(lamp, 3)
  local warned = Logs("Warning: SetShadowSoftness: a shadow softness must be a finite number of 0 or more.", SetShadowSoftness,
                      lamp, -1)
  return All(Is(default, 2, "the default"), warned, Is(lamp.shadowsoftness, 3, "kept"))
end)

Claim("commands.md#setshadowdistance", "Errors: a distance of 0 or less, or one that is not finite, keeps the stage's distance and writes the warning \"SetShadowDistance: a shadow distance must be a finite number above 0.\" to the log; a stage outside 0 to 3 is quietly ignored.", function()
  local sun = CreateDirectionalLight(nil)
  local warned = Logs("Warning: SetShadowDistance: a shadow distance must be a finite number above 0.", SetShadowDistance, sun,
                      math.huge, 0)
  local ignored = Quiet(SetShadowDistance, sun, 77, 4)
  return All(warned, ignored, Is(sun:GetShadowDistance(0), 6, "stage 0"), Is(sun:GetShadowDistance(3), 120, "stage 3"))
end)

Claim("commands.md#setshadowquality", "Errors: none of its own; a value outside 1 to 3 sets 0.", function()
  SetShadowQuality(-1)
  local negative = GetShadowQuality()
  SetShadowQuality(1)
  local one = GetShadowQuality()
  SetShadowQuality(2)
  return All(Is(negative, 0, "after -1"), Is(one, 1, "after 1"))
end)

Claim("classes.md#tlight-fields", "The light's kind: 1 point, 2 directional, 3 spot.", function()
  return All(Is(CreatePointLight(5, nil).style, 1, "a point light"), Is(CreateDirectionalLight(nil).style, 2, "a directional light"),
             Is(CreateSpotLight(5, nil).style, 3, "a spot light"))
end)

Claim("classes.md#tlight-fields", "1 (the default) draws terrains into the shadow maps, 0 not.", function()
  return Is(CreateDirectionalLight(nil).castTerrainShadows, 1)
end)

Claim("classes.md#tlightaffectsmesh", "For a spot light, 1 when the mesh's box reaches into its cone within its range, else 0; a point light answers 1 for every mesh, however far (its shadow pass gathers only the meshes within its range), and a directional light 0.", function()
  local sun = CreateDirectionalLight(nil)
  local cube = Cube(Vec3(0, 0, 3))
  local spot = CreateSpotLight(10, nil)
  local aside = Cube(Vec3(0, 0, -5))
  return All(Is(sun:AffectsMesh(cube), 0, "a directional light"), Is(spot:AffectsMesh(cube), 1, "a spot light, a cube ahead"),
             Is(spot:AffectsMesh(aside), 0, "a spot light, a cube behind"))
end)

Claim("classes.md#tlightvolumecontainspoint", "For a spot light, how far the point (widened by radius) lies within its cone; 0 outside and for other lights.", function()
  local lamp = CreatePointLight(10, nil)
  local spot = CreateSpotLight(10, nil)
  return All(Is(lamp:VolumeContainsPoint(Vec3(0, 0, 1), 0), 0, "a point light"), Between(spot:VolumeContainsPoint(Vec3(0, 0, 5), 0),
             1e-6, 1e9, "a spot light, a point on its axis"), Is(spot:VolumeContainsPoint(Vec3(0, 0, -5), 0), 0, "behind it"))
end)

Claim("commands.md#ambientlight", "Errors: a number, a boolean or a function raises \"Value at index (1) is not an object.\", as for any object argument; anything else that is no Vec3 or TVec4 (nil, a string, a table, another object) raises \"AmbientLight: argument 1 is nil or not a Vec3 or TVec4.\".", function()
  local message = "AmbientLight: argument 1 is nil or not a Vec3 or TVec4."
  return All(Raises("Value at index (1) is not an object.", AmbientLight, 0.5), Raises("Value at index (1) is not an object.",
             AmbientLight, function() end), Raises(message, AmbientLight, nil), Raises(message, AmbientLight, "grey"),
             Raises(message, AmbientLight, CreatePivot(nil)), Quiet(AmbientLight, Vec4(0.2, 0.2, 0.2, 1)))
end)

Claim("commands.md#ambientlight", "The current world's ambient light, from the first three components of a Vec3 or Vec4 (red, green, blue, from 0 to 1).", function()
  local r, g, b = FrameOfCube(function() AmbientLight(Vec4(0, 0, 1, 0)) end)
  return All(Is(r, 0, "the cube's red in a blue ambient light"), Between(b, 40, 255, "its blue"))
end)

Claim("classes.md#tworld-fields", "The world's lights.", function()
  local lamp = CreatePointLight(5, nil)
  local sun = CreateDirectionalLight(nil)
  return All(Is(ListHas(CurrentWorld().lights, lamp), true, "a point light"), Is(ListHas(CurrentWorld().lights, sun), true, "the sun"))
end)

Claim("commands.md#entityshadowmode", "On a light, which casters its shadows show: 1 moving, 2 still, 3 both (the default)", function()
  local lamp = CreatePointLight(5, nil)
  EntityShadowMode(lamp, 1, 0)
  return Is(lamp:GetShadowMode(), 1, "a light after mode 1")
end)
