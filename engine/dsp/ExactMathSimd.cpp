/*
 * Computes tan, tanh and powf(0.125f, y) over four or eight float lanes at once. Each kernel works
 * out every branch for all lanes and picks one result per lane with bit-mask selects. Lanes a
 * kernel cannot cover are flagged and then recomputed by the scalar function. The span functions
 * run blocks of eight when the AVX2 flag, set once at static initialisation, is true, then blocks
 * of four, then a scalar tail. Without SSE2 every entry point falls back to a plain scalar loop.
 */
#include "ExactMathSimd.h"

#if ZORV_EXACT_SSE2 && defined(__GNUC__) && defined(__x86_64__)
    #include <immintrin.h>
    // FMA and AVX2 code is only compiled for GCC-compatible x86-64 builds; hasFma and hasAvx2 then
    // decide at run time whether it is used.
    #define ZORV_EXACT_FMA 1
    #define ZORV_EXACT_AVX2 1
#endif

namespace exact
{
#if ZORV_EXACT_SSE2
namespace
{
using namespace simd;

// The tan kernel for four lanes of (x, y, iy); lanes it cannot take are flagged in 'missed'.
__m128 tanKernel4(__m128 x, __m128 y, __m128 iy, __m128i& missed) noexcept
{
    // hx keeps the sign for the sign tests below; ix is the magnitude bit pattern, which orders
    // like the value for finite floats.
    const __m128i hx = _mm_castps_si128(x);
    const __m128i ix = _mm_and_si128(hx, constant(0x7fffffff));
    // Lanes too small for the polynomial are added to the caller's mask instead of being handled
    // here; the mask is only ever OR-ed, so earlier flags survive.
    missed = _mm_or_si128(missed, _mm_cmplt_epi32(ix, constant(0x39000000))); // |x| < 2^-13

    const __m128 big = _mm_castsi128_ps(atLeast(ix, 0x3f2ca140)); // |x| >= 0.6744
    const __m128 signBit = _mm_castsi128_ps(constant(static_cast<int32_t>(0x80000000u)));
    const __m128 negative = _mm_castsi128_ps(_mm_cmplt_epi32(hx, _mm_setzero_si128()));
    // flip holds the sign bit only for big negative lanes, so xf and yf are their absolute values
    // and the fold below works on positive arguments.
    const __m128 flip = _mm_and_ps(_mm_and_ps(big, negative), signBit);
    const __m128 xf = _mm_xor_ps(x, flip);
    const __m128 yf = _mm_xor_ps(y, flip);
    // The fold subtracts the argument from a two-part constant, high part and low part separately,
    // keeping precision that a single float constant would lose; y is subtracted too, so the tail
    // of the reduced argument is not dropped.
    const __m128 xBig = _mm_add_ps(_mm_sub_ps(constant(7.8539812565e-01f), xf),
                                   _mm_sub_ps(constant(3.7748947079e-08f), yf));
    const __m128i tiny = _mm_cmplt_epi32(_mm_and_si128(_mm_castps_si128(xBig), constant(0x7fffffff)),
                                         constant(0x39000000)); // |x| < 2^-13 after the fold
    // A big lane whose folded value lands below 2^-13 is flagged just like a small input.
    missed = _mm_or_si128(missed, _mm_and_si128(_mm_castps_si128(big), tiny));
    // After the fold the tail y has already been absorbed into xBig, so big lanes carry a zero
    // tail into the polynomial.
    const __m128 xs = select(big, xBig, x);
    const __m128 ys = select(big, _mm_setzero_ps(), y);

    // The polynomial is evaluated in w = z^2 as two interleaved chains: r gathers the odd-numbered
    // coefficients and v the even ones, halving the dependency depth.
    const __m128 z = _mm_mul_ps(xs, xs);
    const __m128 w = _mm_mul_ps(z, z);
    // Each step computes c + w * acc, one Horner step of a chain.
    auto step = [&](float c, __m128 acc) { return _mm_add_ps(constant(c), _mm_mul_ps(w, acc)); };
    __m128 r = step(7.8179444245e-05f, constant(-1.8558637748e-05f)); // T9 + w T11
    r = step(5.8804126456e-04f, r);                                    // T7
    r = step(3.5920790397e-03f, r);                                    // T5
    r = step(2.1869488060e-02f, r);                                    // T3
    r = step(1.3333334029e-01f, r);                                    // T1
    __m128 v = step(7.1407252108e-05f, constant(2.5907305826e-05f));  // T10 + w T12
    v = step(2.4646313977e-04f, v);                                    // T8
    v = step(1.4562094584e-03f, v);                                    // T6
    v = step(8.8632395491e-03f, v);                                    // T4
    v = step(5.3968254477e-02f, v);                                    // T2
    // v is multiplied by z once, so r + v covers both chains with the right powers.
    v = _mm_mul_ps(z, v);
    const __m128 s = _mm_mul_ps(z, xs);
    // r becomes y + z(s(r + v) + y), adding the tail y, and then the leading term of s; sum = xs +
    // r is tan of the small argument.
    r = _mm_add_ps(ys, _mm_mul_ps(z, _mm_add_ps(_mm_mul_ps(s, _mm_add_ps(r, v)), ys)));
    r = _mm_add_ps(r, _mm_mul_ps(constant(3.3333334327e-01f), s));
    const __m128 sum = _mm_add_ps(xs, r);

    // |x| >= 0.6744: sign(x) * (iy - 2 (x - (w^2 / (w + iy) - r)))
    const __m128 folded = _mm_sub_ps(
        iy, _mm_mul_ps(constant(2.0f),
                       _mm_sub_ps(xs, _mm_sub_ps(_mm_div_ps(_mm_mul_ps(sum, sum), _mm_add_ps(sum, iy)), r))));
    // The sign stripped before the fold is restored by XOR-ing the original sign bit back onto the
    // result.
    const __m128 bigResult = _mm_xor_ps(folded, _mm_and_ps(negative, signBit));

    // Small |x| with iy = -1: -1 / (x + r), computed accurately.
    const __m128 highMask = _mm_castsi128_ps(constant(static_cast<int32_t>(0xfffff000u)));
    // Masking with 0xfffff000 clears the low 12 bits of the significand, giving a short head zz
    // whose products with t lose fewer bits; vv is what the head dropped from xs + r.
    const __m128 zz = _mm_and_ps(sum, highMask);
    const __m128 vv = _mm_sub_ps(r, _mm_sub_ps(zz, xs));
    // a is the plain quotient -1/sum; t is its short head, and ss and the final line add the
    // correction terms so the quotient is refined rather than taken as rounded.
    const __m128 a = _mm_div_ps(constant(-1.0f), sum);
    const __m128 t = _mm_and_ps(a, highMask);
    const __m128 ss = _mm_add_ps(constant(1.0f), _mm_mul_ps(t, zz));
    const __m128 cotangent = _mm_add_ps(t, _mm_mul_ps(a, _mm_add_ps(ss, _mm_mul_ps(t, vv))));

    // iy is +1 for even quadrants and -1 for odd ones, so positive lanes keep sum and the others
    // take the cotangent form; big lanes override both.
    const __m128 plainTan = _mm_cmpgt_ps(iy, _mm_setzero_ps());
    return select(big, bigResult, select(plainTan, sum, cotangent));
}
} // namespace

// Reads four floats and writes four; out may equal in.
void tan4(const float* in, float* out) noexcept
{
    const __m128 x = _mm_loadu_ps(in);
    const __m128i ix = _mm_and_si128(_mm_castps_si128(x), constant(0x7fffffff));
    // Comparing the signed magnitude pattern against the 120 pattern also fails for infinities and
    // NaNs, whose patterns are larger, so those lanes start flagged.
    __m128i missed = _mm_xor_si128(_mm_cmplt_epi32(ix, constant(0x42f00000)), constant(-1)); // |x| >= 120, nan
    // Small lanes skip the reduction and go to the kernel as (x, 0, +1).
    const __m128 small = _mm_castsi128_ps(_mm_cmplt_epi32(ix, constant(0x3f490fdb)));      // |x| ~< pi/4

    // The quadrant reduction in double precision, two lanes at a time.
    const __m128d lo = _mm_cvtps_pd(x);
    // movehl moves lanes 2 and 3 down so each double conversion handles two lanes.
    const __m128d hi = _mm_cvtps_pd(_mm_movehl_ps(x, x));
    const __m128d scale = _mm_set1_pd(0x1.45F306DC9C883p+23);
    const __m128i rLo = _mm_cvttpd_epi32(_mm_mul_pd(lo, scale));
    const __m128i rHi = _mm_cvttpd_epi32(_mm_mul_pd(hi, scale));
    const __m128i r = _mm_unpacklo_epi64(rLo, rHi);
    // n is the number of halfPi steps subtracted below: adding 2^23 before the arithmetic shift by
    // 24 rounds r / 2^24 to nearest, so r = 0x1800000 gives n = 2.
    const __m128i n = _mm_srai_epi32(_mm_add_epi32(r, constant(0x800000)), 24);
    const __m128d halfPi = _mm_set1_pd(0x1.921FB54442D18p0);
    // The subtraction is done in double so the reduced argument keeps more bits than a float
    // could.
    const __m128d reducedLo = _mm_sub_pd(lo, _mm_mul_pd(_mm_cvtepi32_pd(n), halfPi));
    const __m128d reducedHi = _mm_sub_pd(hi, _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(n, 8)), halfPi));
    // y0 is the reduced value rounded to float; y1, built next, is the part that rounding lost, so
    // y0 + y1 carries the double result into float lanes.
    const __m128 y0 = _mm_movelh_ps(_mm_cvtpd_ps(reducedLo), _mm_cvtpd_ps(reducedHi));
    const __m128d y0Lo = _mm_cvtps_pd(y0);
    const __m128d y0Hi = _mm_cvtps_pd(_mm_movehl_ps(y0, y0));
    const __m128 y1 = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(reducedLo, y0Lo)), _mm_cvtpd_ps(_mm_sub_pd(reducedHi, y0Hi)));
    const __m128i odd = _mm_and_si128(n, constant(1));
    // iy = 1 - 2 * (n & 1): n = 2 gives +1 (tan), n = 3 gives -1 (the cotangent form).
    const __m128 iy = _mm_cvtepi32_ps(_mm_sub_epi32(constant(1), _mm_slli_epi32(odd, 1)));

    // For small lanes the raw argument, a zero tail and iy = +1 are chosen, so the kernel returns
    // plain tan.
    const __m128 kx = select(small, x, y0);
    const __m128 ky = select(small, _mm_setzero_ps(), y1);
    const __m128 kiy = select(small, constant(1.0f), iy);
    const __m128 result = tanKernel4(kx, ky, kiy, missed);

    // out may be in: the arguments of the lanes left to the scalar function are kept.
    alignas(16) float args[4];
    // The arguments are saved before out is written, because out may alias in and the scalar
    // fallback needs the original values.
    _mm_store_ps(args, x);
    _mm_storeu_ps(out, result);
    // Each set bit of the mask marks a lane whose vector result is replaced by the scalar tan.
    const int missedLanes = _mm_movemask_ps(_mm_castsi128_ps(missed));
    if (missedLanes != 0)
        for (int lane = 0; lane < 4; ++lane)
            if ((missedLanes & (1 << lane)) != 0)
                out[lane] = tan(args[lane]);
}


    #if ZORV_EXACT_AVX2
        #pragma GCC push_options
        #pragma GCC target("avx2")
