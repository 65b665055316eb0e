/*
 * Tests the processor as a host drives it: which bus layouts it accepts, how it follows or
 * free-runs the host's beat position and tempo, how it handles empty, mono and oversized blocks,
 * which MIDI messages become note events, and how timer ticks carry out scene requests. Most tests
 * build a Hosted fixture, which sets a layout, prepares the processor and attaches a TestPlayHead.
 * Each test sets the play head before calling run, because processBlock reads the position at the
 * start of every block. The last test counts chops through the engine's observer to show that
 * free-running blocks join without gaps.
 */
#include "TestPlayHead.h"
#include "ZorvProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Every fixture runs at this rate, so step and the expected beat positions below depend on it.
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// A processor prepared as a host prepares it, with a play head and a signal to run through it.
struct Hosted
{
    ZorvProcessor processor;
    TestPlayHead playHead;

    // EXPECT_TRUE fails the test if the processor refuses the layout; only a matching mono or
    // stereo pair passes, as BusLayouts checks.
    explicit Hosted (int channels = 2, int maxBlock = blockSize)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (rate, maxBlock);
        processor.prepareToPlay (rate, maxBlock);
        // The play head is attached last. Tests that want none detach it again with setPlayHead
        // (nullptr).
        processor.setPlayHead (&playHead);
    }

    // Each channel is a sine of amplitude 0.5, shifted by 0.7 radians per channel. The two stereo
    // channels therefore differ, so folding them to mono changes the result.
    static juce::AudioBuffer<float> signal (int channels, int n)
    {
        juce::AudioBuffer<float> buffer (channels, n);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i,
                                  0.5f * std::sin (0.03f * static_cast<float> (i) + 0.7f * static_cast<float> (c)));
        return buffer;
    }

    // Builds a fresh signal on every call, so a processed buffer never feeds the next block. The
    // MIDI buffer passed in is empty.
    juce::AudioBuffer<float> run (int channels = 2, int n = blockSize)
    {
        auto buffer = signal (channels, n);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }
};

// Gives the beats covered by n samples at the given tempo. At 120 BPM, a 512-sample block at 44100
// Hz covers 512 × 120 / 60 / 44100 ≈ 0.0232 beats, which is the figure FreeRunningBeatPosition
// expects.
double step (double bpm, int n = blockSize)
{
    return n * bpm / 60.0 / rate;
}
} // namespace

// Checks what a host sees before preparing: one program named after the processor, a half-second
// tail, MIDI in but not out, a stereo bus pair, no scene selected, empty scene slots, room for at
// least 1024 note events and a 33 ms timer already running.
TEST (Processor, AfterConstruction)
{
    ZorvProcessor processor;
    EXPECT_EQ (processor.getName().toStdString(), std::string ("Z\xc3\x96RV DEMO"));
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), processor.getName());
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.5);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.currentPreset.load(), 0);
    EXPECT_EQ (processor.currentScene, -1);
    EXPECT_FALSE (processor.transportPlaying.load());
    EXPECT_EQ (processor.freeRunPpq, 0.0);
    for (const auto& slot : processor.sceneSlots)
        EXPECT_TRUE (slot.empty());
    EXPECT_GE (processor.noteEvents.capacity(), 1024u);
    EXPECT_TRUE (processor.isTimerRunning());
    EXPECT_EQ (processor.getTimerInterval(), 33);
}

// Only matching mono or matching stereo buses are accepted. Mismatched widths, a missing input and
// 5.1 are refused.
TEST (Processor, BusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        {"stereo in, stereo out", Set::stereo(), Set::stereo(), true},
        {"mono in, mono out", Set::mono(), Set::mono(), true},
        {"mono in, stereo out", Set::mono(), Set::stereo(), false},
        {"stereo in, mono out", Set::stereo(), Set::mono(), false},
        {"no input, stereo out", Set::disabled(), Set::stereo(), false},
        {"surround", Set::create5point1(), Set::create5point1(), false},
    };
    ZorvProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

