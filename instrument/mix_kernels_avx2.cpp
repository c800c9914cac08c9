// The AVX2 kernel: four frames at a time in double precision. Compiled for AVX2 processors
// and called only where CPUID reports one; intrinsics only, nothing from other headers
// (the templates here are internal to this file).
#include <immintrin.h>

#include "instrument/mix_kernels.h"

namespace {

template <int Windows, bool Levels> struct Group {
    const float* samples;
    const double* levels;
    __m256d velocity, gain;
    std::int32_t lastWindowStart;

    // Frames [i, i + 4) from the given positions.
    void mix(float* out, std::int32_t i, __m256d positions) const {
        const __m128i index = _mm256_cvttpd_epi32(positions);
        __m128 s;
        const std::int32_t first = _mm_cvtsi128_si32(index);
        if (Windows != 0 && first <= lastWindowStart) {
            const __m128i offset = _mm_sub_epi32(index, _mm_set1_epi32(first));
            s = _mm256_castps256_ps128(_mm256_permutevar8x32_ps(_mm256_loadu_ps(samples + first),
                                                                _mm256_castsi128_si256(offset)));
        } else {
            s = _mm_i32gather_ps(samples, index, 4);
        }
        __m256d product = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtps_pd(s), velocity), gain);
        if (Levels) product = _mm256_mul_pd(product, _mm256_loadu_pd(levels + i));
        const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + i)), product);
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(sum));
    }
};

// Windows: 1 when four frames read at most 8 neighbouring samples (stride up to 2), so a
// load and a permute stand in for a gather; 0 for a gather. Two groups per turn, each
// with its own chain of positions, so the additions of the stride overlap.
template <int Windows, bool Levels>
std::int32_t mixGroups(float* out, std::int32_t frames, const MixRun& run) {
    const double stride = run.stride;
    const Group<Windows, Levels> group{run.samples, run.levels, _mm256_set1_pd(run.velocity),
                                       _mm256_set1_pd(run.gain), run.frameCount - 8};
    // Each lane offset is exact whenever the run has those frames: it is one of its positions.
    const __m256d lanes = _mm256_set_pd(3.0 * stride, 2.0 * stride, stride, 0.0);
    const __m256d stride8 = _mm256_set1_pd(8.0 * stride);
    std::int32_t i = 0;
    if (frames >= 8) {
        __m256d baseA = _mm256_set1_pd(run.position);
        __m256d baseB = _mm256_add_pd(baseA, _mm256_set1_pd(4.0 * stride));
        for (; i + 8 <= frames; i += 8) {
            group.mix(out, i, _mm256_add_pd(baseA, lanes));
            group.mix(out, i + 4, _mm256_add_pd(baseB, lanes));
            baseA = _mm256_add_pd(baseA, stride8);
            baseB = _mm256_add_pd(baseB, stride8);
        }
    }
    if (i + 4 <= frames) {
        const double position = run.position + static_cast<double>(i) * stride;
        group.mix(out, i, _mm256_add_pd(_mm256_set1_pd(position), lanes));
        i += 4;
    }
    return i;
}

template <bool Levels>
std::int32_t mixGroupsFor(float* out, std::int32_t frames, const MixRun& run) {
    if (run.stride <= 2.0) return mixGroups<1, Levels>(out, frames, run);
    return mixGroups<0, Levels>(out, frames, run);
}

} // namespace

void mixRunAvx2(float* out, std::int32_t frames, const MixRun& run) {
    std::int32_t i = run.levels != nullptr ? mixGroupsFor<true>(out, frames, run)
                                           : mixGroupsFor<false>(out, frames, run);
    double position = run.position + static_cast<double>(i) * run.stride;
    for (; i < frames; ++i) {
        double product = static_cast<double>(run.samples[static_cast<std::int32_t>(position)]) *
                         run.velocity * run.gain;
        if (run.levels != nullptr) product = product * run.levels[i];
        out[i] = static_cast<float>(out[i] + product);
        position += run.stride;
    }
}
