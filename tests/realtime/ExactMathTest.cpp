#include "ExactMathSimd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// The voices' inline tanh, tan and powf(0.125, y) must give the C library's bits for
// every argument, or the engine's output would drift from what it was. Each is
// compared with the library over a dense sweep of bit patterns across its range and
// around every branch threshold of the library's algorithm (checked exhaustively by
// hand on this platform; the sweep keeps that true in every build).
namespace
{
struct Mismatch
{
    int64_t count = 0;
    float firstArgument = 0;
};

Mismatch compare(uint32_t from, uint32_t to, uint32_t stride, const std::function<float(float)>& ours,
                 const std::function<float(float)>& library)
{
    Mismatch m;
    for (uint64_t bits = from; bits <= to; bits += stride)
    {
        const float x = exact::floatOf(static_cast<uint32_t>(bits));
        const float a = ours(x);
        const float b = library(x);
        if (exact::bitsOf(a) != exact::bitsOf(b) && ! (std::isnan(a) && std::isnan(b)) && m.count++ == 0)
            m.firstArgument = x;
    }
    return m;
}

// Bit patterns 64 either side of each threshold, in both signs.
Mismatch compareAround(const std::vector<uint32_t>& thresholds, const std::function<float(float)>& ours,
                       const std::function<float(float)>& library)
{
    Mismatch total;
    for (const uint32_t t : thresholds)
        for (const uint32_t sign : {0u, 0x80000000u})
        {
            const auto m = compare((t - 64) | sign, (t + 64) | sign, 1, ours, library);
            if (m.count > 0 && total.count == 0)
                total.firstArgument = m.firstArgument;
            total.count += m.count;
        }
    return total;
}
} // namespace

TEST(ExactMath, TanhMatchesTheLibraryBitForBit)
{
    const auto ours = [](float x) { return exact::tanh(x); };
    const auto library = [](float x) { return std::tanh(x); };
    auto m = compare(0, 0xffffffffu, 997, ours, library);
    EXPECT_EQ(m.count, 0) << "first at " << m.firstArgument;
    // |x| of 2^-55, 2^-25 / 2, 0.5 ln 2 / 2, 1, 1.5 ln 2 / 2, 27 ln 2 / 2, 22
    m = compareAround({0x24000000u, 0x32800000u, 0x3e317218u, 0x3f800000u, 0x3f051592u, 0x4115b844u, 0x41b00000u},
                      ours, library);
    EXPECT_EQ(m.count, 0) << "first at " << m.firstArgument;
}

TEST(ExactMath, RoundMatchesTheLibraryBitForBit)
{
    const auto ours = [](float x) { return exact::round(x); };
    const auto library = [](float x) { return std::round(x); };
    auto m = compare(0, 0xffffffffu, 211, ours, library);
    EXPECT_EQ(m.count, 0) << "first at " << m.firstArgument;
    // 0.5, 1 and 2^23, and the halves between integers near them.
    m = compareAround({0x3f000000u, 0x3f800000u, 0x4b000000u, 0x3fc00000u, 0x4a800001u}, ours, library);
    EXPECT_EQ(m.count, 0) << "first at " << m.firstArgument;
}

TEST(ExactMath, TanMatchesTheLibraryBitForBit)
{
    const auto ours = [](float x) { return exact::tan(x); };
    const auto library = [](float x) { return std::tan(x); };
    auto m = compare(0, 0xffffffffu, 1009, ours, library);
    EXPECT_EQ(m.count, 0) << "first at " << m.firstArgument;
    // The range the filters use, densely.
    m = compare(0x3a000000u, 0x3fc00000u, 37, ours, library);
    EXPECT_EQ(m.count, 0) << "first at " << m.firstArgument;
    // 2^-13, 0.6744, pi / 4, 120
    m = compareAround({0x39000000u, 0x3f2ca140u, 0x3f490fdau, 0x42f00000u}, ours, library);
    EXPECT_EQ(m.count, 0) << "first at " << m.firstArgument;
}

TEST(ExactMath, PowOfAnEighthMatchesTheLibraryBitForBit)
{
    const auto ours = [](float y) { return exact::pow0125(y); };
    const auto library = [](float y) { return std::pow(0.125f, y); };
    auto m = compare(0, 0x3f800000u, 53, ours, library);
    EXPECT_EQ(m.count, 0) << "first at " << m.firstArgument;
    // Outside 0..1 the library itself answers.
    m = compare(0x3f800001u, 0xffffffffu, 100003, ours, library);
    EXPECT_EQ(m.count, 0) << "first at " << m.firstArgument;
}

