-- Sounds and sources. The audio device is the test machine's (a null output plays in
-- real time).

-- A WAV file of our own: 16-bit mono at 22,050 Hz, a quiet tone lasting the seconds given.
local function Wav(name, seconds)
  local rate, count = 22050, math.floor(22050 * seconds)
  local function U32(n) return string.char(n % 256, math.floor(n / 256) % 256, math.floor(n / 65536) % 256, math.floor(n / 16777216) % 256) end
  local function U16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
  local samples = {}
  for i = 1, count do
    local v = math.floor(3000 * math.sin(i * 0.1))
    if v < 0 then v = v + 65536 end
    samples[i] = U16(v)
  end
  local data = table.concat(samples)
  WriteFile(name, "RIFF" .. U32(36 + #data) .. "WAVE" .. "fmt " .. U32(16) .. U16(1) .. U16(1) .. U32(rate) .. U32(rate * 2)
            .. U16(2) .. U16(16) .. "data" .. U32(#data) .. data)
end

-- Waits until the source stops or the time runs out; the milliseconds it played.
local function PlayedFor(source, limit)
  local start = Millisecs()
  while GetSourceState(source) == 1 and Millisecs() - start < limit do end
  return Millisecs() - start
end

Claim("commands.md#loadsound", "A sound loaded from a WAV or Ogg Vorbis file: a new handle each time, on data that loads of one file share.", function()
  Wav("probe_tone.wav", 0.2)
  local tone = LoadSound("probe_tone.wav")
  local knock = LoadSound("abstract::knock.ogg")
  os.remove("probe_tone.wav")
  return All(Is(tone ~= nil, true, "a WAV file loads"), Is(knock ~= nil, true, "an abstract:: Ogg file loads"))
end)

Claim("commands.md#loadsound", "Errors: nil and the warning \"Failed to load sound.\" when the file is missing or is neither a WAV nor an Ogg Vorbis file.", function()
  WriteFile("probe_noise.wav", string.rep("not a sound ", 100))
  local sound
  local warned = Logs("Warning: Failed to load sound.", function() sound = LoadSound("probe_noise.wav") end)
  os.remove("probe_noise.wav")
  return All(warned, Is(sound, nil, "the sound"))
end)

Claim("commands.md#playsound", "Errors: nil for a nil sound or one made with NewTSound, and when 256 sources exist.", function()
  return Is(PlaySound(NewTSound(), 0), nil, "PlaySound of NewTSound()")
end)

Claim("commands.md#createsource", "Errors: nil for a nil sound or one made with NewTSound, and when 256 sources exist (see PlaySound).", function()
  return All(Is(CreateSource(nil, 0), nil, "a nil sound"), Is(CreateSource(NewTSound(), 0), nil, "NewTSound()"))
end)

Claim("commands.md#pausesource", "Errors: none of its own; a source that does not play stays as it is.", function()
  local source = CreateSource(LoadSound("abstract::knock.ogg"), 0)
  PauseSource(source)
  local ready = GetSourceState(source)
  PlaySource(source)
  StopSource(source)
  PauseSource(source)
  return All(Is(ready, 0, "a source not yet played, paused"), Is(GetSourceState(source), 0, "a stopped source, paused"))
end)

Claim("commands.md#resumesource", "Resumes a paused source; a stopped one starts again from its beginning.", function()
  local source = PlaySound(LoadSound("abstract::knock.ogg"), 1)
  StopSource(source)
  ResumeSource(source)
  local state = GetSourceState(source)
  StopSource(source)
  return Is(state, 1, "a stopped source after ResumeSource")
end)

Claim("commands.md#getsourcestate", "1 while the source plays, 2 while it is paused, 0 when stopped or not yet played.", function()
  Wav("probe_short.wav", 0.1)
  local source = PlaySound(LoadSound("probe_short.wav"), 0)
  os.remove("probe_short.wav")
  local played = PlayedFor(source, 3000)
  return All(Is(GetSourceState(source), 0, "a sound of 0.1 s, once it has played"), Between(played, 50, 2000,
             "the milliseconds it played"))
end)

Claim("classes.md#tsourcesetlooping", "1 repeats the source when it ends, 0 plays it once.", function()
  Wav("probe_short.wav", 0.1)
  local source = CreateSource(LoadSound("probe_short.wav"), 0)
  os.remove("probe_short.wav")
  source:SetLooping(1)
  source:Play()
  Wait(500)
  local state = source:GetState()
  source:SetLooping(0)
  local after = PlayedFor(source, 3000)
  return All(Is(state, 1, "a looping sound of 0.1 s after 0.5 s"), Between(after, 0, 1000, "the milliseconds it played on once looping was 0"))
end)

Claim("commands.md#setsourcepitch", "The source's pitch: 1 as recorded, 2 an octave higher and twice as fast.", function()
  Wav("probe_long.wav", 1.0)
  local sound = LoadSound("probe_long.wav")
  os.remove("probe_long.wav")
  local normal = PlaySound(sound, 0)
  local fast = PlaySound(sound, 0)
  SetSourcePitch(fast, 2)
  local fastTime = PlayedFor(fast, 3000)
  local normalLeft = GetSourceState(normal)
  local normalTime = fastTime + PlayedFor(normal, 3000)
  -- a busy machine mixes late, so only the lower bounds are tight
  return All(Between(fastTime, 350, 950, "pitch 2: milliseconds played of a sound of 1 s"), Is(normalLeft, 1,
             "pitch 1 still playing then"), Between(normalTime, 850, 2500, "pitch 1: milliseconds played"))
end)

Claim("commands.md#setsourcevolume", "Errors: none; the value is not checked.", function()
  local source = CreateSource(LoadSound("abstract::knock.ogg"), 0)
  return All(Quiet(SetSourceVolume, source, -1), Quiet(SetSourceVolume, source, 5), Quiet(SetSourcePitch, source, -2),
             Quiet(SetSourceRange, source, -10))
end)

Claim("commands.md#setsourcerange", "The distance in metres beyond which the source is not heard.", function()
  local source = CreateSource(LoadSound("abstract::knock.ogg"), 0)
  SetSourceRange(source, 42)
  return Is(source.range, 42)
end)

Claim("classes.md#tsoundgetlastsourcetime", "The application time, in milliseconds, at which the sound's last source was made.", function()
  local knock = LoadSound("abstract::knock.ogg")
  SetAppTime_(1234)
  local source = knock:Cue(0)
  return Near(knock:GetLastSourceTime(), 1234, 1)
end)

Claim("commands.md#emitsound", "Plays a sound at the entity's position and keeps it there as the entity moves: heard up to range metres away, at volume 0 to 1, repeated when loop is 1. Returns the playing source, nil when no sound can play.", function()
  local speaker = CreatePivot(nil)
  local source = EmitSound(speaker, LoadSound("abstract::knock.ogg"), 30, 1, 1)
  local state = source and GetSourceState(source)
  local range = source and source.range
  Wait(1500)  -- longer than the knock: it repeats
  local later = source and GetSourceState(source)
  if source then StopSource(source) end
  return All(Is(state, 1, "the source's state"), Is(range, 30, "its range"), Is(later, 1, "still playing after 1.5 s"))
end)

Claim("commands.md#emitsound", "Errors: raises \"EmitSound: the entity has been freed\" after FreeEntity; nil when no sound can play (no audio device, or 256 sources exist).", function()
  local speaker = Freed()
  return All(Raises("EmitSound: the entity has been freed", EmitSound, speaker, LoadSound("abstract::knock.ogg"), 30, 1, 0),
             Raises("EmitSound: the entity has been freed", speaker.EmitSound, speaker, LoadSound("abstract::knock.ogg"), 30, 1, 0))
end)

Claim("commands.md#stopopenal", "Closes the sound device; the next sound command opens it again.", function()
  StopOpenAL()
  local source = PlaySound(LoadSound("abstract::knock.ogg"), 0)
  return Is(source and GetSourceState(source), 1, "a sound played after StopOpenAL")
end)

Claim("commands.md#createlistener", "Errors: raises \"CreateListener: the parent has been freed\" for a freed parent.", function()
  local parent = Freed()
  return Raises("CreateListener: the parent has been freed", CreateListener, parent)
end)

Claim("classes.md#tworld-fields", "The world's listeners.", function()
  local ears = CreateListener(nil)
  return Is(ListHas(CurrentWorld().listeners, ears), true, "in the world's list")
end)

Claim("classes.md#tframework-fields", "The listener at the main camera, from which sound is heard; nil once the framework was freed.", function()
  local framework = CreateFramework()
  local ears = framework.listener
  local atCamera = ears and EntityDistance(ears, framework.main.camera)
  FreeFramework(framework)
  return All(Is(ears ~= nil, true, "a listener"), Near(atCamera, 0, 1e-4, "its distance from the main camera"),
             Is(framework.listener, nil, "after FreeFramework"))
end)

Claim("classes.md#tsoundactivesources", "How many sources play or hold the sound's data now, those of the file's other handles (other LoadSound calls of the same file) included.", function()
  local a = LoadSound("abstract::knock.ogg")
  local b = LoadSound("abstract::knock.ogg")
  local before = a:ActiveSources()
  local s1 = b:Play(1)
  local s2 = b:Cue(0)
  local counted = a:ActiveSources() - before
  s1:Stop()
  return Is(counted, 2, "sources of the other handle counted by the first")
end)

Claim("classes.md#tsound", "One made by NewTSound has no file: it plays nothing, and Play and Cue give nil.", function()
  local empty = NewTSound()
  return All(Is(empty:Cue(0), nil, "Cue"), Is(empty:Play(1), nil, "Play"))
end)

Claim("classes.md#tsourcesetposition", "Places the source at a Vec3 in the world; any other object (or nil) makes it play at the listener, unplaced.", function()
  local source = CreateSource(LoadSound("abstract::knock.ogg"), 0)
  return All(Quiet(source.SetPosition, source, Vec3(3, 0, 0)), Quiet(source.SetPosition, source, nil),
             Quiet(source.SetPosition, source, CreateMaterial()))
end)
