// processReplacing with 0, 1 and 16 sounding voices, in nanoseconds per voice-frame,
// beside a plain loop that sums 16 float arrays into two outputs for comparison.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/plugin_host.h"
#include "instrument/plomtrill_vst.h"

namespace {

VstIntPtr VSTCALLBACK silentHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Starts `voices` long notes on the longest sound; low notes read slowly and last longest.
void strike(PlomtrillVST& instrument, host::EventList& notes) {
    instrument.resume();
    instrument.processEvents(notes.get());
}

void processReplacing(benchmark::State& state) {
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
    float* outputs[2] = {left.data(), right.data()};
    // Re-strike well before the shortest of these notes (note 59, ~200k frames) ends.
    const long blocksPerStrike = 150000 / block;
    long blocks = 0;
    for (auto _ : state) {
        if (++blocks == blocksPerStrike) {
            blocks = 0;
            strike(instrument, notes);
        }
        instrument.processReplacing(nullptr, outputs, block);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    if (voices > 0) {
        state.counters["ns_per_voice_frame"] = benchmark::Counter(
            static_cast<double>(voices) * block,
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
    state.counters["ns_per_block"] = benchmark::Counter(
        1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(processReplacing)->ArgNames({"voices", "block"})->ArgsProduct({{0, 1, 16}, {64, 512}});

// The floor: 16 sources summed into two outputs, no pitch, gain or release.
void referenceSum(benchmark::State& state) {
    const int block = static_cast<int>(state.range(0));
    constexpr int kVoices = 16;
    std::vector<std::vector<float>> sources(
        kVoices, std::vector<float>(static_cast<std::size_t>(block), 0.25f));
    std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
    for (auto _ : state) {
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
BENCHMARK(referenceSum)->ArgName("block")->Arg(64)->Arg(512);

} // namespace

BENCHMARK_MAIN();
