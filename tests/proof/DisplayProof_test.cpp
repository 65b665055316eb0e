#include "ChopPrediction.h"
#include "ZorvProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// The proof that the strip shows what the engine plays: the real processor runs
// through processBlock for several turns with a host play head, the engine's chop
// observer records every chop it fires (shape, chop index, sample), and each
// turn's chops as the strip predicts them must match: every filled cell fired
// once, at the place the strip gives it, every outlined cell not fired, and no
// fired chop that the strip does not show.
//
// What the displays cannot know is kept out by the fixtures themselves: no preset
// with GRANNE or linear mode, no MIDI, blocks far below the 32-event cap, one jump
// block only (the first, in the turn before the compared ones), a host whose
// positions agree at every seam, kicks placed so that the 35 ms after a detected
// kick lies inside the learned row's guard, and blocks split at bar lines where
// phrase fill changes, so no block carries one bar's fill flag into the next.

namespace
{
using namespace prediction;

// A host transport that plays at a fixed tempo and continues every block exactly
// where the previous one ended, with the engine's own arithmetic.
class ProofHost : public juce::AudioPlayHead
{
public:
    double bpm = 120.0;
    double ppq = 0.0;
    int64_t samples = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setTimeInSamples (samples);
        info.setIsPlaying (true);
        return info;
    }
};

struct Clock
{
    double bpm;
    double sampleRate;
    int blockSize;
};

struct Fixture
{
    const char* name;
    int preset;
    bool fillOn; // the "fyll" parameter held on for the whole run
    bool kicks;  // a kick drum on the first and third beat of every bar
    int turns;   // compared turns, from turn -1 on
    bool expectDrops;
    bool expectConditionBlocks;
    bool expectFillTurns;
    bool expectKickGuard;
};

struct Block
{
    int64_t firstSample;
    int numSamples;
    double startTurn; // R and S as the engine computes them
    double endTurn;
    bool fill;
    float kickRow[16];
};

struct FiredChop
{
    int shape;
    int64_t chopIndex;
    int64_t sample;
};

// Input: a quiet tone the kick detector ignores, plus optional kicks that start
// 10 ms before their sixteenth, so the detection lands just before it.
float inputSample (int64_t sample, double sampleRate, double bpm, bool kicks)
{
    const double seconds = static_cast<double> (sample) / sampleRate;
    float x = 0.05f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 660.0 * seconds));
    if (kicks)
    {
        const double halfBar = 2.0 * 60.0 / bpm;
        const double lead = 0.010;
        const double sinceKick = std::fmod (seconds + lead + 100.0 * halfBar, halfBar);
        x += 0.8f * static_cast<float> (std::exp (-sinceKick / 0.02) *
                                        std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * sinceKick));
    }
    return x;
}

struct Run
{
    EngineSettings settings;
    double firstPpq = 0;
    double beatsPerSample = 0;
    std::vector<Block> blocks;
    std::vector<FiredChop> fired;
    int hitCounts[numShapes]{};
};

void recordChop (void* context, int shape, int64_t chopIndex, int64_t sample)
{
    static_cast<Run*> (context)->fired.push_back ({shape, chopIndex, sample});
}

Run runProcessor (const Fixture& f, const Clock& clock, double firstTurn, double lastTurnEnd)
{
    ZorvProcessor processor;
    processor.applyFactoryPreset (f.preset);
    processor.setParameterPlain (ParamIDs::fyll, f.fillOn ? 1.0f : 0.0f);

    ProofHost host;
    host.bpm = clock.bpm;
    processor.setPlayHead (&host);
    processor.setRateAndBufferSizeDetails (clock.sampleRate, clock.blockSize);
    processor.prepareToPlay (clock.sampleRate, clock.blockSize);

    Run run;
    run.fired.reserve (4096);
    processor.chopEngine.chopObserver = recordChop;
    processor.chopEngine.chopObserverContext = &run;
    run.settings = processor.readSettings();
    const double bpt = run.settings.beatsPerTurn;
    const bool splitAtBars = run.settings.phraseBars > 0;
    run.beatsPerSample = clock.bpm / 60.0 / clock.sampleRate;
    run.firstPpq = firstTurn * bpt;

    host.ppq = run.firstPpq;
    juce::AudioBuffer<float> buffer (2, clock.blockSize);
    juce::MidiBuffer midi;

    while (host.ppq / bpt < lastTurnEnd)
    {
        int n = clock.blockSize;
        if (splitAtBars)
        {
            // End the block on the first sample at or past the next bar line.
            const double barLine = (std::floor (host.ppq * 0.25) + 1.0) * 4.0;
            int toBar = 1;
            while (static_cast<double> (toBar) * run.beatsPerSample + host.ppq < barLine)
                ++toBar;
            n = std::min (n, toBar);
        }

        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const float x = inputSample (host.samples + i, clock.sampleRate, clock.bpm, f.kicks);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        midi.clear();

        Block block{};
        block.firstSample = host.samples;
        block.numSamples = n;
        block.startTurn = host.ppq / bpt;
        block.endTurn = (static_cast<double> (n) * run.beatsPerSample + host.ppq) / bpt;
        processor.processBlock (buffer, midi);

        block.fill = processor.chopEngine.fillActive.load();
        for (int q = 0; q < 16; ++q)
            block.kickRow[q] = processor.chopEngine.publishedKickRow[q].load();
        run.blocks.push_back (block);

        host.ppq = static_cast<double> (n) * run.beatsPerSample + host.ppq;
        host.samples += n;
    }
    for (int j = 0; j < numShapes; ++j)
        run.hitCounts[j] = processor.chopEngine.hitCount[j].load();
    processor.chopEngine.chopObserver = nullptr;
    processor.setPlayHead (nullptr);
    return run;
}

