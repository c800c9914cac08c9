// What the LV2 face's code and its bundle's data files share: the URIs, the binaries' names
// and the port list. The .ttl files are written from these at build time, so the data and
// the code cannot disagree.
#pragma once

#include <array>
#include <cstdint>

#include "resources/plugin_identity.h"

namespace plomtrill_lv2 {

constexpr const char* kPluginUri = identity::kLv2PluginUri;
constexpr const char* kUiUri = identity::kLv2UiUri;
constexpr const char* kPluginName = identity::kName;
constexpr const char* kBundleName = "plomtrill.lv2";
constexpr const char* kDspBinary = "plomtrill_dsp.so";
constexpr const char* kUiBinary = "plomtrill_ui.so";
constexpr const char* kDataFile = "plomtrill.ttl";
constexpr const char* kPresetFile = "presets.ttl";

enum class PortKind { midiIn, audioOut, controlIn };

// The ports in index order; Port names the same indices for the code.
enum Port : std::uint32_t { kMidiIn = 0, kLeft = 1, kRight = 2, kProgram = 3, kPortCount = 4 };

struct PortInfo {
    PortKind kind;
    const char* symbol;
    const char* name;
};

constexpr std::array<PortInfo, kPortCount> kPorts = {{
    {PortKind::midiIn, "midi_in", "MIDI In"},
    {PortKind::audioOut, "out_left", "Left"},
    {PortKind::audioOut, "out_right", "Right"},
    {PortKind::controlIn, "program", "Program"},
}};

} // namespace plomtrill_lv2
