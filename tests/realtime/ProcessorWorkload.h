#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

// A long, busy session driven through the real processor the way a host drives it:
// every effect on every shape, every MIDI note of the note map, kick guard, pump,
// linear mode, déjà vu, chaos, fills, tempo changes, relocations and a stopped
// transport. The allocation and RealtimeSanitizer tests bracket each processBlock
// call with their own hooks; everything else (parameter changes, MIDI buffer
// filling) happens outside the bracket, as it would on a host's other threads.
namespace rt
{
// A host play head whose answers the test sets between blocks.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool hasPosition = true;
    bool hasBpm = true;
    bool hasPpq = true;
    bool playing = true;
    double bpm = 120.0;
    double ppq = 0.0;
};

// Sets parameters by id to plain values, as host automation does.
class ParameterSetter
{
public:
    explicit ParameterSetter(juce::AudioProcessor& processor);

    // Returns false when the processor has no parameter with this id.
    bool set(const juce::String& id, float plainValue);
    int missing() const { return missingCount; }

private:
    std::map<juce::String, juce::RangedAudioParameter*> byId;
    int missingCount = 0;
};

// Every shape on, shape j running effect (phase + 2j) mod 9, with kick guard, pump,
// chaos, déjà vu, fills and (in odd phases) linear mode: nine phases put every
// effect on every shape.
void applyBusySettings(ParameterSetter& params, int phase);

// A kick on every half second, a soft saw and hiss: enough for the kick detector to
// learn a row and for every effect to have something to work on.
struct MusicSource
{
    double sampleRate;
    int64_t t = 0;
    uint32_t noise = 12345u;
    float saw = 0;

    void next(float& left, float& right);
};

// Called right before and right after every processBlock call.
struct AudioThreadHooks
{
    virtual ~AudioThreadHooks() = default;
    virtual void enter(int /*blockIndex*/) {}
    virtual void exit() {}
};

struct WorkloadOptions
{
    double sampleRate = 48000.0;
    int blockSize = 512;        // the block size, or the largest one when varying
    bool varyBlockSize = false; // sizes cycle through 1..blockSize in uneven steps
    bool mono = false;          // mono in, mono out
    int phases = 9;             // each phase is 1.5 s and one effect per shape
};

struct WorkloadReport
{
    int64_t samples = 0;
    int blocks = 0;
    int hits[4] {};
    bool sawRepeatNote = false;
    bool sawKick = false;
    bool outputFinite = true;
    int missingParameters = 0;
    juce::String describeBlock(int blockIndex) const;
    std::vector<int> blockPhase; // phase of each block, for messages
    std::vector<int> blockLength;
};

// The processor must be a ZorvProcessor fresh from createPluginFilter.
WorkloadReport runWorkload(juce::AudioProcessor& processor, const WorkloadOptions& options,
                           AudioThreadHooks& hooks);
} // namespace rt
