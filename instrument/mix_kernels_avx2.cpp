// The AVX2 kernel: four frames at a time in double precision. Compiled for AVX2 processors
// and called only where CPUID reports one; intrinsics only, nothing from other headers
// (the templates here are internal to this file).
#include <immintrin.h>

#include "instrument/mix_kernels.h"

namespace {

// Windows: 1 when four frames read at most 4 neighbouring samples (stride up to 1), 2 when
// at most 8 (stride up to 2): one or two loads and permutes then stand in for a gather;
// 0 for a gather.
template <int Windows, bool Levels> struct Group {
    const double* samples;
    const double* levels;
    __m256d velocity, gain;
    std::int32_t lastWindowStart;

    // Frames [i, i + 4) from the given positions.
    void mix(float* out, std::int32_t i, __m256d positions, double firstPosition) const {
        const __m128i index = _mm256_cvttpd_epi32(positions);
        __m256d s;
        // The first lane's index from the scalar position: the window's load need not wait
        // for the vector conversion.
        const auto first = static_cast<std::int32_t>(firstPosition);
        if (Windows != 0 && first <= lastWindowStart) {
            // Double d of the window is float lanes 2d and 2d + 1.
            const __m256i offset = _mm256_permutevar8x32_epi32(
                _mm256_castsi128_si256(_mm_sub_epi32(index, _mm_set1_epi32(first))),
                _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
            const __m256i lanes = _mm256_add_epi32(_mm256_add_epi32(offset, offset),
                                                   _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1));
            __m256 picked =
                _mm256_permutevar8x32_ps(_mm256_castpd_ps(_mm256_loadu_pd(samples + first)), lanes);
            if (Windows == 2) {
                const __m256 upper = _mm256_permutevar8x32_ps(
                    _mm256_castpd_ps(_mm256_loadu_pd(samples + first + 4)), lanes);
                const __m256i inLower = _mm256_cmpgt_epi32(_mm256_set1_epi32(4), offset);
                picked = _mm256_blendv_ps(upper, picked, _mm256_castsi256_ps(inLower));
            }
            s = _mm256_castps_pd(picked);
        } else {
            s = _mm256_i32gather_pd(samples, index, 8);
        }
        __m256d product = _mm256_mul_pd(_mm256_mul_pd(s, velocity), gain);
        if (Levels) product = _mm256_mul_pd(product, _mm256_loadu_pd(levels + i));
        const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + i)), product);
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(sum));
    }
};

// Two groups per turn, each with its own chain of positions, so the additions of the
// stride overlap.
template <int Windows, bool Levels>
std::int32_t mixGroups(float* out, std::int32_t frames, const MixRun& run) {
    const double stride = run.stride;
    const Group<Windows, Levels> group{run.samples, run.levels, _mm256_set1_pd(run.velocity),
                                       _mm256_set1_pd(run.gain), run.frameCount - 4 * Windows};
    // Each lane offset is exact whenever the run has those frames: it is one of its positions.
    const __m256d lanes = _mm256_mul_pd(_mm256_set1_pd(stride), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
    const __m256d stride8 = _mm256_set1_pd(8.0 * stride);
    std::int32_t i = 0;
    if (frames >= 8) {
        __m256d baseA = _mm256_set1_pd(run.position);
        __m256d baseB = _mm256_add_pd(baseA, _mm256_set1_pd(4.0 * stride));
        double firstA = run.position;
        double firstB = run.position + 4.0 * stride;
        const double scalarStride8 = 8.0 * stride;
        for (; i + 8 <= frames; i += 8) {
            group.mix(out, i, _mm256_add_pd(baseA, lanes), firstA);
            group.mix(out, i + 4, _mm256_add_pd(baseB, lanes), firstB);
            baseA = _mm256_add_pd(baseA, stride8);
            baseB = _mm256_add_pd(baseB, stride8);
            firstA += scalarStride8;
            firstB += scalarStride8;
        }
    }
    if (i + 4 <= frames) {
        const double position = run.position + static_cast<double>(i) * stride;
        group.mix(out, i, _mm256_add_pd(_mm256_set1_pd(position), lanes), position);
        i += 4;
    }
    return i;
}

// At strides up to 1 eight frames read at most 8 neighbouring samples: one load of the
// single-precision samples and one permute serve all eight, then two conversions.
template <bool Levels> struct NarrowGroup {
    const float* narrow;
    const double* samples;
    const double* levels;
    __m256d velocity, gain, lanesLow, lanesHigh;
    std::int32_t lastWindowStart;

    // Frames [i, i + 8) from positions base + lanes; firstPosition is the first of them.
    void mix(float* out, std::int32_t i, __m256d base, double firstPosition) const {
        const __m128i indexLow = _mm256_cvttpd_epi32(_mm256_add_pd(base, lanesLow));
        const __m128i indexHigh = _mm256_cvttpd_epi32(_mm256_add_pd(base, lanesHigh));
        const auto first = static_cast<std::int32_t>(firstPosition);
        __m256d samplesLow, samplesHigh;
        if (first <= lastWindowStart) {
            const __m256i offset =
                _mm256_sub_epi32(_mm256_set_m128i(indexHigh, indexLow), _mm256_set1_epi32(first));
            const __m256 picked = _mm256_permutevar8x32_ps(_mm256_loadu_ps(narrow + first), offset);
            samplesLow = _mm256_cvtps_pd(_mm256_castps256_ps128(picked));
            samplesHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(picked, 1));
        } else {
            samplesLow = _mm256_i32gather_pd(samples, indexLow, 8);
            samplesHigh = _mm256_i32gather_pd(samples, indexHigh, 8);
        }
        __m256d productLow = _mm256_mul_pd(_mm256_mul_pd(samplesLow, velocity), gain);
        __m256d productHigh = _mm256_mul_pd(_mm256_mul_pd(samplesHigh, velocity), gain);
        if (Levels) {
            productLow = _mm256_mul_pd(productLow, _mm256_loadu_pd(levels + i));
            productHigh = _mm256_mul_pd(productHigh, _mm256_loadu_pd(levels + i + 4));
        }
        // Each half converted straight from and to memory: no splitting or joining.
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + i)),
                                                             productLow)));
        _mm_storeu_ps(out + i + 4, _mm256_cvtpd_ps(_mm256_add_pd(
                                       _mm256_cvtps_pd(_mm_loadu_ps(out + i + 4)), productHigh)));
    }
};

