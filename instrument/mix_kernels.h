// The inner loops of the voice pool: one voice's frames of one position range added to an
// output, in three builds (SSE2 baseline, AVX2, AVX-512) chosen at run time by what the
// processor reports. Every build gives the same bits.
//
// The files that define the AVX kernels are compiled for those processors: they include
// only this header and the intrinsics, so no inline function compiled there can stand in
// for one that baseline code calls.
#pragma once

#include <cstdint>

// Frames of one voice whose positions advance by one exact stride, none at or past the
// sound's end: frame j reads sample (int)(position + j * stride), and each of these sums
// is exact, so it equals the position that adding the voice's step j times gives.
struct MixRun {
    const double* samples = nullptr;
    const float* narrowSamples = nullptr; // the same samples in single precision
    std::int32_t frameCount = 0;          // samples readable; no load reaches at or past it
    double position = 0.0;
    double stride = 0.0;
    double velocity = 1.0;
    double gain = 1.0;
    const double* levels = nullptr; // release level per frame, or null for level 1.0
};

// [audio thread] Adds the run's frames to out[0, frames): each frame becomes
// float(out + sample * velocity * gain [* level]), the products in double precision.
using MixRunFunction = void (*)(float* out, std::int32_t frames, const MixRun& run);

// Numbered for benchmark arguments: 0 SSE2, 1 AVX2, 2 AVX-512.
enum class MixPath { sse2 = 0, avx2 = 1, avx512 = 2 };

void mixRunSse2(float* out, std::int32_t frames, const MixRun& run);
void mixRunAvx2(float* out, std::int32_t frames, const MixRun& run);
void mixRunAvx512(float* out, std::int32_t frames, const MixRun& run);

// [any thread] Whether the processor and the operating system run the path.
bool cpuRuns(MixPath path);
// [any thread] The fastest path the processor runs.
MixPath fastestMixPath();
// [any thread] The kernel of a path (which the processor must run).
MixRunFunction mixRunFunction(MixPath path);
