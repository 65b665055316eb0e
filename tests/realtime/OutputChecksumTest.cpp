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
            if (block % 23 == 11)
                midi.addEvent(juce::MidiMessage::noteOff(1, notes[(block / 23) % 16]), 0);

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
    0x77758b69ee2bcd36ull, // 0
    0xcfbfd96a2f86d527ull, // 1
    0xaf2571e65b02a490ull, // 2
    0x70a351e40e29404full, // 3
    0x2531cc80769a7ed7ull, // 4
    0x7923555aa03193adull, // 5
    0xc081139df82ddeffull, // 6
    0xb3631be67307a6fbull, // 7
    0x6195cb0d86ce079ull, // 8
    0xaa488054a10064a4ull, // 9
    0x73e50f955c8d6630ull, // 10
    0x4309e3025cf37ab4ull, // 11
    0x1fec8b651b37ee88ull, // 12
    0x82bb0d1c4943aaf4ull, // 13
    0x930521eda7e75cd0ull, // 14
    0x800db0c8ea6458b1ull, // 15
    0x9593264711024e10ull, // 16
    0x5302c2151804fad6ull, // 17
    0xa9a5e473fd2bea3ull, // 18
    0x991ee89ba4c0ab66ull, // 19
    0x297a69234449758cull, // 20
    0xf3a3e05e1520f05bull, // 21
    0xb568a5369e4bc04ull, // 22
    0xa21726f17380eac2ull, // 23
    0xae8c2b226faf3141ull, // 24
    0x9d2bc28b25bc96f0ull, // 25
    0xfa62541c78d0f62cull, // 26
    0xa6062be420d34a06ull, // 27
    0x64953cd646accc46ull, // 28
    0x5671f3922e198da1ull, // 29
    0x6716531228c67ce2ull, // 30
    0xe278a6ee3a9943f4ull, // 31
    0x1d37c5f32a98fd0eull, // 32
    0xd8020285e41ba80ull, // 33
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
