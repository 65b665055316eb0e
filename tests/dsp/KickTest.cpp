#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The kick detector on synthesized kicks, the row it learns, kick guard and pump.

namespace
{
// A 60 ms burst of 50 Hz: the detector finds it 76 samples after its onset at 44.1 kHz.
float kickAt(int64_t t, int64_t onset)
{
    const double s = (double)(t - onset) / 44100.0;
    if (s < 0.0 || s >= 0.06)
        return 0.0f;
    return (float)(0.9 * std::exp(-s / 0.2) * std::sin(twoPi * 50.0 * s));
}

// Samples (absolute) at which a kick was detected; runs one sample per block.
std::vector<int64_t> detections(EngineRig& rig, int64_t samples)
{
    std::vector<int64_t> found;
    for (int64_t t = 0; t < samples; ++t)
    {
        rig.block(1);
        if (rig.engine->samplesSinceKick == 0)
            found.push_back(rig.samplesDone - 1);
    }
    return found;
}

int64_t sampleOfBeat(const EngineRig& rig, double startPpq, double beat)
{
    return (int64_t)std::llround((beat - startPpq) / rig.beatsPerSample());
}
} // namespace

TEST(Kick, RefractoryTime)
{
    struct Case
    {
        double gapSeconds;
        size_t detected;
    };
    const Case cases[] = {{0.08, 1}, {0.1, 2}, {0.3, 2}};
    for (const Case& c : cases)
    {
        EngineRig rig;
        const int64_t first = 10000;
        const int64_t second = first + (int64_t)(c.gapSeconds * 44100.0);
        rig.input = [=](int64_t t) { return kickAt(t, first) + kickAt(t, second); };
        const auto found = detections(rig, second + 8000);
        ASSERT_EQ(found.size(), c.detected) << c.gapSeconds << " s apart";
        EXPECT_EQ(found[0], first + 76);
        if (c.detected == 2)
        {
            EXPECT_LT(found[1] - second, 300) << "the second kick is found at its onset";
        }
        EXPECT_EQ(rig.engine->pumpEnv, rig.engine->kickFlash.load());
    }
}

TEST(Kick, EnteredOnTheNearestSixteenthFourMillisecondsEarlier)
{
    struct Case
    {
        double detectedAtBeat;
        int sixteenth;
    };
    const Case cases[] = {
        {4.5, 2},    // 4.492 beats: 17.968 sixteenths
        {8.0, 0},    // on a bar's first beat
        {0.0, 0},    // the song's first beat, looking back before it
        {-0.14, 15}, // rounds to sixteenth -1
        {7.62, 14},
    };
    for (const Case& c : cases)
    {
        const double startPpq = c.detectedAtBeat - 1.0;
        EngineRig rig(44100.0, 120.0, startPpq);
        const int64_t onset = sampleOfBeat(rig, startPpq, c.detectedAtBeat) - 76;
        rig.input = [=](int64_t t) { return kickAt(t, onset); };
        const auto found = detections(rig, onset + 3000);
        ASSERT_EQ(found.size(), 1u) << "beat " << c.detectedAtBeat;
        EXPECT_EQ(found[0], onset + 76);
        for (int q = 0; q < 16; ++q)
        {
            EXPECT_EQ(rig.engine->kickRow[q], q == c.sixteenth ? 0.5f : 0.0f)
                << "beat " << c.detectedAtBeat << ", q " << q;
            EXPECT_EQ(rig.engine->kickSeen[q], q == c.sixteenth) << "beat " << c.detectedAtBeat << ", q " << q;
            EXPECT_EQ(rig.engine->publishedKickRow[q].load(), rig.engine->kickRow[q]);
        }
    }
}

