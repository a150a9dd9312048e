-- Vehicles: tires, springs, driving, steering and the tires' contacts.

local corners = {Vec3(-0.9, -0.4, 1.4), Vec3(0.9, -0.4, 1.4), Vec3(-0.9, -0.4, -1.4), Vec3(0.9, -0.4, -1.4)}

-- An 800 kg car on four tires over a wide floor; the tires' suspension is 0.3 unless given.
local function Car(suspension, groundtype)
  local ground = BodyBox(Vec3(1000, 1, 1000), Vec3(0, -0.5, 0))
  local chassis = BodyBox(Vec3(2, 0.8, 4), Vec3(0, 1.2, 0), nil, 800)
  EntityType(ground, groundtype or 1)
  EntityType(chassis, 2)
  Collisions(1, 2, 1)
  local car = CreateVehicle(chassis)
  for _, at in ipairs(corners) do car:AddTire(at, 0.4, suspension or 0.3, 30000, 200000) end
  return car, chassis, ground
end

-- A car that has settled for 2 s and then gets a driving force on every tire.
local function Driving(force)
  local car, chassis = Car()
  Steps(120)
  AddTireTorque(car, force, -1)
  return car, chassis
end

Claim("commands.md#createvehicle", "The chassis needs a mass: a vehicle on a static chassis does nothing.", function()
  local chassis = BodyBox(Vec3(2, 0.8, 4), Vec3(0, 3, 0))
  local car = CreateVehicle(chassis)
  car:AddTire(Vec3(0, -0.4, 0), 0.4, 0.3, 30000, 200000)
  AddTireTorque(car, 2000, -1)
  local ok = Quiet(Steps, 60)
  return All(ok, NearVec(EntityPosition(chassis, 1), Vec3(0, 3, 0), 1e-5, "the static chassis"))
end)

Claim("classes.md#tvehicleaddtire", "Returns the tire's index (from 0).", function()
  local chassis = CreateBodyBox(2, 0.8, 4, nil)
  SetBodyMass(chassis, 800)
  local car = CreateVehicle(chassis)
  local indices = {}
  for i, at in ipairs(corners) do indices[i] = car:AddTire(at, 0.4, 0.3, 30000, 200000) end
  return Is(table.concat(indices, " "), "0 1 2 3")
end)

