#pragma once

#include "ExactMath.h"

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define ZORV_EXACT_SSE2 1
#endif

// Four arguments at once through the same operations as the scalar functions in
// ExactMath.h: every path of a scalar function is computed for all four lanes and each
// lane keeps the one its argument takes, so each lane's bits equal the scalar result.
// Lanes whose argument lies outside the covered range go through the scalar function.
namespace exact
{
#if ZORV_EXACT_SSE2
namespace simd
{
inline __m128 select(__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128i select(__m128i mask, __m128i a, __m128i b) noexcept
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

inline __m128 constant(float v) noexcept { return _mm_set1_ps(v); }
inline __m128i constant(int32_t v) noexcept { return _mm_set1_epi32(v); }

// Unsigned a >= b for 32-bit lanes holding values below 2^31.
inline __m128i atLeast(__m128i a, int32_t b) noexcept
{
    return _mm_cmpgt_epi32(a, _mm_set1_epi32(b - 1));
}

// 2^k for integer lanes -126 <= k <= 127.
inline __m128 twoPow(__m128i k) noexcept
{
    return _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(k, _mm_set1_epi32(127)), 23));
}

// expm1 for lanes with 2^-25 <= |x| < 27 ln 2 (x negative) or 2 <= x < 27 ln 2.
inline __m128 expm1Lanes(__m128 x) noexcept
{
    const __m128 one = constant(1.0f);
    const __m128i hx = _mm_and_si128(_mm_castps_si128(x), constant(0x7fffffff));
    const __m128 negative = _mm_cmplt_ps(x, _mm_setzero_ps());

    // k = 0 below 0.5 ln 2, +-1 below 1.5 ln 2, else rounded x / ln 2.
    const __m128i reduce = _mm_cmpgt_epi32(hx, constant(0x3eb17218));
    const __m128i nearOne = _mm_cmplt_epi32(hx, constant(0x3F851592));
    const __m128 half = select(negative, constant(-0.5f), constant(0.5f));
    const __m128i kFar = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(constant(1.4426950216e+00f), x), half));
    const __m128i kNear = select(_mm_castps_si128(negative), constant(-1), constant(1));
    __m128i k = select(nearOne, kNear, kFar);
    k = _mm_and_si128(reduce, k);

    const __m128 t = _mm_cvtepi32_ps(k);
    const __m128 hi = _mm_sub_ps(x, _mm_mul_ps(t, constant(6.9313812256e-01f)));
    const __m128 lo = _mm_mul_ps(t, constant(9.0580006145e-06f));
    const __m128 reduceMask = _mm_castsi128_ps(reduce);
    const __m128 xr = select(reduceMask, _mm_sub_ps(hi, lo), x);
    const __m128 c = select(reduceMask, _mm_sub_ps(_mm_sub_ps(hi, xr), lo), _mm_setzero_ps());

    const __m128 hfx = _mm_mul_ps(constant(0.5f), xr);
    const __m128 hxs = _mm_mul_ps(xr, hfx);
    __m128 r1 = _mm_add_ps(constant(-7.9365076090e-05f), _mm_mul_ps(hxs, _mm_add_ps(constant(4.0082177293e-06f),
                                                                                       _mm_mul_ps(hxs, constant(-2.0109921195e-07f)))));
    r1 = _mm_add_ps(constant(1.5873016091e-03f), _mm_mul_ps(hxs, r1));
    r1 = _mm_add_ps(constant(-3.3333335072e-02f), _mm_mul_ps(hxs, r1));
    r1 = _mm_add_ps(one, _mm_mul_ps(hxs, r1));
    const __m128 tt = _mm_sub_ps(constant(3.0f), _mm_mul_ps(r1, hfx));
    __m128 e = _mm_mul_ps(hxs, _mm_div_ps(_mm_sub_ps(r1, tt), _mm_sub_ps(constant(6.0f), _mm_mul_ps(xr, tt))));

    // k = 0
    const __m128 resultZero = _mm_sub_ps(xr, _mm_sub_ps(_mm_mul_ps(xr, e), hxs));

    e = _mm_sub_ps(_mm_mul_ps(xr, _mm_sub_ps(e, c)), c);
    e = _mm_sub_ps(e, hxs);
    // k = -1
    const __m128 resultMinusOne = _mm_sub_ps(_mm_mul_ps(constant(0.5f), _mm_sub_ps(xr, e)), constant(0.5f));
    // k = 1
    const __m128 resultOne = select(_mm_cmplt_ps(xr, constant(-0.25f)),
                                    _mm_mul_ps(constant(-2.0f), _mm_sub_ps(e, _mm_add_ps(xr, constant(0.5f)))),
                                    _mm_add_ps(one, _mm_mul_ps(constant(2.0f), _mm_sub_ps(xr, e))));
    const __m128i exponentStep = _mm_slli_epi32(k, 23);
    // k <= -2
    const __m128 yLow = _mm_sub_ps(one, _mm_sub_ps(e, xr));
    const __m128 resultLow =
        _mm_sub_ps(_mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(yLow), exponentStep)), one);
    // 2 <= k < 23: t = 1 - 2^-k
    const __m128 yMid = _mm_sub_ps(_mm_sub_ps(one, twoPow(_mm_sub_epi32(_mm_setzero_si128(), k))), _mm_sub_ps(e, xr));
    const __m128 resultMid = _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(yMid), exponentStep));
    // 23 <= k <= 56: t = 2^-k
    const __m128 yHigh = _mm_add_ps(_mm_sub_ps(xr, _mm_add_ps(e, twoPow(_mm_sub_epi32(_mm_setzero_si128(), k)))), one);
    const __m128 resultHigh = _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(yHigh), exponentStep));

    __m128 result = select(_mm_castsi128_ps(_mm_cmplt_epi32(k, constant(23))), resultMid, resultHigh);
    result = select(_mm_castsi128_ps(_mm_cmplt_epi32(k, constant(-1))), resultLow, result);
    result = select(_mm_castsi128_ps(_mm_cmpeq_epi32(k, constant(1))), resultOne, result);
    result = select(_mm_castsi128_ps(_mm_cmpeq_epi32(k, constant(-1))), resultMinusOne, result);
    result = select(_mm_castsi128_ps(_mm_cmpeq_epi32(k, _mm_setzero_si128())), resultZero, result);
    return result;
}
} // namespace simd