TEST(Kick, RowLearnsAndDecaysPerBarButNotOnRelocation)
{
    // A kick on sixteenth 4 of bar 7 (beat 29), then nothing.
    const double startPpq = 27.0;
    EngineRig rig(44100.0, 120.0, startPpq);
    const int64_t onset = sampleOfBeat(rig, startPpq, 29.0) - 76;
    rig.input = [=](int64_t t) { return kickAt(t, onset); };
    auto runToBeat = [&](double beat) { rig.run(sampleOfBeat(rig, startPpq, beat) - rig.samplesDone, 256); };

    runToBeat(31.9);
    EXPECT_EQ(rig.engine->kickRow[4], 0.5f);
    runToBeat(35.9);
    EXPECT_EQ(rig.engine->kickRow[4], 0.5f) << "bar 8 began after a bar with the kick";
    runToBeat(36.1);
    EXPECT_FLOAT_EQ(rig.engine->kickRow[4], 0.3f) << "bar 9 began after a bar without it";

    // The host jumps back to bar 2: nothing decays.
    rig.ppq = 8.5;
    rig.run(44100, 256);
    EXPECT_FLOAT_EQ(rig.engine->kickRow[4], 0.3f);
    rig.run(66150, 256); // into bar 3
    EXPECT_FLOAT_EQ(rig.engine->kickRow[4], 0.18f);
    for (int q = 0; q < 16; ++q)
    {
        if (q != 4)
        {
            EXPECT_EQ(rig.engine->kickRow[q], 0.0f) << q;
        }
    }
}

TEST(Kick, SilenceLearnsNothing)
{
    EngineRig rig;
    rig.run(5 * 44100);
    EXPECT_EQ(rig.engine->samplesSinceKick, (int64_t(1) << 30) + 5 * 44100);
    for (float v : rig.engine->kickRow)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(rig.engine->kickFlash.load(), 0.0f);
}

TEST(Kick, GuardAndGateAroundALearnedSixteenth)
{
    ChopEngine e;
    e.prepare(44100.0, 512);
    BlockValues b;
    b.recentKickWindow = 1543;
    e.kickRow[0] = 0.5f;
    e.kickRow[5] = 0.45f; // not above the threshold
    struct Case
    {
        double x; // sixteenths
        bool skipped;
        bool gateClosed;
    };
    const Case cases[] = {
        {16.0, true, true},   {16.29, true, false}, {16.3, false, false}, {15.71, true, false},
        {15.96, true, true},  {15.94, true, false}, {16.21, true, true},  {16.23, true, false},
        {17.0, false, false}, {5.0, false, false},  {-16.1, true, false}, {-15.9, true, true},
    };
    for (const Case& c : cases)
    {
        const double beat = c.x / 4.0;
        EXPECT_EQ(e.kickGuardSkipsChop(beat, b), c.skipped) << "x = " << c.x;
        EXPECT_EQ(e.kickDryTarget(beat, true, b), c.gateClosed ? 0.0f : 1.0f) << "x = " << c.x;
        EXPECT_EQ(e.kickDryTarget(beat, false, b), 1.0f) << "kick guard off, x = " << c.x;
    }

    // Within 35 ms of a detected kick everything is guarded, whatever the row holds.
    e.samplesSinceKick = 1542;
    EXPECT_TRUE(e.kickGuardSkipsChop(17.0 / 4.0, b));
    EXPECT_EQ(e.kickDryTarget(17.0 / 4.0, true, b), 0.0f);
    e.samplesSinceKick = 1543;
    EXPECT_FALSE(e.kickGuardSkipsChop(17.0 / 4.0, b));
}

namespace
{
// Kicks shortly after every bar's sixteenth 1, over a quiet 300 Hz tone. Shape 1 chops
// just before them on that sixteenth (and on every other beat); shape 2 mutes the whole
// bar, so the output shows where the wet path is open.
struct GuardScene
{
    EngineRig rig{44100.0, 120.0, -0.5};
    static constexpr double kickBeat = 0.34;

    explicit GuardScene(bool guard, float pump = 0.0f)
    {
        rig.settings.kspar = guard;
        rig.settings.pump = pump;
        auto& chopper = rig.settings.shapes[0];
        chopper.on = true;
        chopper.fx = effect::crush;
        chopper.len = 0.05f;
        chopper.rot = 0.31f / 4.0f; // beats 0.31, 1.31, 2.31, 3.31 of each bar
        auto& mute = rig.settings.shapes[1];
        mute.on = true;
        mute.fx = effect::mute;
        mute.sides = 1;
        mute.len = 1.0f;
        mute.rot = 0.025f; // beat 0.1 of each bar, on no learned sixteenth
        mute.amt = 1.0f;
        const double bps = rig.beatsPerSample();
        rig.input = [bps](int64_t t)
        {
            const double beat = (double)t * bps - 0.5;
            const double bar = std::floor(beat / 4.0);
            const int64_t onset = (int64_t)std::llround((bar * 4.0 + kickBeat + 0.5) / bps);
            return kickAt(t, onset) + 0.1f * (float)std::sin(twoPi * 300.0 * (double)t / 44100.0);
        };
    }