TEST (Processor, TempoIsClampedAndNonFiniteTempoCountsAsAbsent)
{
    // Each pair is a host tempo and the tempo the engine should end up with. Values below 20,
    // including zero and negatives, clamp to 20; values above 400 clamp to 400; NaN or infinity
    // counts as no tempo and falls back to 120.
    const std::pair<double, double> cases[] = {
        {10.0, 20.0}, {1000.0, 400.0}, {20.0, 20.0},        {400.0, 400.0}, {97.5, 97.5},
        {0.0, 20.0},  {-50.0, 20.0},   {notANumber, 120.0}, {inf, 120.0},   {-inf, 120.0},
    };
    for (const auto& [hostTempo, expected] : cases)
    {
        Hosted host;
        // The transport is stopped at beat 3.0, so the host's position is not taken. freeRunPpq
        // moves from 0 by one block at the clamped tempo; for example, 20 BPM gives 512 × 20 / 60
        // / 44100 ≈ 0.00387.
        host.playHead.set (hostTempo, false, 3.0);
        host.run();
        // A stopped transport runs on at the clamped tempo from where the processor stood.
        EXPECT_DOUBLE_EQ (host.processor.freeRunPpq, step (expected)) << hostTempo;
        EXPECT_DOUBLE_EQ (host.processor.chopEngine.bpm.load(), expected) << hostTempo;
        EXPECT_FALSE (host.processor.transportPlaying.load());
    }
}

TEST (Processor, FreeRunningBeatPosition)
{
    Hosted host;
    // With no play head the tempo falls back to 120, so each block adds the 0.023219954648526078
    // beats that step (120.0) yields.
    host.processor.setPlayHead (nullptr);
    host.run();
    EXPECT_DOUBLE_EQ (host.processor.freeRunPpq, 0.023219954648526078);
    host.run();
    EXPECT_DOUBLE_EQ (host.processor.freeRunPpq, 2 * 0.023219954648526078);
    EXPECT_FALSE (host.processor.transportPlaying.load());

    // A play head that gives no position counts as none.
    host.processor.setPlayHead (&host.playHead);
    host.playHead.position = {};
    host.run();
    EXPECT_DOUBLE_EQ (host.processor.freeRunPpq, 3 * 0.023219954648526078);
}

TEST (Processor, PlayingFollowsTheHostAndStoppingRunsOnFromItsLastBlock)
{
    Hosted host;
    // While playing, freeRunPpq is the host's position exactly as given, so it is compared with
    // EXPECT_EQ rather than approximately.
    host.playHead.set (90.0, true, 10.5);
    host.run();
    EXPECT_TRUE (host.processor.transportPlaying.load());
    EXPECT_EQ (host.processor.freeRunPpq, 10.5);

    host.playHead.set (90.0, true, 10.5 + step (90.0));
    host.run();
    EXPECT_EQ (host.processor.freeRunPpq, 10.5 + step (90.0));

    // The host now reports 99.0, but a stopped transport ignores it. The beat continues from 10.5
    // + step (90.0) by one more block at 90 BPM.
    host.playHead.set (90.0, false, 99.0);
    host.run();
    EXPECT_FALSE (host.processor.transportPlaying.load());
    EXPECT_DOUBLE_EQ (host.processor.freeRunPpq, 10.5 + 2 * step (90.0));
}

TEST (Processor, PlayingWithoutAUsableBeatPositionStandsStill)
{
    // These positions are absent or not finite. The processor still reports playing, but it leaves
    // the beat where the first, free-running block left it.
    const juce::Optional<double> positions[] = {juce::nullopt, notANumber, inf, -inf};
    for (const auto& ppq : positions)
    {
        Hosted host;
        host.run(); // free-runs to one block's worth
        const double before = host.processor.freeRunPpq;
        host.playHead.set (120.0, true, ppq);
        host.run();
        host.run();
        EXPECT_TRUE (host.processor.transportPlaying.load());
        EXPECT_EQ (host.processor.freeRunPpq, before);
    }
}

