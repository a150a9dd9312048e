-- Fixed, ball, hinge and slider joints, their limits and settings.

-- A dynamic box of 1 kg at a position.
local function Bob(position, size)
  local body = CreateBodyBox(size or 0.5, size or 0.5, size or 0.5, nil)
  PositionEntity(body, position, 1)
  SetBodyMass(body, 1)
  return body
end

-- A 10 kg door 1 m wide and 2 m high without gravity, its left edge on a hinge about +y
-- through the frame (a static body at the position given, the origin by default); the
-- hinge's pivot is the one given, or nil.
local function Door(at, pivot)
  at = at or Vec3(0, 0, 0)
  local frame = CreateBodyPivot(nil)
  PositionEntity(frame, at, 1)
  local door = BodyBox(Vec3(1, 2, 0.1), Vec3(at.x + 0.5, at.y, at.z), nil, 10)
  SetBodyGravityMode(door, 0)
  local hinge = CreateJointHinge(frame, door, pivot, Vec3(0, 1, 0))
  return door, hinge, frame
end

Claim("commands.md#createjointfixed", "A joint that holds the child body fixed to the parent body as they are now (nil child: to the world); the pivot is not read.", function()
  local body = Bob(Vec3(0, 5, 0))
  local joint = CreateJointFixed(body, nil, Vec3(1e9, 0 / 0, 0))
  Steps(60)
  local held = EntityPosition(body, 1).y
  FreeJoint(joint)
  Steps(30)
  return All(Near(held, 5, 0.05, "a body fixed to the world after 1 s"), Between(EntityPosition(body, 1).y, -100, 4,
             "after FreeJoint"))
end)

Claim("commands.md#freejoint", "Freeing either body frees its joints too.", function()
  local a = Bob(Vec3(0, 0, 0))
  local b = Bob(Vec3(1, 0, 0))
  CreateJointFixed(a, b, nil)
  local before = ListCount(a.joints)
  FreeEntity(b)
  return All(Is(before, 1, "the parent's joints before"), Is(ListCount(a.joints), 0, "after the child was freed"))
end)

Claim("commands.md#freejoint", "Errors: none of its own; freeing a joint twice does nothing.", function()
  local joint = CreateJointFixed(Bob(Vec3(0, 0, 0)), nil, nil)
  FreeJoint(joint)
  return All(Quiet(FreeJoint, joint), Quiet(joint.Free, joint))
end)

Claim("commands.md#createjointfixed", "Errors: raises \"CreateJointFixed: the entity has been freed\" for a freed body.", function()
  local a = Bob(Vec3(0, 0, 0))
  local b = Bob(Vec3(1, 0, 0))
  FreeEntity(b)
  return Raises("CreateJointFixed: the entity has been freed", CreateJointFixed, a, b, nil)
end)

Claim("commands.md#createjointball", "A child of nil joins the parent to the world.", function()
  local bob = Bob(Vec3(2, 0, 0), 0.2)
  CreateJointBall(bob, nil, Vec3(0, 0, 0), nil)
  Steps(60)
  local p = EntityPosition(bob, 1)
  return All(Near(PointDistance(p, Vec3(0, 0, 0)), 2, 0.05, "its distance from the pivot after 1 s"), Between(p.y, -3, -1,
             "its height"))
end)

Claim("commands.md#createjointball", "Errors: raises \"CreateJointBall: the pivot is not a finite number.\", \"CreateJointBall: the pin is not a finite number.\", \"CreateJointBall: the pin has no direction.\" or \"CreateJointBall: the pivot's distance from the parent is ..., beyond 1e+05.\" for such vectors", function()
  local a = CreateBodyPivot(nil)
  local b = Bob(Vec3(1, 0, 0))
  local far = {pcall(CreateJointBall, a, b, Vec3(2e5, 0, 0), nil)}
  local farOk = (not far[1] and tostring(far[2]):find("^CreateJointBall: the pivot's distance from the parent is .*, beyond 1e%+05%.$"))
                and true or ("raises " .. tostring(far[2]))
  return All(Raises("CreateJointBall: the pivot is not a finite number.", CreateJointBall, a, b, Vec3(math.huge, 0, 0), nil),
             Raises("CreateJointBall: the pin is not a finite number.", CreateJointBall, a, b, nil, Vec3(0, math.huge, 0)),
             Raises("CreateJointBall: the pin has no direction.", CreateJointBall, a, b, nil, Vec3(0, 0, 0)), farOk)
end)

Claim("commands.md#createjointhinge", "nil when the parent and the child are the same body.", function()
  local a = Bob(Vec3(0, 0, 0))
  return All(Is(CreateJointHinge(a, a, nil, Vec3(0, 1, 0)), nil, "a hinge"), Is(CreateJointSlider(a, a, nil, Vec3(0, 1, 0)),
             nil, "a slider"))
end)