// At strides up to 1 eight frames read at most 8 neighbouring samples: one load of the
// single-precision samples and one permute serve all eight, then two conversions. Two
// groups per turn, each with its own chain of positions.
template <bool Levels>
std::int32_t mixNarrowWindows(float* out, std::int32_t frames, const MixRun& run) {
    const double stride = run.stride;
    const NarrowGroup<Levels> group{
        run.narrowSamples,
        run.samples,
        run.levels,
        _mm256_set1_pd(run.velocity),
        _mm256_set1_pd(run.gain),
        _mm256_mul_pd(_mm256_set1_pd(stride), _mm256_set_pd(3.0, 2.0, 1.0, 0.0)),
        _mm256_mul_pd(_mm256_set1_pd(stride), _mm256_set_pd(7.0, 6.0, 5.0, 4.0)),
        run.frameCount - 8};
    const __m256d stride16 = _mm256_set1_pd(16.0 * stride);
    const double scalarStride16 = 16.0 * stride;
    __m256d baseA = _mm256_set1_pd(run.position);
    __m256d baseB = _mm256_add_pd(baseA, _mm256_set1_pd(8.0 * stride));
    double firstA = run.position;
    double firstB = run.position + 8.0 * stride;
    std::int32_t i = 0;
    for (; i + 16 <= frames; i += 16) {
        group.mix(out, i, baseA, firstA);
        group.mix(out, i + 8, baseB, firstB);
        baseA = _mm256_add_pd(baseA, stride16);
        baseB = _mm256_add_pd(baseB, stride16);
        firstA += scalarStride16;
        firstB += scalarStride16;
    }
    if (i + 8 <= frames) {
        group.mix(out, i, baseA, firstA);
        i += 8;
    }
    return i;
}

template <bool Levels>
std::int32_t mixGroupsFor(float* out, std::int32_t frames, const MixRun& run) {
    if (run.stride <= 1.0) {
        // Up to seven frames past the last group of eight go in one group of four.
        const std::int32_t done = mixNarrowWindows<Levels>(out, frames, run);
        MixRun rest = run;
        rest.position = run.position + static_cast<double>(done) * run.stride;
        rest.levels = Levels ? run.levels + done : nullptr;
        return done + mixGroups<1, Levels>(out + done, frames - done, rest);
    }
    if (run.stride <= 2.0) return mixGroups<2, Levels>(out, frames, run);
    return mixGroups<0, Levels>(out, frames, run);
}

} // namespace

void mixRunAvx2(float* out, std::int32_t frames, const MixRun& run) {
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
