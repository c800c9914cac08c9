// The SSE2 kernel every x86 processor of the targets runs, and the choice of kernel by
// CPUID and the operating system's saved register state.
#include "instrument/mix_kernels.h"

#include <cpuid.h>

namespace {

// Extended control register 0: which register states the operating system saves.
std::uint64_t savedRegisterStates() {
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

bool cpuRuns(MixPath path) {
    if (path == MixPath::sse2) return true;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool osSavesRegisters = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    if (!osSavesRegisters || !avx) return false;
    const std::uint64_t states = savedRegisterStates();
    if ((states & 0x6) != 0x6) return false; // SSE and AVX registers
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool avx2 = (b & (1u << 5)) != 0;
    if (path == MixPath::avx2) return avx2;
    const bool avx512f = (b & (1u << 16)) != 0;
    return avx2 && avx512f && (states & 0xE0) == 0xE0; // mask and upper ZMM registers
}

MixPath fastestMixPath() {
    if (cpuRuns(MixPath::avx512)) return MixPath::avx512;
    if (cpuRuns(MixPath::avx2)) return MixPath::avx2;
    return MixPath::sse2;
}

MixRunFunction mixRunFunction(MixPath path) {
    switch (path) {
    case MixPath::avx512:
        return mixRunAvx512;
    case MixPath::avx2:
        return mixRunAvx2;
    case MixPath::sse2:
        break;
    }
    return mixRunSse2;
}

// Four frames at a time from independent positions (base + lane * stride, exact), so no
// frame waits for the one before it.
void mixRunSse2(float* out, std::int32_t frames, const MixRun& run) {
    const float* samples = run.samples;
    const double stride = run.stride;
    const double velocity = run.velocity;
    const double gain = run.gain;
    const double* levels = run.levels;
    double base = run.position;
    const double stride4 = 4.0 * stride;
    const double lane1 = stride, lane2 = 2.0 * stride, lane3 = 3.0 * stride;
    std::int32_t i = 0;
    if (levels == nullptr) {
        for (; i + 4 <= frames; i += 4) {
            const double s0 = samples[static_cast<std::int32_t>(base)];
            const double s1 = samples[static_cast<std::int32_t>(base + lane1)];
            const double s2 = samples[static_cast<std::int32_t>(base + lane2)];
            const double s3 = samples[static_cast<std::int32_t>(base + lane3)];
            out[i] = static_cast<float>(out[i] + s0 * velocity * gain);
            out[i + 1] = static_cast<float>(out[i + 1] + s1 * velocity * gain);
            out[i + 2] = static_cast<float>(out[i + 2] + s2 * velocity * gain);
            out[i + 3] = static_cast<float>(out[i + 3] + s3 * velocity * gain);
            base += stride4;
        }
        for (; i < frames; ++i) {
            const double s = samples[static_cast<std::int32_t>(base)];
            out[i] = static_cast<float>(out[i] + s * velocity * gain);
            base += stride;
        }
        return;
    }
    for (; i < frames; ++i) {
        const double s = samples[static_cast<std::int32_t>(base)];
        out[i] = static_cast<float>(out[i] + s * velocity * gain * levels[i]);
        base += stride;
    }
}
