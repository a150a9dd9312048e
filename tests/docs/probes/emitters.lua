-- Particle emitters and coronas. Where particles are is read from the emitter's box,
-- which holds them with their end radius around them.

-- An emitter whose particles fly straight and have no size: count particles (1 unless
-- given) living lifetime ms (5 s unless given), started at velocity, cyclemode 0 unless given.
local function Straight(velocity, count, lifetime, cyclemode)
  local emitter = CreateEmitter(count or 1, lifetime or 5000, velocity, cyclemode or 0, nil)
  SetEmitterWaver(emitter, 0)
  SetEmitterRadius(emitter, 0, 0)
  return emitter
end

Claim("commands.md#createemitter", "velocity: metres per second, in the emitter's own space (it turns with the emitter); nil (0, 1, 0)", function()
  local up = Straight(nil)
  local turned = Straight(Vec3(0, 0, 1))
  RotateEntity(turned, Vec3(0, 90, 0), 1)  -- facing -x
  Steps(30)
  local a, b = up.aabb, turned.aabb
  return All(Near(a.cy, 0.5, 0.02, "nil velocity: the particle's height after 0.5 s"), Near(b.cx, -0.5, 0.02,
             "velocity +z of an emitter facing -x: the particle's x"), Near(b.cz, 0, 0.02, "its z"))
end)

Claim("commands.md#createemitter", "UpdateWorld(1) moves them 1/60 of a second, UpdateWorld(0) not at all, and a hidden emitter's particles stand still.", function()
  local e = Straight(nil)
  Steps(30)
  local y = e.aabb.cy
  for _ = 1, 10 do UpdateWorld(0) end
  local still = e.aabb.cy
  HideEntity(e)
  Steps(30)
  local hidden = e.aabb.cy
  return All(Near(still, y, 1e-6, "after UpdateWorld(0)"), Near(hidden, y, 1e-6, "hidden for 30 steps"))
end)

Claim("commands.md#createemitter", "A continuous emitter spreads its births over a lifetime: with count 4 and lifetime 1000 one particle is born every 250 ms, and the last is born 1 s after the first update.", function()
  local e = Straight(Vec3(0, 1, 0), 4, 1000, 0)
  -- births at 250, 500, 750 and 1000 ms: after 31 steps (517 ms) two particles, 0.27 m
  -- and 0.02 m up; after 61 steps four
  Steps(31)
  local box = e.aabb
  local high, low = box.y1, box.y0
  Steps(30)
  return All(Near(high, 0.27, 0.04, "after 517 ms: the highest particle"), Near(low, 0.02, 0.03, "the lowest"),
             Near(e.aabb.y1, 0.77, 0.04, "after 1017 ms: the highest"), Near(e.aabb.y0, 0.02, 0.03, "the lowest"))
end)

Claim("commands.md#createemitter", "Each particle takes the emitter's colour and alpha (EntityColor) when it is born and fades out at the end of its life.", function()
  local e = CreateEmitter(1, 5000, nil, 0, nil)
  EntityColor(e, Vec4(1, 1, 1, 0.25))
  Steps(2)
  local alpha = e.particlealpha
  return Near(type(alpha) == "table" and alpha[1], 0.25, 1e-3, "the particle's alpha")
end)

Claim("commands.md#createemitter", "A count outside 0 to 16384, a lifetime below 0 and a velocity that is not finite are replaced (the nearest count, 0 ms, (0, 1, 0)) with a warning.", function()
  local e
  local warned = Logs("Warning: ", function() e = CreateEmitter(1, 5000, Vec3(math.huge, 0, 0), 0, nil) end)
  SetEmitterWaver(e, 0)
  SetEmitterRadius(e, 0, 0)
  Steps(30)
  return All(warned, Near(e.aabb.cy, 0.5, 0.02, "the particle's height after 0.5 s"), Near(e.aabb.cx, 0, 0.02, "its x"))
end)

Claim("commands.md#createemitter", "Errors: raises \"CreateEmitter: the parent has been freed\" for a freed parent", function()
  local parent = Freed()
  return Raises("CreateEmitter: the parent has been freed", CreateEmitter, 1, 100, nil, 0, parent)
end)

