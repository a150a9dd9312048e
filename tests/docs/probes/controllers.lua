-- Character controllers: making them, walking, jumping, crouching and what stops them.

-- A 70 kg controller 1.8 m tall on a wide floor; the floor's type is 1, the controller's 2.
local function Walker(height, step, slope)
  local floor = BodyBox(Vec3(200, 1, 200), Vec3(0, -0.5, 0), 1)
  local player = CreateController(height or 1.8, 0.4, step or 0.5, slope or 45)
  SetBodyMass(player, 70)
  EntityType(player, 2)
  Collisions(1, 2, 1)
  return player, floor
end

-- Walks for a number of steps with the same Update each step.
local function Walk(player, steps, angle, move, strafe, acceleration)
  for _ = 1, steps do
    player:Update(angle or 0, move or 0, strafe or 0, 0, acceleration or 100, 1, 0)
    UpdateWorld(1)
  end
end

Claim("commands.md#createcontroller", "Errors: raises \"CreateController: the ... is not a finite number.\" for a height, radius, step height or maximum slope that is no finite number (NaN or infinite), \"CreateController: the height must be above 0.\", \"CreateController: the radius must be above 0.\", \"CreateController: the step height must not be below 0.\" or \"CreateController: the ... is ..., beyond 1e+05.\", and no controller is made.", function()
  local world = CurrentWorld()
  local before = ListCount(world.controllers)
  local big = {pcall(CreateController, 2e5, 0.4, 0.5, 45)}
  local bigOk = (not big[1] and tostring(big[2]):find("^CreateController: the .* is .*, beyond 1e%+05%.$")) and true
                or ("a height of 2e5 raises " .. tostring(big[2]))
  return All(Raises("CreateController: the height must be above 0.", CreateController, 0, 0.4, 0.5, 45),
             Raises("CreateController: the radius must be above 0.", CreateController, 1.8, -1, 0.5, 45),
             Raises("CreateController: the step height must not be below 0.", CreateController, 1.8, 0.4, -0.1, 45),
             Raises("CreateController: the height is not a finite number.", CreateController, 0 / 0, 0.4, 0.5, 45),
             Raises("CreateController: the radius is not a finite number.", CreateController, 1.8, math.huge, 0.5, 45),
             Raises("CreateController: the step height is not a finite number.", CreateController, 1.8, 0.4, 0 / 0, 45),
             Raises("CreateController: the maximum slope is not a finite number.", CreateController, 1.8, 0.4, 0.5, math.huge),
             bigOk, Is(ListCount(world.controllers), before, "controllers in the world after the refusals"))
end)