    double beatOf(size_t i) const { return (double)i * rig.beatsPerSample() - 0.5; }
};
} // namespace

TEST(Kick, GuardKeepsChopsOffTheLearnedSixteenth)
{
    for (bool guard : {false, true})
    {
        GuardScene scene(guard);
        scene.rig.run(4 * 88200 + 44100);
        // Five kicks on sixteenth 1: 0.5, 0.75, 0.875, ...
        EXPECT_FLOAT_EQ(scene.rig.engine->kickRow[1], 0.96875f);
        // Chops at beats 0.31 .. 17.31; with the guard on, the four on sixteenth 1
        // after the first kick was learned are kept off.
        EXPECT_EQ(scene.rig.engine->hitCount[0].load(), guard ? 14 : 18) << guard;
    }
}

TEST(Kick, DryGateLetsTheKickThrough)
{
    for (bool guard : {false, true})
    {
        GuardScene scene(guard);
        scene.rig.run(3 * 88200);
        const auto& rig = scene.rig;
        double openSum = 0, openIn = 0, closedSum = 0, closedIn = 0;
        for (size_t i = 88200; i < rig.outL.size(); ++i)
        {
            const double inBar = scene.beatOf(i) - 4.0 * std::floor(scene.beatOf(i) / 4.0);
            const double x = inBar * 4.0;
            if (x > 0.97 && x < 1.2)
            {
                closedSum += std::abs(rig.outL[i]);
                closedIn += std::abs(rig.inL[i]);
            }
            else if (x > 3.0 && x < 15.0)
            {
                openSum += std::abs(rig.outL[i]);
                openIn += std::abs(rig.inL[i]);
            }
        }
        // Muted but for what an accent below 1 leaves.
        EXPECT_LT(openSum, 0.05 * openIn) << "muted away from the kick, guard " << guard;
        if (guard)
            EXPECT_GT(closedSum, 0.9 * closedIn) << "the input passes dry around the kick";
        else
            EXPECT_LT(closedSum, 0.05 * closedIn);
    }
}

TEST(Kick, PumpDucksTheWetShareAfterEachKick)
{
    for (float pump : {0.0f, 1.0f})
    {
        GuardScene scene(false, pump);
        scene.rig.run(88200 + 5000); // just before the kick of bar 1
        float flash = 0;
        double worst = 0;
        for (int t = 0; t < 44100; ++t)
        {
            scene.rig.block(1);
            const ChopEngine& e = *scene.rig.engine;
            flash = std::max(flash, e.kickFlash.load());
            const double dry = scene.rig.inL.back();
            // Muted wet: out = dry * pumpEnv * pump.
            worst = std::max(worst, std::abs(scene.rig.outL.back() - dry * e.pumpEnv * pump));
        }
        EXPECT_GT(flash, 0.99f) << "the envelope runs and is shown whatever the pump";
        EXPECT_LT(worst, 2e-3) << "pump " << pump;
    }
}

TEST(Kick, BlockCoefficients)
{
    ChopEngine e;
    e.prepare(44100.0, 512);
    EngineSettings s;
    BlockValues b = e.beginBlock(s, 120.0, 0.0, 512);
    e.setBlockCoefficients(s, b);
    EXPECT_NEAR(b.pumpDecay, 0.99971658f, 1e-7f);
    EXPECT_EQ(b.recentKickWindow, 1543);
    EXPECT_EQ(b.kickRefractory, 3969);
    EXPECT_NEAR(b.kickDryCoef, 0.0150034f, 1e-7f);
    EXPECT_NEAR(e.repeatGateCoef, 0.00565f, 1e-5f);
    EXPECT_EQ(b.neighbourWindow, 11025);
}
