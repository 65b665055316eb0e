#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// The voices' envelope and the nine effects, each on a synthetic input, through the
// whole engine: a chop played by MIDI note 48 at a known sample, mix 1, depth 1.

namespace
{
constexpr int64_t chopAt = 30000; // enough history before the chop

// Shape 1 (switched off, so only MIDI fires it) with the given effect at full depth.
EngineRig voiceRig(int fx, float tone, float len, std::function<float(int64_t)> input)
{
    EngineRig rig;
    rig.settings.shapes[0].fx = fx;
    rig.settings.shapes[0].tone = tone;
    rig.settings.shapes[0].len = len;
    rig.settings.shapes[0].amt = 1.0f;
    rig.input = std::move(input);
    rig.run(chopAt);
    return rig;
}

void playChop(EngineRig& rig, int64_t samplesAfter, int blockSize = 512)
{
    rig.block(blockSize, {{0, 48, 1.0f, true}});
    rig.run(samplesAfter - blockSize, blockSize);
}

// Output c samples after the chop.
float out(const EngineRig& rig, int64_t c)
{
    return rig.outL.at((size_t)(chopAt + c));
}

float in(const EngineRig& rig, int64_t t)
{
    return rig.input(t);
}
} // namespace

TEST(Voice, EnvelopeOfTheWorkedExample)
{
    struct Case
    {
        int fx;
        int firstHold;    // samples after the chop until Hold, -1 for none
        int firstRelease; // until Release
        float releaseCoef;
        int idleAfterRelease;
    };
    const Case cases[] = {
        {effect::stutter, 52, 52 + 7717, 0.99435f, 1626},
        {effect::pop, -1, 52, 0.999712f, 31986},
    };
    for (const Case& c : cases)
    {
        EngineRig rig;
        rig.settings.shapes[0].fx = c.fx; // 4 corners, length 0.35
        rig.block(512);
        EXPECT_EQ(rig.engine->voices[0].spacing, 22050.0f);
        rig.block(1, {{0, 48, 1.0f, true}});
        int firstHold = -1, firstRelease = -1, firstIdle = -1;
        for (int t = 1; t < 60000 && firstIdle < 0; ++t)
        {
            const VoiceStage stage = rig.engine->voices[0].stage;
            if (stage == VoiceStage::Hold && firstHold < 0)
                firstHold = t - 1;
            if (stage == VoiceStage::Release && firstRelease < 0)
                firstRelease = t - 1;
            if (stage == VoiceStage::Idle)
                firstIdle = t - 1;
            rig.block(1);
        }
        EXPECT_EQ(firstHold, c.firstHold) << c.fx;
        EXPECT_EQ(firstRelease, c.firstRelease) << c.fx;
        EXPECT_NEAR(rig.engine->voices[0].releaseCoef, c.releaseCoef, 1e-5f) << c.fx;
        EXPECT_NEAR(firstIdle - firstRelease, c.idleAfterRelease, 10) << c.fx;
        EXPECT_EQ(rig.engine->voices[0].level, 0.0f);
    }
}

TEST(Voice, ANewChopAttacksFromThePresentLevel)
{
    EngineRig rig;
    rig.settings.shapes[0].fx = effect::pop;
    rig.block(512, {{0, 48, 1.0f, true}});
    rig.run(4000);
    ChopVoice& v = rig.engine->voices[0];
    ASSERT_EQ(v.stage, VoiceStage::Release);
    const float before = v.level;
    ASSERT_LT(before, 0.5f);
    rig.block(1, {{0, 48, 1.0f, true}});
    EXPECT_EQ(v.stage, VoiceStage::Attack);
    EXPECT_FLOAT_EQ(v.level, before + rig.engine->attackStep);

    // A chop during Hold restarts the attack, which ends at once at 1.
    rig.settings.shapes[1].fx = effect::mute;
    rig.block(512, {{0, 49, 1.0f, true}});
    ASSERT_EQ(rig.engine->voices[1].stage, VoiceStage::Hold);
    rig.block(1, {{0, 49, 0.2f, true}});
    EXPECT_EQ(rig.engine->voices[1].stage, VoiceStage::Hold);
    EXPECT_EQ(rig.engine->voices[1].level, 1.0f);
    EXPECT_FLOAT_EQ(rig.engine->voices[1].accent, 0.6f);
}

