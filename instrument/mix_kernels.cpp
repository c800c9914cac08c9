// The SSE2 kernel every x86 processor of the targets runs, and the choice of kernel by
// CPUID and the operating system's saved register state.
#include "instrument/mix_kernels.h"

#include <cpuid.h>
#include <emmintrin.h>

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
    const bool avx512 = (b & (1u << 16)) != 0 && (b & (1u << 17)) != 0; // F and DQ
    return avx2 && avx512 && (states & 0xE0) == 0xE0; // mask and upper ZMM registers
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

namespace {

// Four frames at a time, two to a register: positions base + lane * stride (exact, as each
// is one of the run's positions), so no frame waits for the one before it.
template <bool Levels> std::int32_t mixGroups(float* out, std::int32_t frames, const MixRun& run) {
    const double* samples = run.samples;
    const double* levels = run.levels;
    const double stride = run.stride;
    const __m128d velocity = _mm_set1_pd(run.velocity);
    const __m128d gain = _mm_set1_pd(run.gain);
    const __m128d lanesLow = _mm_set_pd(stride, 0.0);
    const __m128d lanesHigh = _mm_set_pd(3.0 * stride, 2.0 * stride);
    const __m128d stride4 = _mm_set1_pd(4.0 * stride);
    __m128d base = _mm_set1_pd(run.position);
    std::int32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128i indexLow = _mm_cvttpd_epi32(_mm_add_pd(base, lanesLow));
        const __m128i indexHigh = _mm_cvttpd_epi32(_mm_add_pd(base, lanesHigh));
        const __m128d samplesLow =
            _mm_loadh_pd(_mm_load_sd(samples + _mm_cvtsi128_si32(indexLow)),
                         samples + _mm_cvtsi128_si32(_mm_srli_si128(indexLow, 4)));
        const __m128d samplesHigh =
            _mm_loadh_pd(_mm_load_sd(samples + _mm_cvtsi128_si32(indexHigh)),
                         samples + _mm_cvtsi128_si32(_mm_srli_si128(indexHigh, 4)));
        __m128d productLow = _mm_mul_pd(_mm_mul_pd(samplesLow, velocity), gain);
        __m128d productHigh = _mm_mul_pd(_mm_mul_pd(samplesHigh, velocity), gain);
        if (Levels) {
            productLow = _mm_mul_pd(productLow, _mm_loadu_pd(levels + i));
            productHigh = _mm_mul_pd(productHigh, _mm_loadu_pd(levels + i + 2));
        }
        const __m128 sum = _mm_loadu_ps(out + i);
        const __m128 low = _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sum), productLow));
        const __m128 high =
            _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(sum, sum)), productHigh));
        _mm_storeu_ps(out + i, _mm_movelh_ps(low, high));
        base = _mm_add_pd(base, stride4);
    }
    return i;
}

} // namespace

void mixRunSse2(float* out, std::int32_t frames, const MixRun& run) {
    std::int32_t i = run.levels != nullptr ? mixGroups<true>(out, frames, run)
                                           : mixGroups<false>(out, frames, run);
    double position = run.position + static_cast<double>(i) * run.stride;
    for (; i < frames; ++i) {
        double product = run.samples[static_cast<std::int32_t>(position)] * run.velocity * run.gain;
        if (run.levels != nullptr) product = product * run.levels[i];
        out[i] = static_cast<float>(out[i] + product);
        position += run.stride;
    }
}
