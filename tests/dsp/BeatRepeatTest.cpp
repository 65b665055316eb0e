#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cmath>

// Beat repeat: the brake, the looped sixteenth and the reversed beat, read from the
// output history, with their gate.

namespace
{
constexpr int64_t noteAt = 100000;

// Idle voices: the output history is the input itself.
EngineRig repeatRig(double bpm, int note)
{
    EngineRig rig(44100.0, bpm);
    rig.input = distinctSignal;
    rig.run(noteAt);
    rig.note(note, true, 1.0f, 512);
    return rig;
}

float outAfterNote(const EngineRig& rig, int64_t c)
{
    return rig.outL.at((size_t)(noteAt + c));
}
} // namespace

TEST(BeatRepeat, Lengths)
{
    struct Case
    {
        double bpm;
        int note;
        int length;
    };
    const Case cases[] = {
        {120.0, 36, 22050}, {120.0, 38, 5512}, {120.0, 40, 22050},
        {20.0, 36, 132300}, {20.0, 38, 33075}, {20.0, 40, 88204}, // half the ring
        {400.0, 38, 1653},
    };
    for (const Case& c : cases)
    {
        EngineRig rig = repeatRig(c.bpm, c.note);
        EXPECT_EQ(rig.engine->repeatLength, c.length) << c.note << " at " << c.bpm << " BPM";
        if (c.note != 36)
        {
            int expectedStart = (int)(noteAt % rig.engine->ringLength) - c.length;
            if (expectedStart < 0)
                expectedStart += rig.engine->ringLength;
            EXPECT_EQ(rig.engine->repeatStart, expectedStart);
        }
    }
}

TEST(BeatRepeat, SixteenthLoopsSeamlessly)
{
    EngineRig rig = repeatRig(120.0, 38);
    const int length = 5512;
    rig.run(12 * length);
    // Once the gate is open the output is the loop of the sixteenth before the note.
    for (int64_t c = 3000; c < 11 * length; ++c)
        ASSERT_NEAR(outAfterNote(rig, c + length), outAfterNote(rig, c), 1e-4f) << c;
    const int64_t m0 = 4 * length; // at the loop's start only the second head sounds
    EXPECT_NEAR(outAfterNote(rig, m0), rig.input(noteAt - length + length / 2), 1e-4f);
    EXPECT_LT(rig.engine->repeatCounter, length) << "the loop counter stays within the loop";
}

TEST(BeatRepeat, BeatPlaysBackwards)
{
    EngineRig rig = repeatRig(120.0, 40);
    const int length = 22050;
    rig.run(3 * length);
    for (int64_t c = 3000; c < 3 * length; ++c)
    {
        const int64_t m = c % length;
        const float edge = std::min((float)std::min(length - m, m + 1) / 96.0f, 1.0f);
        ASSERT_NEAR(outAfterNote(rig, c), edge * rig.input(noteAt - 1 - m), 1e-4f) << c;
    }
}

TEST(BeatRepeat, BrakeStopsAfterOneBeatAndStaysSilent)
{
    EngineRig rig = repeatRig(120.0, 36);
    const double start = (double)(noteAt % rig.engine->ringLength);
    // The head starts on the note's own sample and slows to a stop over one beat,
    // covering the integral of (1 - p)^1.3: a beat / 2.3.
    rig.run(11025 - 512);
    EXPECT_NEAR(rig.engine->repeatReadPos - start, 22050.0 * (1.0 - std::pow(0.5, 2.3)) / 2.3, 3.0);
    rig.run(11025 + 100);
    const double stoppedAt = rig.engine->repeatReadPos;
    EXPECT_NEAR(stoppedAt - start, 22050.0 / 2.3, 3.0);
    rig.run(2 * 22050);
    EXPECT_EQ(rig.engine->repeatReadPos, stoppedAt);
    // From then on it is silent, for as long as the note is held.
    for (int64_t c = 22050; c < 3 * 22050; ++c)
        ASSERT_NEAR(outAfterNote(rig, c), 0.0f, 1e-4f) << c;
    EXPECT_EQ(rig.engine->repeatCounter, 22050) << "held at the brake's length";
}

TEST(BeatRepeat, FadesOutAfterTheNoteOff)
{
    EngineRig rig = repeatRig(120.0, 38);
    rig.run(10000);
    rig.note(38, false, 0.0f, 1);
    EXPECT_EQ(rig.engine->currentRepeatNote.load(), -1) << "from the block of the note-off";
    int fade = 1;
    while (rig.engine->repeatPlayingNote >= 0 && fade < 5000)
    {
        rig.block(1);
        ++fade;
    }
    EXPECT_NEAR(fade, 1625, 30) << "about 37 ms";
    // Then the normal output again.
    rig.run(100);
    EXPECT_NEAR(rig.outL.back(), rig.inL.back(), 1e-6f);
}

TEST(BeatRepeat, SwitchingModes)
{
    // Hold 36, press 38, release 36: the sixteenth loop plays on.
    EngineRig rig = repeatRig(120.0, 36);
    rig.run(5000);
    rig.note(38, true, 1.0f, 512);
    EXPECT_EQ(rig.engine->repeatPlayingNote, 38);
    EXPECT_EQ(rig.engine->repeatLength, 5512);
    rig.note(36, false, 0.0f, 512);
    EXPECT_EQ(rig.engine->repeatNote, 38);
    rig.note(38, false, 0.0f, 512);
    EXPECT_EQ(rig.engine->repeatNote, -1);

    // 40 during the fade: restarts at once, the gate rising from where it was.
    const float gate = rig.engine->repeatGate;
    ASSERT_GT(gate, 0.01f);
    ASSERT_LT(gate, 0.99f);
    rig.note(40, true, 1.0f, 1);
    EXPECT_EQ(rig.engine->repeatPlayingNote, 40);
    EXPECT_EQ(rig.engine->repeatCounter, 1);
    EXPECT_NEAR(rig.engine->repeatGate, gate + (1.0f - gate) * rig.engine->repeatGateCoef, 1e-6f);
}

TEST(BeatRepeat, PrepareEndsAnyRepeat)
{
    EngineRig rig = repeatRig(120.0, 40);
    rig.engine->prepare(44100.0, 512);
    EXPECT_EQ(rig.engine->repeatNote, -1);
    rig.block(1);
    EXPECT_EQ(rig.engine->repeatPlayingNote, -1);
    EXPECT_EQ(rig.engine->currentRepeatNote.load(), -1);
}
