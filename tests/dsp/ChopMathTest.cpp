/*
 * Pins the chop placement helpers to exact numbers, so that a change to their arithmetic shows
 * here before the engine and the displays stop agreeing. Each test feeds chosen inputs, including
 * negative chop indices, zero or negative side counts and doubles far outside the int64 range, and
 * compares against exact values or tight bounds.
 */
#include "ChopMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

// The chop placement functions, on the numbers the engine and the displays must agree on.

TEST(ChopMath, FloorDivisionAndModuloRoundTowardsMinusInfinity)
{
    struct Case
    {
        int64_t a, b, quotient, remainder;
    };
    // Unlike C++ truncation, -5 / 4 gives quotient -2 and remainder 3 rather than -1 and -1, so in
    // every case the remainder lies in [0, b).
    const Case cases[] = {
        {7, 4, 1, 3}, {8, 4, 2, 0}, {-1, 4, -1, 3}, {-4, 4, -1, 0}, {-5, 4, -2, 3}, {0, 1, 0, 0}, {-1, 1, -1, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(chop::floorDiv(c.a, c.b), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(chop::floorMod(c.a, c.b), c.remainder) << c.a << " mod " << c.b;
    }
}

TEST(ChopMath, HashValues)
{
    EXPECT_EQ(lowbias32(0), 0u);
    EXPECT_EQ(lowbias32(1), 0x688990C0u);

    // The result is 24 hash bits times 2^-24, so it is exactly representable and lies in [0, 1),
    // which is why plain equality is tested.
    EXPECT_EQ(unitHash(11, 0), 6702231 * 0x1p-24f);
    EXPECT_NEAR(unitHash(11, 0), 0.39948410f, 1e-7f);
    // The seed that shapeSeed(99, 3) yields, written out as sum plus three steps.
    const uint32_t shape4Dejavu = 99u + 3u * 0x9E3779B9u;
    EXPECT_EQ(unitHash(shape4Dejavu, 1000000008), 2004975 * 0x1p-24f);
    EXPECT_NEAR(unitHash(37, 1), 0.0927213f, 1e-7f);

    // A negative key hashes the low 32 bits of its two's-complement product.
    const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(int64_t(-5)) * 0x9E3779B1ull);
    // The expected value spells out the whole chain: the seed is hashed, XORed with the low word
    // of the key product, hashed again, masked to 24 bits and scaled.
    EXPECT_EQ(unitHash(11, -5), static_cast<float>(lowbias32(lowbias32(11) ^ low) & 0xFFFFFF) * 0x1p-24f);
}

TEST(ChopMath, SeedsStepPerShape)
{
    EXPECT_EQ(chop::shapeSeed(11, 0), 11u);
    EXPECT_EQ(chop::shapeSeed(11, 1), 0x9E3779C4u);
    EXPECT_EQ(chop::shapeSeed(99, 1), 0x9E377A1Cu);
    // Subtracting three times this constant equals adding three steps modulo 2^32, as unsigned
    // wrap-around makes both the same.
    EXPECT_EQ(chop::shapeSeed(23, 3), 23u - 3u * 0x61C88647u);
}

TEST(ChopMath, EffectiveChaos)
{
    // With the flag set, chaos is lifted even from zero inputs; without it, a zero second argument
    // gives zero whatever the first.
    EXPECT_EQ(effectiveChaos(0.5f, 0.2f, true), 0.550000012f);
    EXPECT_EQ(effectiveChaos(1.0f, 1.0f, false), 1.0f);
    EXPECT_EQ(effectiveChaos(0.6f, 0.0f, false), 0.0f);
    EXPECT_NEAR(effectiveChaos(0.8f, 0.1f, false), 0.4f, 1e-6f);
    EXPECT_EQ(effectiveChaos(0.0f, 0.0f, true), 0.35f);
}

TEST(ChopMath, DejavuKeys)
{
    const ChopContext loop{0.0f, 0.0f, 2, 1.0f};
    const int sides = 4;
    struct Case
    {
        int64_t k, key;
    };
    // The listed cases fit 1000000007 plus the floor modulo of k by 8 (two loops of four sides):
    // -1 folds to 7 and gives key 1000000014.
    const Case cases[] = {{9, 1000000008}, {8, 1000000007}, {4, 1000000011}, {-1, 1000000014}};
    for (const Case& c : cases)
        EXPECT_EQ(chopKey(0, c.k, sides, loop), c.key) << "k = " << c.k;

    const ChopContext noAmount{0.0f, 0.0f, 2, 0.0f};
    const ChopContext noLoop{0.0f, 0.0f, 0, 1.0f};
    for (int64_t k : {-9, -1, 0, 3, 9, 123456789})
    {
        EXPECT_EQ(chopKey(2, k, sides, noAmount), k);
        EXPECT_EQ(chopKey(2, k, sides, noLoop), k);
    }
}

TEST(ChopMath, PositionsWithGroove)
{
    const ChopContext groove{0.5f, 0.0f, 0, 0.0f};
    const int sides = 4;
    // Chops on a multiple of the side count stay put; 3 and -3 both move 0.165 later.
    EXPECT_DOUBLE_EQ(chopPosition(0, 3, sides, groove), 3.165);
    EXPECT_DOUBLE_EQ(chopPosition(0, -3, sides, groove), -2.835);
    EXPECT_EQ(chopPosition(0, 4, sides, groove), 4.0);
    EXPECT_EQ(chopPosition(1, -4, sides, groove), -4.0);

    // Chaos moves a chop by at most 0.35 either way.
    const ChopContext chaos{0.0f, 1.0f, 0, 0.0f};
    for (int64_t k = -50; k < 50; ++k)
    {
        const double t = chopPosition(3, k, sides, chaos);
        EXPECT_LE(std::abs(t - (double)k), 0.35) << k;
    }
}

TEST(ChopMath, Conditions)
{
    const int four = 4;
    struct Case
    {
        int condition;
        int64_t k;
        bool fill;
        bool holds;
    };
    const Case cases[] = {
        {1, -1, false, false}, {2, -1, false, true}, {6, -1, false, true}, {5, -1, false, false}, {1, 4, false, false},
        {2, 7, false, true},   {4, 5, false, true},  {3, 0, false, true},  {3, 3, false, true},   {3, 4, false, false},
        {7, 0, true, true},    {7, 0, false, false}, {8, 0, true, false},  {8, 0, false, true},   {9, 3, false, true},
        {0, -17, false, true}, {42, 5, false, true},
    };
    // Condition 0 and the unknown condition 42 always hold; conditions 7 and 8 follow the fill
    // flag in opposite ways.
    for (const Case& c : cases)
        EXPECT_EQ(conditionHolds(c.condition, c.k, four, c.fill), c.holds)
            << "condition " << c.condition << ", k " << c.k << ", fill " << c.fill;

    // Without corners the turn is the chop index itself.
    for (int sides : {0, -3})
    {
        EXPECT_TRUE(conditionHolds(2, 1, sides, false));
        EXPECT_FALSE(conditionHolds(2, 2, sides, false));
        EXPECT_TRUE(conditionHolds(6, -1, sides, false));
    }
}

TEST(ChopMath, NothingDropsWithoutChaos)
{
    const ChopContext calm{0.3f, 0.0f, 4, 0.5f};
    // No chaos means no drops, for every shape and index here, whatever groove, loop and amount
    // hold.
    for (int j = 0; j < 4; ++j)
        for (int64_t k = -200; k < 200; ++k)
            EXPECT_FALSE(chopDropped(j, k, 5, calm));

    // About 30 % at full chaos.
    const ChopContext wild{0.0f, 1.0f, 0, 0.0f};
    int dropped = 0;
    for (int64_t k = 0; k < 10000; ++k)
        dropped += chopDropped(1, k, 5, wild) ? 1 : 0;
    EXPECT_NEAR(dropped, 3000, 200);
}

TEST(ChopMath, PositionsBeyondInt64AreHeldInRange)
{
    // Finite values beyond the range and infinity clamp to ±2^62, NaN becomes 0, and 2^52 passes
    // unchanged.
    EXPECT_EQ(chop::toInt64(-3.0), -3);
    EXPECT_EQ(chop::toInt64(4503599627370496.0), 4503599627370496LL);
    EXPECT_EQ(chop::toInt64(1e300), int64_t(1) << 62);
    EXPECT_EQ(chop::toInt64(-1e300), -(int64_t(1) << 62));
    EXPECT_EQ(chop::toInt64(std::numeric_limits<double>::infinity()), int64_t(1) << 62);
    EXPECT_EQ(chop::toInt64(std::numeric_limits<double>::quiet_NaN()), 0);
}
