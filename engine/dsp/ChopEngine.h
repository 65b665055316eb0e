#pragma once

#include "ChopMath.h"
#include "EngineSettings.h"

#include <atomic>
#include <cstdint>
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

// The DSP object of the effect. Allocates only in prepare().
class ChopEngine
{
public:
    ChopEngine() = default;

    void prepare(double newSampleRate, int maximumBlockSize);
    void reset();
    void process(const EngineSettings& settings, double blockBpm, double ppq, float* left, float* right, int n,
                 const NoteEvent* notes, int numNotes);

    // Published display values: written by the audio thread, read by the editor without a lock.
    std::atomic<int> hitCount[4] {};
    std::atomic<double> turnPosition { 0.0 };
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> fillActive { false };
    std::atomic<float> kickFlash { 0.0f };
    std::atomic<float> publishedKickRow[16] {};
    std::atomic<int> currentRepeatNote { -1 };
    std::atomic<int> midiSceneRequest { -1 };

    double sampleRate = 44100.0;
};