TEST(Voice, StutterRepeatsTheSliceBeforeTheChop)
{
    for (int fx : {effect::stutter, effect::reverse})
    {
        EngineRig rig = voiceRig(fx, 0.5f, 1.0f, distinctSignal);
        playChop(rig, 22000);
        const int length = 5512; // a sixteenth at 120 BPM
        EXPECT_EQ(rig.engine->voices[0].sliceLength, length);
        for (int64_t c = 60; c < 22000; ++c)
        {
            const int64_t m = c % length;
            if (m < 47 || m > length - 48)
                continue; // the edge ramps
            const int64_t source = fx == effect::stutter ? chopAt - length + m : chopAt - 1 - m;
            ASSERT_NEAR(out(rig, c), in(rig, source), 2e-6f)
                << (fx == effect::stutter ? "STUTT" : "BAKLÄNGES") << " at " << c;
        }
        // The ramp at the slice's ends: 48 samples, so the start of each pass is faded.
        EXPECT_NEAR(out(rig, length), in(rig, fx == effect::stutter ? chopAt - length : chopAt - 1) / 48.0f, 2e-6f);
    }
}

TEST(Voice, FreezeLoopsAShortGrain)
{
    EngineRig rig = voiceRig(effect::freeze, 0.0f, 1.0f, distinctSignal);
    playChop(rig, 20000);
    const int grain = 441; // 10 ms at 44.1 kHz
    EXPECT_EQ(rig.engine->voices[0].sliceLength, grain);
    for (int64_t c = 60; c < 19000; ++c)
        ASSERT_NEAR(out(rig, c + grain), out(rig, c), 2e-6f) << c;
    // At the grain's start only the second head sounds, from the grain's middle.
    EXPECT_NEAR(out(rig, grain), in(rig, chopAt - grain + grain / 2), 2e-6f);
}

TEST(Voice, TapeStopEndsHoldingOneSample)
{
    EngineRig rig = voiceRig(effect::tapeStop, 0.5f, 1.0f, distinctSignal);
    playChop(rig, 22060, 1);
    const ChopVoice& v = rig.engine->voices[0];
    EXPECT_EQ(v.tapeLength, 22050);
    EXPECT_EQ(v.tapeCounter, 22050);
    const double stoppedAt = v.tapeReadPos;
    rig.run(30, 1);
    EXPECT_EQ(v.tapeReadPos, stoppedAt);
    EXPECT_EQ(v.stage, VoiceStage::Hold);

    // From the stop on, the output is one (interpolated) input sample...
    for (int64_t c = 22052; c < 22090; ++c)
        EXPECT_NEAR(out(rig, c), out(rig, 22051), 1e-6f) << c;
    EXPECT_GT(std::abs(in(rig, chopAt + 22051) - in(rig, chopAt + 22090)), 0.01f);
    // ...from well behind the write position, where the tape stopped.
    EXPECT_LT(stoppedAt, (double)(chopAt + 22050));
    EXPECT_GT(stoppedAt, (double)chopAt);
}

TEST(Voice, CombRingsAtItsPitch)
{
    struct Case
    {
        float tone;
        int period; // samples from an impulse to its first echo
    };
    const Case cases[] = {{0.0f, 802}, {1.0f, 50}}; // 55 Hz: 801.8 samples, 880 Hz: 50.1
    for (const Case& c : cases)
    {
        const int64_t impulseAt = chopAt + 300;
        EngineRig rig = voiceRig(effect::comb, c.tone, 1.0f, [=](int64_t t) { return t == impulseAt ? 0.5f : 0.0f; });
        playChop(rig, 4000);
        int best = 0;
        float peak = 0;
        for (int d = 10; d < 1.5 * c.period; ++d)
        {
            const float v = std::abs(out(rig, 300 + d));
            if (v > peak)
            {
                peak = v;
                best = d;
            }
        }
        EXPECT_EQ(best, c.period) << "tone " << c.tone;
        EXPECT_GT(peak, 0.05f);
        // It keeps ringing at the same period.
        float second = 0;
        for (int d = 2 * c.period - 3; d <= 2 * c.period + 3; ++d)
            second = std::max(second, std::abs(out(rig, 300 + d)));
        EXPECT_GT(second, 0.3f * peak);
        EXPECT_LT(std::abs(out(rig, 300 + c.period / 2)), 0.01f * peak);
    }
}