Claim("commands.md#createjointhinge", "A hinge joint: the child turns about an axis through the pivot point along the pin direction (both world space).", function()
  local door = Door(nil, Vec3(0, 0, 0))
  door:AddForceAtPoint(Vec3(0, 0, 3000), Vec3(1, 0, 0))
  Steps(10)
  local p = EntityPosition(door, 1)
  local r = EntityRotation(door, 1)
  -- a joint gives a little under a hard push: within 10 %
  return All(Near(math.sqrt(p.x * p.x + p.z * p.z), 0.5, 0.05, "the door's centre from the axis"), Near(p.y, 0, 0.01,
             "its height"), Between(math.abs(r.y), 5, 180, "its turn about y"), Near(r.x, 0, 0.5, "its pitch"))
end)

Claim("commands.md#createjointhinge", "pivot: world space; nil (the default) the parent's position", function()
  local door = Door(Vec3(0, 3, 0), nil)
  door:AddForceAtPoint(Vec3(0, 0, 3000), Vec3(1, 3, 0))
  Steps(20)
  local p = EntityPosition(door, 1)
  return Near(PointDistance(p, Vec3(0, 3, 0)), 0.5, 0.05, "the door's centre from the parent")
end)

-- A door on a hinge about +y limited to min..max, pushed at its free edge, and the yaw it
-- ends at.
local function HingeEnd(min, max, push)
  local door, hinge, frame = Door(nil, Vec3(0, 0, 0))
  SetHingeJointLimits(hinge, min, max)
  local widest = 0
  for _ = 1, 120 do
    door:AddForceAtPoint(Vec3(0, 0, push), Vec3(TFormPoint(Vec3(0.5, 0, 0), door, nil).x, 0, 0))
    UpdateWorld(1)
    local yaw = EntityRotation(door, 1).y
    if math.abs(yaw) > math.abs(widest) then widest = yaw end
  end
  FreeEntity(door)
  FreeEntity(frame)
  return widest
end

-- A door on a hinge about +y limited to -10..60, pushed once at its far edge as the
-- example pushes it: its yaw after the first step, and the widest yaw in a second.
local function Swing(push)
  local door, hinge, frame = Door(nil, Vec3(0, 0, 0))
  SetHingeJointLimits(hinge, -10, 60)
  door:AddForceAtPoint(Vec3(0, 0, push), Vec3(1, 0, 0))
  local first, widest
  for _ = 1, 60 do
    UpdateWorld(1)
    local yaw = EntityRotation(door, 1).y
    first = first or yaw
    if not widest or math.abs(yaw) > math.abs(widest) then widest = yaw end
  end
  FreeEntity(door)
  FreeEntity(frame)
  return first, widest
end

Claim("commands.md#sethingejointlimits", "The far edge pushed back (-z): the door turns right, a negative yaw", function()
  local first, widest = Swing(-300)
  return All(Between(first, -180, -0.1, "the door's yaw after the first step"), Between(widest, -66, -54, "the widest yaw"))
end)

Claim("commands.md#sethingejointlimits", "Pushed forward (+z): it turns left, a positive yaw, down to the smallest angle, -10.", function()
  local first, widest = Swing(300)
  return All(Between(first, 0.1, 180, "the door's yaw after the first step"), Between(widest, 4, 16, "the widest yaw"))
end)

Claim("commands.md#sethingejointlimits", "min: degrees, the turn of the child about the pin from where it was joined, in the sense an angular velocity about the pin turns (see the conventions): with the pin along +y a positive angle turns the child to the right, a negative yaw", function()
  -- limits -10..60: turning right (negative yaw) may reach 60 degrees, left only 10
  local right = HingeEnd(-10, 60, -300)
  local left = HingeEnd(-10, 60, 300)
  return All(Between(right, -66, -54, "pushed to the right: the widest yaw"), Between(left, 4, 16,
             "pushed to the left: the widest yaw"))
end)

Claim("commands.md#sethingejointlimits", "max: degrees, as min; 0 and 0 (the default) no limits", function()
  local door, hinge = Door(nil, Vec3(0, 0, 0))
  SetHingeJointLimits(hinge, -10, 10)
  SetHingeJointLimits(hinge, 0, 0)
  -- turning about its centre at 180 degrees a second; about the hinge, with the door's
  -- inertia there, at a quarter of that: 22 degrees in half a second
  door:SetOmega(Vec3(0, 180, 0), 1)
  Steps(30)
  return Between(math.abs(EntityRotation(door, 1).y), 15, 180, "the yaw after half a second, the limits of 10 removed")
end)

