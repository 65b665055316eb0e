#pragma once

#include "ChopMath.h"
#include "ChopVoice.h"
#include "EngineSettings.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

// One MIDI note of the block, collected by the processor.
struct NoteEvent
{
    int samplePos = 0;
    int note = 0;
    float velocity = 0;
    bool noteOn = false;
};

// One chop scheduled for the current block.
struct ChopEvent
{
    int shape = 0;
    int offset = 0;
    int64_t chopIndex = 0;
    float accent = 1.0f;
};

// Values derived once at a block's start and read by every stage of its samples.
struct BlockValues
{
    int numSamples = 0;
    double ppq = 0; // beat position of the first sample, as the host gave it (never warped)
    double beatsPerSample = 0;
    double turnSpeed = 1.0;
    double turnStart = 0; // the wheel's turn position at the first sample
    double turnEnd = 0;   // ... and one sample past the last
    bool fill = false;
    ChopContext context;
    float depthScale = 0;
    float macroExtra = 0;
    bool jump = false; // the wheel moved discontinuously: this block schedules no chops
    double samplesPerTurn = 0;

    EffectParams effects[4];
    float smoothingCoef = 0; // mix and output gain, 20 ms
    float pumpDecay = 0;
    int64_t recentKickWindow = 0;
    int64_t kickRefractory = 0;
    float kickDryCoef = 0;
    int64_t neighbourWindow = 0;
};

// What the per-sample stages before the voices leave for a sample's output.
struct StretchSample
{
    double beat = 0;
    float wetShare = 0; // (1 - pump) x smoothed mix x kick guard gate
    float gain = 1.0f;  // smoothed output gain
};

// The DSP object of the effect: the wheel's clock, the chop scheduler, the kick
// detector, four effect voices, the beat repeat, soft clip, mix and gain.
// Allocates only in prepare(). Its state is plain public members, read by the tests.
//
// process() expects what processBlock gives it: a tempo within 20..400 BPM and a
// finite beat position. Unprepared (before the first prepare(), or after one that
// refused its rate) it leaves the audio untouched.
class ChopEngine
{
public:
    static constexpr int maxEventsPerBlock = 32;

    // The sample rates the engine serves. Below, the shortest slice, grain and loop (16, 32
    // and 64 samples) must fit the share of the 4 s rings they may take (a half, a half, a
    // quarter: rings of 256 samples or more, from 62 Hz), and the filters' lowest corner
    // (30 Hz) must stay under their highest (0.45 x rate, from 67 Hz); beneath that, slice
    // indices leave the rings and the filters blow up. Above, the longest hold (48 x rate
    // samples: one corner in a 16-beat turn at 20 BPM) overflows an int from 44.7 MHz, the
    // ring length from 537 MHz, and the four rings take 64 bytes per hertz. 1 kHz lies well
    // under any audio device (8 kHz at the least); 2 MHz lies over every device (768 kHz at
    // most) and over 192 kHz oversampled 8 times, with 128 MB of rings.
    static constexpr double lowestSampleRate = 1000.0;
    static constexpr double highestSampleRate = 2.0e6;
    static bool isUsableSampleRate(double rate) noexcept
    {
        return rate >= lowestSampleRate && rate <= highestSampleRate; // false for NaN
    }

    ChopEngine() = default;

    // Sizes every buffer for the rate and resets the engine. For a rate outside the usable
    // range, or when the buffers cannot be had, it leaves the engine unprepared instead
    // (buffers released) and returns false.
    bool prepare(double newSampleRate, int maximumBlockSize) noexcept;
    // Releases every buffer: the engine is unprepared until the next prepare().
    void release() noexcept;
    bool isPrepared() const noexcept { return ! inputRing[0].empty(); }
    void reset();
    void process(const EngineSettings& settings, double blockBpm, double ppq, float* left, float* right, int n,
                 const NoteEvent* notes, int numNotes);

    // The block's stages, in the order process() runs them (ChopEngine.cpp).
    BlockValues beginBlock(const EngineSettings& settings, double blockBpm, double ppq, int n);
    int scheduleChops(const EngineSettings& settings, const BlockValues& block, ChopEvent* events);
    void setBlockCoefficients(const EngineSettings& settings, BlockValues& block);
    void runStretch(const EngineSettings& settings, const BlockValues& block, float* left, float* right, int begin,
                    int end, const StretchSample& first);
    void triggerChop(const EngineSettings& settings, const BlockValues& block, const ChopEvent* events, int index,
                     double beat);
    void publishBlockEnd();