TEST(Voice, CrushQuantisesAndHolds)
{
    struct Case
    {
        float tone;
        float levels;
        int hold;
    };
    const Case cases[] = {{1.0f, 8.0f, 41}, {0.0f, 16384.0f, 1}};
    for (const Case& c : cases)
    {
        EngineRig rig = voiceRig(effect::crush, c.tone, 1.0f, distinctSignal);
        playChop(rig, 20000);
        for (int64_t k = 0; k < 400; ++k)
        {
            // The held value is taken on every hold-th sample and kept until the next.
            const int64_t taken = (c.hold - 1) + k * c.hold;
            if (taken < 60)
                continue; // still in the attack
            const float q = out(rig, taken);
            const float expected = std::round(c.levels * (1.3f * in(rig, chopAt + taken))) / c.levels;
            ASSERT_NEAR(q, expected, 1e-6f) << "tone " << c.tone << " at " << taken;
            for (int h = 1; h < c.hold; ++h)
                ASSERT_NEAR(out(rig, taken + h), q, 1e-6f) << "tone " << c.tone << " at " << taken + h;
        }
    }
}

TEST(Voice, MuteSilences)
{
    for (float amount : {1.0f, 0.5f})
    {
        EngineRig rig = voiceRig(effect::mute, 0.5f, 1.0f, distinctSignal);
        rig.settings.shapes[0].amt = amount;
        playChop(rig, 22000);
        for (int64_t c = 53; c < 22000; ++c)
            ASSERT_NEAR(out(rig, c), (1.0f - amount) * in(rig, chopAt + c), amount == 1.0f ? 0.0f : 1e-6f) << c;
    }
}

namespace
{
// RMS of the output over the samples where the voice's level lay near each target,
// while it released. Runs one sample per block to read the level.
std::vector<double> rmsAtLevels(int fx, double frequency, const std::vector<float>& levels)
{
    EngineRig rig = voiceRig(
        fx, 1.0f, 1.0f, [=](int64_t t) { return (float)(0.3 * std::sin(twoPi * frequency * (double)t / 44100.0)); });
    std::vector<double> sum(levels.size(), 0.0);
    std::vector<int> count(levels.size(), 0);
    rig.block(1, {{0, 48, 1.0f, true}});
    for (int t = 0; t < 12000; ++t)
    {
        rig.block(1);
        const ChopVoice& v = rig.engine->voices[0];
        if (v.stage != VoiceStage::Release)
            continue;
        for (size_t i = 0; i < levels.size(); ++i)
            if (std::abs(v.level - levels[i]) < 0.03f)
            {
                sum[i] += (double)rig.outL.back() * rig.outL.back();
                ++count[i];
            }
    }
    std::vector<double> rms;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        EXPECT_GT(count[i], 100);
        rms.push_back(std::sqrt(sum[i] / std::max(count[i], 1)));
    }
    return rms;
}
} // namespace

TEST(Voice, PopClosesAsTheEnvelopeFalls)
{
    // A 10 kHz tone through the lowpass: its corner falls with the level.
    const auto rms = rmsAtLevels(effect::pop, 10000.0, {0.85f, 0.7f, 0.55f});
    EXPECT_GT(rms[0], 1.5 * rms[1]);
    EXPECT_GT(rms[1], 1.5 * rms[2]);
}

