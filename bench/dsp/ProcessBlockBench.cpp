#include "ZorvProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

// processBlock at 48 kHz in 512-sample stereo blocks, the host transport playing at
// 120 BPM, for the floor (everything off, mix 0), preset 0, the heaviest factory
// preset and a worst case. After the usual benchmark output a summary gives each
// case's nanoseconds per sample, its real-time factor and its ratio to the floor,
// all from the fastest of five repetitions in this one run.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;

class PlayingHost : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setPpqPosition(ppq);
        info.setIsPlaying(true);
        return info;
    }

    double ppq = 0.0;
};

// Four seconds of a kick on every beat over a saw and hiss, played in a loop.
struct Music
{
    std::vector<float> left, right;

    Music()
    {
        const auto n = (size_t) (sampleRate * 4.0);
        left.resize(n);
        right.resize(n);
        uint32_t noise = 1;
        float saw = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const double since = std::fmod((double) i / sampleRate, 60.0 / bpm);
            const auto kick = (float) (0.9 * std::exp(-since / 0.06) * std::sin(2.0 * 3.141592653589793 * 55.0 * since));
            saw += (float) (110.0 / sampleRate);
            if (saw >= 1.0f)
                saw -= 2.0f;
            noise = noise * 1664525u + 1013904223u;
            const float hiss = ((float) (noise >> 8) / 16777216.0f - 0.5f) * 0.1f;
            left[i] = kick + 0.2f * saw + hiss;
            right[i] = kick - 0.2f * saw + 0.5f * hiss;
        }
    }
};

const Music& music()
{
    static const Music m;
    return m;
}

using Configure = void (*)(ZorvProcessor&, juce::MidiBuffer& firstBlockMidi);

// A processor set up for one case and played for two seconds, so that voices, kick
// row and smoothers are in their steady state before the clock starts.
struct Rig
{
    std::unique_ptr<ZorvProcessor> processor = std::make_unique<ZorvProcessor>();
    PlayingHost host;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    size_t readPos = 0;

    explicit Rig(Configure configure)
    {
        processor->setPlayHead(&host);
        processor->setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor->prepareToPlay(sampleRate, blockSize);
        configure(*processor, midi);
        for (int b = 0; b < (int) (2.0 * sampleRate / blockSize); ++b)
            block();
    }

    ~Rig() { processor->setPlayHead(nullptr); }

    void block()
    {
        const auto& m = music();
        if (readPos + blockSize > m.left.size())
            readPos = 0;
        std::memcpy(buffer.getWritePointer(0), m.left.data() + readPos, sizeof(float) * blockSize);
        std::memcpy(buffer.getWritePointer(1), m.right.data() + readPos, sizeof(float) * blockSize);
        readPos += blockSize;
        processor->processBlock(buffer, midi);
        host.ppq += blockSize * bpm / 60.0 / sampleRate;
    }
};

juce::String shapeId(int j, const char* suffix)
{
    return "l" + juce::String(j + 1) + "_" + suffix;
}

int presetIndex(const char* name)
{
    const auto& table = getFactoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        if (std::strcmp(table[i].name, name) == 0)
            return (int) i;
    return -1;
}

void floorCase(ZorvProcessor& p, juce::MidiBuffer&)
{
    for (int j = 0; j < 4; ++j)
        p.setParameterPlain(shapeId(j, "on"), 0.0f);
    p.setParameterPlain("mix", 0.0f);
}

void preset0(ZorvProcessor& p, juce::MidiBuffer&) { p.applyFactoryPreset(0); }

void totalhaveri(ZorvProcessor& p, juce::MidiBuffer&)
{
    const int index = presetIndex("Totalhaveri");
    if (index < 0)
    {
        std::fprintf(stderr, "no factory preset named Totalhaveri\n");
        std::exit(1);
    }
    p.applyFactoryPreset(index);
}

