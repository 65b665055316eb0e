/*
 * Checks ChopEngine::prepare and reset. It covers buffer sizes and per-rate coefficients, a full
 * return to rest on every prepare, the values published before any audio, and what process does
 * with zero samples or without a successful prepare. A refused rate makes prepare return false and
 * release every buffer, and sampleRate keeps the last accepted rate. A later accepted prepare
 * restores normal sizes.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

// Buffers sized by prepare, and the rest state reset returns to.

namespace
{
// Also true for an empty vector, since all_of holds on an empty range.
bool allZero(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
}
} // namespace

TEST(EnginePrepare, SizesAndCoefficientsPerRate)
{
    struct Case
    {
        double rate;
        int ringLength, grainLength;
        float attackStep, kickLowpassCoef;
    };
    // The table follows per-rate rules. ringLength is 8 + 4·rate (176408 at 44100), and
    // grainLength is 8 + 0.06·rate (2654). attackStep is 1/(0.0012·rate), about 0.0188964.
    // kickLowpassCoef matches 1 − exp(−2π·120/rate).
    const Case cases[] = {
        {44100.0, 176408, 2654, 0.0188964f, 0.0169518f},
        {48000.0, 192008, 2888, 0.0173611f, 0.0155852f},
        {96000.0, 384008, 5768, 0.0086806f, 0.0078232f},
        {192000.0, 768008, 11528, 0.0043403f, 0.0039193f},
    };
    // One engine is reused across rates, so each prepare must resize from whatever the previous
    // rate left.
    ChopEngine engine;
    for (const Case& c : cases)
    {
        engine.prepare(c.rate, 512);
        EXPECT_EQ(engine.sampleRate, c.rate);
        EXPECT_EQ(engine.ringLength, c.ringLength) << c.rate;
        EXPECT_EQ(engine.grainLength, c.grainLength) << c.rate;
        EXPECT_NEAR(engine.attackStep, c.attackStep, 5e-7f) << c.rate;
        EXPECT_NEAR(engine.kickLowpassCoef, c.kickLowpassCoef, 5e-7f) << c.rate;
        EXPECT_EQ(engine.kickFastRelease, engine.kickSlowAttack);
        for (const auto& ring : engine.inputRing)
            EXPECT_EQ((int)ring.size(), c.ringLength);
        for (const auto& ring : engine.outputRing)
            EXPECT_EQ((int)ring.size(), c.ringLength);
        for (const auto& voice : engine.voices)
            for (const auto& comb : voice.combBuffer)
                EXPECT_EQ((int)comb.size(), c.grainLength);
    }
}

TEST(EnginePrepare, ASecondPrepareClearsEverythingAtAnyRate)
{
    EngineRig rig(48000.0);
    rig.settings.shapes[0] = {true, 4, 0, 4, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f}; // a ringing comb
    // A short loud burst every 5000 samples over a quiet floor, to fill the comb and output
    // history with nonzero data.
    rig.input = [](int64_t t) { return t % 5000 < 100 ? 0.9f : 0.1f; };
    rig.run(48000);
    // Holding notes 37 and 36 sets heldNotes, speed and repeat state that prepare must also clear.
    rig.note(37, true);
    rig.note(36, true);
    ASSERT_FALSE(allZero(rig.engine->voices[0].combBuffer[0]));
    ASSERT_FALSE(allZero(rig.engine->outputRing[0]));
    ASSERT_TRUE(rig.engine->heldNotes[37]);

    // The rates run below, above and back to the usual one after the earlier prepare. This checks
    // clearing whether the ring grows or shrinks.
    for (double rate : {22050.0, 192000.0, 44100.0})
    {
        ChopEngine& e = *rig.engine;
        e.prepare(rate, 64);
        EXPECT_EQ(e.ringLength, 8 + (int)(4 * rate));
        for (const auto& ring : e.inputRing)
            EXPECT_TRUE(allZero(ring));
        for (const auto& ring : e.outputRing)
            EXPECT_TRUE(allZero(ring));
        for (const auto& v : e.voices)
        {
            EXPECT_EQ(v.stage, VoiceStage::Idle);
            EXPECT_EQ(v.level, 0.0f);
            EXPECT_EQ(v.lastChopSample, INT64_MIN);
            EXPECT_TRUE(allZero(v.combBuffer[0]) && allZero(v.combBuffer[1]));
        }
        EXPECT_EQ(e.writePos, 0);
        EXPECT_EQ(e.sampleCounter, 0);
        EXPECT_FALSE(e.started);
        EXPECT_EQ(e.speed, 1.0);
        EXPECT_EQ(e.repeatNote, -1);
        EXPECT_EQ(e.repeatGate, 0.0f);
        EXPECT_TRUE(std::none_of(std::begin(e.heldNotes), std::end(e.heldNotes), [](bool b) { return b; }));
        // The rest values put lastChop far in the past at -2^62, samplesSinceKick at 2^30 and
        // lastBar at INT64_MIN.
        for (int64_t last : e.lastChop)
            EXPECT_EQ(last, -(int64_t(1) << 62));
        EXPECT_EQ(e.samplesSinceKick, int64_t(1) << 30);
        EXPECT_EQ(e.lastBar, INT64_MIN);
        EXPECT_EQ(e.kickDry, 1.0f);
        EXPECT_EQ(e.mixSmoothed, 1.0f);
        EXPECT_EQ(e.gainSmoothed, 1.0f);
    }
}

TEST(EnginePrepare, ResetKeepsReleaseAndSpacing)
{
    EngineRig rig;
    // At 120 BPM and 44.1 kHz a four-beat turn is 88200 samples. Divided among three corners, that
    // gives a spacing of 29400.
    rig.settings.shapes[1].sides = 3;
    rig.settings.shapes[1].fx = 0;
    rig.block(64, {{0, 49, 1.0f, true}});
    const float release = rig.engine->voices[1].releaseCoef;
    const float spacing = rig.engine->voices[1].spacing;
    EXPECT_EQ(spacing, 29400.0f);
    // reset returns the voice to Idle but keeps the release coefficient and spacing already
    // computed for it.
    rig.engine->reset();
    EXPECT_EQ(rig.engine->voices[1].releaseCoef, release);
    EXPECT_EQ(rig.engine->voices[1].spacing, spacing);
    EXPECT_EQ(rig.engine->voices[1].stage, VoiceStage::Idle);
}

TEST(EnginePrepare, PublishedValuesBeforeTheFirstBlock)
{
    ChopEngine engine;
    engine.prepare(44100.0, 512);
    // Before any block the engine publishes 120 BPM, turn 0, no fill, no repeat note and no scene
    // request.
    EXPECT_EQ(engine.bpm.load(), 120.0);
    EXPECT_EQ(engine.turnPosition.load(), 0.0);
    EXPECT_FALSE(engine.fillActive.load());
    EXPECT_EQ(engine.currentRepeatNote.load(), -1);
    EXPECT_EQ(engine.midiSceneRequest.load(), -1);
    for (const auto& v : engine.publishedKickRow)
        EXPECT_EQ(v.load(), 0.0f);
}

TEST(EnginePrepare, AnEmptyBlockTouchesNothing)
{
    EngineRig rig;
    rig.block(512);
    const double turn = rig.engine->turnPosition.load();
    const int64_t counter = rig.engine->sampleCounter;
    float sample = 0.5f;
    const NoteEvent note{0, 60, 1.0f, true};
    // A zero-length call leaves everything untouched. Its new tempo of 200, its position and its
    // scene note change neither the published values, the sample counter nor the sample.
    rig.engine->process(rig.settings, 200.0, 99.0, &sample, &sample, 0, &note, 1);
    EXPECT_EQ(rig.engine->turnPosition.load(), turn);
    EXPECT_EQ(rig.engine->bpm.load(), 120.0);
    EXPECT_EQ(rig.engine->sampleCounter, counter);
    EXPECT_EQ(rig.engine->midiSceneRequest.load(), -1);
    EXPECT_EQ(sample, 0.5f);
}

TEST(EnginePrepare, AnUnpreparedEngineLeavesTheAudioAlone)
{
    ChopEngine engine;
    EngineSettings s;
    s.shapes[0].on = true;
    float l[64], r[64];
    for (int i = 0; i < 64; ++i)
        l[i] = r[i] = 0.01f * (float)i;
    const NoteEvent note{0, 36, 1.0f, true};
    // Without prepare, process leaves the samples as given and ignores repeat note 36.
    engine.process(s, 120.0, 0.0, l, r, 64, &note, 1);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(l[i], 0.01f * (float)i);
    EXPECT_EQ(engine.repeatNote, -1);
}

TEST(EnginePrepare, ARefusedRateGivesBackEveryBufferAndKeepsTheLastRate)
{
    ChopEngine engine;
    // 768000 Hz is accepted. The refused rates tested are 0, a negative rate, 999, just over 2e6,
    // NaN and infinity.
    ASSERT_TRUE(engine.prepare(768000.0, 512));
    double lastRate = 768000.0;
    for (double rate : {0.0, -44100.0, 999.0, 2.0e6 + 1.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()})
    {
        EXPECT_FALSE(engine.prepare(rate, 512)) << rate;
        EXPECT_FALSE(engine.isPrepared()) << rate;
        EXPECT_EQ(engine.sampleRate, lastRate) << rate;
        for (const auto& ring : engine.inputRing)
            EXPECT_EQ(ring.capacity(), 0u) << rate;
        for (const auto& ring : engine.outputRing)
            EXPECT_EQ(ring.capacity(), 0u) << rate;
        for (const auto& voice : engine.voices)
            for (const auto& comb : voice.combBuffer)
                EXPECT_EQ(comb.capacity(), 0u) << rate;
        // 1000 Hz is accepted, giving a ring of 8 + 4000 = 4008 and a grain of 8 + 60 = 68. It is
        // also the rate the next refusal must keep.
        ASSERT_TRUE(engine.prepare(1000.0, 512));
        lastRate = 1000.0;
        EXPECT_EQ(engine.ringLength, 4008);
        EXPECT_EQ(engine.grainLength, 68);
    }
}
