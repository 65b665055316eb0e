/*
 * Tests how MIDI notes steer the chop engine through EngineRig blocks. Notes 48 to 51 fire shapes
 * 1 to 4 on their own sample, 37 and 41 change the wheel's speed, 39 forces a fill, and 36 and 38
 * drive the repeat. Notes 60, 62 and 67 request scenes 0, 2 and 7, while 59 and 68 do not. Each
 * case builds a fresh rig, so no held note or counter carries over between cases. The cases also
 * pin how events are read: in list order, from the block's first sample on, and dropped when the
 * note number or offset is out of range.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <climits>

// The fixed MIDI note map, each note at its own sample.

TEST(MidiNotes, SpeedAndFillActFromTheNextBlock)
{
    // Each case lists the notes of one block and the speed and fill state expected one block
    // later.
    struct Case
    {
        const char* name;
        std::vector<NoteEvent> notes;
        double speed;
        bool fill;
    };
    const Case cases[] = {
        {"37 held: double speed", {{10, 37, 1.0f, true}}, 2.0, false},
        {"41 held: half speed", {{10, 41, 1.0f, true}}, 0.5, false},
        {"37 wins over 41", {{10, 41, 1.0f, true}, {11, 37, 1.0f, true}}, 2.0, false},
        {"37 released, 41 still held", {{1, 37, 1.0f, true}, {2, 41, 1.0f, true}, {3, 37, 0.0f, false}}, 0.5, false},
        {"39 held: fill", {{10, 39, 1.0f, true}}, 1.0, true},
        {"39 on and off in one block: no fill", {{10, 39, 1.0f, true}, {20, 39, 0.0f, false}}, 1.0, false},
    };
    for (const Case& c : cases)
    {
        EngineRig rig;
        // A plain block first, so the notes arrive in a second, ordinary block.
        rig.block(256);
        rig.block(256, c.notes);
        // Speed and fill are read from the held notes when a block begins, so the block that
        // carries the note still runs at speed 1 with no fill.
        EXPECT_EQ(rig.engine->speed, 1.0) << c.name << ": the block that carries the note";
        EXPECT_FALSE(rig.engine->fillActive.load()) << c.name;
        // From this block on, the held-note flags decide. In the on-and-off case note 39 is no
        // longer held, so no fill follows.
        rig.block(256);
        EXPECT_EQ(rig.engine->speed, c.speed) << c.name;
        EXPECT_EQ(rig.engine->fillActive.load(), c.fill) << c.name;
    }
}

TEST(MidiNotes, ShapeNotesFireAtOnce)
{
    struct Case
    {
        int note;
        float velocity;
        float accent;
    };
    // Accent is 0.5 plus half the velocity for 0.2, 0.5 and 1.0 (0.2 gives 0.6), but velocity 0
    // gives 0.55, not 0.5.
    const Case cases[] = {{48, 0.2f, 0.6f}, {48, 0.0f, 0.55f}, {48, 1.0f, 1.0f}, {51, 0.5f, 0.75f}};
    for (const Case& c : cases)
    {
        EngineRig rig;
        // Notes 48 to 51 map to shape indices 0 to 3, so note 51 checks voice 3.
        const int s = c.note - 48;
        // At offset 250 of 256 the voice runs only six samples, so it is still in Attack, and
        // lastChop records that offset.
        rig.block(256, {{250, c.note, c.velocity, true}});
        EXPECT_EQ(rig.engine->hitCount[s].load(), 1);
        EXPECT_FLOAT_EQ(rig.engine->voices[s].accent, c.accent) << "velocity " << c.velocity;
        EXPECT_EQ(rig.engine->voices[s].stage, VoiceStage::Attack);
        EXPECT_EQ(rig.engine->lastChop[s], 250);
        EXPECT_EQ(rig.engine->voices[s].lastChopSample, INT64_MIN) << "MIDI leaves linear mode's mark alone";
        // Only the played shape counts a hit.
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ(rig.engine->hitCount[other].load(), other == s ? 1 : 0);
    }

    // Shape 2 switched off and waiting for a neighbour that never chops: note 49 still fires it.
    EngineRig rig;
    rig.settings.shapes[1].on = false;
    rig.settings.shapes[1].cond = 9;
    // The note is released five samples later, yet the voice is not idle at block end.
    rig.block(256, {{0, 49, 1.0f, true}, {5, 49, 0.0f, false}});
    EXPECT_EQ(rig.engine->hitCount[1].load(), 1);
    EXPECT_NE(rig.engine->voices[1].stage, VoiceStage::Idle);
}

TEST(MidiNotes, AFiredShapeCountsAsANeighbour)
{
    // Shape 2 listens to shape 1, which is off but played by MIDI a quarter beat before.
    EngineRig rig(44100.0, 120.0, -0.25);
    rig.settings.shapes[1].on = true;
    rig.settings.shapes[1].cond = 9;
    // With shape 1 off, shape 2 has no neighbour chop to hear during the first second.
    rig.settings.shapes[0].on = false;
    rig.block(512);
    rig.run(44100);
    EXPECT_EQ(rig.engine->hitCount[1].load(), 0) << "no neighbour, and shape 1 is off";
    rig.settings.shapes[0].on = true;
    rig.settings.shapes[0].rot = 0.1f; // on, but its own chops come too early to count
    // The rig starts at beat -0.25, so beat 3 lies 3.25 beats in. This counts the samples still
    // left before it.
    const int toBeat3 = (int)((3.0 + 0.25) / rig.beatsPerSample()) - (int)rig.samplesDone;
    // The MIDI note lands 5000 samples, about 0.23 beats at 120 BPM, before beat 3. The block ends
    // one sample past the beat, so shape 2's chop there falls inside it.
    rig.block(toBeat3 + 1, {{toBeat3 - 5000, 48, 1.0f, true}});
    EXPECT_EQ(rig.engine->hitCount[1].load(), 1);
}

TEST(MidiNotes, LinearModeReleasesTheOthersBeforeTheShapeStarts)
{
    EngineRig rig;
    // In linear mode (linjar), starting a shape releases the other sounding voices.
    rig.settings.linjar = true;
    for (auto& shape : rig.settings.shapes)
        shape.fx = effect::mute;
    // Each note releases the voice started before it. Note 49 at sample 100 releases shape 1, and
    // 51 at sample 200 releases shape 2. Shape 4 reaches Hold by sample 256.
    rig.block(256, {{0, 48, 1.0f, true}, {100, 49, 1.0f, true}, {200, 51, 1.0f, true}});
    ASSERT_EQ(rig.engine->voices[0].stage, VoiceStage::Release) << "released by 49";
    ASSERT_EQ(rig.engine->voices[1].stage, VoiceStage::Release) << "released by 51";
    ASSERT_EQ(rig.engine->voices[3].stage, VoiceStage::Hold);
    // A one-sample block with note 50. Afterwards voices 0, 1 and 3 are in Release, and voice 2
    // starts its Attack on that same sample.
    rig.block(1, {{0, 50, 1.0f, true}});
    for (int v : {0, 1, 3})
    {
        EXPECT_EQ(rig.engine->voices[v].stage, VoiceStage::Release) << v;
        // Each released voice has a release coefficient of at most 0.993. Linear-mode release in
        // the scheduling tests also expects exactly 0.993.
        EXPECT_LE(rig.engine->voices[v].releaseCoef, 0.993f) << v;
    }
    EXPECT_EQ(rig.engine->voices[2].stage, VoiceStage::Attack);
}

TEST(MidiNotes, SceneRequests)
{
    EngineRig rig;
    // Note 60 requests scene 0.
    rig.block(256, {{3, 60, 1.0f, true}});
    EXPECT_EQ(rig.engine->midiSceneRequest.load(), 0);
    // With two scene notes in one block, the later one (62, scene 2) is the request that stays
    // published.
    rig.block(256, {{3, 60, 1.0f, true}, {4, 62, 1.0f, true}});
    EXPECT_EQ(rig.engine->midiSceneRequest.load(), 2);
    // Taking the request with exchange(-1) clears it the way a reader would, so the next value
    // seen comes from the next block.
    rig.engine->midiSceneRequest.exchange(-1);
    // Note 67 sets scene 7. Its release keeps the request, and notes 68 and 59 leave it unchanged.
    rig.block(256, {{3, 67, 1.0f, true}, {9, 67, 0.0f, false}, {10, 68, 1.0f, true}, {11, 59, 1.0f, true}});
    EXPECT_EQ(rig.engine->midiSceneRequest.load(), 7);
}

TEST(MidiNotes, BadNumbersAndPositions)
{
    EngineRig rig;
    // Numbers outside 0..127, including INT_MIN and INT_MAX, and a release of 1000 are dropped.
    // They touch neither heldNotes nor the scene request.
    rig.block(64, {{0, -1, 1.0f, true},
                   {1, 128, 1.0f, true},
                   {2, INT_MIN, 1.0f, true},
                   {3, INT_MAX, 1.0f, true},
                   {4, 1000, 1.0f, false}});
    for (bool held : rig.engine->heldNotes)
        EXPECT_FALSE(held);
    EXPECT_EQ(rig.engine->midiSceneRequest.load(), -1);

    // A note before the block's start is handled on its first sample, one at its end never.
    rig.block(1, {{-3, 48, 1.0f, true}, {1, 49, 1.0f, true}});
    // One attack step from level 0 leaves the level at exactly attackStep. That shows the note at
    // offset -3 was taken on sample 0.
    EXPECT_EQ(rig.engine->voices[0].level, rig.engine->attackStep) << "ran for exactly one sample";
    // Note 49 at offset 1 equals the block length of 1, so it neither fires nor is held.
    EXPECT_EQ(rig.engine->hitCount[1].load(), 0);
    EXPECT_FALSE(rig.engine->heldNotes[49]);

    // Events are taken in list order: one beyond the block holds back those after it.
    rig.block(64, {{70, 60, 1.0f, true}, {3, 61, 1.0f, true}});
    EXPECT_EQ(rig.engine->midiSceneRequest.load(), -1);

    // Every other note only sets its held flag.
    rig.block(64, {{0, 0, 1.0f, true}, {1, 127, 1.0f, true}, {2, 52, 1.0f, true}});
    EXPECT_TRUE(rig.engine->heldNotes[0] && rig.engine->heldNotes[127] && rig.engine->heldNotes[52]);
    // Only the hit from the earlier note 48 on shape 1 remains. Notes 0, 127 and 52 fired nothing.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(rig.engine->hitCount[s].load(), s == 0 ? 1 : 0);
}

TEST(MidiNotes, RepeatNotesSwitchAndRelease)
{
    EngineRig rig;
    // A second of audio first, so the repeat notes arrive in running blocks.
    rig.run(44100);
    rig.note(38, true, 1.0f, 256);
    EXPECT_EQ(rig.engine->repeatNote, 38);
    EXPECT_EQ(rig.engine->currentRepeatNote.load(), 38);
    // Pressing 36 while 38 is held switches the repeat to 36.
    rig.note(36, true, 1.0f, 256);
    EXPECT_EQ(rig.engine->repeatNote, 36);
    EXPECT_EQ(rig.engine->repeatPlayingNote, 36);
    rig.note(38, false, 0.0f, 256);
    EXPECT_EQ(rig.engine->repeatNote, 36) << "38 is no longer the held repeat";
    // Releasing the last repeat note clears repeatNote and the published currentRepeatNote, but
    // repeatPlayingNote keeps 36.
    rig.note(36, false, 0.0f, 256);
    EXPECT_EQ(rig.engine->repeatNote, -1);
    EXPECT_EQ(rig.engine->currentRepeatNote.load(), -1);
    EXPECT_EQ(rig.engine->repeatPlayingNote, 36) << "still fading";
}