TEST (Processor, EmptyBlockChangesNothing)
{
    Hosted host;
    host.playHead.set (120.0, true, 4.0);
    host.run();
    host.playHead.set (120.0, false, 8.0);

    // A zero-sample block changes nothing: the host's stop is not seen, the beat stays at 4.0, and
    // the note stays in the MIDI buffer instead of being consumed.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, 0.5f), 0);
    host.processor.processBlock (empty, midi);
    EXPECT_TRUE (host.processor.transportPlaying.load());
    EXPECT_EQ (host.processor.freeRunPpq, 4.0);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

TEST (Processor, MonoBlockIsProcessedAsAPairAndFoldedBack)
{
    // Each mono block must equal the mean of the two channels that a stereo processor produces
    // from the same signal copied to both sides. The comparison is exact over eight blocks, so
    // engine state carried from block to block must match as well.
    Hosted mono (1);
    Hosted stereo (2);
    for (int b = 0; b < 8; ++b)
    {
        auto input = Hosted::signal (1, blockSize);
        auto monoBuffer = input;
        juce::AudioBuffer<float> pair (2, blockSize);
        pair.copyFrom (0, 0, input, 0, 0, blockSize);
        pair.copyFrom (1, 0, input, 0, 0, blockSize);

        juce::MidiBuffer monoMidi, stereoMidi;
        monoMidi.addEvent (juce::MidiMessage::noteOn (1, 48, 1.0f), 10);
        stereoMidi.addEvent (juce::MidiMessage::noteOn (1, 48, 1.0f), 10);
        mono.processor.processBlock (monoBuffer, monoMidi);
        stereo.processor.processBlock (pair, stereoMidi);

        // The mono path consumes its MIDI just as the stereo path does.
        EXPECT_TRUE (monoMidi.isEmpty());
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (monoBuffer.getSample (0, i), (pair.getSample (0, i) + pair.getSample (1, i)) * 0.5f) << i;
    }
}

TEST (Processor, MonoBlockLongerThanTheScratchPassesUntouched)
{
    Hosted host (1, 512); // scratch of 8192 samples
    host.playHead.set (100.0, true, 2.0);
    host.run (1);
    host.playHead.set (100.0, false, 0.0);

    // 10000 samples exceed the scratch, so the block comes back exactly as it went in. The stop is
    // seen, but the beat is not advanced past 2.0 and the note is left in the MIDI buffer.
    const auto input = Hosted::signal (1, 10000);
    auto buffer = input;
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, 0.5f), 5);
    host.processor.processBlock (buffer, midi);

    EXPECT_FALSE (host.processor.transportPlaying.load());
    EXPECT_EQ (host.processor.freeRunPpq, 2.0);
    EXPECT_EQ (midi.getNumEvents(), 1);
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));

    // 8192 samples still fit.
    host.run (1, 8192);
    // A block of exactly the scratch size is processed, so the stopped transport moves the beat
    // on.
    EXPECT_GT (host.processor.freeRunPpq, 2.0);
}

TEST (Processor, NotesAreCollectedInOrderAndEveryOtherMessageSkipped)
{
    Hosted host;
    juce::MidiBuffer midi;
    // Only note-on and note-off messages are collected, in buffer order. The controller, sysex and
    // pitch-wheel messages are dropped, and the MIDI buffer is emptied afterwards.
    midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (127)), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 4);
    const juce::uint8 sysex[40] = {};
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, 40), 5);
    midi.addEvent (juce::MidiMessage::noteOff (2, 36, static_cast<juce::uint8> (64)), 100);
    // A note-on with velocity 0 is expected back as a note-off with velocity 0.
    midi.addEvent (juce::MidiMessage::noteOn (3, 60, static_cast<juce::uint8> (0)), 200);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 300);
    midi.addEvent (juce::MidiMessage::noteOn (16, 67, static_cast<juce::uint8> (1)), 511);

    auto buffer = Hosted::signal (2, blockSize);
    host.processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());

    struct Expected
    {
        int pos, note;
        float velocity;
        bool on;
    };
    // Velocities are the MIDI byte divided by 127, so 64 gives about 0.504 and 1 gives about
    // 0.0079. Positions are sample offsets within the block.
    const Expected expected[] = {
        {3, 36, 1.0f, true},
        {100, 36, 64.0f / 127.0f, false},
        {200, 60, 0.0f, false},
        {511, 67, 1.0f / 127.0f, true},
    };
    const auto& notes = host.processor.noteEvents;
    ASSERT_EQ (notes.size(), std::size (expected));
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (notes[i].samplePos, expected[i].pos);
        EXPECT_EQ (notes[i].note, expected[i].note);
        EXPECT_FLOAT_EQ (notes[i].velocity, expected[i].velocity);
        EXPECT_EQ (notes[i].noteOn, expected[i].on);
    }
}

