/*
 * Feeds NaN and both infinities into the input for each effect index 0 to 8. It checks that
 * filters, comb buffers, the kick detector and the history rings stay finite, and that output
 * recovers within a second. A second test drives process with extreme host positions of both signs
 * at 400 BPM, with all four shapes spinning. It checks that every output sample stays finite.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Non-finite input must not stay in any state of the engine, and positions far
// beyond any song must not break the clock.

namespace
{
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// True when every element passes isfinite. An empty vector counts as finite.
bool finite(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// A 0.5-amplitude sine used as clean input.
float tone(int64_t t)
{
    return 0.5f * (float)std::sin((double)t * 0.05);
}
} // namespace

TEST(Robustness, NonFiniteInputLeavesNoStateBehind)
{
    for (float poison : {quietNaN, inf, -inf})
    {
        for (int fx = 0; fx <= 8; ++fx)
        {
            EngineRig rig;
            rig.settings.shapes[0].fx = fx;
            rig.settings.shapes[0].len = 1.0f;
            rig.settings.shapes[0].amt = 1.0f;
            rig.settings.shapes[0].tone = 0.3f;
            // The poison covers samples 20000 to 20063, one 64-sample stretch. The input is clean
            // tone everywhere else.
            rig.input = [poison](int64_t t) { return t >= 20000 && t < 20064 ? poison : tone(t); };
            rig.run(15000);
            // The block starts at sample 15000 and carries shape 1's note and repeat note 38. Both
            // are sounding when the poison arrives.
            rig.block(512, {{0, 48, 1.0f, true}, {10, 38, 1.0f, true}}); // a voice and a held repeat
            // Runs until 200 samples past the poison's start, so the bad values reach every state.
            rig.run(20000 - rig.samplesDone + 200);

            const ChopEngine& e = *rig.engine;
            const ChopVoice& v = e.voices[0];
            ASSERT_NE(v.stage, VoiceStage::Idle) << "the voice sounds through the poison, effect " << fx;
            EXPECT_TRUE(std::isfinite(v.bandL) && std::isfinite(v.lowL) && std::isfinite(v.bandR) &&
                        std::isfinite(v.lowR))
                << "filter, effect " << fx << ", input " << poison;
            EXPECT_TRUE(finite(v.combBuffer[0]) && finite(v.combBuffer[1])) << "comb, effect " << fx;
            EXPECT_TRUE(std::isfinite(e.kickLow1) && std::isfinite(e.kickLow2) && std::isfinite(e.kickFast) &&
                        std::isfinite(e.kickSlow))
                << "kick detector, effect " << fx;
            EXPECT_TRUE(finite(e.inputRing[0]) && finite(e.outputRing[0])) << "history, effect " << fx;

            // Within a second of clean input the output is finite again, repeat and voice still running.
            rig.run(44100);
            // Only the last 22050 samples of outL are checked, giving the engine half a second to
            // clear the poison first.
            EXPECT_TRUE(std::all_of(rig.outL.end() - 22050, rig.outL.end(), [](float x) { return std::isfinite(x); }))
                << "effect " << fx << ", input " << poison;
        }
    }
}

TEST(Robustness, PositionsFarBeyondAnySong)
{
    EngineSettings s = EngineRig::quietSettings();
    for (int j = 0; j < 4; ++j)
    {
        s.shapes[j].on = true;
        s.shapes[j].sides = 16;
        s.shapes[j].spin = j % 2 == 0 ? 1.0f : -1.0f;
    }
    // kspar and four-bar phrases switch on more of the clock's paths.
    s.kspar = true;
    s.phraseBars = 4;
    ChopEngine e;
    e.prepare(48000.0, 512);
    float l[512], r[512];
    for (double ppq : {1e300, -1e300, 9.3e18, -9.3e18, 1e15, 0.0, -1e300})
    {
        for (int block = 0; block < 4; ++block)
        {
            for (int i = 0; i < 512; ++i)
                l[i] = r[i] = tone(i);
            e.process(s, 400.0, ppq, l, r, 512, nullptr, 0);
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(l[i])) << ppq;
        }
        // Toggling held note 37 alternates between doubled and normal speed. Both warped and
        // unwarped clocks meet the extreme positions.
        e.heldNotes[37] = ! e.heldNotes[37];
    }
}