// The four-lane versions, lane by lane, with arguments mixed across the paths of the
// algorithm and written in place as the voices use them.
TEST(ExactMath, FourLaneVersionsMatchTheLibraryInEveryLane)
{
    struct Row
    {
        const char* name;
        void (*four)(const float*, float*);
        float (*library)(float);
        uint32_t from, to; // argument bit patterns
        bool bothSigns;
    };
    const Row rows[] = {
        {"tanh", [](const float* in, float* out) { exact::tanh4(in, out); }, [](float x) { return std::tanh(x); },
         0u, 0xffffffffu, false},
        {"tan", exact::tan4, [](float x) { return std::tan(x); }, 0u, 0x43000000u, true},
        {"tan of the filters' range", exact::tan4, [](float x) { return std::tan(x); }, 0x3a000000u, 0x3fc00000u,
         false},
        {"pow 0.125", exact::pow0125x4, [](float y) { return std::pow(0.125f, y); }, 0u, 0x3f800000u, false},
    };
    for (const auto& row : rows)
    {
        uint32_t rng = 7;
        int64_t mismatches = 0;
        for (int n = 0; n < 300000; ++n)
        {
            float lanes[4];
            float expected[4];
            for (int l = 0; l < 4; ++l)
            {
                rng = rng * 1664525u + 1013904223u;
                const uint64_t span = static_cast<uint64_t>(row.to) - row.from + 1;
                uint32_t bits = static_cast<uint32_t>(row.from + (static_cast<uint64_t>(rng) * 2654435761u) % span);
                if (row.bothSigns && (rng & 1) != 0)
                    bits |= 0x80000000u;
                lanes[l] = exact::floatOf(bits);
                expected[l] = row.library(lanes[l]);
            }
            row.four(lanes, lanes);
            for (int l = 0; l < 4; ++l)
                if (exact::bitsOf(lanes[l]) != exact::bitsOf(expected[l]) && ! (std::isnan(lanes[l]) && std::isnan(expected[l])))
                    ++mismatches;
        }
        EXPECT_EQ(mismatches, 0) << row.name;
    }
}

#if ZORV_EXACT_SSE2
// The comb's pair of vectors (eight lanes at once where the processor has AVX2).
TEST(ExactMath, TanhOfAPairMatchesTheLibraryInEveryLane)
{
    uint32_t rng = 11;
    int64_t mismatches = 0;
    for (int n = 0; n < 400000; ++n)
    {
        float lanes[8];
        for (float& lane : lanes)
        {
            rng = rng * 1664525u + 1013904223u;
            // Half the lanes in the range the comb feeds it, half anywhere.
            lane = (rng & 1) != 0 ? exact::floatOf(rng) : static_cast<float>(rng >> 8) / 16777216.0f * 8.0f - 4.0f;
        }
        __m128 a = _mm_loadu_ps(lanes);
        __m128 b = _mm_loadu_ps(lanes + 4);
        exact::tanhPair(a, b);
        float out[8];
        _mm_storeu_ps(out, a);
        _mm_storeu_ps(out + 4, b);
        for (int l = 0; l < 8; ++l)
        {
            const float expected = std::tanh(lanes[l]);
            if (exact::bitsOf(out[l]) != exact::bitsOf(expected) && ! (std::isnan(out[l]) && std::isnan(expected)))
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
}
#endif

// Whole arrays in place, as the filters take a stretch: eight, four and one at a time.
TEST(ExactMath, SpansMatchTheLibraryInEveryValue)
{
    uint32_t rng = 3;
    int64_t tanMismatches = 0;
    int64_t powMismatches = 0;
    for (int n = 0; n < 20000; ++n)
    {
        float x[61];
        float y[61];
        float tanExpected[61];
        float powExpected[61];
        for (int i = 0; i < 61; ++i)
        {
            rng = rng * 1664525u + 1013904223u;
            x[i] = static_cast<float>(rng >> 8) / 16777216.0f * 3.0f - 1.5f;
            y[i] = static_cast<float>(rng & 0xffffff) / 16777216.0f;
            tanExpected[i] = std::tan(x[i]);
            powExpected[i] = std::pow(0.125f, y[i]);
        }
        exact::tanSpan(x, 61);
        exact::pow0125Span(y, 61);
        for (int i = 0; i < 61; ++i)
        {
            tanMismatches += exact::bitsOf(x[i]) != exact::bitsOf(tanExpected[i]);
            powMismatches += exact::bitsOf(y[i]) != exact::bitsOf(powExpected[i]);
        }
    }
    EXPECT_EQ(tanMismatches, 0);
    EXPECT_EQ(powMismatches, 0);
}