Claim("commands.md#sethingejointlimits", "Errors: raises \"SetLimits: the smallest angle is not a finite number.\" or \"SetLimits: the largest angle is not a finite number.\"; quietly ignored for a joint that is no hinge.", function()
  local frame = CreateBodyPivot(nil)
  local door = Bob(Vec3(0.5, 0, 0))
  local hinge = CreateJointHinge(frame, door, Vec3(0, 0, 0), Vec3(0, 1, 0))
  local ball = CreateJointBall(frame, Bob(Vec3(3, 0, 0)), nil, nil)
  return All(Raises("SetLimits: the smallest angle is not a finite number.", SetHingeJointLimits, hinge, 0 / 0, 10),
             Raises("SetLimits: the largest angle is not a finite number.", SetHingeJointLimits, hinge, 0, math.huge),
             Quiet(SetHingeJointLimits, ball, -10, 10))
end)

Claim("commands.md#setballjointlimits", "Errors: raises \"SetLimits: the cone angle must not be below 0.\" for a cone below 0, and \"SetLimits: the ... is not a finite number.\" for a number that is not; quietly ignored for a joint that is no ball joint.", function()
  local anchor = CreateBodyPivot(nil)
  local ball = CreateJointBall(anchor, Bob(Vec3(0, -2, 0)), nil, nil)
  local hinge = CreateJointHinge(anchor, Bob(Vec3(3, 0, 0)), nil, Vec3(0, 1, 0))
  local nan = {pcall(SetBallJointLimits, ball, 30, 0 / 0, 1)}
  local nanOk = (not nan[1] and tostring(nan[2]):find("^SetLimits: the .* is not a finite number%.$")) and true
                or ("a NaN twist raises " .. tostring(nan[2]))
  return All(Raises("SetLimits: the cone angle must not be below 0.", SetBallJointLimits, ball, -1, -1, 1), nanOk,
             Quiet(SetBallJointLimits, hinge, 30, -1, 1))
end)

Claim("commands.md#setsliderjointlimits", "max: metres along the pin; below min no limits (the default)", function()
  local rail = CreateBodyPivot(nil)
  local block = Bob(Vec3(0, 0, 0))
  local slider = CreateJointSlider(rail, block, Vec3(0, 0, 0), Vec3(0, -1, 0))
  SetSliderJointLimits(slider, 0, -1)
  Steps(60)
  return Near(EntityPosition(block, 1).y, -4.9, 0.1, "its height after falling along the pin for 1 s")
end)

Claim("commands.md#setsliderjointlimits", "Errors: raises \"SetLimits: the smallest distance is not a finite number.\" or \"SetLimits: the largest distance is not a finite number.\"; quietly ignored for a joint that is no slider.", function()
  local rail = CreateBodyPivot(nil)
  local slider = CreateJointSlider(rail, Bob(Vec3(0, 0, 0)), nil, Vec3(0, 1, 0))
  local ball = CreateJointBall(rail, Bob(Vec3(3, 0, 0)), nil, nil)
  return All(Raises("SetLimits: the smallest distance is not a finite number.", SetSliderJointLimits, slider, 0 / 0, 1),
             Raises("SetLimits: the largest distance is not a finite number.", SetSliderJointLimits, slider, 0, -math.huge),
             Quiet(SetSliderJointLimits, ball, 0, 1))
end)

Claim("commands.md#createjointslider", "A slider joint: the child slides along the pin direction through the pivot point (both world space).", function()
  local rail = CreateBodyPivot(nil)
  local block = Bob(Vec3(0, 0, 0))
  CreateJointSlider(rail, block, Vec3(0, 0, 0), Vec3(1, 0, 0))
  block:SetVelocity(Vec3(2, 3, 1), 1)
  Steps(60)
  local p = EntityPosition(block, 1)
  return All(Near(p.y, 0, 0.02, "its height after 1 s under gravity"), Near(p.z, 0, 0.02, "its z"), Between(p.x, 0.5, 3, "its x"))
end)

Claim("commands.md#createjointslider", "pin: the direction of travel, world space; nil (the default) from the child to the parent", function()
  local rail = CreateBodyPivot(nil)
  PositionEntity(rail, Vec3(5, 0, 0), 1)
  local block = Bob(Vec3(0, 0, 0))
  CreateJointSlider(rail, block, nil, nil)
  Steps(60)
  return Near(EntityPosition(block, 1).y, 0, 0.02, "its height after 1 s on a horizontal pin")
end)

Claim("commands.md#createjointhinge", "and \"CreateJointHinge: the entity has been freed\" for a freed body", function()
  local a = CreateBodyPivot(nil)
  local b = Bob(Vec3(1, 0, 0))
  FreeEntity(a)
  return Raises("CreateJointHinge: the entity has been freed", CreateJointHinge, a, b, nil, Vec3(0, 1, 0))
end)