Claim("commands.md#pauseemitter", "Stops the emitter making new particles; those in the air go on.", function()
  local e = Straight(Vec3(0, 1, 0), 4, 1000, 0)
  Steps(20)  -- the first particle is born at about 250 ms
  local first = e.aabb.y1
  PauseEmitter(e)
  Steps(40)
  local box = e.aabb
  return All(Between(first, 0.01, 0.2, "the first particle's height when paused"), Near(box.y1, first + 40 / 60, 0.02,
             "its height 40 steps later"), Near(box.y0, box.y1, 0.01, "the lowest, with no new particles"))
end)

Claim("commands.md#resetemitter", "Starts the emitter over: its particles are born again over one lifetime (at once, for a one-shot emitter)", function()
  local e = Straight(Vec3(0, 1, 0), 1, 5000, 1)
  Steps(60)
  local before = e.aabb.cy
  ResetEmitter(e)
  Steps(1)
  return All(Near(before, 1, 0.03, "the particle's height before"), Near(e.aabb.cy, 0, 0.03, "just after the reset"))
end)

Claim("commands.md#setemitteracceleration", "The acceleration of the emitter's particles in world space (metres per second squared), such as gravity or a wind.", function()
  local e = Straight(Vec3(0, 0, 0))
  RotateEntity(e, Vec3(0, 0, 180), 1)  -- upside down: world space does not turn with it
  SetEmitterAcceleration(e, Vec3(2, 0, 0))
  Steps(60)
  return All(Near(e.aabb.cx, 1, 0.05, "the particle's x after 1 s at 2 m/s^2"), Near(e.aabb.cy, 0, 0.01, "its y"))
end)

Claim("commands.md#setemitteracceleration", "Errors: a vector that is not finite keeps the acceleration and writes the warning \"SetAcceleration: the value is not a finite number; the emitter keeps its setting.\" to the log.", function()
  local e = Straight(Vec3(0, 0, 0))
  SetEmitterAcceleration(e, Vec3(0, -2, 0))
  local warned = Logs("Warning: SetAcceleration: the value is not a finite number; the emitter keeps its setting.",
                      SetEmitterAcceleration, e, Vec3(0 / 0, 0, 0))
  Steps(60)
  return All(warned, Near(e.aabb.cy, -1, 0.05, "the particle's height after 1 s at the acceleration kept"))
end)

Claim("commands.md#setemitterarea", "size: metres: the full width, height and depth of the ellipsoid around the emitter in which particles are born; (0, 0, 0) (the default), all at the emitter's position", function()
  local e = Straight(Vec3(0, 0, 0), 200, 1000, 1)
  SetEmitterArea(e, Vec3(4, 0, 0))
  ResetEmitter(e)
  Steps(2)
  local box = e.aabb
  return All(Between(box.x0, -2.01, -1.2, "the lowest x of 200 particles"), Between(box.x1, 1.2, 2.01, "the highest x"),
             Near(box.y1 - box.y0, 0, 0.01, "their spread in y"))
end)

Claim("commands.md#setemitterarea", "Errors: a vector that is not finite keeps the area and writes a warning to the log.", function()
  local e = Straight(nil)
  return Logs("Warning: ", SetEmitterArea, e, Vec3(0, math.huge, 0))
end)

Claim("commands.md#setemitterradius", "The radius of a particle when it is born and when its life ends, in metres (defaults 0.01 and 0.05).", function()
  local e = CreateEmitter(1, 1000, nil, 0, nil)
  return All(Near(e.radius1, 0.01, 1e-6, "radius1"), Near(e.radius2, 0.05, 1e-6, "radius2"))
end)

Claim("commands.md#setemitterradius", "Errors: a radius that is not finite keeps both and writes the warning \"SetRadius: the value is not a finite number; the emitter keeps its setting.\" to the log. Negative radii are kept.", function()
  local e = CreateEmitter(1, 1000, nil, 0, nil)
  SetEmitterRadius(e, -1, -2)
  local negative = All(Is(e.radius1, -1, "radius1 after -1"), Is(e.radius2, -2, "radius2 after -2"))
  SetEmitterRadius(e, 0.2, 0.3)
  local warned = Logs("Warning: SetRadius: the value is not a finite number; the emitter keeps its setting.",
                      SetEmitterRadius, e, 0.5, 0 / 0)
  return All(negative, warned, Near(e.radius1, 0.2, 1e-6, "radius1 kept"), Near(e.radius2, 0.3, 1e-6, "radius2 kept"))
end)