Claim("classes.md#tvehicleaddtire", "Errors: raises \"AddTire: the radius must not be below 0.\", \"AddTire: the suspension length must not be below 0.\", \"AddTire: the spring stiffness must not be below 0.\", \"AddTire: the spring damping must not be below 0.\", \"AddTire: the ... is not a finite number.\" or \"AddTire: the ... is ..., beyond ...\", and no tire is added.", function()
  local chassis = CreateBodyBox(2, 0.8, 4, nil)
  SetBodyMass(chassis, 800)
  local car = CreateVehicle(chassis)
  local at = Vec3(0, -0.4, 0)
  local function Pattern(pattern, ...)
    local ok, message = pcall(car.AddTire, car, ...)
    if not ok and tostring(message):find(pattern) then return true end
    return "raises " .. tostring(message)
  end
  return All(Raises("AddTire: the suspension length must not be below 0.", car.AddTire, car, at, 0.4, -0.1, 30000, 200000),
             Raises("AddTire: the spring stiffness must not be below 0.", car.AddTire, car, at, 0.4, 0.3, -1, 200000),
             Raises("AddTire: the spring damping must not be below 0.", car.AddTire, car, at, 0.4, 0.3, 30000, -1),
             Pattern("^AddTire: the .* is not a finite number%.$", at, 0 / 0, 0.3, 30000, 200000),
             Pattern("^AddTire: the .* is .*, beyond .*", Vec3(2e5, 0, 0), 0.4, 0.3, 30000, 200000),
             Is(#car.tire, 0, "tires added"))
end)

Claim("classes.md#tvehicleaddtire", "suspension: metres of travel below the mount, 0 or more; 0 is half the radius", function()
  local _, zero, g1 = Car(0)
  Steps(120)
  local y0 = EntityPosition(zero, 1).y
  FreeEntity(zero) FreeEntity(g1)
  local _, half, g2 = Car(0.2)
  Steps(120)
  return Near(y0, EntityPosition(half, 1).y, 0.005, "the height on suspension 0 against 0.2")
end)

Claim("commands.md#addtiretorque", "force: newtons along the tire's rolling direction, forward positive; a negative force brakes, then drives backwards; 0 (the default) rolls freely", function()
  local car, chassis = Driving(-2000)
  Steps(60)
  return Near(GetBodyVelocity(chassis, 0).z, -10, 1, "the speed forward after 1 s of -2000 N a tire")
end)

Claim("commands.md#addtiretorque", "it replaces the one before", function()
  local car, chassis = Driving(2000)
  Steps(30)
  AddTireTorque(car, 0, -1)
  local v = GetBodyVelocity(chassis, 0).z
  Steps(60)
  return Near(GetBodyVelocity(chassis, 0).z, v, 0.3, "the speed 1 s after the force was set to 0")
end)

Claim("commands.md#addtiretorque", "Nothing else slows the car: there is no drag and no rolling resistance, so a force speeds it up for as long as it is given (four tires of 2,000 N take an 800 kg car to 175 km/h in 5 s).", function()
  local car, chassis = Driving(2000)
  Steps(300)
  return Near(GetBodyVelocity(chassis, 0).z * 3.6, 175, 10, "km/h after 5 s")
end)

Claim("commands.md#addtiretorque", "Errors: raises \"AddTireTorque: the drive force is not a finite number.\" or \"AddTireTorque: the drive force is ..., beyond 1e+12.\"; an index out of range is quietly ignored.", function()
  local car = Car()
  local big = {pcall(AddTireTorque, car, 2e12, 0)}
  local bigOk = (not big[1] and tostring(big[2]):find("^AddTireTorque: the drive force is .*, beyond 1e%+12%.$")) and true
                or ("2e12 N raises " .. tostring(big[2]))
  return All(Raises("AddTireTorque: the drive force is not a finite number.", AddTireTorque, car, 0 / 0, 0), bigOk,
             Quiet(AddTireTorque, car, 100, 9))
end)

Claim("commands.md#settiresteerangle", "Errors: raises \"SetSteerAngle: the angle is not a finite number.\"; an index out of range is quietly ignored.", function()
  local car = Car()
  return All(Raises("SetSteerAngle: the angle is not a finite number.", SetTireSteerAngle, car, math.huge, 0),
             Quiet(SetTireSteerAngle, car, 10, 7))
end)

Claim("commands.md#settiresteerangle", "angle: degrees; positive turns left (as a positive yaw), 0 (the default) straight", function()
  local car, chassis = Driving(1000)
  Steps(60)
  SetTireSteerAngle(car, -20, 0)
  SetTireSteerAngle(car, -20, 1)
  Steps(30)
  return Between(EntityRotation(chassis, 1).y, -180, -2, "the yaw after steering -20")
end)

Claim("commands.md#gettirematrix", "Errors: nil for an index out of range.", function()
  local car = Car()
  return All(Is(GetTireMatrix(car, 4), nil, "tire 4"), Is(GetTireMatrix(car, -1), nil, "tire -1"), Is(car:GetTireMatrix(9), nil,
             "the method, tire 9"))
end)

Claim("classes.md#tvehiclegettirecollisionentity", "The entity the tire stands on, nil when it is in the air.", function()
  local car, chassis, ground = Car()
  PositionEntity(chassis, Vec3(0, 4, 0), 1)
  UpdateWorld(1)
  local air = car:GetTireCollisionEntity(0)
  Steps(240)
  return All(Is(air, nil, "4 m up"), Is(car:GetTireCollisionEntity(0), ground, "landed"), Is(car:GetTireCollisionEntity(9), nil,
             "tire 9"))
end)

Claim("classes.md#tvehicletireisairborne", "1 while the tire does not touch the ground, else 0.", function()
  local car, chassis = Car()
  PositionEntity(chassis, Vec3(0, 4, 0), 1)
  UpdateWorld(1)
  local air = car:TireIsAirborne(0)
  Steps(240)
  return All(Is(air, 1, "4 m up"), Is(car:TireIsAirborne(0), 0, "landed"), Is(car:TireIsAirborne(9), 0, "tire 9"))
end)

Claim("classes.md#tvehiclegettire", "The tire at the index, nil when out of range.", function()
  local car = Car()
  local tire = car:GetTire(2)
  return All(Is(tire ~= nil, true, "tire 2 exists"), NearVec(tire and tire.position, corners[3], 1e-5, "its mount"),
             Is(car:GetTire(4), nil, "tire 4"))
end)

Claim("classes.md#tvehicle-fields", "The tires, in the order added.", function()
  local car = Car()
  local tires = car.tire
  return All(Is(#tires, 4, "the number of tires"), NearVec(tires[4].position, corners[4], 1e-5, "the fourth's mount"))
end)

Claim("classes.md#ttire-fields", "The steering angle in degrees. A write that is not finite is a script error and the angle stays.", function()
  local car = Car()
  SetTireSteerAngle(car, 12, 1)
  local tire = car:GetTire(1)
  local ok = pcall(function() tire.angle = 0 / 0 end)
  return All(Is(tire.angle, 12, "the angle"), Is(ok, false, "writing NaN succeeded"))
end)

Claim("classes.md#ttire-fields", "The wheel's radius in metres. A write is checked as AddTire checks the radius: below 0, not finite or beyond 1e5 is a script error and the radius stays.", function()
  local car = Car()
  local tire = car:GetTire(0)
  local ok = pcall(function() tire.radius = -1 end)
  return All(Is(ok, false, "writing -1 succeeded"), Near(tire.radius, 0.4, 1e-6, "the radius"))
end)

Claim("classes.md#ttirefree", "Detaches the tire from its vehicle: it stays in the vehicle's list but no longer springs, grips, drives or spins.", function()
  local car, chassis = Car()
  Steps(120)
  local standing = EntityPosition(chassis, 1).y
  for i = 0, 3 do car:GetTire(i):Free() end
  Steps(120)
  return All(Is(car:GetTire(0) ~= nil, true, "tire 0 still found"), Near(EntityPosition(chassis, 1).y, 0.4, 0.05,
             "the chassis lying on the ground"), Between(standing, 0.9, 1.2, "the chassis standing before"))
end)

Claim("commands.md#createvehicle", "Its tires stand on the bodies and terrains whose collision type collides with the chassis' type (Collisions response 1).", function()
  local car, chassis = Car(0.3, 3)  -- ground of type 3: nothing declared with the chassis' 2
  Steps(60)
  return All(Is(car:TireIsAirborne(0), 1, "tire 0"), Between(EntityPosition(chassis, 1).y, -1000, -1, "the chassis' height"))
end)

Claim("commands.md#pausephysics", "Bodies, vehicles and controllers stand still while paused.", function()
  local car, chassis = Driving(2000)
  PausePhysics(1)
  local before = EntityPosition(chassis, 1)
  Steps(60)
  local after = EntityPosition(chassis, 1)
  PausePhysics(0)
  return NearVec(after, before, 1e-5, "the car driven while paused")
end)

Claim("classes.md#tworld-fields", "The world's vehicles.", function()
  local car = Car()
  return Is(ListHas(CurrentWorld().vehicles, car), true, "the vehicle in the world's list")
end)

Claim("vehicle.md", "At rest each tire sinks by the weight it carries over its stiffness", function()
  local ground = BodyBox(Vec3(100, 1, 100), Vec3(0, -0.5, 0))
  local chassis = BodyBox(Vec3(2, 0.8, 4), Vec3(0, 1.2, 0), nil, 400)
  EntityType(ground, 1)
  EntityType(chassis, 2)
  Collisions(1, 2, 1)
  local car = CreateVehicle(chassis)
  for _, at in ipairs(corners) do car:AddTire(at, 0.4, 0.3, 20000, 150000) end
  Steps(180)
  local sunk = 0.7 - (EntityPosition(chassis, 1).y - 0.4)
  return Near(sunk, 400 * 9.81 / 4 / 20000, 0.004, "metres sunk, 400 kg on four tires of 20,000")
end)
