-- The application clock, pausing, world updates, hooks and frames. The first claims
-- need a clock nothing has read yet: they come first.

Claim("commands.md#apptime", "Errors: none; 0 before the first UpdateAppTime.", function()
  return Is(AppTime(), 0)
end)

Claim("commands.md#appspeed", "Errors: none; 1 before the second UpdateAppTime.", function()
  UpdateAppTime()
  return Is(AppSpeed(), 1, "AppSpeed after one UpdateAppTime")
end)

Claim("commands.md#ups", "Updates per second: how many UpdateAppTime calls came in the last second (0 during the first second).", function()
  UpdateAppTime()
  UpdateAppTime()
  return Is(UPS(), 0, "UPS within the first second of updates")
end)

Claim("commands.md#appspeed", "Each UpdateAppTime moves it a tenth of the way toward the last frame's own factor (its milliseconds divided by 16.67), so a single slow frame does not make movements jump.", function()
  SetAppTime_(AppTime())  -- the speed factor back to 1
  UpdateAppTime()
  local before = AppSpeed()
  local start = Millisecs()
  Wait(200)
  UpdateAppTime()
  local frame = (Millisecs() - start) / 16.67  -- about 12
  local want = before + (frame - before) / 10
  return Near(AppSpeed(), want, 0.35, "after a frame of 200 ms")
end)

Claim("commands.md#millisecs", "The clock starts near 0 when the program starts and is read afresh at each call; the application clock (AppTime) changes only at UpdateAppTime.", function()
  UpdateAppTime()
  local t = AppTime()
  local m = Millisecs()
  Wait(30)
  return All(Is(AppTime(), t, "AppTime without UpdateAppTime"), Between(Millisecs() - m, 30, 1000, "Millisecs across 30 ms"),
             Between(m, 0, 120000, "Millisecs since the start"))
end)

Claim("commands.md#apppaused", "The number is the time the pause began (milliseconds of the clock Millisecs reads, at least 1).", function()
  local before = Millisecs()
  PauseApp()
  local paused = AppPaused()
  local after = Millisecs()
  ResumeApp()
  return Between(paused, math.max(1, before), after)
end)

Claim("commands.md#pauseapp", "A second PauseApp while paused changes nothing.", function()
  PauseApp()
  local first = AppPaused()
  Wait(20)
  PauseApp()
  local second = AppPaused()
  ResumeApp()
  return Is(second, first, "AppPaused after the second PauseApp")
end)

Claim("commands.md#resumeapp", "Errors: none of its own; without a pause it does nothing.", function()
  UpdateAppTime()
  local ok, message = Quiet(ResumeApp)
  return All(ok, message, Is(AppPaused(), 0, "AppPaused"))
end)

Claim("commands.md#updateapptime", "Updates AppTime, AppSpeed and UPS; does nothing while the application is paused.", function()
  UpdateAppTime()
  PauseApp()
  local time, speed = AppTime(), AppSpeed()
  Wait(120)
  UpdateAppTime()
  local after_time, after_speed = AppTime(), AppSpeed()
  ResumeApp()
  return All(Is(after_time, time, "AppTime while paused"), Is(after_speed, speed, "AppSpeed while paused"))
end)

Claim("commands.md#pauseapp", "Pauses the application clock: UpdateAppTime changes nothing until ResumeApp, so AppTime and AppSpeed stay as they were; the world is not paused. After the pause AppTime gains its whole length; only AppSpeed leaves it out.", function()
  UpdateAppTime()
  UpdateAppTime()
  local before, speed = AppTime(), AppSpeed()
  PauseApp()
  Wait(300)
  UpdateAppTime()
  local paused_time, paused_speed = AppTime(), AppSpeed()
  local ball = BodyBox(Vec3(1, 1, 1), Vec3(0, 10, 0), nil, 1)
  for _ = 1, 10 do UpdateWorld(AppSpeed()) end
  local fallen = EntityPosition(ball, 1).y
  ResumeApp()
  UpdateAppTime()
  return All(Is(paused_time, before, "AppTime while paused"), Is(paused_speed, speed, "AppSpeed while paused"),
             Between(fallen, -100, 9.99, "a body's height after ten paused frames"),
             Between(AppTime() - before, 290, 60000, "AppTime gained over a pause of 300 ms"),
             Between(AppSpeed() - speed, -1, 0.5, "the change of AppSpeed over the pause"))
end)

Claim("commands.md#resumeapp", "Resumes the application clock after PauseApp: the next UpdateAppTime brings AppTime to the clock, the pause included, and leaves the pause out of AppSpeed.", function()
  UpdateAppTime()
  UpdateAppTime()
  local before, time = AppSpeed(), AppTime()
  PauseApp()
  Wait(300)
  ResumeApp()
  UpdateAppTime()
  -- a frame of 300 ms would move the factor a tenth of the way toward 18
  return All(Between(AppSpeed() - before, -1, 0.5, "the change of AppSpeed over the pause"),
             Between(AppTime() - time, 290, 60000, "AppTime gained over a pause of 300 ms"))
end)

