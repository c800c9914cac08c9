-- Ardour, headless: reopens the session in arg[1] (a second process, as after a restart),
-- plays note 60 into PlomTrill as reopened and then on each program in turn, and prints
-- the track's peak each time. The programs' sounds peak at different levels, so the program
-- the session reopened on is the one whose peak equals the first.
local dir = arg[1]
AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "the dummy audio engine did not start")
assert(load_session(dir, "session"), "no session")
local track = Session:route_by_name("Synth")
local insert = track:nth_plugin(0):to_insert()
local plugin = insert:plugin(0)
print("label: " .. plugin:last_preset().label)

local function peakOfOneNote()
  insert:deactivate() -- off and on: no voice of an earlier note still sounds
  insert:activate()
  ARDOUR.LuaAPI.usleep(200000)
  track:peak_meter():reset_max()
  local parser = ARDOUR.RawMidiParser()
  for _, byte in ipairs({0x90, 60, 40}) do
    if parser:process_byte(byte) then
      insert:write_immediate_event(Evoral.EventType.MIDI_EVENT, parser:buffer_size(),
        parser:midi_buffer())
    end
  end
  ARDOUR.LuaAPI.usleep(1000000)
  -- the meter's channel 0 is the track's MIDI; 1 is the left audio channel
  return 10 ^ (track:peak_meter():meter_level(1, ARDOUR.MeterType.MeterMaxPeak) / 20)
end

local reopened = peakOfOneNote()
print(string.format("reopened: peak %.5f", reopened))
local info = ARDOUR.LuaAPI.new_plugin_info("PlomTrillVST", ARDOUR.PluginType.LXVST)
for program = 0, 3 do
  for preset in info:get_presets(false):iter() do
    if preset.uri == string.format("VST:1886154605:%04d", program) then
      plugin:load_preset(preset)
    end
  end
  local peak = peakOfOneNote()
  print(string.format("program %d: peak %.5f%s", program, peak,
    math.abs(peak - reopened) < 1e-6 and " (as reopened)" or ""))
end
close_session()