// One chop of one turn as the strip predicts it.
struct Predicted
{
    int turn;
    int shape;
    StripChop chop;
    double sample; // where in the run the strip places it, in samples
    bool matched = false;
};

struct Tally
{
    int plays = 0, dropped = 0, conditionBlocked = 0, kickGuarded = 0, fillTurns = 0;
};

std::string describe (const Predicted& p)
{
    std::ostringstream s;
    s << "turn " << p.turn << " shape " << p.shape + 1 << " chop " << p.chop.chopIndex << " cell " << p.chop.cell
      << (p.chop.fate == Fate::plays ? " filled" : " outlined") << " at sample " << p.sample;
    return s.str();
}

void proveFixture (const Fixture& f, const Clock& clock)
{
    const int firstTurn = -1;
    const int lastTurn = firstTurn + f.turns - 1;
    // Kicks need a bar to teach the row before the first compared turn.
    const double runStart = firstTurn - (f.kicks ? 1.5 : 0.5);
    const Run run = runProcessor (f, clock, runStart, lastTurn + 1.0);
    ASSERT_GT (run.blocks.size(), 2u);

    const EngineSettings& settings = run.settings;
    const double bpt = settings.beatsPerTurn;
    ASSERT_FALSE (settings.linjar) << "linear mode is decided only while playing";
    for (const ShapeSettings& shape : settings.shapes)
    {
        ASSERT_FALSE (shape.on && shape.cond == 9) << "GRANNE is decided only while playing";
    }

    // The observer sees every chop that the published counters count.
    int observed[numShapes] = {};
    for (const FiredChop& c : run.fired)
        ++observed[c.shape];
    for (int j = 0; j < numShapes; ++j)
        EXPECT_EQ (observed[j], run.hitCounts[j]) << "shape " << j + 1;

    // The strip's prediction of every turn the run touches (the compared ones and the
    // partial turns before and after them), each with the fill flag
    // and kick row the engine worked with in that turn.
    std::vector<Predicted> predicted;
    Tally tally;
    const double oneSample = run.beatsPerSample / bpt;
    for (int turn = static_cast<int> (std::floor (runStart)); turn <= lastTurn + 1; ++turn)
    {
        // Every block that reaches into the turn by more than a sample carries the
        // same fill flag; the row is the one published last in the turn (it changes
        // only while it is taught, before the compared turns).
        int fillState = -1;
        const float* kickRow = nullptr;
        for (const Block& b : run.blocks)
        {
            if (b.endTurn <= turn + oneSample || b.startTurn >= turn + 1)
                continue;
            const int fill = b.fill ? 1 : 0;
            ASSERT_TRUE (fillState < 0 || turn < firstTurn || turn > lastTurn || fill == fillState)
                << "fill changes inside turn " << turn << ": the fixture cannot be compared";
            fillState = fill;
            kickRow = b.kickRow;
        }
        if (fillState < 0)
            continue;
        const bool fill = fillState == 1;
        const bool compared = turn >= firstTurn && turn <= lastTurn;
        tally.fillTurns += compared && fill;

        const ChopContext context = displayContext (settings, fill);
        for (int j = 0; j < numShapes; ++j)
        {
            if (! settings.shapes[j].on)
                continue;
            const StripRow row = predictStripRow (settings, j, context, fill, turn, kickRow);
            for (int c = 0; c < row.numChops; ++c)
            {
                const StripChop& chop = row.chops[c];
                const double beat = (chop.fraction + turn) * bpt;
                predicted.push_back ({turn, j, chop, (beat - run.firstPpq) / run.beatsPerSample});
                if (compared)
                {
                    tally.plays += chop.fate == Fate::plays;
                    tally.dropped += chop.fate == Fate::dropped;
                    tally.conditionBlocked += chop.fate == Fate::conditionBlocked;
                    tally.kickGuarded += chop.fate == Fate::kickGuarded;
                }
            }
        }
    }

    // Every chop the engine fires after the jump block (and the bar that teaches the
    // kick row) is a filled cell of the strip, at the place the strip gives it.
    const int64_t checkedFrom =
        run.blocks[1].firstSample + (f.kicks ? static_cast<int64_t> (std::ceil (bpt / run.beatsPerSample)) : 0);
    std::vector<Predicted*> byShape[numShapes];
    for (Predicted& p : predicted)
        byShape[p.shape].push_back (&p);
    int failures = 0;
    for (const FiredChop& fired : run.fired)
    {
        if (fired.sample < checkedFrom || failures > 12)
            continue;
        Predicted* match = nullptr;
        for (Predicted* p : byShape[fired.shape])
            if (p->chop.chopIndex == fired.chopIndex &&
                std::abs (p->sample - static_cast<double> (fired.sample)) <= 2.0)
                match = p;
        if (match == nullptr)
        {
            ++failures;
            ADD_FAILURE() << "the engine fired shape " << fired.shape + 1 << " chop " << fired.chopIndex
                          << " at sample " << fired.sample << ", which the strip does not show";
            continue;
        }
        if (match->chop.fate != Fate::plays)
        {
            ++failures;
            ADD_FAILURE() << "the engine fired an outlined chop: " << describe (*match);
        }
        if (match->matched)
        {
            ++failures;
            ADD_FAILURE() << "the engine fired twice: " << describe (*match);
        }
        match->matched = true;
    }

    // Every filled cell of a compared turn was fired; every outlined one was not.
    for (const Predicted& p : predicted)
    {
        if (p.turn < firstTurn || p.turn > lastTurn || failures > 12)
            continue;
        if (p.chop.fate == Fate::plays && ! p.matched)
        {
            ++failures;
            ADD_FAILURE() << "the engine did not fire " << describe (p);
        }
    }

    // The fixture exercised what it is there for.
    EXPECT_GT (tally.plays, 4 * f.turns);
    EXPECT_TRUE (! f.expectDrops || tally.dropped > 0) << "no chop was dropped";
    EXPECT_TRUE (! f.expectConditionBlocks || tally.conditionBlocked > 0) << "no condition blocked a chop";
    EXPECT_TRUE (! f.expectFillTurns || tally.fillTurns > 0) << "no turn filled";
    EXPECT_TRUE (! f.expectKickGuard || tally.kickGuarded > 0) << "kick guard held back no chop";
}

