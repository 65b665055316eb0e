#include "WorkloadCases.h"
#include "ZorvProcessor.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

// Pins the engine's output: every factory preset in turn, 1.5 s each, through the
// real processBlock with uneven block sizes, MIDI notes of the whole note map and
// parameter automation. Any change that alters a single output sample changes a
// preset's checksum; optimisations of the engine must leave all of them standing.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr double presetSeconds = 1.5;

// FNV-1a over the samples' bit patterns, with -0 counted as +0.
struct Checksum
{
    uint64_t value = 1469598103934665603ull;

    void add(float sample)
    {
        if (sample == 0.0f)
            sample = 0.0f;
        uint32_t bits;
        std::memcpy(&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            value ^= (bits >> (8 * byte)) & 0xffu;
            value *= 1099511628211ull;
        }
    }
};

struct Render
{
    uint64_t perPreset[numFactoryPresets] {};
    double wetDifference = 0; // summed |output - input|, to show the render is not a bypass
};

Render renderAllPresets()
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = rt::makeProcessor();
    auto& zorv = dynamic_cast<ZorvProcessor&>(*processor);
    rt::TestPlayHead playHead;
    processor->setPlayHead(&playHead);
    processor->setRateAndBufferSizeDetails(sampleRate, 1024);
    processor->prepareToPlay(sampleRate, 1024);

    static const int blockSizes[] = { 512, 256, 1024, 100, 17, 480, 1, 333, 64, 777 };
    static const int notes[] = { 48, 36, 49, 37, 50, 38, 51, 39, 60, 40, 41, 42, 67, 44, 46, 47 };
    rt::MusicSource music { sampleRate };
    juce::AudioBuffer<float> buffer(2, 1024);
    juce::MidiBuffer midi;
    Render render;
    int block = 0;

    for (int preset = 0; preset < numFactoryPresets; ++preset)
    {
        zorv.applyFactoryPreset(preset);
        Checksum sum;
        const auto length = (int64_t) (sampleRate * presetSeconds);
        for (int64_t t = 0; t < length; ++block)
        {
            const int n = (int) std::min<int64_t>(blockSizes[block % 10], length - t);

            // Automation and the host transport move as a session would.
            if (block % 37 == 0)
                zorv.setParameterPlain("mix", 0.6f + 0.1f * (float) (block % 5));
            if (block % 53 == 0)
                zorv.setParameterPlain("ut", -3.0f + (float) (block % 7));
            if (block % 61 == 0)
                zorv.setParameterPlain("fyll", (float) ((block / 61) % 2));
            if (block % 71 == 0)
                zorv.setParameterPlain(shapeParamID(block % 4, "tone"), (float) (block % 9) / 8.0f);
            playHead.bpm = preset % 5 == 3 ? 97.0 : 120.0;
            playHead.playing = preset % 7 != 6;
            if (block % 400 == 399)
                playHead.ppq += 3.0;

            if (block % 23 == 0)
            {
                const int note = notes[(block / 23) % 16];
                midi.addEvent(juce::MidiMessage::noteOn(1, note, (float) (block % 10) / 9.0f), n / 2);
            }
            // Most notes are short; every fifth is held for three notes more (over a beat),
            // long enough for a brake to stop, a tape to stand still and a loop to come round.
            const int q = block / 23;
            if (block % 23 == 11 && q % 5 != 3)
                midi.addEvent(juce::MidiMessage::noteOff(1, notes[q % 16]), 0);
            if (block % 23 == 11 && q % 5 == 1 && q >= 3)
                midi.addEvent(juce::MidiMessage::noteOff(1, notes[(q - 3) % 16]), 0);

            float dryL[1024], dryR[1024];
            for (int i = 0; i < n; ++i)
            {
                music.next(dryL[i], dryR[i]);
                buffer.setSample(0, i, dryL[i]);
                buffer.setSample(1, i, dryR[i]);
            }
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
            processor->processBlock(view, midi);
            midi.clear();
            for (int i = 0; i < n; ++i)
            {
                sum.add(view.getSample(0, i));
                sum.add(view.getSample(1, i));
                render.wetDifference += std::abs(view.getSample(0, i) - dryL[i]);
            }
            if (playHead.playing)
                playHead.ppq += n * playHead.bpm / 60.0 / sampleRate;
            t += n;
        }
        render.perPreset[preset] = sum.value;
    }
    processor->setPlayHead(nullptr);
    return render;
}

// Recorded from the finished chop engine, before any optimisation, one per preset.
const uint64_t pinned[numFactoryPresets] = {
    0x673a9c7454d97dcaull, // 0
    0x8ce21b8e78649abaull, // 1
    0x2f71fc8a08ce6d26ull, // 2
    0x7ba2eee4cfbe72c3ull, // 3
    0x2a60be428d740aadull, // 4
    0x69811b3aeaa7151full, // 5
    0x98e2c7517c640612ull, // 6
    0x16f2895a55136698ull, // 7
    0xeaa8447133041afcull, // 8
    0xfc9c09421f0a7ff6ull, // 9
    0x90d0b0cce534e097ull, // 10
    0x6ee98359e8bb2e7full, // 11
    0xf4c17ca28abff66cull, // 12
    0xc3d436e53aee0fa3ull, // 13
    0x930521eda7e75cd0ull, // 14
    0xe129ee8426d888b3ull, // 15
    0xb72c8453c1a0bcd6ull, // 16
    0xc4693bc0081c72e1ull, // 17
    0xdf9108b98e4342bfull, // 18
    0xb375bac455c18bacull, // 19
    0xe1b0a8f8a1537153ull, // 20
    0x90ec43b2e4c8c4feull, // 21
    0x1a71dfad21a5fc1bull, // 22
    0xa21726f17380eac2ull, // 23
    0x60f1912c5b5aa77dull, // 24
    0x64605d2ed79e6daaull, // 25
    0x77c8b06f3cbc1b1ull, // 26
    0xcbc886d16521d8a7ull, // 27
    0x59099ea774450875ull, // 28
    0x5a422c1fb9984d6full, // 29
    0x8ea261ec6465d98eull, // 30
    0xa546f126c20b2b0bull, // 31
    0x1d37c5f32a98fd0eull, // 32
    0xb8c45cda664d79acull, // 33
};
} // namespace

TEST(OutputChecksum, EveryPresetRendersSampleIdentically)
{
    const auto render = renderAllPresets();
    EXPECT_GT(render.wetDifference, 1000.0) << "the render hardly differs from its input";
    for (int p = 0; p < numFactoryPresets; ++p)
        EXPECT_EQ(render.perPreset[p], pinned[p])
            << "preset " << p << " (" << getFactoryPresets()[(size_t) p].name << ") renders differently: 0x"
            << std::hex << render.perPreset[p] << "ull";
}