// The same lanes eight at a time, for processors with AVX2.
namespace avx
{
// Bitwise select: each bit comes from a where the mask bit is set, otherwise from b, so the mask
// must be all ones or all zeros per lane.
inline __m256 select(__m256 mask, __m256 a, __m256 b) noexcept
{
    return _mm256_or_ps(_mm256_and_ps(mask, a), _mm256_andnot_ps(mask, b));
}

inline __m256i select(__m256i mask, __m256i a, __m256i b) noexcept
{
    return _mm256_or_si256(_mm256_and_si256(mask, a), _mm256_andnot_si256(mask, b));
}

inline __m256 constant(float v) noexcept { return _mm256_set1_ps(v); }
inline __m256i constant(int32_t v) noexcept { return _mm256_set1_epi32(v); }
inline __m256 cmpLess(__m256 a, __m256 b) noexcept { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
inline __m256 cmpGreater(__m256 a, __m256 b) noexcept { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
// AVX2 has only a greater-than integer compare, so a < b is written as b > a.
inline __m256i cmpLessInt(__m256i a, __m256i b) noexcept { return _mm256_cmpgt_epi32(b, a); }

// a >= b is expressed as a > b - 1; it holds only while b - 1 does not wrap, which is true for the
// magnitudes passed here.
inline __m256i atLeast(__m256i a, int32_t b) noexcept
{
    return _mm256_cmpgt_epi32(a, _mm256_set1_epi32(b - 1));
}

// Places k + 127 in the exponent field with a zero significand, giving 2^k; e.g. k = -3 gives
// exponent field 124, the float 0.125.
inline __m256 twoPow(__m256i k) noexcept
{
    return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(k, _mm256_set1_epi32(127)), 23));
}

// Eight-lane form of the expm1 in the header: k is chosen per lane, x is reduced by k times a
// two-part multiplier, a rational approximation gives e, and the result for each k range is built
// separately and then selected.
__m256 expm1Lanes(__m256 x) noexcept
{
    const __m256 one = constant(1.0f);
    const __m256i hx = _mm256_and_si256(_mm256_castps_si256(x), constant(0x7fffffff));
    const __m256 negative = cmpLess(x, _mm256_setzero_ps());

    // k = 0 below 0.5 ln 2, +-1 below 1.5 ln 2, else rounded x / ln 2.
    const __m256i reduce = _mm256_cmpgt_epi32(hx, constant(0x3eb17218));
    // Reduced lanes below the nearOne bound take k = +-1 directly, without the rounded multiply.
    const __m256i nearOne = cmpLessInt(hx, constant(0x3F851592));
    const __m256 half = select(negative, constant(-0.5f), constant(0.5f));
    // Adding +-0.5 before the truncating conversion rounds the quotient to nearest away from zero;
    // e.g. 2.7 + 0.5 truncates to 3 and -2.7 - 0.5 to -3.
    const __m256i kFar = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(constant(1.4426950216e+00f), x), half));
    const __m256i kNear = select(_mm256_castps_si256(negative), constant(-1), constant(1));
    __m256i k = select(nearOne, kNear, kFar);
    // Lanes below the reduce bound get k = 0, so they take the unreduced path.
    k = _mm256_and_si256(reduce, k);

    const __m256 t = _mm256_cvtepi32_ps(k);
    // hi and lo subtract the two parts of the multiplier separately; xr = hi - lo is the reduced
    // argument.
    const __m256 hi = _mm256_sub_ps(x, _mm256_mul_ps(t, constant(6.9313812256e-01f)));
    const __m256 lo = _mm256_mul_ps(t, constant(9.0580006145e-06f));
    const __m256 reduceMask = _mm256_castsi256_ps(reduce);
    const __m256 xr = select(reduceMask, _mm256_sub_ps(hi, lo), x);
    // c is the rounding error of forming xr from hi and lo, fed back into e below; unreduced lanes
    // have no error, hence zero.
    const __m256 c = select(reduceMask, _mm256_sub_ps(_mm256_sub_ps(hi, xr), lo), _mm256_setzero_ps());

    const __m256 hfx = _mm256_mul_ps(constant(0.5f), xr);
    const __m256 hxs = _mm256_mul_ps(xr, hfx);
    __m256 r1 = _mm256_add_ps(constant(-7.9365076090e-05f), _mm256_mul_ps(hxs, _mm256_add_ps(constant(4.0082177293e-06f),
                                                                                       _mm256_mul_ps(hxs, constant(-2.0109921195e-07f)))));
    r1 = _mm256_add_ps(constant(1.5873016091e-03f), _mm256_mul_ps(hxs, r1));
    r1 = _mm256_add_ps(constant(-3.3333335072e-02f), _mm256_mul_ps(hxs, r1));
    r1 = _mm256_add_ps(one, _mm256_mul_ps(hxs, r1));
    const __m256 tt = _mm256_sub_ps(constant(3.0f), _mm256_mul_ps(r1, hfx));
    // e is the correction term of the rational approximation of expm1 on the reduced argument.
    __m256 e = _mm256_mul_ps(hxs, _mm256_div_ps(_mm256_sub_ps(r1, tt), _mm256_sub_ps(constant(6.0f), _mm256_mul_ps(xr, tt))));

    // k = 0
    const __m256 resultZero = _mm256_sub_ps(xr, _mm256_sub_ps(_mm256_mul_ps(xr, e), hxs));

    // From here e also folds in the reduction error c; the k = 0 result above was taken before
    // this, since it has no reduction error.
    e = _mm256_sub_ps(_mm256_mul_ps(xr, _mm256_sub_ps(e, c)), c);
    e = _mm256_sub_ps(e, hxs);
    // k = -1
    const __m256 resultMinusOne = _mm256_sub_ps(_mm256_mul_ps(constant(0.5f), _mm256_sub_ps(xr, e)), constant(0.5f));
    // k = 1
    const __m256 resultOne = select(cmpLess(xr, constant(-0.25f)),
                                    _mm256_mul_ps(constant(-2.0f), _mm256_sub_ps(e, _mm256_add_ps(xr, constant(0.5f)))),
                                    _mm256_add_ps(one, _mm256_mul_ps(constant(2.0f), _mm256_sub_ps(xr, e))));
    // Adding k << 23 to a float's bit pattern adds k to its exponent, scaling by 2^k without a
    // multiply, valid while the result stays normal.
    const __m256i exponentStep = _mm256_slli_epi32(k, 23);
    // k <= -2
    const __m256 yLow = _mm256_sub_ps(one, _mm256_sub_ps(e, xr));
    // For k <= -2 the result is 2^k(1 + xr - e) - 1, scaling first and subtracting one afterwards.
    const __m256 resultLow =
        _mm256_sub_ps(_mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(yLow), exponentStep)), one);
    // 2 <= k < 23: t = 1 - 2^-k
    const __m256 yMid = _mm256_sub_ps(_mm256_sub_ps(one, twoPow(_mm256_sub_epi32(_mm256_setzero_si256(), k))), _mm256_sub_ps(e, xr));
    const __m256 resultMid = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(yMid), exponentStep));
    // 23 <= k <= 56: t = 2^-k
    const __m256 yHigh = _mm256_add_ps(_mm256_sub_ps(xr, _mm256_add_ps(e, twoPow(_mm256_sub_epi32(_mm256_setzero_si256(), k)))), one);
    const __m256 resultHigh = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(yHigh), exponentStep));

    // Later selects override earlier ones, so k = 0, -1 and 1 win over the range cases; e.g. k =
    // 30 keeps resultHigh, k = 5 resultMid, k = -3 resultLow.
    __m256 result = select(_mm256_castsi256_ps(cmpLessInt(k, constant(23))), resultMid, resultHigh);
    result = select(_mm256_castsi256_ps(cmpLessInt(k, constant(-1))), resultLow, result);
    result = select(_mm256_castsi256_ps(_mm256_cmpeq_epi32(k, constant(1))), resultOne, result);
    result = select(_mm256_castsi256_ps(_mm256_cmpeq_epi32(k, constant(-1))), resultMinusOne, result);
    result = select(_mm256_castsi256_ps(_mm256_cmpeq_epi32(k, _mm256_setzero_si256())), resultZero, result);
    return result;
}
// tanh of eight lanes.
__m256 tanh8(__m256 x) noexcept
{
        // Eight-lane form of tanh4 in the header.
        const __m256i ix = _mm256_and_si256(_mm256_castps_si256(x), constant(0x7fffffff));

    // Lanes below 2^-24, or at 27 ln 2 / 2 and beyond (where the scalar path says best
    // that tanh is +-1), and non-finite lanes are taken by the scalar function afterwards.
    const __m256i covered =
        _mm256_and_si256(atLeast(ix, 0x33800000), cmpLessInt(ix, constant(0x4115b844)));
    // Bit i of coveredLanes is set where lane i lies in the handled range; 0xff means every lane.
    const int coveredLanes = _mm256_movemask_ps(_mm256_castsi256_ps(covered));

    const __m256 ax = _mm256_castsi256_ps(ix);
    const __m256 big = _mm256_castsi256_ps(atLeast(ix, 0x3f800000));
    // big lanes use expm1(2|x|), others expm1(-2|x|), so t stays in the range its formula below
    // needs.
    const __m256 arg = select(big, _mm256_mul_ps(constant(2.0f), ax), _mm256_mul_ps(constant(-2.0f), ax));
    const __m256 t = expm1Lanes(arg);
    const __m256 tPlusTwo = _mm256_add_ps(t, constant(2.0f));
    // With t = expm1(2|x|), tanh|x| = 1 - 2 / (t + 2); with t = expm1(-2|x|) it is -t / (t + 2).
    const __m256 zBig = _mm256_sub_ps(constant(1.0f), _mm256_div_ps(constant(2.0f), tPlusTwo));
    const __m256 signBit = _mm256_castsi256_ps(constant(static_cast<int32_t>(0x80000000u)));
    const __m256 zSmall = _mm256_div_ps(_mm256_xor_ps(t, signBit), tPlusTwo);
    const __m256 z = select(big, zBig, zSmall);
    // tanh is odd, so the sign bit of x is XOR-ed onto the magnitude result.
    __m256 result = _mm256_xor_ps(z, _mm256_and_ps(x, signBit));
    if (coveredLanes != 0xff)
    {
        alignas(32) float in[8];
        alignas(32) float out[8];
        _mm256_store_ps(in, x);
        _mm256_store_ps(out, result);
        // Only uncovered lanes are overwritten with the scalar tanh; covered lanes keep the vector
        // result.
        for (int lane = 0; lane < 8; ++lane)
            if ((coveredLanes & (1 << lane)) == 0)
                out[lane] = tanh(in[lane]);
        result = _mm256_load_ps(out);
    }
    return result;
}