// Presets: 0 groove on five and eight corners (at 48 kHz and 512 samples every
// other five-corner chop falls on a seam); 11 full chaos, spin ±1, four shapes;
// 24 déjà vu of two turns and "1:2"; 25 déjà vu of four turns, "4:4", "2:2" and
// phrase fill every eighth bar; 27 "FYLL", "EJ FYLL" and phrase fill every fourth
// bar; 28 two bars a turn, a loop of sixteen, "1:4", with fill held on; 30 kick
// guard with kicks in the input.
const Fixture fixtures[] = {
    {"groove", 0, false, false, 5, false, false, false, false},
    {"chaos and spin", 11, false, false, 5, true, false, false, false},
    {"dejavu two turns", 24, false, false, 6, true, true, false, false},
    {"dejavu four turns, phrase fill", 25, false, false, 10, true, true, true, false},
    {"fill conditions, phrase fill", 27, false, false, 6, true, true, true, false},
    {"fill held, long turns", 28, true, false, 4, true, true, true, false},
    {"kick guard", 30, false, true, 5, true, false, false, true},
};

const Clock clocks[] = {
    {120.0, 44100.0, 512}, {120.0, 48000.0, 512}, {120.0, 44100.0, 333}, {120.0, 48000.0, 333},
    {97.3, 44100.0, 512},  {97.3, 48000.0, 512},  {97.3, 44100.0, 333},  {97.3, 48000.0, 333},
};

// JUCE's message manager, which the processor's timer and parameters expect.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] const auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);

class DisplayProof : public ::testing::TestWithParam<std::tuple<int, int>>
{
};

TEST_P (DisplayProof, StripShowsWhatTheEngineFires)
{
    const Fixture& f = fixtures[std::get<0> (GetParam())];
    const Clock& clock = clocks[std::get<1> (GetParam())];
    SCOPED_TRACE (std::string (f.name) + " at " + std::to_string (clock.bpm) + " BPM, " +
                  std::to_string (static_cast<int> (clock.sampleRate)) + " Hz, " + std::to_string (clock.blockSize) +
                  "-sample blocks");
    proveFixture (f, clock);
}

std::string caseName (const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    const Fixture& f = fixtures[std::get<0> (info.param)];
    const Clock& c = clocks[std::get<1> (info.param)];
    const int tenths = static_cast<int> (std::lround (c.bpm * 10.0));
    return "preset" + std::to_string (f.preset) + (f.fillOn ? "_fill" : "") + "_" + std::to_string (tenths / 10) + "_" +
           std::to_string (tenths % 10) + "bpm_" + std::to_string (static_cast<int> (c.sampleRate)) + "hz_" +
           std::to_string (c.blockSize);
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, DisplayProof,
                          ::testing::Combine (::testing::Range (0, static_cast<int> (std::size (fixtures))),
                                              ::testing::Range (0, static_cast<int> (std::size (clocks)))),
                          caseName);
} // namespace