TEST(Voice, CutSweepsDownAsTheEnvelopeFalls)
{
    // A 1 kHz tone through the highpass: less of it is cut as the corner comes down.
    const auto rms = rmsAtLevels(effect::cut, 1000.0, {0.95f, 0.75f, 0.55f});
    EXPECT_LT(rms[0] * 1.3, rms[1]);
    EXPECT_LT(rms[1] * 1.3, rms[2]);
    EXPECT_LT(rms[2], 0.3 * 0.3);
}

TEST(Voice, EffectParametersOfTheBlock)
{
    ShapeSettings shape;
    shape.amt = 1.0f;
    shape.fx = effect::comb;
    shape.tone = 0.0f;
    EffectParams p = makeEffectParams(shape, 1.0f, 1.0f, 44100.0, 2654);
    EXPECT_NEAR(p.combDelay, 801.818f, 1e-3f);
    EXPECT_FLOAT_EQ(p.combFeedback, 0.97f);
    EXPECT_EQ(p.crushLevels, 16384.0f);
    EXPECT_EQ(p.crushHold, 1.0f);
    shape.tone = 1.0f;
    p = makeEffectParams(shape, 1.0f, 0.0f, 44100.0, 2654);
    EXPECT_NEAR(p.combDelay, 50.1136f, 1e-3f);
    EXPECT_FLOAT_EQ(p.combFeedback, 0.93f);
    EXPECT_FLOAT_EQ(p.crushLevels, 8.0f);
    EXPECT_FLOAT_EQ(p.crushHold, 41.0f);
    // The comb never reaches past its buffer, however low the rate makes the note.
    EXPECT_EQ(makeEffectParams(shape, 1.0f, 0.0f, 192000.0, 12).combDelay, 8.0f);

    shape.fx = effect::pop;
    EXPECT_NEAR(makeEffectParams(shape, 1.0f, 0.0f, 44100.0, 2654).cutoff, 12000.0f, 0.1f);
    shape.tone = 0.0f;
    EXPECT_FLOAT_EQ(makeEffectParams(shape, 1.0f, 0.0f, 44100.0, 2654).cutoff, 200.0f);
    shape.fx = effect::cut;
    EXPECT_FLOAT_EQ(makeEffectParams(shape, 1.0f, 0.5f, 44100.0, 2654).cutoff, 120.0f);
    EXPECT_FLOAT_EQ(makeEffectParams(shape, 1.0f, 0.5f, 44100.0, 2654).resonance, 5.5f);
    // Depth is the amount scaled by the macro, held to 0..1.
    shape.amt = 0.8f;
    EXPECT_EQ(makeEffectParams(shape, 1.5f, 0.0f, 44100.0, 2654).depth, 1.0f);
}

TEST(Voice, SoftClipMixAndGain)
{
    struct Case
    {
        float in, out;
    };
    const Case cases[] = {{1.0f, 0.98485f}, {0.8f, 0.8f}, {-1.0f, -0.98485f}, {0.3f, 0.3f}, {3.0f, 1.19999f}};
    for (const Case& c : cases)
    {
        EXPECT_NEAR(softClip(c.in), c.out, 1e-5f) << c.in;
        EngineRig rig;
        rig.input = [&](int64_t) { return c.in; };
        rig.run(64);
        EXPECT_NEAR(rig.outL.back(), c.out, 1e-5f) << "through idle voices, in " << c.in;

        rig.settings.mix = 0.0f;
        rig.run(44100);
        EXPECT_NEAR(rig.outL.back(), c.in, 1e-6f) << "dry, in " << c.in;
    }

    // The output gain follows a change with a 20 ms smoother.
    EngineRig rig;
    rig.input = [](int64_t) { return 0.5f; };
    rig.run(512);
    rig.settings.outGain = 0.5f;
    rig.run(882);
    EXPECT_NEAR(rig.outL.back(), 0.5f * (0.5f + 0.5f * std::exp(-1.0f)), 1e-3f);
    rig.run(44100);
    EXPECT_NEAR(rig.outL.back(), 0.25f, 1e-4f); // a float smoother settles within a few ulps of its steps
}