// The tan kernel for eight lanes of (x, y, iy); lanes it cannot take are flagged in 'missed'.
__m256 tanKernel8(__m256 x, __m256 y, __m256 iy, __m256i& missed) noexcept
{
    // Eight-lane form of tanKernel4, with the same steps and the same missed-mask rules.
    const __m256i hx = _mm256_castps_si256(x);
    const __m256i ix = _mm256_and_si256(hx, constant(0x7fffffff));
    missed = _mm256_or_si256(missed, cmpLessInt(ix, constant(0x39000000))); // |x| < 2^-13

    const __m256 big = _mm256_castsi256_ps(atLeast(ix, 0x3f2ca140)); // |x| >= 0.6744
    const __m256 signBit = _mm256_castsi256_ps(constant(static_cast<int32_t>(0x80000000u)));
    const __m256 negative = _mm256_castsi256_ps(cmpLessInt(hx, _mm256_setzero_si256()));
    const __m256 flip = _mm256_and_ps(_mm256_and_ps(big, negative), signBit);
    const __m256 xf = _mm256_xor_ps(x, flip);
    const __m256 yf = _mm256_xor_ps(y, flip);
    const __m256 xBig = _mm256_add_ps(_mm256_sub_ps(constant(7.8539812565e-01f), xf),
                                   _mm256_sub_ps(constant(3.7748947079e-08f), yf));
    const __m256i tiny = cmpLessInt(_mm256_and_si256(_mm256_castps_si256(xBig), constant(0x7fffffff)),
                                         constant(0x39000000)); // |x| < 2^-13 after the fold
    missed = _mm256_or_si256(missed, _mm256_and_si256(_mm256_castps_si256(big), tiny));
    const __m256 xs = select(big, xBig, x);
    const __m256 ys = select(big, _mm256_setzero_ps(), y);

    const __m256 z = _mm256_mul_ps(xs, xs);
    const __m256 w = _mm256_mul_ps(z, z);
    auto step = [&](float c, __m256 acc) { return _mm256_add_ps(constant(c), _mm256_mul_ps(w, acc)); };
    __m256 r = step(7.8179444245e-05f, constant(-1.8558637748e-05f)); // T9 + w T11
    r = step(5.8804126456e-04f, r);                                    // T7
    r = step(3.5920790397e-03f, r);                                    // T5
    r = step(2.1869488060e-02f, r);                                    // T3
    r = step(1.3333334029e-01f, r);                                    // T1
    __m256 v = step(7.1407252108e-05f, constant(2.5907305826e-05f));  // T10 + w T12
    v = step(2.4646313977e-04f, v);                                    // T8
    v = step(1.4562094584e-03f, v);                                    // T6
    v = step(8.8632395491e-03f, v);                                    // T4
    v = step(5.3968254477e-02f, v);                                    // T2
    v = _mm256_mul_ps(z, v);
    const __m256 s = _mm256_mul_ps(z, xs);
    r = _mm256_add_ps(ys, _mm256_mul_ps(z, _mm256_add_ps(_mm256_mul_ps(s, _mm256_add_ps(r, v)), ys)));
    r = _mm256_add_ps(r, _mm256_mul_ps(constant(3.3333334327e-01f), s));
    const __m256 sum = _mm256_add_ps(xs, r);

    // |x| >= 0.6744: sign(x) * (iy - 2 (x - (w^2 / (w + iy) - r)))
    const __m256 folded = _mm256_sub_ps(
        iy, _mm256_mul_ps(constant(2.0f),
                       _mm256_sub_ps(xs, _mm256_sub_ps(_mm256_div_ps(_mm256_mul_ps(sum, sum), _mm256_add_ps(sum, iy)), r))));
    const __m256 bigResult = _mm256_xor_ps(folded, _mm256_and_ps(negative, signBit));

    // Small |x| with iy = -1: -1 / (x + r), computed accurately.
    const __m256 highMask = _mm256_castsi256_ps(constant(static_cast<int32_t>(0xfffff000u)));
    const __m256 zz = _mm256_and_ps(sum, highMask);
    const __m256 vv = _mm256_sub_ps(r, _mm256_sub_ps(zz, xs));
    const __m256 a = _mm256_div_ps(constant(-1.0f), sum);
    const __m256 t = _mm256_and_ps(a, highMask);
    const __m256 ss = _mm256_add_ps(constant(1.0f), _mm256_mul_ps(t, zz));
    const __m256 cotangent = _mm256_add_ps(t, _mm256_mul_ps(a, _mm256_add_ps(ss, _mm256_mul_ps(t, vv))));

    const __m256 plainTan = cmpGreater(iy, _mm256_setzero_ps());
    return select(big, bigResult, select(plainTan, sum, cotangent));
}