Claim("commands.md#updateworld", "a speed that is not a number, or below 0, takes no step", function()
  local body = CreateBodyBox(1, 1, 1, nil)
  SetBodyMass(body, 1)
  UpdateWorld(-3)
  UpdateWorld(0 / 0)
  local v = GetBodyVelocity(body, 1).y
  UpdateWorld(1)
  return All(Is(v, 0, "the velocity after UpdateWorld(-3) and UpdateWorld(NaN)"),
             Near(GetBodyVelocity(body, 1).y, -9.81 / 60, 0.002, "after one step more"))
end)

Claim("commands.md#updateworld", "raises \"Update: the world is already updating\" when called from inside the world's own update (a hook or callback)", function()
  local message
  function UpdateWorldHook()
    local ok, m = pcall(UpdateWorld, 1)
    message = m
  end
  UpdateWorld(1)
  UpdateWorldHook = nil
  return Is(message, "Update: the world is already updating")
end)

Claim("commands.md#updateworld", "does nothing when no world is current", function()
  SetWorld(nil)
  return Quiet(UpdateWorld, 1)
end)

Claim("first-steps.md", "UpdateWorldHook(world) and UpdatePhysicsHook(world) during a world's update", function()
  local worlds, steps, updates = {}, 0, 0
  function UpdateWorldHook(world) updates = updates + 1 worlds[#worlds + 1] = world end
  function UpdatePhysicsHook(world) steps = steps + 1 worlds[#worlds + 1] = world end
  UpdateWorld(3)
  local all = true
  for _, w in ipairs(worlds) do all = all and w == CurrentWorld() end
  return All(Is(updates, 1, "UpdateWorldHook calls in UpdateWorld(3)"), Is(steps, 3, "UpdatePhysicsHook calls"),
             Is(all, true, "each hook got the world"))
end)

Claim("first-steps.md", "in FlipHook, UpdateWorldHook, UpdatePhysicsHook or a script run with dofile or require, the log gets a line \"Lua error: \" followed by the message, and the program goes on", function()
  function UpdatePhysicsHook() error("probe hook failure") end
  local mark = LogMark()
  UpdateWorld(1)
  UpdatePhysicsHook = nil
  local ok = LogSince(mark):find("Lua error: [^\n]*probe hook failure") ~= nil
  return Is(ok, true, "a \"Lua error: \" line")
end)

Claim("commands.md#flip", "Errors: a Lua error raised in FlipHook is printed (\"Lua error: \" and the message) and the frame is shown all the same.", function()
  function FlipHook() error("probe flip failure") end
  local mark = LogMark()
  local ok, message = Quiet(Flip, 0)
  FlipHook = nil
  local logged = LogSince(mark):find("Lua error: [^\n]*probe flip failure") ~= nil
  return All(ok, message, Is(logged, true, "a \"Lua error: \" line"))
end)

Claim("commands.md#flip", "a negative value paces the frames to the rate given to Graphics (60 per second)", function()
  Flip(-1)
  local start = Millisecs()
  for _ = 1, 12 do Flip(-1) end
  return Between(Millisecs() - start, 170, 5000, "12 paced frames, in ms")
end)

Claim("classes.md#tworld-fields", "How many times the world was updated.", function()
  local world = CurrentWorld()
  local before = world.updateticks
  UpdateWorld(1)
  UpdateWorld(0)
  UpdateWorld(2)
  return Is(world.updateticks - before, 3, "updates counted after three UpdateWorld")
end)

Claim("classes.md#tworldupdate", "Refused with a Lua error while this world's update runs.", function()
  local world = CurrentWorld()
  local ok
  function UpdatePhysicsHook(w)
    ok = pcall(w.Update, w, 1)
  end
  world:Update(1)
  UpdatePhysicsHook = nil
  return Is(ok, false, "a call from inside the update succeeded")
end)

Claim("classes.md#tworldupdate", "Moves the world on by speed frames of 1/60 s (as UpdateWorld does for the current world).", function()
  local other = CurrentWorld()
  local body = CreateBodyBox(1, 1, 1, nil)
  SetBodyMass(body, 1)
  local mine = CreateWorld()  -- now current; the other is updated through its method
  other:Update(2)
  SetWorld(other)
  FreeWorld(mine)
  return Near(GetBodyVelocity(body, 1).y, -2 * 9.81 / 60, 0.003, "after Update(2) of a world that is not current")
end)

Claim("commands.md#setapptime_", "Sets the application time (milliseconds) and the speed factor to 1; the next UpdateAppTime reads the clock again.", function()
  UpdateAppTime()
  Wait(50)
  UpdateAppTime()
  SetAppTime_(250)
  return All(Is(AppTime(), 250, "AppTime"), Is(AppSpeed(), 1, "AppSpeed"))
end)

Claim("conventions.md", "UpdateWorld(1) moves the world on by one step, 1/60 of a second; UpdateWorld(AppSpeed()) by the time the last frame took.", function()
  local body = CreateBodyBox(1, 1, 1, nil)
  SetBodyMass(body, 1)
  SetAppTime_(AppTime())
  for _ = 1, 60 do UpdateWorld(AppSpeed()) end  -- AppSpeed is 1 without UpdateAppTime
  return Near(GetBodyVelocity(body, 1).y, -9.81, 0.01, "the velocity after 60 updates by AppSpeed")
end)