// tanh of four lanes.
inline __m128 tanh4(__m128 x) noexcept
{
    using namespace simd;
    const __m128i ix = _mm_and_si128(_mm_castps_si128(x), constant(0x7fffffff));

    // Lanes below 2^-24, or at 27 ln 2 / 2 and beyond (where the scalar path says best
    // that tanh is +-1), and non-finite lanes are taken by the scalar function afterwards.
    const __m128i covered =
        _mm_and_si128(atLeast(ix, 0x33800000), _mm_cmplt_epi32(ix, constant(0x4115b844)));
    const int coveredLanes = _mm_movemask_ps(_mm_castsi128_ps(covered));

    const __m128 ax = _mm_castsi128_ps(ix);
    const __m128 big = _mm_castsi128_ps(atLeast(ix, 0x3f800000));
    const __m128 arg = select(big, _mm_mul_ps(constant(2.0f), ax), _mm_mul_ps(constant(-2.0f), ax));
    const __m128 t = expm1Lanes(arg);
    const __m128 tPlusTwo = _mm_add_ps(t, constant(2.0f));
    const __m128 zBig = _mm_sub_ps(constant(1.0f), _mm_div_ps(constant(2.0f), tPlusTwo));
    const __m128 signBit = _mm_castsi128_ps(constant(static_cast<int32_t>(0x80000000u)));
    const __m128 zSmall = _mm_div_ps(_mm_xor_ps(t, signBit), tPlusTwo);
    const __m128 z = select(big, zBig, zSmall);
    __m128 result = _mm_xor_ps(z, _mm_and_ps(x, signBit));
    if (coveredLanes != 0xf)
    {
        alignas(16) float in[4];
        alignas(16) float out[4];
        _mm_store_ps(in, x);
        _mm_store_ps(out, result);
        for (int lane = 0; lane < 4; ++lane)
            if ((coveredLanes & (1 << lane)) == 0)
                out[lane] = tanh(in[lane]);
        result = _mm_load_ps(out);
    }
    return result;
}

inline void tanh4(const float* in, float* out) noexcept
{
    _mm_storeu_ps(out, tanh4(_mm_loadu_ps(in)));
}
#else
inline void tanh4(const float* in, float* out) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = tanh(in[lane]);
}
#endif

#if ZORV_EXACT_SSE2
// tanh of two vectors of four lanes, eight lanes at once where the processor has AVX2
// (ExactMathSimd.cpp).
void tanhPair(__m128& a, __m128& b) noexcept;
#endif

// tan of four lanes, and powf(0.125f, y) of four lanes (ExactMathSimd.cpp).
void tan4(const float* in, float* out) noexcept;
void pow0125x4(const float* in, float* out) noexcept;

// tan and powf(0.125f, y) of every value of an array, in place: eight at a time where
// the processor has AVX2, else four.
void tanSpan(float* x, int count) noexcept;
void pow0125Span(float* y, int count) noexcept;
} // namespace exact
