// The AVX-512 kernel: eight frames at a time in double precision. Compiled for AVX-512
// processors and called only where CPUID reports one; intrinsics only, nothing from other
// headers (the templates here are internal to this file).
#include <immintrin.h>

#include "instrument/mix_kernels.h"

namespace {

// Windows: 1 when eight frames read at most 8 neighbouring samples (stride up to 1), 2 when
// at most 16 (stride up to 2): one or two loads and a permute then stand in for a gather;
// 0 for a gather.
template <int Windows, bool Levels> struct Group {
    const double* samples;
    const double* levels;
    __m512d velocity, gain;
    std::int32_t lastWindowStart;

    // Frames [i, i + 8) from the given positions.
    void mix(float* out, std::int32_t i, __m512d positions, double firstPosition) const {
        const __m512i index = _mm512_cvttpd_epi64(positions);
        __m512d s;
        // The first lane's index from the scalar position: the window's load need not wait
        // for the vector conversion.
        const auto first = static_cast<std::int32_t>(firstPosition);
        if (Windows == 1 && first <= lastWindowStart) {
            // Eight frames read samples [first, first + 8), inside [a, a + 16) for a = first
            // rounded down to a multiple of 8: the low four bits of an index pick it from
            // the two halves, taken in the order that makes index & 15 line up.
            const std::int32_t aligned = first & ~7;
            const std::int32_t swap = aligned & 8;
            s = _mm512_permutex2var_pd(_mm512_loadu_pd(samples + aligned + swap), index,
                                       _mm512_loadu_pd(samples + aligned + 8 - swap));
        } else if (Windows == 2 && first <= lastWindowStart) {
            const __m512i offset = _mm512_sub_epi64(index, _mm512_set1_epi64(first));
            s = _mm512_permutex2var_pd(_mm512_loadu_pd(samples + first), offset,
                                       _mm512_loadu_pd(samples + first + 8));
        } else {
            s = _mm512_i64gather_pd(index, samples, 8);
        }
        __m512d product = _mm512_mul_pd(_mm512_mul_pd(s, velocity), gain);
        if (Levels) product = _mm512_mul_pd(product, _mm512_loadu_pd(levels + i));
        const __m512d sum = _mm512_add_pd(_mm512_cvtps_pd(_mm256_loadu_ps(out + i)), product);
        _mm256_storeu_ps(out + i, _mm512_cvtpd_ps(sum));
    }
};

// Two groups per turn, each with its own chain of positions, so the additions of the
// stride overlap.
template <int Windows, bool Levels>
std::int32_t mixGroups(float* out, std::int32_t frames, const MixRun& run) {
    const double stride = run.stride;
    const Group<Windows, Levels> group{run.samples, run.levels, _mm512_set1_pd(run.velocity),
                                       _mm512_set1_pd(run.gain), run.frameCount - 16 - 8 * Windows};
    // Each lane offset is exact whenever the run has those frames: it is one of its positions.
    const __m512d lanes = _mm512_mul_pd(_mm512_set1_pd(stride),
                                        _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0));
    const __m512d stride16 = _mm512_set1_pd(16.0 * stride);
    std::int32_t i = 0;
    if (frames >= 16) {
        __m512d baseA = _mm512_set1_pd(run.position);
        __m512d baseB = _mm512_add_pd(baseA, _mm512_set1_pd(8.0 * stride));
        double firstA = run.position;
        double firstB = run.position + 8.0 * stride;
        const double scalarStride16 = 16.0 * stride;
        const __m512d stride32 = _mm512_set1_pd(32.0 * stride);
        const __m512d stride8v = _mm512_set1_pd(8.0 * stride);
        const double scalarStride32 = 32.0 * stride;
        for (; i + 32 <= frames; i += 32) {
            const __m512d baseC = _mm512_add_pd(baseB, stride8v);
            const __m512d baseD = _mm512_add_pd(baseC, stride8v);
            group.mix(out, i, _mm512_add_pd(baseA, lanes), firstA);
            group.mix(out, i + 8, _mm512_add_pd(baseB, lanes), firstB);
            group.mix(out, i + 16, _mm512_add_pd(baseC, lanes), firstA + scalarStride16);
            group.mix(out, i + 24, _mm512_add_pd(baseD, lanes), firstB + scalarStride16);
            baseA = _mm512_add_pd(baseA, stride32);
            baseB = _mm512_add_pd(baseB, stride32);
            firstA += scalarStride32;
            firstB += scalarStride32;
        }
        for (; i + 16 <= frames; i += 16) {
            group.mix(out, i, _mm512_add_pd(baseA, lanes), firstA);
            group.mix(out, i + 8, _mm512_add_pd(baseB, lanes), firstB);
            baseA = _mm512_add_pd(baseA, stride16);
            baseB = _mm512_add_pd(baseB, stride16);
            firstA += scalarStride16;
            firstB += scalarStride16;
        }
    }
    if (i + 8 <= frames) {
        const double position = run.position + static_cast<double>(i) * stride;
        group.mix(out, i, _mm512_add_pd(_mm512_set1_pd(position), lanes), position);
        i += 8;
    }
    return i;
}

template <bool Levels>
std::int32_t mixGroupsFor(float* out, std::int32_t frames, const MixRun& run) {
    if (run.stride <= 1.0) return mixGroups<1, Levels>(out, frames, run);
    if (run.stride <= 2.0) return mixGroups<2, Levels>(out, frames, run);
    return mixGroups<0, Levels>(out, frames, run);
}

} // namespace

void mixRunAvx512(float* out, std::int32_t frames, const MixRun& run) {
    std::int32_t i = run.levels != nullptr ? mixGroupsFor<true>(out, frames, run)
                                           : mixGroupsFor<false>(out, frames, run);
    double position = run.position + static_cast<double>(i) * run.stride;
    for (; i < frames; ++i) {
        double product = run.samples[static_cast<std::int32_t>(position)] * run.velocity * run.gain;
        if (run.levels != nullptr) product = product * run.levels[i];
        out[i] = static_cast<float>(out[i] + product);
        position += run.stride;
    }
}