// Eight-lane form of tan4: reduction in double four lanes at a time, then the kernel, then scalar
// tan for flagged lanes; out may equal in.
void tan8(const float* in, float* out) noexcept
{
    const __m256 x = _mm256_loadu_ps(in);
    const __m256i ix = _mm256_and_si256(_mm256_castps_si256(x), constant(0x7fffffff));
    __m256i missed = _mm256_xor_si256(cmpLessInt(ix, constant(0x42f00000)), constant(-1)); // |x| >= 120, nan
    const __m256 small = _mm256_castsi256_ps(cmpLessInt(ix, constant(0x3f490fdb)));      // |x| ~< pi/4

    // The quadrant reduction in double precision, four lanes at a time.
    const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(x));
    const __m256d hi = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
    const __m256d scale = _mm256_set1_pd(0x1.45F306DC9C883p+23);
    const __m128i rLo = _mm256_cvttpd_epi32(_mm256_mul_pd(lo, scale));
    const __m128i rHi = _mm256_cvttpd_epi32(_mm256_mul_pd(hi, scale));
    // rLo holds lanes 0 to 3 and rHi lanes 4 to 7, so _mm256_set_m128i takes the high half first.
    const __m256i r = _mm256_set_m128i(rHi, rLo);
    const __m256i n = _mm256_srai_epi32(_mm256_add_epi32(r, constant(0x800000)), 24);
    const __m256d halfPi = _mm256_set1_pd(0x1.921FB54442D18p0);
    const __m256d reducedLo = _mm256_sub_pd(lo, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(n)), halfPi));
    const __m256d reducedHi = _mm256_sub_pd(hi, _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(n, 1)), halfPi));
    const __m128 y0Lo = _mm256_cvtpd_ps(reducedLo);
    const __m128 y0Hi = _mm256_cvtpd_ps(reducedHi);
    // y0 and y1 split each double reduced value into a float head and the float remainder, as in
    // tan4.
    const __m256 y0 = _mm256_set_m128(y0Hi, y0Lo);
    const __m256 y1 = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_sub_pd(reducedHi, _mm256_cvtps_pd(y0Hi))),
                                      _mm256_cvtpd_ps(_mm256_sub_pd(reducedLo, _mm256_cvtps_pd(y0Lo))));
    const __m256i odd = _mm256_and_si256(n, constant(1));
    const __m256 iy = _mm256_cvtepi32_ps(_mm256_sub_epi32(constant(1), _mm256_slli_epi32(odd, 1)));

    const __m256 kx = select(small, x, y0);
    const __m256 ky = select(small, _mm256_setzero_ps(), y1);
    const __m256 kiy = select(small, constant(1.0f), iy);
    const __m256 result = tanKernel8(kx, ky, kiy, missed);

    // out may be in: the arguments of the lanes left to the scalar function are kept.
    alignas(32) float args[8];
    // The arguments are stored before out is written because out may alias in.
    _mm256_store_ps(args, x);
    _mm256_storeu_ps(out, result);
    const int missedLanes = _mm256_movemask_ps(_mm256_castsi256_ps(missed));
    if (missedLanes != 0)
        for (int lane = 0; lane < 8; ++lane)
            if ((missedLanes & (1 << lane)) != 0)
                out[lane] = tan(args[lane]);
}