Claim("classes.md#temitter-fields", "The particles' radius at birth (writing it is checked like SetRadius).", function()
  local e = CreateEmitter(1, 1000, nil, 0, nil)
  e.radius1 = 0.4
  local set = e.radius1
  local warned = Logs("Warning: ", function() e.radius1 = math.huge end)
  return All(Near(set, 0.4, 1e-6, "after writing 0.4"), warned, Near(e.radius1, 0.4, 1e-6, "after writing infinity"))
end)

Claim("commands.md#setemitterwaver", "waver: metres per second; 0.0001 (the default). At each step every part of a particle's velocity changes by a random amount of up to waver / 60; 0 keeps it straight", function()
  local e = CreateEmitter(1, 1000, nil, 0, nil)
  local default = e.waver
  SetEmitterWaver(e, 0.5)
  return All(Near(default, 0.0001, 1e-9, "the default"), Near(e.waver, 0.5, 1e-6, "after 0.5"))
end)

Claim("commands.md#setemitterwaver", "Errors: a waver that is not finite keeps the waver and writes a warning to the log.", function()
  local e = CreateEmitter(1, 1000, nil, 0, nil)
  SetEmitterWaver(e, 0.3)
  local warned = Logs("Warning: ", SetEmitterWaver, e, 0 / 0)
  return All(warned, Near(e.waver, 0.3, 1e-6, "the waver kept"))
end)

Claim("commands.md#setemitterrotationspeed", "Errors: a speed that is not finite keeps the speed and writes a warning to the log.", function()
  local e = CreateEmitter(1, 1000, nil, 0, nil)
  return Logs("Warning: ", SetEmitterRotationSpeed, e, math.huge)
end)

Claim("classes.md#temittersetvelocity", "The particles' velocity at birth (metres per second, in the emitter's own space) and how much it varies at random along each axis; nil leaves that one as it is.", function()
  local e = Straight(nil, 20, 1000, 1)
  e:SetVelocity(Vec3(0, 0, 0), Vec3(2, 0, 0))
  e:SetVelocity(Vec3(0, 1, 0), nil)  -- the random part stays (2, 0, 0)
  ResetEmitter(e)
  Steps(30)
  local box = e.aabb
  return All(Near(box.cy, 0.5, 0.05, "the particles' height after 0.5 s"), Between(box.x1 - box.x0, 0.2, 2.1,
             "their spread in x"), Near(box.z1 - box.z0, 0, 0.01, "their spread in z"))
end)

Claim("classes.md#tworld-fields", "The world's particle emitters.", function()
  local e = CreateEmitter(1, 100, nil, 0, nil)
  return Is(ListHas(CurrentWorld().emitters, e), true, "in the world's list")
end)

Claim("commands.md#setcoronaradius", "far: metres, at 100 metres from the camera; -1 the same as near. 0.5 (the default); left out it is 0, so the corona shrinks to nothing with distance", function()
  local corona = CreateCorona(nil)
  SetCoronaRadius(corona, 1)
  return Near(corona.aabb.x1 - corona.aabb.x0, 2, 1e-5, "the box's width with near 1 and far left out")
end)

Claim("commands.md#setcoronaradius", "Errors: a radius that is not finite keeps both and writes the warning \"SetRadius: a radius is not a finite number; the corona keeps its radii.\" to the log.", function()
  local corona = CreateCorona(nil)
  SetCoronaRadius(corona, 2, 3)
  local warned = Logs("Warning: SetRadius: a radius is not a finite number; the corona keeps its radii.", SetCoronaRadius,
                      corona, 0 / 0, 1)
  return All(warned, Near(corona.aabb.x1 - corona.aabb.x0, 6, 1e-5, "the box's width"))
end)

Claim("commands.md#createcorona", "Errors: raises \"CreateCorona: the parent has been freed\" for a freed parent, and \"No current world.\" when no world is current.", function()
  local parent = Freed()
  local freed = Raises("CreateCorona: the parent has been freed", CreateCorona, parent)
  local world = CurrentWorld()
  SetWorld(nil)
  local none = Raises("No current world.", CreateCorona, nil)
  SetWorld(world)
  return All(freed, none)
end)

Claim("classes.md#tworld-fields", "The world's coronas.", function()
  local corona = CreateCorona(nil)
  return Is(ListHas(CurrentWorld().coronas, corona), true, "in the world's list")
end)