Claim("classes.md#tjointsetstiffness", "Errors: raises \"SetStiffness: the stiffness must not be below 0.\" or \"SetStiffness: the stiffness is not a finite number.\".", function()
  local joint = CreateJointFixed(Bob(Vec3(0, 0, 0)), Bob(Vec3(1, 0, 0)), nil)
  return All(Raises("SetStiffness: the stiffness must not be below 0.", joint.SetStiffness, joint, -0.5),
             Raises("SetStiffness: the stiffness is not a finite number.", joint.SetStiffness, joint, 0 / 0),
             Is(joint:GetStiffness(), 1, "the stiffness after the refused values"))
end)

Claim("classes.md#tjoint-fields", "A write is checked as SetStiffness checks it: below 0 or not finite is a script error and the value stays.", function()
  local joint = CreateJointFixed(Bob(Vec3(0, 0, 0)), Bob(Vec3(1, 0, 0)), nil)
  joint.stiffness = 0.5
  local ok = pcall(function() joint.stiffness = -2 end)
  return All(Is(ok, false, "writing -2 succeeded"), Is(joint.stiffness, 0.5, "the stiffness"), Is(joint:GetStiffness(), 0.5,
             "GetStiffness"))
end)

Claim("classes.md#tjoint-fields", "The second body, nil for a joint to the world.", function()
  local a = Bob(Vec3(0, 0, 0))
  local b = Bob(Vec3(1, 0, 0))
  local joint = CreateJointBall(a, b, nil, nil)
  local anchored = CreateJointBall(a, nil, Vec3(0, 1, 0), nil)
  return All(Is(joint.parent, a, "parent"), Is(joint.child, b, "child"), Is(anchored.child, nil, "the child of a joint to the world"),
             Is(joint.world, CurrentWorld(), "world"))
end)

Claim("classes.md#tjoint-fields", "Any object, kept for the script's own use.", function()
  local joint = CreateJointFixed(Bob(Vec3(0, 0, 0)), nil, nil)
  local m = CreateMaterial()
  joint.userdata = m
  return Is(joint.userdata, m)
end)

Claim("classes.md#tjointsetcollisionmode", "mode: 1 the two bodies collide, 0 they pass through each other", function()
  -- a block on a vertical slider above a static slab of the same type, with and without
  local function Drop(mode)
    local slab = BodyBox(Vec3(4, 1, 4), Vec3(0, -0.5, 0), 1)
    local block = Bob(Vec3(0, 2, 0), 1)
    EntityType(block, 1)
    local slider = CreateJointSlider(slab, block, Vec3(0, 2, 0), Vec3(0, -1, 0))
    slider:SetCollisionMode(mode)
    Steps(90)
    local y = EntityPosition(block, 1).y
    FreeEntity(block)
    FreeEntity(slab)
    return y
  end
  Collisions(1, 1, 1)
  return All(Near(Drop(1), 0.5, 0.05, "mode 1: the block's height"), Between(Drop(0), -100, -1, "mode 0: the block's height"))
end)

Claim("classes.md#tbodyclearjoints", "Frees every joint of the body.", function()
  local a = Bob(Vec3(0, 5, 0))
  CreateJointFixed(a, nil, nil)
  CreateJointBall(a, nil, Vec3(0, 6, 0), nil)
  a:ClearJoints()
  Steps(30)
  return All(Is(ListCount(a.joints), 0, "its joints"), Between(EntityPosition(a, 1).y, -100, 4.5, "its height after falling"))
end)

Claim("classes.md#tjointstiffness", "How stiffly a fixed joint holds, from 0 (the softest: it still holds, but gives a little under load) to 1 (rigidly, the default; more holds as 1); other joints keep the value without using it.", function()
  -- a 1 kg box held beside a static one, for two seconds: how far it sinks
  local function Sag(stiffness)
    local a = Bob(Vec3(0, 0, 0))
    local b = Bob(Vec3(1, 0, 0))
    SetBodyMass(a, 0)
    local joint = CreateJointFixed(a, b, nil)
    joint:SetStiffness(stiffness)
    Steps(120)
    local sag = -EntityPosition(b, 1).y
    FreeEntity(a)
    FreeEntity(b)
    return sag
  end
  local soft, half, rigid, beyond = Sag(0), Sag(0.5), Sag(1), Sag(5)
  local ball = CreateJointBall(Bob(Vec3(0, 5, 0)), Bob(Vec3(0, 6, 0)), nil, nil)
  ball:SetStiffness(0.25)
  return All(Between(soft, 0.001, 0.1, "the sag at stiffness 0 (held, giving a little)"),
             Between(half, 0.0001, soft - 0.0001, "the sag at 0.5 (less)"), Between(rigid, -0.0005, 0.0005, "the sag at 1"),
             Near(beyond, rigid, 0.0005, "the sag at 5 (as 1)"), Is(ball:GetStiffness(), 0.25, "a ball joint's stiffness kept"))
end)