TEST (Processor, AtMostTheReservedNumberOfNotesReachTheEngine)
{
    Hosted host;
    juce::MidiBuffer midi;
    // 1500 note-ons with positions cycling through 0 to 511, which is more than the 1024 reserved
    // slots.
    for (int i = 0; i < 1500; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + i % 32, 0.8f), i % blockSize);
    const auto capacity = host.processor.noteEvents.capacity();

    auto buffer = Hosted::signal (2, blockSize);
    host.processor.processBlock (buffer, midi);
    EXPECT_EQ (host.processor.noteEvents.size(), 1024u);
    // An unchanged capacity shows the vector never grew while the block was processed.
    EXPECT_EQ (host.processor.noteEvents.capacity(), capacity);
    EXPECT_TRUE (midi.isEmpty());
    // Whatever is kept is in ascending sample order, even though the input positions wrapped
    // around three times.
    EXPECT_TRUE (std::is_sorted (host.processor.noteEvents.begin(), host.processor.noteEvents.end(),
                                 [] (const NoteEvent& a, const NoteEvent& b) { return a.samplePos < b.samplePos; }));
}

TEST (Processor, ProcessedAudioStaysFinite)
{
    Hosted host;
    // Starts from a negative beat and advances by exactly one block per call, for 200 blocks,
    // about 2.3 seconds at 133 BPM.
    host.playHead.set (133.0, true, -3.25);
    for (int b = 0; b < 200; ++b)
    {
        host.playHead.set (133.0, true, -3.25 + b * step (133.0));
        const auto out = host.run();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i)));
    }
}

TEST (Processor, TimerCarriesOutMidiSceneRequests)
{
    ZorvProcessor processor;
    // Slot 2 holds mix at 0.25 while the live value is 0.75, so a recall shows in the parameter.
    processor.setParameterPlain ("mix", 0.25f);
    processor.saveScene (2);
    processor.setParameterPlain ("mix", 0.75f);
    // saveScene selected slot 2; resetting it to -1 lets the checks tell whether the timer
    // recalled anything.
    processor.currentScene = -1;

    processor.chopEngine.midiSceneRequest.store (5); // an empty slot: taken, nothing recalled
    processor.timerCallback();
    // The request is cleared back to -1 even when the slot is empty.
    EXPECT_EQ (processor.chopEngine.midiSceneRequest.load(), -1);
    EXPECT_EQ (processor.currentScene, -1);

    processor.chopEngine.midiSceneRequest.store (2);
    processor.timerCallback();
    EXPECT_EQ (processor.chopEngine.midiSceneRequest.load(), -1);
    EXPECT_EQ (processor.currentScene, 2);
    EXPECT_FLOAT_EQ (processor.parameterTree.getRawParameterValue ("mix")->load(), 0.25f);
    // Recalling a scene leaves no preset selected.
    EXPECT_EQ (processor.currentPreset.load(), -1);
}

TEST (Processor, SceneNoteRecallsItsSlotOnTheNextTimerTick)
{
    Hosted host;
    host.processor.setParameterPlain ("l1_sides", 13.0f);
    host.processor.saveScene (3);
    // The preset overwrites the live value after the save, so only a recall of slot 3 brings 13
    // back.
    host.processor.applyFactoryPreset (5);

    juce::MidiBuffer midi;
    // Note 63 is the note this test expects to request slot 3. processBlock only records the
    // request, and the timer tick carries it out.
    midi.addEvent (juce::MidiMessage::noteOn (1, 63, 0.7f), 40);
    auto buffer = Hosted::signal (2, blockSize);
    host.processor.processBlock (buffer, midi);
    host.processor.timerCallback();

    EXPECT_EQ (host.processor.currentScene, 3);
    EXPECT_EQ (host.processor.parameterTree.getRawParameterValue ("l1_sides")->load(), 13.0f);
    EXPECT_EQ (host.processor.currentPreset.load(), -1);
}