// Packs a into the low four lanes and b into the high four, runs tanh8 once, and splits the result
// back.
void tanhPair(__m128& a, __m128& b) noexcept
{
    const __m256 r = tanh8(_mm256_set_m128(b, a));
    a = _mm256_castps256_ps128(r);
    b = _mm256_extractf128_ps(r, 1);
}
} // namespace avx
        #pragma GCC pop_options
    #endif

    #if ZORV_EXACT_FMA
namespace
{
// Computes 2^(-3y), which equals 0.125^y, for four inputs, two lanes per pass in double.
__attribute__((target("fma"))) void pow0125Fma(const float* in, float* out) noexcept
{
    // Adding then subtracting shift rounds xd to the grid the shift fixes; ki keeps the rounded
    // value's bit pattern for the table lookup and the exponent.
    const __m128d shift = _mm_set1_pd(0x1.8p+52 / 32);
    for (int half = 0; half < 2; ++half)
    {
        // Each pass loads two floats, widens them to double and multiplies by -3.
        const __m128d xd = _mm_mul_pd(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(
                                          reinterpret_cast<const __m128i*>(in + 2 * half)))),
                                      _mm_set1_pd(-3.0));
        __m128d kd = _mm_add_pd(xd, shift);
        const __m128i ki = _mm_castpd_si128(kd);
        kd = _mm_sub_pd(kd, shift);
        // r is what the rounding left over; the polynomial below approximates the power for this
        // small remainder.
        const __m128d r = _mm_sub_pd(xd, kd);
        alignas(16) uint64_t k[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), ki);
        // The low five bits of k pick a table entry; the rest, shifted into the exponent field of
        // the double, scales that entry, giving s.
        const __m128i t = _mm_add_epi64(_mm_set_epi64x(static_cast<int64_t>(exact::exp2Table[k[1] % 32]),
                                                       static_cast<int64_t>(exact::exp2Table[k[0] % 32])),
                                        _mm_slli_epi64(ki, 52 - 5));
        const __m128d s = _mm_castsi128_pd(t);
        // p = 1 + c1 r + (c2 + c3 r) r^2, evaluated with fused multiply-adds; the result is p * s,
        // rounded to float.
        const __m128d z = _mm_fmadd_pd(_mm_set1_pd(0x1.c6af84b912394p-5), r, _mm_set1_pd(0x1.ebfce50fac4f3p-3));
        const __m128d r2 = _mm_mul_pd(r, r);
        __m128d p = _mm_fmadd_pd(_mm_set1_pd(0x1.62e42ff0c52d6p-1), r, _mm_set1_pd(1.0));
        p = _mm_fmadd_pd(z, r2, p);
        // Two floats are written per pass, into out[2 * half] and out[2 * half + 1].
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * half), _mm_cvtpd_ps(_mm_mul_pd(p, s)));
    }
}

