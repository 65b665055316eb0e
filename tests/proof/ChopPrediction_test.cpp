#include "ChopPrediction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

// The displays' prediction of the chops of a turn and of the wheel's corners,
// checked on small settings whose chops can be worked out by hand.

namespace
{
using namespace prediction;

EngineSettings oneShape (int sides, float rot = 0.0f, float spin = 0.0f, int cond = 0)
{
    EngineSettings s;
    s.shapes[0].on = true;
    s.shapes[0].sides = sides;
    s.shapes[0].rot = rot;
    s.shapes[0].spin = spin;
    s.shapes[0].cond = cond;
    s.makro = 0.0f;
    return s;
}

std::vector<int> cells (const bool (&marks)[stripCells])
{
    std::vector<int> out;
    for (int c = 0; c < stripCells; ++c)
        if (marks[c])
            out.push_back (c);
    return out;
}

StripRow rowOf (const EngineSettings& s, double turnPosition, bool fill = false, const float* kickRow = nullptr)
{
    const StripPrediction p = predictStrip (s, fill, turnPosition, kickRow);
    EXPECT_TRUE (p.placeable);
    return p.rows[0];
}

using Cells = std::vector<int>;

TEST (StripPrediction, FilledCellsOfSimpleShapes)
{
    struct Case
    {
        const char* name;
        int sides;
        float rot;
        float svang;
        Cells filled;
    };
    const Case cases[] = {
        {"four corners", 4, 0.0f, 0.0f, {0, 8, 16, 24}},
        {"four corners, groove 0.5 pulls odd chops late", 4, 0.0f, 0.5f, {0, 9, 16, 25}},
        {"three corners turned by a quarter", 3, 0.25f, 0.0f, {8, 18, 29}},
        {"one corner", 1, 0.0f, 0.0f, {0}},
        {"sixteen corners", 16, 0.0f, 0.0f, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
    };
    for (const Case& c : cases)
    {
        EngineSettings s = oneShape (c.sides, c.rot);
        s.svang = c.svang;
        for (double turn : {-3.0, -1.0, 0.0, 1.0, 2.0, 7.0})
        {
            const StripRow row = rowOf (s, turn + 0.3);
            EXPECT_EQ (cells (row.filled), c.filled) << c.name << ", turn " << turn;
            EXPECT_EQ (cells (row.outlined), Cells{}) << c.name << ", turn " << turn;
        }
    }
}

TEST (StripPrediction, ConditionsFillAndOffShapes)
{
    // "1:2" sounds in even turns and is outlined in odd ones, negative turns included.
    const EngineSettings half = oneShape (4, 0.0f, 0.0f, 1);
    for (int turn = -4; turn <= 4; ++turn)
    {
        const StripRow row = rowOf (half, turn + 0.5);
        const bool even = ((turn % 2) + 2) % 2 == 0;
        EXPECT_EQ (cells (row.filled), (even ? Cells{0, 8, 16, 24} : Cells{})) << "turn " << turn;
        EXPECT_EQ (cells (row.outlined), (even ? Cells{} : Cells{0, 8, 16, 24})) << "turn " << turn;
    }

    // "FYLL" and "EJ FYLL" follow the fill flag; "GRANNE" always passes.
    struct Case
    {
        int cond;
        bool fill;
        bool sounds;
    };
    for (const Case c : {Case{7, false, false}, Case{7, true, true}, Case{8, false, true}, Case{8, true, false},
                         Case{9, false, true}, Case{9, true, true}})
    {
        EngineSettings s = oneShape (4, 0.0f, 0.0f, c.cond);
        s.makro = 0.0f;
        s.kaos = -0.35f; // cancels the chaos that fill adds, so the cells stay on the grid
        const StripRow row = rowOf (s, 0.2, c.fill);
        EXPECT_EQ (cells (c.sounds ? row.filled : row.outlined), (Cells{0, 8, 16, 24}))
            << "condition " << c.cond << ", fill " << c.fill;
    }

    EngineSettings off = oneShape (4);
    off.shapes[0].on = false;
    const StripRow row = rowOf (off, 0.2);
    EXPECT_EQ (row.numChops, 0);
    EXPECT_EQ (cells (row.filled), Cells{});
    EXPECT_EQ (cells (row.outlined), Cells{});
}

TEST (StripPrediction, DejavuLoopRepeatsTheTurnTwoBefore)
{
    EngineSettings s = oneShape (7);
    s.kaos = 0.9f;
    s.loopTurns = 2;
    s.dejavu = 1.0f;
    for (int turn = -2; turn < 8; ++turn)
    {
        const StripRow now = rowOf (s, turn + 0.1);
        const StripRow before = rowOf (s, turn - 2 + 0.1);
        EXPECT_EQ (cells (now.filled), cells (before.filled)) << "turn " << turn;
        EXPECT_EQ (cells (now.outlined), cells (before.outlined)) << "turn " << turn;
    }

    // Without the loop the jitter and the drops are drawn afresh: some turn differs.
    s.dejavu = 0.0f;
    bool anyDiffers = false;
    for (int turn = 0; turn < 8 && ! anyDiffers; ++turn)
        anyDiffers = cells (rowOf (s, turn + 2.1).filled) != cells (rowOf (s, turn + 0.1).filled);
    EXPECT_TRUE (anyDiffers);
}

TEST (StripPrediction, KickGuardUsesTheLearnedRow)
{
    EngineSettings s = oneShape (4);
    s.beatsPerTurn = 4.0;
    float row[16] = {};
    row[0] = 0.5f;

    s.kspar = true;
    StripRow guarded = rowOf (s, 3.4, false, row);
    EXPECT_EQ (cells (guarded.filled), (Cells{8, 16, 24}));
    EXPECT_EQ (cells (guarded.outlined), (Cells{0}));
    EXPECT_EQ (guarded.chops[0].fate, Fate::kickGuarded);

    row[0] = 0.45f; // the threshold itself does not guard
    EXPECT_EQ (cells (rowOf (s, 3.4, false, row).filled), (Cells{0, 8, 16, 24}));

    row[0] = 0.5f;
    s.kspar = false;
    EXPECT_EQ (cells (rowOf (s, 3.4, false, row).filled), (Cells{0, 8, 16, 24}));

    // At half a bar per turn, odd turns cover sixteenths 8..15 of the bar.
    EngineSettings half = oneShape (1);
    half.kspar = true;
    half.beatsPerTurn = 2.0;
    float second[16] = {};
    second[8] = 1.0f;
    for (int t = -3; t <= 3; ++t)
    {
        const bool odd = ((t % 2) + 2) % 2 == 1;
        const StripRow r = rowOf (half, t + 0.5, false, second);
        ASSERT_EQ (r.numChops, 1);
        EXPECT_EQ (r.chops[0].fate == Fate::kickGuarded, odd) << "turn " << t;
    }

    // A chop 0.3 sixteenths past a learned sixteenth is not guarded, 0.29 is.
    s.kspar = true;
    s.shapes[0].sides = 1;
    for (const auto& [rot, isGuarded] : {std::pair{-0.29f / 16.0f, true}, std::pair{-0.3f / 16.0f, false}})
    {
        s.shapes[0].rot = rot;
        const StripRow r = rowOf (s, 0.5, false, row);
        ASSERT_EQ (r.numChops, 1) << rot;
        EXPECT_EQ (r.chops[0].fate == Fate::kickGuarded, isGuarded) << rot;
    }
}

TEST (StripPrediction, TurnEdges)
{
    // Chop 4 of a four-corner shape lies exactly at the start of turn 1: cell 0 of
    // turn 1, and not in turn 0.
    const EngineSettings s = oneShape (4);
    const StripRow turn0 = rowOf (s, 0.99);
    const StripRow turn1 = rowOf (s, 1.0);
    ASSERT_EQ (turn0.numChops, 4);
    EXPECT_EQ (turn0.chops[0].chopIndex, 0);
    EXPECT_EQ (turn0.chops[3].chopIndex, 3);
    ASSERT_EQ (turn1.numChops, 4);
    EXPECT_EQ (turn1.chops[0].chopIndex, 4);
    EXPECT_EQ (turn1.chops[0].fraction, 0.0);
    EXPECT_EQ (turn1.chops[0].cell, 0);
}

TEST (StripPrediction, ChaosDropsOutlineAndEveryChopIsListedOnce)
{
    EngineSettings s = oneShape (16, 0.1f, -1.0f);
    s.kaos = 1.0f;
    s.svang = 1.0f;
    int dropped = 0, total = 0;
    std::set<int64_t> seen;
    for (int turn = -50; turn < 50; ++turn)
    {
        const StripRow row = rowOf (s, turn + 0.5);
        for (int i = 0; i < row.numChops; ++i)
        {
            const StripChop& c = row.chops[i];
            EXPECT_TRUE (seen.insert (c.chopIndex).second) << "chop " << c.chopIndex << " in two turns";
            EXPECT_GE (c.fraction, 0.0);
            EXPECT_LT (c.fraction, 1.0);
            EXPECT_EQ (c.fate == Fate::dropped,
                       chopDropped (0, c.chopIndex, s.shapes[0].sides, displayContext (s, false)));
            dropped += c.fate == Fate::dropped;
            ++total;
        }
    }
    // 16 corners at spin -1 run through 18 chops per turn; chaos 1 drops about 30 %.
    EXPECT_NEAR (total, 1800, 2);
    EXPECT_NEAR (static_cast<double> (dropped) / total, 0.3, 0.05);
    // Consecutive turns together hold every chop index between their ends.
    for (int64_t k = *seen.begin() + 2; k < *seen.rbegin() - 2; ++k)
        EXPECT_EQ (seen.count (k), 1u) << "chop " << k << " in no turn";
}

TEST (WheelPrediction, FourCornersAtTheStart)
{
    const EngineSettings s = oneShape (4);
    const ChopContext ctx = displayContext (s, false);
    WheelShape w;
    ASSERT_TRUE (predictWheelShape (0, s.shapes[0], ctx, false, 0.0, w));
    ASSERT_EQ (w.numCorners, 4);
    const double fractions[] = {0.25, 0.5, 0.75, 0.0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (w.corners[i].chopIndex, i + 1);
        EXPECT_EQ (w.corners[i].fraction, fractions[i]);
        EXPECT_FALSE (w.corners[i].silenced);
    }
    const int order[] = {3, 0, 1, 2}; // top, right, bottom, left
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (w.angularOrder[i], order[i]);
    EXPECT_EQ (w.passedChop, 0);
    EXPECT_EQ (w.passedFraction, 0.0);
}

TEST (WheelPrediction, SpinIsTakenAtTheHandsPosition)
{
    // Spin 1 at turn position 2: the spin term is 0.25 turns, so the hand stands at chop
    // 7 and chops 8..11 lie a quarter turn further on than without spin.
    const EngineSettings s = oneShape (4, 0.0f, 1.0f);
    WheelShape w;
    ASSERT_TRUE (predictWheelShape (0, s.shapes[0], displayContext (s, false), false, 2.0, w));
    EXPECT_EQ (w.passedChop, 7);
    const double fractions[] = {0.25, 0.5, 0.75, 0.0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (w.corners[i].chopIndex, 8 + i);
        EXPECT_EQ (w.corners[i].fraction, fractions[i]) << i;
    }
}

TEST (WheelPrediction, SilencedCorners)
{
    // Half a turn in with "1:2": chops 3..6; chop 3 is in turn 0 and sounds.
    EngineSettings s = oneShape (4, 0.0f, 0.0f, 1);
    WheelShape w;
    ASSERT_TRUE (predictWheelShape (0, s.shapes[0], displayContext (s, false), false, 0.5, w));
    ASSERT_EQ (w.numCorners, 4);
    EXPECT_EQ (w.corners[0].chopIndex, 3);
    EXPECT_FALSE (w.corners[0].silenced);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE (w.corners[i].silenced) << i;

    // "GRANNE" never silences; "FYLL" silences every corner unless fill is on.
    for (const auto& [cond, fill, silenced] :
         {std::tuple{9, false, false}, std::tuple{7, false, true}, std::tuple{7, true, false}})
    {
        s = oneShape (5, 0.0f, 0.0f, cond);
        s.kaos = -0.35f;
        ASSERT_TRUE (predictWheelShape (0, s.shapes[0], displayContext (s, fill), fill, 0.3, w));
        for (int i = 0; i < w.numCorners; ++i)
            EXPECT_EQ (w.corners[i].silenced, silenced) << "condition " << cond << ", fill " << fill;
    }

    // Chaos 1 silences about 30 %; the same chop keeps its mark as the hand moves on.
    s = oneShape (16);
    s.kaos = 1.0f;
    const ChopContext ctx = displayContext (s, false);
    int silenced = 0, total = 0;
    for (int step = 0; step < 400; ++step)
    {
        ASSERT_TRUE (predictWheelShape (0, s.shapes[0], ctx, false, step * 0.25, w));
        WheelShape later;
        ASSERT_TRUE (predictWheelShape (0, s.shapes[0], ctx, false, step * 0.25 + 0.06, later));
        for (int i = 0; i < w.numCorners; ++i)
        {
            silenced += w.corners[i].silenced;
            ++total;
            for (int m = 0; m < later.numCorners; ++m)
            {
                if (later.corners[m].chopIndex == w.corners[i].chopIndex)
                {
                    EXPECT_EQ (later.corners[m].silenced, w.corners[i].silenced);
                }
            }
        }
    }
    EXPECT_NEAR (static_cast<double> (silenced) / total, 0.3, 0.05);
}

TEST (WheelPrediction, NegativePositionsAndAngularOrder)
{
    // Before beat 0 the chop indices are negative; chop -1 of four corners is in turn -1.
    const EngineSettings s = oneShape (4, 0.0f, 0.0f, 2); // "2:2": odd turns sound
    WheelShape w;
    ASSERT_TRUE (predictWheelShape (0, s.shapes[0], displayContext (s, false), false, -0.3, w));
    EXPECT_EQ (w.passedChop, -2);
    EXPECT_EQ (w.corners[0].chopIndex, -1);
    EXPECT_FALSE (w.corners[0].silenced);
    EXPECT_TRUE (w.corners[1].silenced); // chop 0, turn 0

    // With chaos, groove and spin the sorted corners still run clockwise from the top.
    EngineSettings busy = oneShape (13, 0.7f, 1.0f);
    busy.kaos = 1.0f;
    busy.svang = 1.0f;
    for (double pos : {-7.3, 0.0, 2.75, 1000.5})
    {
        ASSERT_TRUE (predictWheelShape (0, busy.shapes[0], displayContext (busy, true), true, pos, w));
        std::set<int> indexes;
        for (int i = 0; i < w.numCorners; ++i)
        {
            indexes.insert (w.angularOrder[i]);
            EXPECT_GE (w.corners[i].fraction, 0.0);
            EXPECT_LE (w.corners[i].fraction, 1.0);
            if (i > 0)
            {
                EXPECT_LE (w.corners[w.angularOrder[i - 1]].fraction, w.corners[w.angularOrder[i]].fraction);
            }
        }
        EXPECT_EQ (indexes.size(), 13u) << pos;
    }
}

TEST (WheelPrediction, CornersAgreeWithTheStrip)
{
    // The wheel's silenced corners are the strip's outlined chops, with the same fill
    // flag, across conditions, fill, chaos, groove, déjà vu and spin.
    int compared = 0;
    for (int cond = 0; cond <= 9; ++cond)
        for (bool fill : {false, true})
        {
            EngineSettings s = oneShape (3 + cond, 0.05f * cond, cond % 3 == 0 ? -1.0f : 0.5f, cond);
            s.kaos = 0.4f;
            s.svang = 0.7f;
            s.loopTurns = cond % 2 == 0 ? 4 : 0;
            s.dejavu = 0.6f;
            const ChopContext ctx = displayContext (s, fill);
            for (double pos = -6.0; pos < 6.0; pos += 0.37)
            {
                WheelShape w;
                ASSERT_TRUE (predictWheelShape (0, s.shapes[0], ctx, fill, pos, w));
                for (int i = 0; i < w.numCorners; ++i)
                    for (double turn = std::floor (pos) - 1.0; turn <= std::floor (pos) + 2.0; turn += 1.0)
                    {
                        const StripRow row = predictStripRow (s, 0, ctx, fill, turn, nullptr);
                        for (int c = 0; c < row.numChops; ++c)
                        {
                            if (row.chops[c].chopIndex != w.corners[i].chopIndex)
                                continue;
                            EXPECT_EQ (w.corners[i].silenced, row.chops[c].fate != Fate::plays)
                                << "condition " << cond << ", fill " << fill << ", chop " << row.chops[c].chopIndex;
                            ++compared;
                        }
                    }
            }
        }
    EXPECT_GT (compared, 4000);
}

TEST (PredictionBadInput, PositionsAndSettingsAtTheirExtremes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (double pos : {nan, inf, -inf, 1.0e300, -1.0e300, 2.0e12})
    {
        EngineSettings s = oneShape (16, 1.0f, -1.0f);
        EXPECT_FALSE (predictStrip (s, false, pos, nullptr).placeable) << pos;
        WheelShape w;
        EXPECT_FALSE (predictWheelShape (0, s.shapes[0], displayContext (s, false), false, pos, w)) << pos;
        EXPECT_EQ (w.numCorners, 0);
    }

    // Every extreme of the settings at ordinary, negative and huge positions: bounded
    // results with every index in range.
    float row[16];
    for (float& v : row)
        v = 1.0f;
    for (int sides : {-3, 0, 1, 2, 16, 99})
        for (float spin : {-1.0f, 0.0f, 1.0f})
            for (float rot : {0.0f, 1.0f})
                for (double pos : {0.0, -0.5, -1.0e9, 1.0e9, 1.0e9 + 0.999, 1.0e12})
                {
                    EngineSettings s = oneShape (sides, rot, spin, 3);
                    s.kaos = 1.0f;
                    s.svang = 1.0f;
                    s.kspar = true;
                    s.beatsPerTurn = 16.0;
                    s.loopTurns = 16;
                    s.dejavu = 0.5f;
                    const std::string where = "sides " + std::to_string (sides) + ", spin " + std::to_string (spin) +
                                              ", rot " + std::to_string (rot) + ", pos " + std::to_string (pos);
                    const StripPrediction p = predictStrip (s, true, pos, row);
                    ASSERT_TRUE (p.placeable) << where;
                    const StripRow& r = p.rows[0];
                    EXPECT_LE (r.numChops, 21) << where;
                    for (int i = 0; i < r.numChops; ++i)
                    {
                        EXPECT_GE (r.chops[i].cell, 0) << where;
                        EXPECT_LT (r.chops[i].cell, stripCells) << where;
                    }
                    WheelShape w;
                    ASSERT_TRUE (predictWheelShape (0, s.shapes[0], displayContext (s, true), true, pos, w)) << where;
                    EXPECT_EQ (w.numCorners, sides < 1 ? 1 : (sides > 16 ? 16 : sides)) << where;
                    for (int i = 0; i < w.numCorners; ++i)
                    {
                        EXPECT_GE (w.corners[i].fraction, 0.0) << where;
                        EXPECT_LE (w.corners[i].fraction, 1.0) << where;
                        EXPECT_GE (w.angularOrder[i], 0) << where;
                        EXPECT_LT (w.angularOrder[i], w.numCorners) << where;
                    }
                }

    // Spins far outside the parameter's range cannot make the loop over chop indices run away.
    EngineSettings wild = oneShape (16, 0.0f, -1.0e6f);
    EXPECT_LE (predictStrip (wild, false, 3.5, nullptr).rows[0].numChops, maxTurnCandidates);
}
} // namespace