// While the transport is stopped the processor carries the wheel from block to block itself.
// Each block must start exactly where the previous one ended, or a chop that falls on the seam
// between two blocks plays twice or not at all. Each row puts every chop of a shape exactly on a
// block seam, some with block sizes whose length in beats is not exact in binary.
TEST (Processor, FreeRunningWheelPlaysEveryChopOnceAcrossBlockSeams)
{
    struct Seen
    {
        std::vector<int64_t> chops;
        // Records chop indices for shape 0 only; the other shapes are switched off anyway.
        static void record (void* context, int shape, int64_t chopIndex, int64_t)
        {
            if (shape == 0)
                static_cast<Seen*> (context)->chops.push_back (chopIndex);
        }
    };

    struct Row
    {
        double sampleRate, tempo;
        int corners, blockSize;
    };

    for (const Row row : { Row { 48000.0, 120.0, 5, 300 }, Row { 44100.0, 90.0, 5, 240 },
                           Row { 48000.0, 100.0, 4, 384 }, Row { 48000.0, 120.0, 5, 512 } })
    {
        SCOPED_TRACE (testing::Message() << row.sampleRate << " Hz, " << row.tempo << " BPM, " << row.corners
                                         << " corners, blocks of " << row.blockSize);
        ZorvProcessor processor;
        // Switches off shapes 1 to 3 and gives shape 0 no rotation, spin or condition. Together
        // with the global settings below, this leaves only shape 0 firing chops on a plain, even
        // grid.
        for (int j = 1; j < 4; ++j)
            processor.setParameterPlain (shapeParamID (j, "on"), 0.0f);
        processor.setParameterPlain (shapeParamID (0, "on"), 1.0f);
        processor.setParameterPlain (shapeParamID (0, "sides"), static_cast<float> (row.corners));
        processor.setParameterPlain (shapeParamID (0, "rot"), 0.0f);
        processor.setParameterPlain (shapeParamID (0, "spin"), 0.0f);
        processor.setParameterPlain (shapeParamID (0, "cond"), 0.0f);
        processor.setParameterPlain (ParamIDs::takt, 1.0f);
        processor.setParameterPlain (ParamIDs::svang, 0.0f);
        processor.setParameterPlain (ParamIDs::kaos, 0.0f);
        processor.setParameterPlain (ParamIDs::makro, 0.5f);
        processor.setParameterPlain (ParamIDs::kspar, 0.0f);
        processor.setParameterPlain (ParamIDs::linjar, 0.0f);
        processor.setParameterPlain (ParamIDs::zorvfyll, 0.0f);

        TestPlayHead playHead;
        // The transport is stopped, so the processor free-runs from beat 0 at the row's tempo.
        playHead.set (row.tempo, false, 0.0);
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (row.sampleRate, row.blockSize);
        processor.prepareToPlay (row.sampleRate, row.blockSize);

        Seen seen;
        seen.chops.reserve (1024);
        processor.chopEngine.chopObserver = Seen::record;
        processor.chopEngine.chopObserverContext = &seen;

        juce::AudioBuffer<float> buffer (2, row.blockSize);
        juce::MidiBuffer midi;
        // Thirty seconds of blocks; for example, 48000 × 30 / 300 gives 4800 blocks.
        const int blocks = static_cast<int> (30.0 * row.sampleRate / row.blockSize);
        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
        // seen is declared after the processor and so is destroyed first. The engine's pointer to
        // it is cleared before that happens.
        processor.chopEngine.chopObserver = nullptr;

        ASSERT_GT (seen.chops.size(), 40u);
        // Consecutive indices, with no repeat and no gap, show that every chop fired exactly once
        // across all the seams.
        for (size_t i = 1; i < seen.chops.size(); ++i)
            ASSERT_EQ (seen.chops[i], seen.chops[i - 1] + 1) << "after chop " << seen.chops[i - 1];
    }
}