Claim("commands.md#createcontroller", "A height or radius that is not a number above 0, a stepheight below 0, a size beyond 100,000 m or a maxslope that is no finite number is a script error, and no controller is made.", function()
  local world = CurrentWorld()
  local before = ListCount(world.controllers)
  local refused = {}
  for _, args in ipairs({{0 / 0, 0.4, 0.5, 45}, {-1, 0.4, 0.5, 45}, {1.8, 0, 0.5, 45}, {1.8, 0 / 0, 0.5, 45}, {1.8, 0.4, -1, 45},
                         {1.8, 0.4, 0.5, 0 / 0}, {1.8, 2e5, 0.5, 45}}) do
    if not pcall(CreateController, unpack(args)) then refused[#refused + 1] = true end
  end
  return All(Is(#refused, 7, "calls refused of 7"), Is(ListCount(world.controllers), before, "controllers in the world after them"))
end)

Claim("commands.md#createcontroller", "A new controller has no mass: give it one (SetBodyMass) or it hangs where it is put.", function()
  local player = CreateController(1.8, 0.4, 0.5, 45)
  PositionEntity(player, Vec3(0, 5, 0), 1)
  local mass = GetBodyMass(player)
  Walk(player, 60, 0, 3)
  return All(Is(mass, 0, "its mass"), NearVec(EntityPosition(player, 1), Vec3(0, 5, 0), 1e-4, "its position after 1 s"))
end)

Claim("commands.md#createcontroller", "its crouching height is half its height", function()
  local player = CreateController(2.4, 0.4, 0.5, 45)
  return Near(player.crouchheight, 1.2, 1e-5)
end)

Claim("commands.md#createcontroller", "it moves only at physics steps, and keeps to what the last Update asked.", function()
  local player = Walker()
  player:Update(0, 3, 0, 0, 100, 1, 0)
  UpdateWorld(0)
  UpdateWorld(0)
  local still = EntityPosition(player, 1).z
  Steps(60)
  return All(Is(still, 0, "its z after UpdateWorld(0)"), Near(EntityPosition(player, 1).z, 3, 0.2,
             "its z after 60 steps of one Update"))
end)

Claim("classes.md#tcontrollerupdate", "Errors: raises \"Update: the angle is not a finite number.\", \"Update: the move is ..., beyond 1e+05.\" (the same for strafe and jump) or \"Update: the maximum acceleration must not be below 0.\", and the controller keeps what the last Update asked.", function()
  local player = Walker()
  player:Update(0, 2, 0, 0, 100, 1, 0)
  local move = {pcall(player.Update, player, 0, 2e5, 0, 0, 100, 1, 0)}
  local moveOk = (not move[1] and tostring(move[2]):find("^Update: the move is .*, beyond 1e%+05%.$")) and true
                 or ("a move of 2e5 raises " .. tostring(move[2]))
  local strafe = {pcall(player.Update, player, 0, 0, -2e5, 0, 100, 1, 0)}
  local strafeOk = (not strafe[1] and tostring(strafe[2]):find("^Update: the strafe is .*, beyond 1e%+05%.$")) and true
                   or ("a strafe of -2e5 raises " .. tostring(strafe[2]))
  local checks = All(Raises("Update: the angle is not a finite number.", player.Update, player, 0 / 0, 0, 0, 0, 100, 1, 0),
                     moveOk, strafeOk,
                     Raises("Update: the maximum acceleration must not be below 0.", player.Update, player, 0, 0, 0, 0, -1, 1, 0))
  Steps(60)
  return All(checks, Near(EntityPosition(player, 1).z, 2, 0.2, "its z after 1 s at the 2 m/s asked before"))
end)

Claim("classes.md#tcontrollerupdate", "move: metres per second forward (negative: backwards), within 100,000", function()
  local player = Walker()
  Walk(player, 60, 0, -2)
  return Near(EntityPosition(player, 1).z, -2, 0.2, "its z after 1 s at -2 m/s")
end)

Claim("classes.md#tcontrollerupdate", "angle: degrees, the yaw to face (positive turns left)", function()
  local player = Walker()
  Walk(player, 60, 90, 2)
  local p = EntityPosition(player, 1)
  return All(Near(p.x, -2, 0.2, "its x after 1 s forward at yaw 90"), Near(p.z, 0, 0.1, "its z"))
end)

Claim("classes.md#tcontrollerupdate", "jump: metres per second upward, 0 none; a jump of v rises about v² / 19.6 metres", function()
  local player = Walker()
  Walk(player, 10)
  player:Update(0, 0, 0, 7, 100, 1, 0)
  local top = 0
  for _ = 1, 90 do
    UpdateWorld(1)
    player:Update(0, 0, 0, 0, 100, 1, 0)
    top = math.max(top, EntityPosition(player, 1).y)
  end
  return Near(top, 49 / 19.6, 0.25, "the height of a jump of 7 m/s")
end)

Claim("classes.md#tcontrollerupdate", "acceleration: metres per second per second, 0 or more: how fast the speed reaches move and strafe", function()
  local player = Walker()
  Walk(player, 60, 0, 3, 0, 1)  -- 1 m/s each second: 1 m/s after 1 s, 0.5 m walked
  local z = EntityPosition(player, 1).z
  return Near(z, 0.5, 0.15, "its z after 1 s toward 3 m/s at 1 m/s^2")
end)

Claim("commands.md#controllerairborne", "1 while the controller has no ground under its feet, else 0.", function()
  local player = Walker()
  Walk(player, 30)
  local ground = ControllerAirborne(player)
  PositionEntity(player, Vec3(0, 10, 0), 1)
  Walk(player, 5)
  return All(Is(ground, 0, "standing"), Is(ControllerAirborne(player), 1, "dropped from 10 m"), Is(player:IsAirborne(), 1, "the method"))
end)

Claim("classes.md#tcontrollercrouch", "Crouched, the controller is a cylinder TController.crouchheight high (half its height) that stands where its feet were: its position does not change.", function()
  local player = Walker()
  Walk(player, 30)
  local before = EntityPosition(player, 1)
  player:Crouch(1)
  Steps(5)
  local after = EntityPosition(player, 1)
  return All(Is(player:IsCrouched(), 1, "IsCrouched"), Is(player.crouchmode, 1, "crouchmode"), NearVec(after, before, 0.01, "its position"))
end)

Claim("classes.md#tcontroller-fields", "The yaw the last Update asked for, in degrees.", function()
  local player = Walker()
  player:Update(37, 0, 0, 0, 100, 1, 0)
  return Near(player.newangle, 37, 1e-4)
end)

Claim("classes.md#tcontroller-fields", "The normal of the ground under the controller, nil when none.", function()
  local player = Walker()
  Walk(player, 30)
  return NearVec(player.groundnormal, Vec3(0, 1, 0), 1e-3, "on a level floor")
end)

Claim("commands.md#getentityaabb", "for a body, a model or a controller, the box of its collision shape, which scaling leaves as it is.", function()
  local player = CreateController(1.8, 0.4, 0.5, 45)
  local before = GetEntityAABB(player)
  ScaleEntity(player, Vec3(3, 3, 3))
  local after = GetEntityAABB(player)
  return All(Near(before.y1 - before.y0, 1.8, 0.05, "its height"), Near(after.y1 - after.y0, before.y1 - before.y0, 1e-4,
             "its height scaled by 3"), Near(after.x1 - after.x0, before.x1 - before.x0, 1e-4, "its width scaled by 3"))
end)

Claim("commands.md#createcontroller", "However fast it goes, a wall or ceiling it runs into stops it, a thin one too: it ends on the near side and loses its speed into it.", function()
  local player = Walker()
  local wall = BodyBox(Vec3(10, 4, 0.05), Vec3(0, 2, 5), 1)
  Walk(player, 60, 0, 200)
  return Between(EntityPosition(player, 1).z, 3, 4.98, "its z after running at 200 m/s into a wall 5 cm thick at z 5")
end)

Claim("commands.md#createcontroller", "One placed or pushed partly into a wall, its middle still before the wall's, comes out on that side however it walks, never through.", function()
  -- 0.35 m into a wall 5 cm thick whose near face is at z 5, walking on into it at 10 m/s
  local player = Walker()
  local wall = BodyBox(Vec3(10, 4, 0.05), Vec3(0, 2, 5.025), 1)
  PositionEntity(player, Vec3(0, 0, 4.95), 1)
  local furthest = -math.huge
  for _ = 1, 60 do
    Walk(player, 1, 0, 10, 0, 1000)
    furthest = math.max(furthest, EntityPosition(player, 1).z)
  end
  return All(Between(furthest, 4.5, 4.96, "its furthest z"), Near(EntityPosition(player, 1).z, 4.6, 0.02,
             "its z after 1 s, touching the wall"))
end)

Claim("commands.md#createcontroller", "stepheight: metres, 0 or more: the highest ledge it walks onto", function()
  local player = Walker(1.8, 0.3)
  local ledge = CreateBodyBox(4, 0.5, 4, nil)  -- 0.5 m high, above the step of 0.3
  PositionEntity(ledge, Vec3(0, 0.25, 4), 1)
  EntityType(ledge, 1)
  Walk(player, 120, 0, 3)
  local p = EntityPosition(player, 1)
  return All(Between(p.z, 1, 2, "its z before a ledge higher than its step"), Near(p.y, 0, 0.05, "its height"))
end)

Claim("commands.md#createcontroller", "It steps up ledges of stepheight and walks slopes up to maxslope degrees", function()
  -- a ramp of 30 degrees: a controller of maxslope 45 walks up it, one of 20 does not
  local function Climb(slope)
    local player, floor = Walker(1.8, 0.05, slope)
    local ramp = CreateBodyBox(4, 0.2, 12, nil)
    RotateEntity(ramp, Vec3(-30, 0, 0), 1)  -- its front raised: rising toward +z
    PositionEntity(ramp, Vec3(0, 2.9, 8), 1)
    EntityType(ramp, 1)
    PositionEntity(player, Vec3(0, 0, 0), 1)
    Walk(player, 240, 0, 3)
    local y = EntityPosition(player, 1).y
    FreeEntity(player)
    FreeEntity(ramp)
    FreeEntity(floor)
    return y
  end
  return All(Between(Climb(45), 1.5, 10, "maxslope 45: its height"), Between(Climb(20), -0.1, 0.6, "maxslope 20: its height"))
end)

Claim("first-steps.md", "it climbs steps, keeps to the ground and pushes other bodies", function()
  local player = Walker()
  local crate = BodyBox(Vec3(1, 1, 1), Vec3(0, 0.5, 3), nil, 5)
  EntityType(crate, 1)
  Collisions(1, 1, 1)  -- the crate stands on the floor
  Walk(player, 180, 0, 2)
  return Between(EntityPosition(crate, 1).z, 3.5, 100, "the crate's z after walking into it for 3 s")
end)

Claim("classes.md#tcontrollerupdate", "A controller whose feet leave the world (SetWorldSize) stops at its edge.", function()
  SetWorldSize(Vec3(40, 40, 40))
  local player = CreateController(1.8, 0.4, 0.5, 45)
  SetBodyMass(player, 70)
  PositionEntity(player, Vec3(0, 0, 0), 1)
  Walk(player, 300)  -- no ground: it falls to the bottom of the world
  return Near(EntityPosition(player, 1).y, -20, 0.5, "its height")
end)

Claim("classes.md#tworld-fields", "The world's character controllers.", function()
  local player = CreateController(1.8, 0.4, 0.5, 45)
  return Is(ListHas(CurrentWorld().controllers, player), true, "in the world's list")
end)
