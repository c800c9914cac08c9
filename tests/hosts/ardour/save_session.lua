-- Ardour, headless: makes a session with PlomTrill on a MIDI track, loads one of its presets
-- by label (arg[2]) as a musician would pick a program, and saves the session in arg[1].
local dir, label = arg[1], arg[2]
AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "the dummy audio engine did not start")
assert(create_session(dir, "session", 48000), "no session")
local info = ARDOUR.LuaAPI.new_plugin_info("PlomTrillVST", ARDOUR.PluginType.LXVST)
assert(info and not info:isnil(), "Ardour does not know PlomTrillVST: scan it first")
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Synth",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local plugin = tracks:front():nth_plugin(0):to_insert():plugin(0)
local preset = plugin:preset_by_label(label)
assert(preset and preset.valid, "no preset " .. label)
assert(plugin:load_preset(preset), "load_preset failed")
Session:save_state("", false, false, false, false, false)
print("saved with " .. label)
close_session()
