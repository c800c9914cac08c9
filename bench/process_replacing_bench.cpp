// processReplacing with 0, 1 and 16 sounding voices, in nanoseconds per voice-frame, the
// voice pool's 16 voices through each mixing path the processor runs, and a plain loop that
// sums 16 float arrays into two outputs for comparison.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/plugin_host.h"
#include "instrument/voice_pool.h"
#include "instrument/wide_sound_bank.h"
#include "resources/sound_bank.h"
#include "vst2/plomtrill_vst.h"

namespace {

// Answers the instrument's version query with 2400 and every other opcode with 0, so the
// instrument can be built and run with no host behind it.
VstIntPtr VSTCALLBACK silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Starts `voices` long notes on the longest sound; low notes read slowly and last longest.
void strike(PlomtrillVST& instrument, host::EventList& notes) {
    // Called once before timing and again inside the timed loop, so each re-strike's resume and
    // event handling is counted in the iteration that makes it.
    instrument.resume();
    instrument.processEvents(notes.get());
}

void processReplacing(benchmark::State& state) {
    // The first argument is the number of notes struck and the second the frames per block; both
    // come from the product registered below.
    const int voices = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    PlomtrillVST instrument(silentHost);
    instrument.setProgram(3);
    std::vector<host::MidiMessage> messages;
    for (int i = 0; i < voices; ++i)
        messages.push_back({0, 0x90, static_cast<std::uint8_t>(44 + i), 100});
    host::EventList notes(messages);
    strike(instrument, notes);
    std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
    // Both channel pointers stay fixed for the whole run, so each call overwrites the same block;
    // no input buffers are passed.
    float* outputs[2] = {left.data(), right.data()};
    // Re-strike well before the shortest of these notes (note 59, ~200k frames) ends.
    const long blocksPerStrike = 150000 / block;
    long blocks = 0;
    for (auto _ : state) {
        // For a 64-frame block blocksPerStrike is 2343, so notes are struck again every 149952
        // frames; for 512 frames it is 292, every 149504 frames.
        if (++blocks == blocksPerStrike) {
            blocks = 0;
            strike(instrument, notes);
        }
        instrument.processReplacing(nullptr, outputs, block);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // With 0 voices there is no voice-frame to divide by, so only the per-block figure is
    // reported.
    if (voices > 0) {
        // The rate counter multiplies voices times block by the iterations run and divides by the
        // time; inverting it gives time per voice-frame. For example, 16 voices at 512 frames
        // count 8192 voice-frames per iteration.
        state.counters["ns_per_voice_frame"] = benchmark::Counter(
            static_cast<double>(voices) * block,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    state.counters["ns_per_block"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Six runs: 0, 1 and 16 voices, each at 64 and 512 frames.
BENCHMARK(processReplacing)->ArgNames({"voices", "block"})->ArgsProduct({{0, 1, 16}, {64, 512}});

// The voice pool alone, forced onto one mixing path: 16 voices as above.
void mixPath(benchmark::State& state) {
    const auto path = static_cast<MixPath>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    constexpr int kVoices = 16;
    ProgramSound sound;
    sound.channelData = {resources::soundSamples(2), nullptr};
    // The wide copy of sound 2 is taken at the same element offset from wideSoundBank() as
    // soundSamples(2) lies from soundBank(), so the two banks must index alike.
    sound.wideData = {instrument::wideSoundBank() +
                          (resources::soundSamples(2) - resources::soundBank()),
                      nullptr};
    sound.frameCount = resources::kSoundFrames[2];
    sound.gain = 1.3f;
    SampleDescriptor descriptor;
    descriptor.channelCount = 1;
    descriptor.sound.store(&sound);
    // Declared after sound and descriptor, so it is destroyed before the data it reads through
    // descriptor.sound.
    VoicePool pool;
    // A false answer marks this run skipped instead of timing a path other than the one named.
    if (!pool.forcePath(path)) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    auto strikeAll = [&] {
        // Every strike resets the pool first and then starts keys 44 to 59, the same 16 keys as
        // the 16-voice run above.
        pool.reset(&descriptor, 44100.0);
        for (int i = 0; i < kVoices; ++i)
            pool.noteOn(44 + i, 100, 0);
    };
    strikeAll();
    std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
    const long blocksPerStrike = 150000 / block;
    long blocks = 0;
    for (auto _ : state) {
        if (++blocks == blocksPerStrike) {
            blocks = 0;
            strikeAll();
        }
        pool.render(left.data(), right.data(), block);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        static_cast<double>(kVoices) * block,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Six runs: three mixing paths, each at 64 and 512 frames; a path the processor lacks reports the
// error instead of a time.
BENCHMARK(mixPath)
    ->ArgNames({"path", "block"})
    ->ArgsProduct({{static_cast<int>(MixPath::sse2), static_cast<int>(MixPath::avx2),
                    static_cast<int>(MixPath::avx512)},
                   {64, 512}});

// The floor: 16 sources summed into two outputs, no pitch, gain or release.
void referenceSum(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    constexpr int kVoices = 16;
    std::vector<std::vector<float>> sources(
        kVoices, std::vector<float>(static_cast<std::size_t>(block), 0.25f));
    std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
    for (auto _ : state) {
        // Frames are the outer loop and voices the inner one, so each output frame is finished and
        // written to both channels before the next.
        for (int i = 0; i < block; ++i) {
            float sum = 0.0f;
            for (int v = 0; v < kVoices; ++v)
                sum += sources[static_cast<std::size_t>(v)][static_cast<std::size_t>(i)];
            left[static_cast<std::size_t>(i)] = sum;
            right[static_cast<std::size_t>(i)] = sum;
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        static_cast<double>(kVoices) * block,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Two runs, at the same block sizes as the other benchmarks.
BENCHMARK(referenceSum)->ArgName("block")->Arg(64)->Arg(512);

} // namespace

// Defines main, which runs every registered benchmark under Google Benchmark's command-line
// options.
BENCHMARK_MAIN();