// Evaluated once during static initialisation; every later call reads the stored flag.
const bool hasFma = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();

const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
} // namespace
    #endif

// Uses the eight-lane path when AVX2 is present, otherwise two four-lane calls; a and b are
// replaced in place.
void tanhPair(__m128& a, __m128& b) noexcept
{
    #if ZORV_EXACT_AVX2
    // hasAvx2 exists only when ZORV_EXACT_AVX2 is set, so the check is compiled out along with the
    // AVX2 code.
    if (hasAvx2)
    {
        avx::tanhPair(a, b);
        return;
    }
    #endif
    a = tanh4(a);
    b = tanh4(b);
}

// Runs blocks of eight while eight remain, then blocks of four, then one at a time; e.g. count =
// 13 with AVX2 gives one eight-block, one four-block and one scalar call.
void tanSpan(float* x, int count) noexcept
{
    int i = 0;
    #if ZORV_EXACT_AVX2
    if (hasAvx2)
        for (; i + 8 <= count; i += 8)
            avx::tan8(x + i, x + i);
    #endif
    // i carries over from the eight-lane loop, so no element is processed twice.
    for (; i + 4 <= count; i += 4)
        tan4(x + i, x + i);
    for (; i < count; ++i)
        x[i] = tan(x[i]);
}

