/*
 * Tests beginBlock, scheduleChops and the fired chops recorded by ChopLog. beginBlock turns the
 * host's beat position into a turn range, four beats per turn in these settings. It flags a jump
 * when that range does not follow the previous block, applies speed notes and decides fill.
 * scheduleChops then lists every shape's chops that fall in the range, with sample offset and
 * accent. The tests cover worked numbers, seams, independence from block size, the per-block event
 * cap, accent ranges, phrase fills, speed warping, and the linear and neighbour rules.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

// The wheel's clock and the chop scheduler: which chops fall into a block, on which
// sample, with which accent, and which of them fire.

namespace
{
// One active shape built from quietSettings, with the given corners, effect and length.
EngineSettings oneShape(int sides, int fx = effect::mute, float len = 0.1f)
{
    EngineSettings s = EngineRig::quietSettings();
    s.shapes[0].on = true;
    s.shapes[0].sides = sides;
    s.shapes[0].fx = fx;
    s.shapes[0].len = len;
    return s;
}

// A prepared engine whose previous block ended where the next one starts.
BlockValues blockAfterContinuousOne(ChopEngine& e, const EngineSettings& s, double bpm, double ppq, int n)
{
    // bps is beats per sample. The first beginBlock ends exactly where the second begins, so only
    // the first counts as a jump.
    const double bps = bpm / 60.0 / e.sampleRate;
    e.beginBlock(s, bpm, ppq - n * bps, n);
    return e.beginBlock(s, bpm, ppq, n);
}
} // namespace

TEST(Scheduling, WorkedExample)
{
    ChopEngine e;
    e.prepare(44100.0, 512);
    EngineSettings s = oneShape(4);
    // At ppq 0.99 and 120 BPM, turnStart is 0.99/4 = 0.2475. The block adds 512·2/44100 ≈ 0.02322
    // beats, so turnEnd is about 1.01322/4 ≈ 0.253305.
    const BlockValues b = blockAfterContinuousOne(e, s, 120.0, 0.99, 512);
    EXPECT_FALSE(b.jump);
    EXPECT_DOUBLE_EQ(b.turnStart, 0.2475);
    EXPECT_NEAR(b.turnEnd, 0.2533050, 1e-7);
    EXPECT_EQ(b.context.chaos, 0.0f);

    ChopEvent events[ChopEngine::maxEventsPerBlock];
    ASSERT_EQ(e.scheduleChops(s, b, events), 1);
    EXPECT_EQ(events[0].shape, 0);
    // Chop 1 of four corners sits at turn 0.25, which is beat 1.0. That is 0.01 beats after the
    // block start, and 0.01 · 22050 samples per beat = 220.5, which truncates to offset 220.
    EXPECT_EQ(events[0].offset, 220);
    EXPECT_EQ(events[0].chopIndex, 1);
    // Chop 1 is not on corner 0, so with no chaos its accent is 0.78 plus up to ±0.075 from the
    // hash. AccentRanges checks the same range.
    EXPECT_EQ(events[0].accent, (unitHash(37, 1) - 0.5f) * 0.15f + 0.78f);
    EXPECT_NEAR(events[0].accent, 0.71891f, 1e-5f);

    // Groove drags the odd chop out of this block.
    s.svang = 0.5f;
    const BlockValues grooved = blockAfterContinuousOne(e, s, 120.0, 0.99, 512);
    EXPECT_EQ(e.scheduleChops(s, grooved, events), 0);
}

TEST(Scheduling, WorkedExampleFiresOnItsSample)
{
    for (float svang : {0.0f, 0.5f})
    {
        // The run starts 512 samples before beat 0.99, the start of the worked example's block.
        const double start = 0.99 - 512 * (120.0 / 60.0 / 44100.0);
        EngineRig rig(44100.0, 120.0, start);
        rig.settings = oneShape(4);
        rig.settings.svang = svang;
        ChopLog log;
        log.attach(*rig.engine);
        rig.run(512 * 40);
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ(log.entries[0].k, 1);
        // Sample of beat t: the last sample before it.
        const double beat = svang == 0.0f ? 1.0 : 1.165;
        EXPECT_EQ(log.entries[0].sample, (int64_t)((beat - start) / rig.beatsPerSample())) << "groove " << svang;
    }
}

TEST(Scheduling, JumpBlocks)
{
    // 65536 Hz at 60 BPM makes a sample 2^-16 beats, so block ends are exact.
    ChopEngine e;
    e.prepare(65536.0, 512);
    const EngineSettings s = oneShape(4);
    EXPECT_TRUE(e.beginBlock(s, 60.0, 0.0, 512).jump) << "first block after prepare";
    EXPECT_FALSE(e.beginBlock(s, 60.0, 512.0 / 65536.0, 512).jump) << "continuous";

    const double end = e.previousTurnEnd;
    // Times 4 converts turns to beats. A move of exactly 0.02 turns past the previous end still
    // counts as continuous, and the next representable step beyond it is a jump.
    EXPECT_FALSE(e.beginBlock(s, 60.0, (end + 0.02) * 4.0, 512).jump) << "moved by exactly 0.02 turns";
    const double end2 = e.previousTurnEnd;
    EXPECT_TRUE(e.beginBlock(s, 60.0, std::nextafter(end2 + 0.02, 1.0) * 4.0, 512).jump) << "moved by more";
    EXPECT_FALSE(e.beginBlock(s, 60.0, e.previousTurnEnd * 4.0, 512).jump) << "in step again";
    EXPECT_TRUE(e.beginBlock(s, 60.0, e.previousTurnEnd * 4.0 - 0.1, 512).jump) << "moved backwards";

    // At 120 BPM and 44.1 kHz, 0.02 turns are 1764 samples.
    ChopEngine f;
    f.prepare(44100.0, 512);
    const double bps = 120.0 / 60.0 / 44100.0;
    f.beginBlock(s, 120.0, 0.0, 512);
    // A gap of 1763 samples stays within the 1764 that 0.02 turns make, so there is no jump. The
    // next block leaves a 1765-sample gap and is a jump.
    EXPECT_FALSE(f.beginBlock(s, 120.0, (512 + 1763) * bps, 512).jump);
    EXPECT_TRUE(f.beginBlock(s, 120.0, (512 + 1763 + 512 + 1765) * bps, 512).jump);
}

TEST(Scheduling, AJumpBlockFiresNoChopButRunsEverythingElse)
{
    // The first block covers chop 0 at beat 0, but it is a jump.
    EngineRig rig(44100.0, 120.0, 0.0);
    rig.settings = oneShape(4);
    ChopLog log;
    log.attach(*rig.engine);
    rig.block(2048, {{5, 60, 1.0f, true}, {6, 48, 1.0f, true}});
    EXPECT_TRUE(log.entries.empty());
    // The jump suppresses only scheduled chops. Note 48 still fires shape 1, note 60 still
    // requests scene 0, and turnPosition is the block's start, 0.
    EXPECT_EQ(rig.engine->hitCount[0].load(), 1) << "the MIDI-fired shape counts";
    EXPECT_EQ(rig.engine->midiSceneRequest.load(), 0);
    EXPECT_EQ(rig.engine->turnPosition.load(), 0.0);
    EXPECT_EQ(rig.engine->voices[0].stage, VoiceStage::Hold);

    // The same position played after a continuous block fires.
    EngineRig played(44100.0, 120.0, -512 * (120.0 / 60.0 / 44100.0));
    played.settings = oneShape(4);
    ChopLog playedLog;
    playedLog.attach(*played.engine);
    played.run(512 + 2048);
    ASSERT_EQ(playedLog.entries.size(), 1u);
    EXPECT_EQ(playedLog.entries[0].k, 0);
}

TEST(Scheduling, ChopOnABlockSeamBelongsToTheLaterBlock)
{
    // 65536 Hz at 60 BPM: the block [0.75, 1.0) beats ends exactly on chop 1 of four corners.
    EngineRig rig(65536.0, 60.0, 0.75 - 16384.0 / 65536.0);
    rig.settings = oneShape(4);
    ChopLog log;
    log.attach(*rig.engine);
    rig.run(16384, 16384); // jump block
    rig.block(16384);      // [0.75, 1.0)
    EXPECT_TRUE(log.entries.empty());
    rig.block(512); // [1.0, ...): the chop at t = a lands on offset 0
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].k, 1);
    // The jump block and the [0.75, 1.0) block come first, so the chop fires on sample 2·16384.
    EXPECT_EQ(log.entries[0].sample, 2 * 16384);
}

// Every chop fires exactly once, also where half of them fall on a block seam
// (1 bar, 5 corners, 48 kHz, 512 samples), and on the sample its position gives.
TEST(Scheduling, EveryChopFiresOnceAcrossSeams)
{
    struct Case
    {
        double rate;
        int block;
        int sides;
        double bpm;
        float rot, spin;
    };
    const Case cases[] = {
        {48000.0, 512, 5, 120.0, 0.0f, 0.0f},   {44100.0, 333, 7, 97.3, 0.3f, 0.5f},
        {96000.0, 1, 3, 120.0, 0.0f, 0.0f},     {44100.0, 8192, 16, 400.0, 0.1f, -1.0f},
        {48000.0, 512, 5, 120.0, 0.25f, 0.25f},
    };
    for (const Case& c : cases)
    {
        EngineRig rig(c.rate, c.bpm, 0.0);
        rig.settings = oneShape(c.sides);
        rig.settings.shapes[0].rot = c.rot;
        rig.settings.shapes[0].spin = c.spin;
        ChopLog log;
        log.attach(*rig.engine);
        // About three turns, ending half a chop away from any chop.
        const double spin = c.spin;
        // Chop k lies at turn (k/sides + rot)/(1 − spin/8). Using floor(3·sides) + 0.5 ends the
        // run half a chop after chop 3·sides, so no chop sits on the last sample. For 5 corners at
        // 120 BPM and 48 kHz a turn is 96000 samples and chops come every 19200, which is 37.5
        // blocks of 512.
        const double turns = ((std::floor(3.0 * c.sides) + 0.5) / c.sides + c.rot) / (1.0 - spin / 8.0);
        const int64_t total = (int64_t)(turns * 4.0 / rig.beatsPerSample());
        rig.run(total, c.block);

        ASSERT_GE(log.entries.size(), 8u);
        const std::string name = std::to_string((int)c.rate) + " Hz, blocks of " + std::to_string(c.block);
        const int64_t first = log.entries.front().k;
        for (size_t i = 0; i < log.entries.size(); ++i)
        {
            const auto& e = log.entries[i];
            // Chop indices must be consecutive, with none skipped and none repeated.
            ASSERT_EQ(e.k, first + (int64_t)i) << name;
            const double turn = ((double)e.k / c.sides + c.rot) / (1.0 - spin / 8.0);
            const double exactSample = turn * 4.0 / rig.beatsPerSample();
            // The exact position uses the same formula as the run length, and one sample of
            // rounding either way is allowed.
            EXPECT_NEAR((double)e.sample, exactSample, 1.0 + 1e-6) << name << ", chop " << e.k;
        }
        // The last chop fired is chop 3·sides, which the chosen end just passes.
        EXPECT_EQ(log.entries.back().k, 3 * c.sides) << name;
    }
}

TEST(Scheduling, BlockSizeDoesNotChangeWhichChopsFire)
{
    EngineSettings s = EngineRig::quietSettings();
    // Three shapes with 3, 7 and 11 corners and differing rotations, spins and conditions. Groove,
    // chaos, a two-turn loop and dejavu are added so these also enter the comparison.
    for (int j = 0; j < 3; ++j)
    {
        s.shapes[j].on = true;
        s.shapes[j].sides = 3 + 4 * j;
        s.shapes[j].rot = 0.1f * (float)j;
        s.shapes[j].spin = 0.5f - 0.4f * (float)j;
        s.shapes[j].cond = j;
    }
    s.svang = 0.3f;
    s.kaos = 0.4f;
    s.loopTurns = 2;
    s.dejavu = 0.5f;

    std::map<int, std::vector<ChopLog::Entry>> byBlockSize;
    for (int n : {1, 17, 512, 8192})
    {
        EngineRig rig(44100.0, 120.0, 0.0);
        rig.settings = s;
        ChopLog log;
        log.attach(*rig.engine);
        rig.run(8192, n);
        log.entries.clear(); // a first block of 8192 samples is a jump for that size
        // Four turns of 88200 samples at 120 BPM and 44.1 kHz.
        rig.run(4 * 88200, n);
        byBlockSize[n] = log.entries;
    }
    // Blocks of 512 are the reference. Every other size must fire the same shapes and chop indices
    // in the same order, each within one sample.
    const auto& reference = byBlockSize[512];
    ASSERT_GE(reference.size(), 30u);
    for (const auto& [n, entries] : byBlockSize)
    {
        ASSERT_EQ(entries.size(), reference.size()) << "blocks of " << n;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            EXPECT_EQ(entries[i].shape, reference[i].shape) << "blocks of " << n;
            EXPECT_EQ(entries[i].k, reference[i].k) << "blocks of " << n;
            EXPECT_NEAR((double)entries[i].sample, (double)reference[i].sample, 1.0) << "blocks of " << n;
        }
    }
}

TEST(Scheduling, ThirtyTwoEventsAtMostAndShapeFourLosesFirst)
{
    ChopEngine e;
    e.prepare(44100.0, 8192);
    EngineSettings s = EngineRig::quietSettings();
    // At two beats per turn and 400 BPM, an 8192-sample block spans about 1.238 beats, or 0.62
    // turns. With 16 corners that gives 9 or 10 chops per shape, about 39 for all four, more than
    // the 32 allowed.
    s.beatsPerTurn = 2.0;
    for (auto& shape : s.shapes)
    {
        shape.sides = 16;
        shape.on = false;
    }
    ChopEvent events[ChopEngine::maxEventsPerBlock];

    // Each shape alone.
    int alone[4];
    for (int j = 0; j < 4; ++j)
    {
        EngineSettings one = s;
        one.shapes[j].on = true;
        one.shapes[j].rot = 0.01f * (float)j;
        // Copying the rotation into s gives the combined run the same settings as each lone run.
        s.shapes[j].rot = one.shapes[j].rot;
        alone[j] = e.scheduleChops(one, blockAfterContinuousOne(e, one, 400.0, 10.0, 8192), events);
        EXPECT_GE(alone[j], 9);
        EXPECT_LE(alone[j], 10);
    }

    for (auto& shape : s.shapes)
        shape.on = true;
    const BlockValues b = blockAfterContinuousOne(e, s, 400.0, 10.0, 8192);
    // The cap keeps 32 events, ordered by offset and then by shape index.
    ASSERT_EQ(e.scheduleChops(s, b, events), 32);
    int perShape[4] = {};
    for (int i = 0; i < 32; ++i)
    {
        ++perShape[events[i].shape];
        if (i > 0)
        {
            const bool ordered = events[i - 1].offset < events[i].offset ||
                                 (events[i - 1].offset == events[i].offset && events[i - 1].shape <= events[i].shape);
            EXPECT_TRUE(ordered) << "event " << i;
        }
    }
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(perShape[j], alone[j]) << "shape " << j + 1;
    // Shapes 1 to 3 keep all their chops, and shape 4 gets what is left of the 32.
    EXPECT_EQ(perShape[3], 32 - alone[0] - alone[1] - alone[2]);
    EXPECT_LT(perShape[3], alone[3]);
    EXPECT_EQ(e.voices[3].spacing, (float)(b.samplesPerTurn / 16)) << "spacing is set after the cap too";
}

TEST(Scheduling, AccentRanges)
{
    struct Case
    {
        float kaos;
        float cornerLow, cornerHigh, otherLow, otherHigh;
    };
    // With kaos 0, corner 0 gets an accent in [0.925, 1] and other chops get [0.705, 0.855]. kaos
    // 1 widens these to [0.775, 1] and [0.555, 1].
    const Case cases[] = {{0.0f, 0.925f, 1.0f, 0.705f, 0.855f}, {1.0f, 0.775f, 1.0f, 0.555f, 1.0f}};
    for (const Case& c : cases)
    {
        ChopEngine e;
        e.prepare(44100.0, 4096);
        EngineSettings s = oneShape(16);
        s.kaos = c.kaos;
        int corners = 0;
        int others = 0;
        double ppq = 0.0;
        const double bps = 120.0 / 60.0 / 44100.0;
        e.beginBlock(s, 120.0, ppq, 4096);
        for (int block = 0; block < 1000; ++block)
        {
            // Each block starts where the previous one ended, so only the first beginBlock is a
            // jump.
            ppq = 4096 * bps + ppq;
            const BlockValues b = e.beginBlock(s, 120.0, ppq, 4096);
            ChopEvent events[ChopEngine::maxEventsPerBlock];
            const int count = e.scheduleChops(s, b, events);
            for (int i = 0; i < count; ++i)
            {
                // floorMod keeps negative chop indices within 0..15.
                const bool corner0 = chop::floorMod(events[i].chopIndex, 16) == 0;
                const float low = corner0 ? c.cornerLow : c.otherLow;
                const float high = corner0 ? c.cornerHigh : c.otherHigh;
                EXPECT_GE(events[i].accent, low - 1e-6f);
                EXPECT_LE(events[i].accent, high + 1e-6f);
                (corner0 ? corners : others) += 1;
            }
        }
        // 1000 blocks of 4096 samples are about 46 turns, so roughly 46 corner chops and 690
        // others are expected.
        EXPECT_GT(corners, 20);
        EXPECT_GT(others, 300);
    }
}

TEST(Scheduling, PhraseFillBars)
{
    struct Case
    {
        int phraseBars;
        double ppq;
        bool fill;
    };
    // With four-bar phrases, the fill covers the last bar of each phrase: beats 12 up to 16, beat
    // 28, and -4 up to 0 for the phrase before beat 0. Two-bar phrases fill from beat 4 and
    // sixteen-bar phrases from beat 60. phraseBars 0 never fills by position.
    const Case cases[] = {
        {4, 12.0, true},  {4, 11.99, false}, {4, 15.99, true},  {4, 16.0, false}, {4, 28.0, true},
        {4, -4.0, true},  {4, -0.01, true},  {4, -4.01, false}, {2, 4.0, true},   {2, 3.9, false},
        {16, 60.5, true}, {16, 56.5, false}, {0, 12.0, false},
    };
    for (const Case& c : cases)
    {
        ChopEngine e;
        e.prepare(44100.0, 64);
        EngineSettings s = oneShape(4);
        s.phraseBars = c.phraseBars;
        const BlockValues b = e.beginBlock(s, 120.0, c.ppq, 64);
        EXPECT_EQ(b.fill, c.fill) << c.phraseBars << " bars at beat " << c.ppq;
        EXPECT_EQ(e.fillActive.load(), c.fill);
    }

    ChopEngine e;
    e.prepare(44100.0, 64);
    EngineSettings s = oneShape(4);
    EXPECT_FALSE(e.beginBlock(s, 120.0, 0.0, 64).fill);
    // fyll forces a fill regardless of position, and so does held note 39.
    s.fyll = true;
    EXPECT_TRUE(e.beginBlock(s, 120.0, 0.0, 64).fill);
    s.fyll = false;
    e.heldNotes[39] = true;
    const BlockValues held = e.beginBlock(s, 120.0, 0.0, 64);
    EXPECT_TRUE(held.fill);
    // A fill from a held note also feeds chaos, computed by effectiveChaos with the fill flag set.
    EXPECT_EQ(held.context.chaos, effectiveChaos(s.makro, s.kaos, true));
}

TEST(Scheduling, SpeedNotesWarpTheWheelWithoutJumps)
{
    struct Case
    {
        bool note37, note41;
        double speed;
    };
    const Case cases[] = {{true, false, 2.0}, {false, true, 0.5}, {true, true, 2.0}};
    for (const Case& c : cases)
    {
        ChopEngine e;
        e.prepare(44100.0, 512);
        const EngineSettings s = oneShape(4);
        const double bps = 120.0 / 60.0 / 44100.0;
        double ppq = 3.0;
        // This first beginBlock is the jump after prepare. Notes held after it act from the next
        // block on.
        e.beginBlock(s, 120.0, ppq, 512);
        e.heldNotes[37] = c.note37;
        e.heldNotes[41] = c.note41;
        double previousEnd = 0;
        for (int block = 0; block < 50; ++block)
        {
            ppq = 512 * bps + ppq;
            const BlockValues b = e.beginBlock(s, 120.0, ppq, 512);
            EXPECT_FALSE(b.jump) << "block " << block;
            EXPECT_EQ(b.turnSpeed, c.speed);
            // Each block's turn range grows by speed times its beats over four. With note 37 that
            // is 2 · 512 · 2/44100 / 4 ≈ 0.0116 turns.
            EXPECT_NEAR(b.turnEnd - b.turnStart, c.speed * 512 * bps / 4.0, 1e-12);
            if (block == 0)
                EXPECT_EQ(b.turnStart, ppq / 4.0) << "the first warped block starts at the host's position";
            else
                EXPECT_EQ(b.turnStart, previousEnd);
            EXPECT_EQ(e.turnPosition.load(), b.turnStart);
            previousEnd = b.turnEnd;
        }
        // Releasing the speed notes snaps the wheel back to the host position ppq/4, which reports
        // a jump. The block after that is continuous again.
        e.heldNotes[37] = e.heldNotes[41] = false;
        ppq = 512 * bps + ppq;
        const BlockValues released = e.beginBlock(s, 120.0, ppq, 512);
        EXPECT_TRUE(released.jump);
        EXPECT_EQ(released.turnStart, ppq / 4.0);
        ppq = 512 * bps + ppq;
        EXPECT_FALSE(e.beginBlock(s, 120.0, ppq, 512).jump);
    }

    // Through process: a held note 37 doubles the chops of one host turn.
    for (bool held : {false, true})
    {
        // The rig starts at beat -0.5, and note 37 is held from the second block on. The 88200
        // samples that follow, one host turn, then hold 8 chops instead of 4.
        EngineRig rig(44100.0, 120.0, -0.5);
        rig.settings = oneShape(4);
        ChopLog log;
        log.attach(*rig.engine);
        rig.block(512);
        if (held)
            rig.note(37, true, 1.0f, 512);
        else
            rig.block(512);
        log.entries.clear();
        rig.run(88200);
        EXPECT_EQ((int)log.entries.size(), held ? 8 : 4);
    }
}

namespace
{
// One pair of active shapes run for two turns, with each shape's expected hit count.
struct PairCase
{
    const char* name;
    bool linear;
    int cond1;     // condition of shape 1
    int second;    // the other shape that is on (index)
    float rot1;    // turn of shape 1
    int expected1; // chops of shape 1 in two turns
    int expected2; // chops of the other shape
};
} // namespace

TEST(Scheduling, LinearModeAndNeighbourOnOneSample)
{
    // Condition 9 on shape 1 listens to shape 4, the shape before it in wrapped order. Shape 4 a
    // quarter beat (0.0625 turns) earlier is heard. Shape 4 on the same sample is not, since it is
    // handled later on that sample. 0.1875 turns is too long ago, and shape 2 does not count. In
    // linear mode, of two shapes on one sample only the lower index sounds, while 0.125 turns
    // apart both do.
    const PairCase cases[] = {
        {"two shapes on one sample", false, 0, 1, 0.0f, 8, 8},
        {"linear: the lower shape wins", true, 0, 1, 0.0f, 8, 0},
        {"linear, apart: both sound", true, 0, 1, 0.125f, 8, 8},
        {"GRANNE hears shape 4 earlier in the turn", false, 9, 3, 0.0625f, 8, 8},
        {"GRANNE does not hear shape 4 on its own sample", false, 9, 3, 0.0f, 0, 8},
        {"GRANNE: shape 4 too long ago", false, 9, 3, 0.1875f, 0, 8},
        {"GRANNE: neighbour is shape 4, not 2", false, 9, 1, 0.0625f, 0, 8},
    };
    for (const PairCase& c : cases)
    {
        // The run ends at beat 7.746, after 512 + 176400 − 600 samples from beat -0.25. That
        // covers the chops on beats 0 to 7, two turns of four.
        EngineRig rig(44100.0, 120.0, -0.25);
        rig.settings = oneShape(4);
        rig.settings.linjar = c.linear;
        rig.settings.shapes[0].cond = c.cond1;
        rig.settings.shapes[0].rot = c.rot1;
        // The other shape copies shape 1, then gets condition 0 and rotation 0.
        rig.settings.shapes[c.second] = rig.settings.shapes[0];
        rig.settings.shapes[c.second].cond = 0;
        rig.settings.shapes[c.second].rot = 0.0f;
        rig.block(512);
        rig.run(2 * 88200 - 600);
        EXPECT_EQ(rig.engine->hitCount[0].load(), c.expected1) << c.name;
        EXPECT_EQ(rig.engine->hitCount[c.second].load(), c.expected2) << c.name;
    }

    // GRANNE on shape 2 hears shape 1 on the same sample, since shape 1 comes first.
    EngineRig rig(44100.0, 120.0, -0.25);
    rig.settings = oneShape(4);
    rig.settings.shapes[1] = rig.settings.shapes[0];
    rig.settings.shapes[1].cond = 9;
    rig.block(512);
    // In one turn shape 2 chops four times, each on the same sample as shape 1.
    rig.run(88200);
    EXPECT_EQ(rig.engine->hitCount[1].load(), 4);
}

TEST(Scheduling, LinearModeReleasesTheOtherVoices)
{
    EngineRig rig(44100.0, 120.0, -0.25);
    rig.settings = oneShape(4);
    rig.settings.linjar = true;
    rig.settings.shapes[2].fx = effect::mute;
    rig.settings.shapes[2].len = 1.0f;
    rig.block(512);
    rig.block(2048, {{0, 50, 1.0f, true}}); // shape 3 by MIDI, holding for a whole beat
    ASSERT_EQ(rig.engine->voices[2].stage, VoiceStage::Hold);

    // Shape 1's chop on beat 0 releases it quickly.
    const int toBeat0 = (int)(0.25 / rig.beatsPerSample()) - 512 - 2048;
    // One sample past the beat, so the chop on it falls in this block.
    rig.block(toBeat0 + 1);
    EXPECT_EQ(rig.engine->hitCount[0].load(), 1);
    EXPECT_EQ(rig.engine->voices[2].stage, VoiceStage::Release);
    // Linear mode releases the held voice with coefficient 0.993.
    EXPECT_EQ(rig.engine->voices[2].releaseCoef, 0.993f);

    // A MIDI-fired shape on a chop's own sample does not hold the chop back.
    const int toBeat1 = (int)(1.25 / rig.beatsPerSample()) - (int)rig.samplesDone;
    // Note 49 sits on the very offset of shape 1's chop on beat 1.
    rig.block(toBeat1 + 1, {{toBeat1, 49, 1.0f, true}});
    EXPECT_EQ(rig.engine->hitCount[0].load(), 2);
    // Shape 1's scheduled chop and the MIDI-fired shape 2 both count a hit.
    EXPECT_EQ(rig.engine->hitCount[1].load(), 1);
    // The scheduled chop released the MIDI one before it could rise.
    EXPECT_EQ(rig.engine->voices[1].stage, VoiceStage::Idle);
    EXPECT_EQ(rig.engine->voices[1].releaseCoef, 0.993f);
}
