#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The three single-precision functions the voices call on every sample, written out
// inline with the very operations, constants and order of the C library's own
// float routines (glibc 2.36 on x86-64: tanhf and expm1f of fdlibm, tanf with its
// fast quadrant reduction, and powf's exp2 step for the base 0.125). Each returns the
// same bits as the library call for every argument it accepts, which the tests check
// against the library; what they save is the call, and they let the compiler
// schedule the two channels of a voice side by side. Arguments outside the covered
// range go to the library itself.
namespace exact
{
inline uint32_t bitsOf(float x) noexcept
{
    uint32_t i;
    std::memcpy(&i, &x, sizeof i);
    return i;
}

inline float floatOf(uint32_t i) noexcept
{
    float x;
    std::memcpy(&x, &i, sizeof x);
    return x;
}

inline uint64_t bitsOf(double x) noexcept
{
    uint64_t i;
    std::memcpy(&i, &x, sizeof i);
    return i;
}

inline double doubleOf(uint64_t i) noexcept
{
    double x;
    std::memcpy(&x, &i, sizeof x);
    return x;
}

// Rounding to the nearest integer, halves away from zero (roundf), by the bits.
inline float round(float x) noexcept
{
    uint32_t i = bitsOf(x);
    const int e = static_cast<int>((i >> 23) & 0xff) - 0x7f;
    if (e >= 23)
        return e == 0x80 ? x + x : x; // infinite or NaN, else already integral
    if (e < 0)
        return floatOf((i & 0x80000000u) | (e == -1 ? 0x3f800000u : 0u));
    const uint32_t fraction = 0x007fffffu >> e;
    if ((i & fraction) == 0)
        return x;
    i += 0x00400000u >> e;
    return floatOf(i & ~fraction);
}

// expm1f for finite |x| < 27 ln 2 with x >= -27 ln 2, the range tanh reaches.
inline float expm1Core(float x) noexcept
{
    constexpr float one = 1.0f;
    constexpr float ln2Hi = 6.9313812256e-01f;
    constexpr float ln2Lo = 9.0580006145e-06f;
    constexpr float invLn2 = 1.4426950216e+00f;
    constexpr float q1 = -3.3333335072e-02f;
    constexpr float q2 = 1.5873016091e-03f;
    constexpr float q3 = -7.9365076090e-05f;
    constexpr float q4 = 4.0082177293e-06f;
    constexpr float q5 = -2.0109921195e-07f;

    uint32_t hx = bitsOf(x);
    const uint32_t xsb = hx & 0x80000000u;
    hx &= 0x7fffffffu;

    if (hx >= 0x4195b844u) // |x| >= 27 ln 2
    {
        if (xsb != 0)
            return 1.0e-30f - one;
        return std::expm1(x);
    }

    float hi, lo, c = 0.0f;
    int32_t k;
    if (hx > 0x3eb17218u) // |x| > 0.5 ln 2
    {
        if (hx < 0x3F851592u) // and |x| < 1.5 ln 2
        {
            if (xsb == 0)
            {
                hi = x - ln2Hi;
                lo = ln2Lo;
                k = 1;
            }
            else
            {
                hi = x + ln2Hi;
                lo = -ln2Lo;
                k = -1;
            }
        }
        else
        {
            k = static_cast<int32_t>(invLn2 * x + (xsb == 0 ? 0.5f : -0.5f));
            const float t = static_cast<float>(k);
            hi = x - t * ln2Hi;
            lo = t * ln2Lo;
        }
        x = hi - lo;
        c = (hi - x) - lo;
    }
    else if (hx < 0x33000000u) // |x| < 2^-25
    {
        const float t = 1.0e+30f + x;
        return x - (t - (1.0e+30f + x));
    }
    else
        k = 0;

    const float hfx = 0.5f * x;
    const float hxs = x * hfx;
    const float r1 = one + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    float t = 3.0f - r1 * hfx;
    float e = hxs * ((r1 - t) / (6.0f - x * t));
    if (k == 0)
        return x - (x * e - hxs);

    e = (x * (e - c) - c);
    e -= hxs;
    if (k == -1)
        return 0.5f * (x - e) - 0.5f;
    if (k == 1)
    {
        if (x < -0.25f)
            return -2.0f * (e - (x + 0.5f));
        return one + 2.0f * (x - e);
    }
    float y;
    if (k <= -2 || k > 56)
    {
        y = one - (e - x);
        return floatOf(bitsOf(y) + (static_cast<uint32_t>(k) << 23)) - one;
    }
    if (k < 23)
    {
        t = floatOf(0x3f800000u - (0x1000000u >> k)); // 1 - 2^-k
        y = t - (e - x);
        return floatOf(bitsOf(y) + (static_cast<uint32_t>(k) << 23));
    }
    t = floatOf(static_cast<uint32_t>((0x7f - k) << 23)); // 2^-k
    y = x - (e + t);
    y += one;
    return floatOf(bitsOf(y) + (static_cast<uint32_t>(k) << 23));
}

inline float tanh(float x) noexcept
{
    const uint32_t jx = bitsOf(x);
    const uint32_t ix = jx & 0x7fffffffu;
    if (ix >= 0x7f800000u)
        return std::tanh(x);

    float z;
    if (ix < 0x41b00000u) // |x| < 22
    {
        if (ix == 0)
            return x;
        if (ix < 0x24000000u) // |x| < 2^-55
            return x * (1.0f + x);
        if (ix >= 0x3f800000u) // |x| >= 1
        {
            const float t = expm1Core(2.0f * std::fabs(x));
            z = 1.0f - 2.0f / (t + 2.0f);
        }
        else
        {
            const float t = expm1Core(-2.0f * std::fabs(x));
            z = -t / (t + 2.0f);
        }
    }
    else
        z = 1.0f - 1.0e-30f;
    return (jx & 0x80000000u) == 0 ? z : -z;
}

// The library's tan kernel on [-pi/4, pi/4] with a tail y, for iy = 1 (tan) or -1 (-1/tan).
inline float tanKernel(float x, float y, int iy) noexcept
{
    constexpr float one = 1.0f;
    constexpr float pio4 = 7.8539812565e-01f;
    constexpr float pio4lo = 3.7748947079e-08f;
    constexpr float t0 = 3.3333334327e-01f, t1 = 1.3333334029e-01f, t2 = 5.3968254477e-02f,
                    t3 = 2.1869488060e-02f, t4 = 8.8632395491e-03f, t5 = 3.5920790397e-03f,
                    t6 = 1.4562094584e-03f, t7 = 5.8804126456e-04f, t8 = 2.4646313977e-04f,
                    t9 = 7.8179444245e-05f, t10 = 7.1407252108e-05f, t11 = -1.8558637748e-05f,
                    t12 = 2.5907305826e-05f;

    const int32_t hx = static_cast<int32_t>(bitsOf(x));
    const int32_t ix = hx & 0x7fffffff;
    if (ix < 0x39000000) // |x| < 2^-13
    {
        if (static_cast<int>(x) == 0)
        {
            if ((ix | (iy + 1)) == 0)
                return one / std::fabs(x);
            if (iy == 1)
                return x;
            return -one / x;
        }
    }
    if (ix >= 0x3f2ca140) // |x| >= 0.6744
    {
        if (hx < 0)
        {
            x = -x;
            y = -y;
        }
        const float z = pio4 - x;
        const float w = pio4lo - y;
        x = z + w;
        y = 0.0f;
        if (std::fabs(x) < 0x1p-13f)
            return static_cast<float>((1 - ((hx >> 30) & 2)) * iy) * (1.0f - static_cast<float>(2 * iy) * x);
    }
    const float z = x * x;
    float w = z * z;
    float r = t1 + w * (t3 + w * (t5 + w * (t7 + w * (t9 + w * t11))));
    float v = z * (t2 + w * (t4 + w * (t6 + w * (t8 + w * (t10 + w * t12)))));
    const float s = z * x;
    r = y + z * (s * (r + v) + y);
    r += t0 * s;
    w = x + r;
    if (ix >= 0x3f2ca140)
    {
        v = static_cast<float>(iy);
        return static_cast<float>(1 - ((hx >> 30) & 2)) * (v - 2.0f * (x - (w * w / (w + v) - r)));
    }
    if (iy == 1)
        return w;
    float zz = floatOf(bitsOf(w) & 0xfffff000u);
    v = r - (zz - x);
    const float a = -1.0f / w;
    const float t = floatOf(bitsOf(a) & 0xfffff000u);
    const float ss = 1.0f + t * zz;
    return t + a * (ss + t * v);
}

inline float tan(float x) noexcept
{
    const uint32_t ix = bitsOf(x) & 0x7fffffffu;
    if (ix <= 0x3f490fdau) // |x| ~< pi/4
        return tanKernel(x, 0.0f, 1);
    if (ix >= 0x42f00000u) // |x| >= 120, infinities and NaN
        return std::tan(x);

    // The quadrant reduction: the inverse of pi/2 is prescaled by 2^24 so the quadrant
    // ends up in bits 24..31.
    const double dx = x;
    const double r = dx * 0x1.45F306DC9C883p+23;
    const int n = (static_cast<int32_t>(r) + 0x800000) >> 24;
    const double reduced = dx - n * 0x1.921FB54442D18p0;
    const float y0 = static_cast<float>(reduced);
    const float y1 = static_cast<float>(reduced - y0);
    return tanKernel(y0, y1, 1 - ((n & 1) << 1));
}

// The library's exp2 table, 2^(i/32) for i = 0..31, indexed by the step's low five bits.
inline constexpr uint64_t exp2Table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

// powf(0.125f, y) for 0 <= y <= 1. For this base the library's log2 step gives
// exactly -3, so the result is its exp2 step of -3y (computed there with fused
// multiply-adds).
inline float pow0125(float y) noexcept
{
    if (! (y >= 0.0f && y <= 1.0f))
        return std::pow(0.125f, y);
    if (y == 0.0f)
        return 1.0f;
    const double xd = static_cast<double>(y) * -3.0;
    constexpr double shift = 0x1.8p+52 / 32;
    double kd = xd + shift;
    const uint64_t ki = bitsOf(kd);
    kd -= shift;
    const double r = xd - kd;
    uint64_t t = exp2Table[ki % 32];
    t += ki << (52 - 5);
    const double s = doubleOf(t);
    const double z = std::fma(0x1.c6af84b912394p-5, r, 0x1.ebfce50fac4f3p-3);
    const double r2 = r * r;
    double p = std::fma(0x1.62e42ff0c52d6p-1, r, 1.0);
    p = std::fma(z, r2, p);
    return static_cast<float>(p * s);
}
} // namespace exact