// Blocks of four go through pow0125x4, which itself may fall back to scalar; the last count % 4
// values go straight to the scalar function.
void pow0125Span(float* y, int count) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        pow0125x4(y + i, y + i);
    for (; i < count; ++i)
        y[i] = pow0125(y[i]);
}

// A block takes the FMA path only when the processor has FMA and all four inputs qualify;
// otherwise each lane goes through the scalar function.
void pow0125x4(const float* in, float* out) noexcept
{
    #if ZORV_EXACT_FMA
    // The fast path covers 0 < y <= 1; 0 and anything else go through the scalar function.
    const __m128 y = _mm_loadu_ps(in);
    // NaN lanes fail both compares, so they also leave the block on the scalar path.
    const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(y, _mm_setzero_ps()), _mm_cmple_ps(y, constant(1.0f)));
    if (hasFma && _mm_movemask_ps(inside) == 0xf)
    {
        pow0125Fma(in, out);
        return;
    }
    #endif
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = pow0125(in[lane]);
}
#else
// Scalar fallbacks when SSE2 is not available: each value goes through the scalar function in
// order.
void tan4(const float* in, float* out) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = tan(in[lane]);
}

void pow0125x4(const float* in, float* out) noexcept
{
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = pow0125(in[lane]);
}

void tanSpan(float* x, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        x[i] = tan(x[i]);
}

void pow0125Span(float* y, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        y[i] = pow0125(y[i]);
}
#endif
} // namespace exact
