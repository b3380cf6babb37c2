#pragma once

// Four floats made safe to convert to integers: each lane limited to
// [low, high], a NaN lane giving 0 (which must lie in that range). Written as
// plain selects the limits take a compare, two masks and a merge per bound on
// x86, and on the board (where other double or division work keeps the code
// scalar) a flag transfer per comparison; the vector units' own minimum and
// maximum give the same values in one instruction each.

#if defined(__ARM_NEON)
#include <arm_neon.h>
#elif defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace vector_limits {

using float4 = float __attribute__((vector_size(16)));

inline float4 limited_or_zero(float4 v, float low, float high) {
#if defined(__ARM_NEON)
    const float32x4_t kept = vbslq_f32(vceqq_f32(v, v), v, vdupq_n_f32(0.0f));
    return vminq_f32(vmaxq_f32(kept, vdupq_n_f32(low)), vdupq_n_f32(high));
#elif defined(__SSE__)
    const __m128 kept = _mm_and_ps(_mm_cmpeq_ps(v, v), v);
    return _mm_min_ps(_mm_max_ps(kept, _mm_set1_ps(low)), _mm_set1_ps(high));
#else
    const float4 zero = {};
    float4 kept = v == v ? v : zero;
    kept = kept < low ? float4{} + low : kept;
    return kept > high ? float4{} + high : kept;
#endif
}

}  // namespace vector_limits
