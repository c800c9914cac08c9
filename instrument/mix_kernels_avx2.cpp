// The AVX2 kernel: eight frames at a time. Compiled for AVX2 processors and called only
// where CPUID reports one; intrinsics only, nothing from other headers.
#include <immintrin.h>

#include "instrument/mix_kernels.h"

void mixRunAvx2(float* out, std::int32_t frames, const MixRun& run) {
    const float* samples = run.samples;
    const double* levels = run.levels;
    const double stride = run.stride;
    const __m256d velocity = _mm256_set1_pd(run.velocity);
    const __m256d gain = _mm256_set1_pd(run.gain);
    // Lane offsets are exact whenever the run has eight frames: each is a position of it.
    const __m256d lanesLow = _mm256_set_pd(3.0 * stride, 2.0 * stride, stride, 0.0);
    const __m256d lanesHigh = _mm256_set_pd(7.0 * stride, 6.0 * stride, 5.0 * stride, 4.0 * stride);
    const __m256d stride8 = _mm256_set1_pd(8.0 * stride);
    // Eight frames read at most 8 neighbouring samples at a stride up to 1, 16 up to 2: one
    // or two loads and a permute then stand in for a gather, wherever they stay inside.
    const int windows = stride <= 1.0 ? 1 : stride <= 2.0 ? 2 : 0;
    const std::int32_t lastWindowStart = run.frameCount - 8 * windows;
    const __m256i eight = _mm256_set1_epi32(8);
    __m256d base = _mm256_set1_pd(run.position);
    std::int32_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m128i indexLow = _mm256_cvttpd_epi32(_mm256_add_pd(base, lanesLow));
        const __m128i indexHigh = _mm256_cvttpd_epi32(_mm256_add_pd(base, lanesHigh));
        const __m256i index = _mm256_set_m128i(indexHigh, indexLow);
        const std::int32_t first = _mm_cvtsi128_si32(indexLow);
        __m256 s;
        if (windows != 0 && first <= lastWindowStart) {
            const __m256i offset = _mm256_sub_epi32(index, _mm256_set1_epi32(first));
            s = _mm256_permutevar8x32_ps(_mm256_loadu_ps(samples + first), offset);
            if (windows == 2) {
                const __m256 upper =
                    _mm256_permutevar8x32_ps(_mm256_loadu_ps(samples + first + 8), offset);
                const __m256i inLower = _mm256_cmpgt_epi32(eight, offset);
                s = _mm256_blendv_ps(upper, s, _mm256_castsi256_ps(inLower));
            }
        } else {
            s = _mm256_i32gather_ps(samples, index, 4);
        }
        __m256d productLow = _mm256_mul_pd(
            _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(s)), velocity), gain);
        __m256d productHigh = _mm256_mul_pd(
            _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(s, 1)), velocity), gain);
        if (levels != nullptr) {
            productLow = _mm256_mul_pd(productLow, _mm256_loadu_pd(levels + i));
            productHigh = _mm256_mul_pd(productHigh, _mm256_loadu_pd(levels + i + 4));
        }
        const __m256 sum = _mm256_loadu_ps(out + i);
        const __m128 low = _mm256_cvtpd_ps(
            _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(sum)), productLow));
        const __m128 high = _mm256_cvtpd_ps(
            _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(sum, 1)), productHigh));
        _mm256_storeu_ps(out + i, _mm256_set_m128(high, low));
        base = _mm256_add_pd(base, stride8);
    }
    double position = run.position + static_cast<double>(i) * stride;
    for (; i < frames; ++i) {
        double product = static_cast<double>(samples[static_cast<std::int32_t>(position)]) *
                         run.velocity * run.gain;
        if (levels != nullptr) product = product * levels[i];
        out[i] = static_cast<float>(out[i] + product);
        position += stride;
    }
}
