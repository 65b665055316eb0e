#include "HostCheck.h"

#include "../../engine/dsp/ChopMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

// At 120 BPM with one shape on, a short "TYST" chop, the output equals the input between
// chops; it must depart from the input exactly where the chop functions place the chops
// (groove, a fixed turn and self-spin included), within a couple of samples, and nowhere
// else. The expected places come from the header-only chop functions, never from the
// plug-in's code.
namespace vst3check
{
namespace chopPositionsCheck
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double tempo = 120.0;
constexpr double beatsPerTurn = 4.0; // "1 takt"
constexpr int corners = 5;
constexpr float turnOffset = 0.015625f;
constexpr float spin = 0.25f;
constexpr float groove = 0.5f;
constexpr double startPpq = 0.5;
constexpr int tolerance = 2;

// Normalised values of the plain settings, in host parameter order.
struct Setting
{
    int index;
    float normalised;         // below 0: left as a fresh instance has it
    const char* expectedText; // checked where the text pins the mapping, else null
};

const Setting settings[] = {
    {0, 1.0f, "On"},                  // shape 1 on
    {1, 5.0f / 8.0f, "TYST"},         // its effect
    {2, (corners - 1) / 15.0f, "5"},  // corners
    {3, turnOffset, nullptr},         // fixed turn
    {4, (spin + 1.0f) * 0.5f, nullptr},
    {5, 1.0f, "100%"},                // depth
    {6, 0.5f, nullptr},               // tone
    {7, 0.0f, "ALLTID"},              // condition
    {8, 0.0f, "2%"},                  // length at its shortest
    {9, 0.0f, "Off"},                 // shapes 2, 3 and 4 off
    {18, 0.0f, "Off"},
    {27, 0.0f, "Off"},
    {36, 1.0f / 3.0f, "1 takt"},
    {37, groove, "50%"},
    {38, 0.0f, "0%"},                 // chaos
    {39, 0.5f, "50%"},                // macro: no chaos of its own
    {40, 0.0f, "Off"},                // linear mode
    {41, 0.0f, "LOOP AV"},
    {42, 0.0f, "0%"},                 // déjà vu
    {43, 0.0f, "Off"},                // fill
    {44, 0.0f, "ZORVFYLL AV"},
    {45, 0.0f, "Off"},                // kick guard
    {46, 0.0f, "0%"},                 // pump
    {47, 1.0f, "100%"},               // mix
    {48, -1.0f, "0.0 dB"},            // output gain
};

// The sample (from the start of the run) at which chop k of shape 1 falls.
double expectedSample(int64_t k)
{
    const ChopContext context{groove, 0.0f, 0, 0.0f};
    const double t = chopPosition(0, k, corners, context);
    // The shape's chop coordinate ((R - turn) - spin * R / 8) * corners equals t at turn R.
    const double turn = (t / corners + static_cast<double>(turnOffset)) / (1.0 - static_cast<double>(spin) * 0.125);
    return (turn * beatsPerTurn - startPpq) * (rate * 60.0 / tempo);
}

void checkChopPositions(Context& context, Report& report)
{
    auto instance = context.createInstance(rate, blockSize);
    if (! report.expect(instance != nullptr, "instance"))
        return;
    const auto& params = instance->getParameters();
    for (const auto& s : settings)
    {
        if (s.normalised >= 0.0f)
            params[s.index]->setValueNotifyingHost(s.normalised);
        if (s.expectedText != nullptr)
            report.expectEqual(params[s.index]->getCurrentValueAsText(), juce::String::fromUTF8(s.expectedText),
                               params[s.index]->getName(64));
    }

    TestPlayHead playHead;
    instance->setPlayHead(&playHead);
    instance->enableAllBuses();
    instance->prepareToPlay(rate, blockSize);

    // Ten seconds of a signal that stays well away from zero, so that even the first
    // attack sample of a chop changes it, and below the soft clip.
    const int blocks = static_cast<int>(10.0 * rate / blockSize);
    const int total = blocks * blockSize;
    std::vector<bool> departs(static_cast<size_t>(total));
    double ppq = startPpq;
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm(tempo);
        info.setIsPlaying(true);
        info.setPpqPosition(ppq);
        playHead.position = info;

        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::AudioBuffer<float> input(2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const double seconds = (b * blockSize + i) / rate;
            const auto v = static_cast<float>(0.4 + 0.1 * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * seconds));
            for (int c = 0; c < 2; ++c)
                input.setSample(c, i, c == 0 ? v : 0.9f - v);
        }
        buffer.makeCopyOf(input);
        juce::MidiBuffer midi;
        instance->processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            departs[static_cast<size_t>(b * blockSize + i)] =
                buffer.getSample(0, i) != input.getSample(0, i) || buffer.getSample(1, i) != input.getSample(1, i);
        ppq += blockSize * tempo / 60.0 / rate;
    }
    instance->setPlayHead(nullptr);
    instance->releaseResources();

    // The first second settles the parameters (and its first block is a jump, which
    // schedules nothing); the last chop must have room to finish.
    const int from = static_cast<int>(rate);
    const int to = total - 4096;

    std::vector<int> runStarts;
    for (int i = from; i < to; ++i)
        if (departs[static_cast<size_t>(i)] && ! departs[static_cast<size_t>(i - 1)])
        {
            int end = i;
            while (end < total && departs[static_cast<size_t>(end)])
                ++end;
            // Attack, a hold of 2% of the corner spacing, then a 4 ms release to silence.
            report.expect(end - i > 50 && end - i < 3000,
                          "the departure from sample " + juce::String(i) + " lasts " + juce::String(end - i) +
                              " samples");
            runStarts.push_back(i);
        }

    std::vector<double> expected;
    for (int64_t k = 0; expectedSample(k) < to; ++k)
        if (expectedSample(k) >= from)
            expected.push_back(expectedSample(k));
    report.expect(expected.size() >= 20, "too few chops in the window: " + juce::String((int) expected.size()));

    auto near = [](double a, double b) { return std::abs(a - b) <= tolerance; };
    for (const double e : expected)
        report.expect(std::any_of(runStarts.begin(), runStarts.end(), [&](int s) { return near(s, e); }),
                      "no departure at the chop expected at sample " + juce::String(e, 2));
    for (const int s : runStarts)
        report.expect(std::any_of(expected.begin(), expected.end(), [&](double e) { return near(s, e); }),
                      "the output departs at sample " + juce::String(s) + " where no chop falls");
}

const CheckRegistration registration{"chop-positions",
                                     "one short TYST shape at 120 BPM departs from the input exactly at its chops",
                                     checkChopPositions};
} // namespace chopPositionsCheck
} // namespace vst3check
