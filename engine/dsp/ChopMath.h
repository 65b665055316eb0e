#pragma once

#include "EngineSettings.h"

#include <cstdint>

// Pure functions that decide everything about one chop except when it sounds:
// where chop k of shape j lies, which key its randomness comes from, whether
// chaos drops it and whether its condition lets it through. The engine's
// scheduler and the editor's displays both call these, so what is drawn is
// what is played. No state, no allocation, safe on any thread.

namespace chop
{
// floor(a / b) and a mod b for a positive b, rounding towards minus infinity.
inline int64_t floorDiv(int64_t a, int64_t b) noexcept
{
    return a >= 0 ? a / b : -((b - a - 1) / b);
}

inline int64_t floorMod(int64_t a, int64_t b) noexcept
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

// A whole-numbered double (already floored or rounded) as int64. Converting a value
// outside int64's range is undefined, and a host may send any finite beat position:
// positions beyond 2^62 (and NaN) are held at the edge of a range in which every
// later +1, -1 and floorDiv stays defined. Nothing inside the range changes.
inline int64_t toInt64(double wholeNumber) noexcept
{
    constexpr double limit = 4611686018427387904.0; // 2^62
    if (wholeNumber < limit && wholeNumber > -limit)
        return static_cast<int64_t>(wholeNumber);
    if (wholeNumber >= limit)
        return static_cast<int64_t>(limit);
    if (wholeNumber <= -limit)
        return -static_cast<int64_t>(limit);
    return 0;
}

// The per-shape seed: base + j * 0x9E3779B9 modulo 2^32.
inline uint32_t shapeSeed(uint32_t base, int j) noexcept
{
    return base + static_cast<uint32_t>(j) * 0x9E3779B9u;
}

constexpr uint32_t jitterSeedBase = 11;
constexpr uint32_t dropSeedBase = 23;
constexpr uint32_t accentSeedBase = 37;
constexpr uint32_t dejavuSeedBase = 99;
constexpr int64_t loopedKeyBase = 1000000007;
} // namespace chop

// The four block-wide values that place chops.
struct ChopContext
{
    float svang = 0;
    float chaos = 0;
    int loopTurns = 0;
    float dejavu = 0;
};

inline uint32_t lowbias32(uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

inline float unitHash(uint32_t seed, int64_t key) noexcept
{
    const uint32_t h = lowbias32(seed) ^ (static_cast<uint32_t>(static_cast<uint64_t>(key)) * 0x9E3779B1u);
    const uint32_t v = lowbias32(h) & 0xFFFFFFu;
    return static_cast<float>(v) * 5.9604645e-08f;
}

inline float effectiveChaos(float makro, float kaos, bool fill) noexcept
{
    float c = (makro - 0.6f > 0.0f ? makro - 0.6f : 0.0f) * 1.5f;
    c = c + kaos;
    c = c + (fill ? 0.35f : 0.0f);
    if (c < 0.0f)
        return 0.0f;
    return c < 1.0f ? c : 1.0f;
}

inline int64_t chopKey(int j, int64_t k, const int& sides, const ChopContext& ctx) noexcept
{
    if (ctx.loopTurns <= 0 || ctx.dejavu <= 0.0f)
        return k;
    const int64_t d = sides > 1 ? sides : 1;
    const float u = unitHash(chop::shapeSeed(chop::dejavuSeedBase, j), k);
    if (ctx.dejavu > u)
        return chop::floorMod(k, d) + d * chop::floorMod(chop::floorDiv(k, d), ctx.loopTurns) + chop::loopedKeyBase;
    return k;
}

inline double chopPosition(int j, int64_t k, const int& sides, const ChopContext& ctx) noexcept
{
    double g = 0.0;
    if ((static_cast<uint64_t>(k) & 1u) != 0)
        g = static_cast<double>(ctx.svang) * 0.33;
    const int64_t key = chopKey(j, k, sides, ctx);
    const float u = unitHash(chop::shapeSeed(chop::jitterSeedBase, j), key);
    const float jitter = ((u - 0.5f) * ctx.chaos) * 0.7f;
    return (static_cast<double>(jitter) + g) + static_cast<double>(k);
}

inline bool chopDropped(int j, int64_t k, const int& sides, const ChopContext& ctx) noexcept
{
    return unitHash(chop::shapeSeed(chop::dropSeedBase, j), chopKey(j, k, sides, ctx)) < ctx.chaos * 0.3f;
}

inline bool conditionHolds(int condition, int64_t k, const int& sides, bool fill) noexcept
{
    const int64_t turn = chop::floorDiv(k, sides > 1 ? sides : 1);
    switch (condition)
    {
        case 1: return chop::floorMod(turn, 2) == 0;
        case 2: return chop::floorMod(turn, 2) == 1;
        case 3: return chop::floorMod(turn, 4) == 0;
        case 4: return chop::floorMod(turn, 4) == 1;
        case 5: return chop::floorMod(turn, 4) == 2;
        case 6: return chop::floorMod(turn, 4) == 3;
        case 7: return fill;
        case 8: return ! fill;
        default: return true;
    }
}
