#pragma once

#include "EngineSettings.h"
#include "ExactMath.h"

#include <cstdint>
#include <limits>
#include <vector>

// The voice of one shape: an envelope started by the shape's chops, and the state of
// the nine effects it cuts into the wet signal. It has no methods of its own; the
// engine runs it (ChopVoice.cpp), since the effects read the engine's input history.

enum class VoiceStage : int
{
    Idle = 0,
    Attack = 1,
    Hold = 2,
    Release = 3
};

// Effect numbers, as the parameters and the presets count them.
namespace effect
{
constexpr int pop = 0;
constexpr int cut = 1;     // "SKÄR"
constexpr int stutter = 2; // "STUTT"
constexpr int crush = 3;   // "KRASCH"
constexpr int comb = 4;    // "KAM"
constexpr int mute = 5;    // "TYST"
constexpr int tapeStop = 6;
constexpr int reverse = 7; // "BAKLÄNGES"
constexpr int freeze = 8;  // "FRYS"
} // namespace effect

// The longest run of samples the voices are taken through at once.
constexpr int maxStretchChunk = 256;

struct ChopVoice
{
    float bandL = 0;
    float lowL = 0;
    float bandR = 0;
    float lowR = 0;
    std::vector<float> combBuffer[2]; // left, right; sized by ChopEngine::prepare
    int combWritePos = 0;
    float level = 0;
    float accent = 1.0f;
    VoiceStage stage = VoiceStage::Idle;
    int holdSamples = 0;
    float releaseCoef = 0.999f;
    float spacing = 1000.0f;
    int sliceStart = 0;
    int sliceLength = 0;
    int slicePos = 0;
    float crushPhase = 0;
    float crushHeldL = 0;
    float crushHeldR = 0;
    double tapeReadPos = 0;
    int tapeCounter = 0;
    int tapeLength = 1;
    int64_t lastChopSample = std::numeric_limits<int64_t>::min();
};

// What one shape's effect needs for a whole block, derived at the block's start.
struct EffectParams
{
    int fx = 0;
    float tone = 0;
    float depth = 0;
    float cutoff = 1000.0f;
    float resonance = 1.0f;
    float crushLevels = 1.0f;
    float crushHold = 1.0f;
    float combDelay = 2.0f;
    float combFeedback = 0;
};

EffectParams makeEffectParams(const ShapeSettings& shape, float depthScale, float macroExtra, double sampleRate,
                              int grainLength) noexcept;

// Softens the wet signal above 0.8 towards at most 1.2.
inline float softClip(float y) noexcept
{
    const float magnitude = std::abs(y);
    if (magnitude > 0.8f)
    {
        const float shaped = 0.8f + 0.4f * exact::tanh((magnitude - 0.8f) * 2.5f);
        return y < 0.0f ? -shaped : shaped;
    }
    return y;
}

// The effects that hold at full level for the chop's length (the others fall at once).
inline bool effectHolds(int fx) noexcept
{
    return ! (fx == effect::pop || fx == effect::cut || fx == effect::comb);
}
