// The AVX-512 kernel: sixteen frames at a time, the last few under a mask. Compiled for
// AVX-512 processors and called only where CPUID reports one; intrinsics only, nothing
// from other headers.
#include <immintrin.h>

#include "instrument/mix_kernels.h"

void mixRunAvx512(float* out, std::int32_t frames, const MixRun& run) {
    const float* samples = run.samples;
    const double* levels = run.levels;
    const double stride = run.stride;
    const __m512d velocity = _mm512_set1_pd(run.velocity);
    const __m512d gain = _mm512_set1_pd(run.gain);
    // Lane offsets are exact for every lane that renders a frame of the run: each is one
    // of its positions. Lanes past the run's end are masked off.
    const __m512d lanesLow = _mm512_set_pd(7.0 * stride, 6.0 * stride, 5.0 * stride, 4.0 * stride,
                                           3.0 * stride, 2.0 * stride, stride, 0.0);
    const __m512d lanesHigh = _mm512_add_pd(lanesLow, _mm512_set1_pd(8.0 * stride));
    const __m512d stride16 = _mm512_set1_pd(16.0 * stride);
    // Sixteen frames read at most 16 neighbouring samples at a stride up to 1, 32 up to 2:
    // one or two loads and a permute then stand in for a gather, wherever they stay inside.
    const int windows = stride <= 1.0 ? 1 : stride <= 2.0 ? 2 : 0;
    const std::int32_t lastWindowStart = run.frameCount - 16 * windows;
    __m512d base = _mm512_set1_pd(run.position);
    for (std::int32_t i = 0; i < frames; i += 16) {
        const std::int32_t left = frames - i;
        const __mmask16 mask =
            left >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << left) - 1u);
        const __mmask8 maskLow = static_cast<__mmask8>(mask & 0xFF);
        const __mmask8 maskHigh = static_cast<__mmask8>(mask >> 8);
        const __m256i indexLow = _mm512_cvttpd_epi32(_mm512_add_pd(base, lanesLow));
        const __m256i indexHigh = _mm512_cvttpd_epi32(_mm512_add_pd(base, lanesHigh));
        const __m512i index = _mm512_inserti64x4(_mm512_castsi256_si512(indexLow), indexHigh, 1);
        const std::int32_t first = _mm_cvtsi128_si32(_mm256_castsi256_si128(indexLow));
        __m512 s;
        if (mask == 0xFFFF && windows != 0 && first <= lastWindowStart) {
            const __m512i offset = _mm512_sub_epi32(index, _mm512_set1_epi32(first));
            if (windows == 1)
                s = _mm512_permutexvar_ps(offset, _mm512_loadu_ps(samples + first));
            else
                s = _mm512_permutex2var_ps(_mm512_loadu_ps(samples + first), offset,
                                           _mm512_loadu_ps(samples + first + 16));
        } else {
            s = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), mask, index, samples, 4);
        }
        const __m256 sLow = _mm512_castps512_ps256(s);
        const __m256 sHigh = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(s), 1));
        __m512d productLow = _mm512_mul_pd(_mm512_mul_pd(_mm512_cvtps_pd(sLow), velocity), gain);
        __m512d productHigh = _mm512_mul_pd(_mm512_mul_pd(_mm512_cvtps_pd(sHigh), velocity), gain);
        if (levels != nullptr) {
            productLow = _mm512_mul_pd(productLow, _mm512_maskz_loadu_pd(maskLow, levels + i));
            productHigh =
                _mm512_mul_pd(productHigh, _mm512_maskz_loadu_pd(maskHigh, levels + i + 8));
        }
        const __m512 sum = _mm512_maskz_loadu_ps(mask, out + i);
        const __m256 sumLow = _mm512_castps512_ps256(sum);
        const __m256 sumHigh = _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(sum), 1));
        const __m256 low = _mm512_cvtpd_ps(_mm512_add_pd(_mm512_cvtps_pd(sumLow), productLow));
        const __m256 high = _mm512_cvtpd_ps(_mm512_add_pd(_mm512_cvtps_pd(sumHigh), productHigh));
        const __m512 result = _mm512_castpd_ps(_mm512_insertf64x4(
            _mm512_castpd256_pd512(_mm256_castps_pd(low)), _mm256_castps_pd(high), 1));
        _mm512_mask_storeu_ps(out + i, mask, result);
        base = _mm512_add_pd(base, stride16);
    }
}