// The two costliest effects ("POP" and "KAM", see the single-effect rows) on four shapes
// at 16 corners with full length, so that every voice always sounds, chaos and déjà vu
// on, and a brake repeat held throughout.
void worstCase(ZorvProcessor& p, juce::MidiBuffer& midi)
{
    const int effects[] = { 0, 4, 0, 4 };
    for (int j = 0; j < 4; ++j)
    {
        p.setParameterPlain(shapeId(j, "on"), 1.0f);
        p.setParameterPlain(shapeId(j, "fx"), (float) effects[j]);
        p.setParameterPlain(shapeId(j, "sides"), 16.0f);
        p.setParameterPlain(shapeId(j, "amt"), 1.0f);
        p.setParameterPlain(shapeId(j, "tone"), 0.6f);
        p.setParameterPlain(shapeId(j, "len"), 1.0f);
        p.setParameterPlain(shapeId(j, "cond"), 0.0f);
    }
    p.setParameterPlain("takt", 0.0f);
    p.setParameterPlain("kaos", 0.6f);
    p.setParameterPlain("makro", 1.0f);
    p.setParameterPlain("linjar", 0.0f);
    p.setParameterPlain("loop", 2.0f);
    p.setParameterPlain("dejavu", 0.8f);
    p.setParameterPlain("pump", 0.5f);
    p.setParameterPlain("mix", 1.0f);
    midi.addEvent(juce::MidiMessage::noteOn(1, 36, 1.0f), 0);
}

// One effect on all four shapes at 16 corners, full length: where the time of each goes.
template <int effect>
void singleEffect(ZorvProcessor& p, juce::MidiBuffer&)
{
    for (int j = 0; j < 4; ++j)
    {
        p.setParameterPlain(shapeId(j, "on"), 1.0f);
        p.setParameterPlain(shapeId(j, "fx"), (float) effect);
        p.setParameterPlain(shapeId(j, "sides"), 16.0f);
        p.setParameterPlain(shapeId(j, "len"), 1.0f);
        p.setParameterPlain(shapeId(j, "cond"), 0.0f);
    }
    p.setParameterPlain("takt", 0.0f);
    p.setParameterPlain("linjar", 0.0f);
}

void processBlockCase(benchmark::State& state, Configure configure)
{
    Rig rig(configure);
    for (auto _ : state)
        rig.block();
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// Preset 0 with a host that sets all 49 parameters before every block, as JUCE's VST3 client
// does from the process call: the value each already holds, or a value that is not a number,
// which each parameter refuses. The sound stays preset 0's; the difference to b is the cost of
// taking 49 changes a block.
void automatedCase(benchmark::State& state, bool notANumber)
{
    Rig rig(preset0);
    const auto& parameters = rig.processor->getParameters();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto _ : state)
    {
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost(notANumber ? nan : parameter->getValue());
        rig.block();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// Collects the fastest repetition of each case and prints the summary at the end.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
                continue;
            const auto name = run.run_name.function_name;
            const double secondsPerBlock = run.real_accumulated_time / (double) run.iterations;
            if (best.count(name) == 0)
                order.push_back(name);
            auto& b = best[name];
            b = b == 0.0 ? secondsPerBlock : std::min(b, secondsPerBlock);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (order.empty())
            return;
        const double floorTime = best[order.front()];
        std::printf("\n%-28s %12s %14s %12s\n", "case (best of 5)", "ns/sample", "x real time", "vs floor");
        for (const auto& name : order)
        {
            const double t = best[name];
            const double nsPerSample = t / blockSize * 1.0e9;
            const double realTime = (blockSize / sampleRate) / t;
            std::printf("%-28s %12.2f %14.0f %12.2f\n", name.c_str(), nsPerSample, realTime, t / floorTime);
        }
    }

private:
    std::map<std::string, double> best;
    std::vector<std::string> order;
};
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const struct
    {
        const char* name;
        Configure configure;
    } cases[] = {
        { "a_Floor", floorCase },
        { "b_Preset0", preset0 },
        { "c_Totalhaveri", totalhaveri },
        { "d_WorstCase", worstCase },
        { "Effect/POP", singleEffect<0> },
        { "Effect/SKAR", singleEffect<1> },
        { "Effect/STUTT", singleEffect<2> },
        { "Effect/KRASCH", singleEffect<3> },
        { "Effect/KAM", singleEffect<4> },
        { "Effect/TYST", singleEffect<5> },
        { "Effect/TEJPSTOPP", singleEffect<6> },
        { "Effect/BAKLANGES", singleEffect<7> },
        { "Effect/FRYS", singleEffect<8> },
    };
    for (const auto& c : cases)
        benchmark::RegisterBenchmark(c.name, processBlockCase, c.configure)
            ->Repetitions(5)
            ->MinTime(0.3)
            ->Unit(benchmark::kMicrosecond);
    for (const bool notANumber : { false, true })
        benchmark::RegisterBenchmark(notANumber ? "e_Preset0/49NaN" : "e_Preset0/49Values", automatedCase, notANumber)
            ->Repetitions(5)
            ->MinTime(0.3)
            ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