    // Voices (ChopVoice.cpp).
    void startVoice(int shape, const ShapeSettings& settings, float accent);
    static void forceRelease(ChopVoice& voice);
    // One voice over a stretch of at most maxStretchChunk samples, in place on the wet pair.
    void runVoiceSpan(ChopVoice& voice, const EffectParams& params, float* left, float* right, int count);

    // Kick detector, kick guard and pump (KickTracker.cpp).
    // Samples first .. first + count - 1 (left and right point at the first): their wet
    // share and output gain.
    void trackStretch(const EngineSettings& settings, const BlockValues& block, int first, int count,
                      const float* left, const float* right, float* wetShare, float* gain);
    void enterBar(int64_t bar);
    bool kickGuardSkipsChop(double beat, const BlockValues& block) const;
    float kickDryTarget(double beat, bool kickGuardOn, const BlockValues& block) const;
    float dryTargetAfter(double beat, int64_t sinceKick, const BlockValues& block) const;

    // MIDI notes (MidiNotes.cpp).
    void handleNote(const NoteEvent& event, const EngineSettings& settings);

    // Beat repeat (BeatRepeat.cpp).
    void startRepeat(int note);
    void renderRepeat(float& left, float& right);
    void blendRepeat(float& left, float& right);

    // Published display values: written by the audio thread, read by the editor without a lock.
    std::atomic<int> hitCount[4]{};
    std::atomic<double> turnPosition{0.0};
    std::atomic<double> bpm{120.0};
    std::atomic<bool> fillActive{false};
    std::atomic<float> kickFlash{0.0f};
    std::atomic<float> publishedKickRow[16]{};
    std::atomic<int> currentRepeatNote{-1};
    std::atomic<int> midiSceneRequest{-1};

    // Engine state, audio thread only once constructed.
    double sampleRate = 44100.0;
    double samplesPerBeat = 22050.0;
    std::vector<float> inputRing[2];  // left, right
    std::vector<float> outputRing[2]; // left, right
    int ringLength = 1;
    int writePos = 0;
    int grainLength = 1;
    ChopVoice voices[4];
    int64_t lastChop[4]{};
    int64_t sampleCounter = 0;
    bool started = false;
    double previousTurnEnd = 0;
    float mixSmoothed = 1.0f;
    float gainSmoothed = 1.0f;
    float attackStep = 0.01f;
    bool heldNotes[128]{};
    int repeatNote = -1;
    int repeatPlayingNote = -1;
    int repeatCounter = 0;
    int repeatLength = 1;
    int repeatStart = 0;
    double repeatReadPos = 0;
    double warpedTurnEnd = 0;
    double speed = 1.0;
    float repeatGate = 0;
    float repeatGateCoef = 0.01f;
    float kickLowpassCoef = 0.01f;
    float kickFastAttack = 0.1f;
    float kickFastRelease = 0.001f;
    float kickSlowAttack = 0.001f;
    float kickSlowRelease = 0.0001f;
    float kickLow1 = 0;
    float kickLow2 = 0;
    float kickFast = 0;
    float kickSlow = 0;
    float pumpEnv = 0;
    float kickDry = 1.0f;
    int64_t samplesSinceKick = 1073741824;
    float kickRow[16]{};
    bool kickSeen[16]{};
    int64_t lastBar = std::numeric_limits<int64_t>::min();
    // The bar the kick tracker last entered and the quarter-beat range it covers.
    int64_t rangeBar = std::numeric_limits<int64_t>::min();
    double barStart = 1.0;
    double barEnd = 0.0;

    // Told about every scheduled chop that fires (shape, chop index, sample counter).
    // Tests and tools set it; the product leaves it null, which costs one test per fired chop.
    using ChopObserver = void (*)(void* context, int shape, int64_t chopIndex, int64_t sample);
    ChopObserver chopObserver = nullptr;
    void* chopObserverContext = nullptr;
};
