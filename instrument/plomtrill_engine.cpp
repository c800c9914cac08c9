// PlomtrillEngine: the program table, the note rules for MIDI bytes and the routing of blocks
// to the voice pool.
#include "instrument/plomtrill_engine.h"

#include <algorithm>
#include <cmath>

#include "instrument/wide_sound_bank.h"
#include "resources/sound_bank.h"

namespace {

struct ProgramInfo {
    const char* name;
    int storageIndex;
    float gain;
};

// Programs 2 and 3 use the bank in crossed order.
constexpr std::array<ProgramInfo, PlomtrillEngine::kNumPrograms> kPrograms = {{
    {"Plomtrill Default", 0, 1.0f},
    {"Nokiak Kwak", 1, 2.0f},
    {"Marimba Plom", 3, 1.75f},
    {"Interference coin", 2, 1.3f},
}};

constexpr int kMidiNoteOn = 0x90;
constexpr int kMidiNoteOff = 0x80;

} // namespace

PlomtrillEngine::PlomtrillEngine() {
    for (std::size_t p = 0; p < kPrograms.size(); ++p) {
        const int storage = kPrograms[p].storageIndex;
        programSounds[p].channelData = {resources::soundSamples(storage), nullptr};
        programSounds[p].wideData = {
            instrument::wideSoundBank() +
                (resources::soundSamples(storage) - resources::soundBank()),
            nullptr};
        programSounds[p].frameCount = resources::kSoundFrames[static_cast<std::size_t>(storage)];
        programSounds[p].gain = kPrograms[p].gain;
    }
    sample.channelCount = 1;
    sample.rate = resources::kSoundRate;
    sample.sound.store(&programSounds[0], std::memory_order_release);
}

void PlomtrillEngine::resume(double hostRate) {
    voices.reset(&sample, hostRate);
}

void PlomtrillEngine::handleMidi(const std::uint8_t* bytes, std::size_t size,
                                 std::int32_t frameOffset) {
    // Events before the first resume have no voices to start: they are dropped.
    if (bytes == nullptr || size < 3 || !voices.isReady()) return;
    const int kind = bytes[0] & 0xF0;
    const int note = bytes[1];
    const int velocity = bytes[2];
    // Data bytes with the top bit set are not MIDI: skip the event.
    if (note >= VoicePool::kNumNotes || velocity >= 128) return;
    // An offset before the block is taken as its first frame.
    const std::int32_t offset = std::max<std::int32_t>(frameOffset, 0);
    if (kind == kMidiNoteOn && velocity != 0)
        voices.noteOn(note, velocity, offset);
    else if (kind == kMidiNoteOn || kind == kMidiNoteOff)
        voices.noteOff(note, offset);
}

void PlomtrillEngine::render(float* left, float* right, std::int32_t sampleFrames) {
    voices.render(left, right, sampleFrames);
}

bool PlomtrillEngine::setProgram(std::int32_t program) {
    if (static_cast<std::uint32_t>(program) >= kPrograms.size()) return false;
    sample.sound.store(&programSounds[static_cast<std::size_t>(program)],
                       std::memory_order_release);
    return true;
}

std::int32_t PlomtrillEngine::program() const {
    return static_cast<std::int32_t>(sample.sound.load(std::memory_order_acquire) -
                                     programSounds.data());
}

std::int32_t PlomtrillEngine::programForValue(double value) {
    if (!std::isfinite(value)) return -1;
    const double rounded = std::nearbyint(value);
    if (rounded < 0.0 || rounded >= kNumPrograms) return -1;
    return static_cast<std::int32_t>(rounded);
}

const char* PlomtrillEngine::programName(std::int32_t program) {
    if (static_cast<std::uint32_t>(program) >= kPrograms.size()) return nullptr;
    return kPrograms[static_cast<std::size_t>(program)].name;
}
