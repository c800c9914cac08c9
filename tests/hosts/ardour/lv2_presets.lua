-- Ardour, headless (by hand): makes a session with the LV2 PlomTrill on a MIDI track and loads
-- each of its presets by label, as a musician picks one from Ardour's preset list, printing the
-- Program value it set. Usage: LV2_PATH=... ardour7-lua lv2_presets.lua SESSION_DIR
local dir = arg[1]
AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "engine")
assert(create_session(dir, "session", 48000), "no session")
local info = ARDOUR.LuaAPI.new_plugin_info("PlomTrill", ARDOUR.PluginType.LV2)
assert(info and not info:isnil(), "Ardour does not know PlomTrill (LV2)")
local tracks = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1),
  ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true, info, nil, nil, 1, "Synth",
  ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local proc = tracks:front():nth_plugin(0)
local plugin = proc:to_insert():plugin(0)
local none = plugin:preset_by_label("No Such Sound")
print("preset No Such Sound valid: " .. tostring(none and none.valid))
for _, label in ipairs({"Marimba Plom", "Interference coin", "Nokiak Kwak", "Plomtrill Default"}) do
  local preset = plugin:preset_by_label(label)
  assert(preset and preset.valid, "no preset " .. label)
  assert(plugin:load_preset(preset), "load_preset failed")
  local value, ok = ARDOUR.LuaAPI.get_processor_param(proc, 0, true)
  print("loaded " .. label .. " <" .. preset.uri .. ">: Program = " .. tostring(value))
end
close_session()
