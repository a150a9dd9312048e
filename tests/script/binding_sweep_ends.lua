-- The calls that the bad-argument sweep and the random script calls leave out
-- (SWEEP_ENDS): a Lua name (or "Class:Method") and a function of the argument list (a
-- method's receiver first), true when the call is left out. They end the program on
-- purpose: ExitApp ends it at once; RunTimeError and AppLog with the error level (2)
-- raise the engine's runtime error; a Lua state's HandleException prints the traceback
-- and ends it. Or they take as long as asked: a world update takes every physics step
-- its step asks for, without a cap. Everything else must come back, and soon.

-- The engine's reading of a number as an int (round half to even, modulo 2^32).
local function EngineInt(v)
  if type(v) == "boolean" then return v and 1 or 0 end
  v = tonumber(v) or 0
  if v ~= v or math.abs(v) >= 9.2e18 then return 0 end
  local r = math.floor(v + 0.5)
  if r - v == 0.5 and r % 2 == 1 then r = r - 1 end
  return r
end
SWEEP_ENDS = {
  ExitApp = function() return true end,
  RunTimeError = function() return true end,
  ["TLuaState:HandleException"] = function() return true end,
  AppLog = function(args) return EngineInt(args[2]) % 4 >= 2 end,
  UpdateWorld = function(args) return (tonumber(args[1]) or 0) > 1000 end,
  ["TWorld:Update"] = function(args) return (tonumber(args[2]) or 0) > 1000 end,
}
