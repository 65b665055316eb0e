#include "HostCheck.h"

#include <cmath>
#include <cstring>
#include <limits>

// Sample rates that a host's processing set-up can carry and the plug-in cannot serve: JUCE's
// VST3 hosting hands each one on unchecked (prepareToPlay -> setupProcessing, then setActive,
// where the plug-in's client prepares with it). The instance must take them without a crash
// and pass the audio through exactly, which also shows that the rate reached the plug-in: had
// anything on the way put a usable rate in its place, the audio would come back processed.
// The edges of the usable range play, and a 48 kHz set-up after all of it plays exactly as a
// fresh instance does.
namespace vst3check
{
namespace sampleRatesCheck
{
constexpr int blockSize = 512;

struct Session
{
    juce::AudioPluginInstance& instance;
    TestPlayHead playHead;
    double ppq = 0.0;
    int blocks = 0;

    explicit Session (juce::AudioPluginInstance& i) : instance (i) { instance.setPlayHead (&playHead); }
    ~Session() { instance.setPlayHead (nullptr); }

    // One block of a sine, with the shapes played by hand and a beat repeat pressed and
    // released; the input is left in `input`, the output in `output`.
    void block (int n, double rate)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        info.setTimeInSamples (static_cast<juce::int64> (blocks) * blockSize);
        playHead.position = info;

        input.setSize (2, n);
        for (int i = 0; i < n; ++i)
        {
            const auto v = static_cast<float> (0.5 * std::sin (0.0287 * (blocks * blockSize + i)));
            input.setSample (0, i, v);
            input.setSample (1, i, -0.7f * v);
        }
        output.makeCopyOf (input);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + blocks % 4, 0.9f), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * (blocks % 3), 1.0f), n / 2);
        midi.addEvent (juce::MidiMessage::noteOff (1, 36 + 2 * ((blocks + 2) % 3)), n - 1);
        instance.processBlock (output, midi);

        ppq += n * 120.0 / 60.0 / (std::isfinite (rate) && rate > 0.0 ? rate : 48000.0);
        ++blocks;
    }

    bool outputEqualsInput() const
    {
        for (int c = 0; c < 2; ++c)
            if (std::memcmp (output.getReadPointer (c), input.getReadPointer (c),
                             sizeof (float) * static_cast<size_t> (input.getNumSamples())) != 0)
                return false;
        return true;
    }

    bool outputFinite() const
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < output.getNumSamples(); ++i)
                if (! std::isfinite (output.getSample (c, i)))
                    return false;
        return true;
    }

    juce::AudioBuffer<float> input, output;
};

void checkSampleRates (Context& context, Report& report)
{
    auto instance = context.createInstance (48000.0, blockSize);
    auto fresh = context.createInstance (48000.0, blockSize);
    if (! report.expect (instance != nullptr && fresh != nullptr, "instances"))
        return;
    instance->enableAllBuses();
    fresh->enableAllBuses();

    Session session (*instance);
    instance->prepareToPlay (48000.0, blockSize);
    for (int b = 0; b < 20; ++b)
        session.block (blockSize, 48000.0);
    report.expect (! session.outputEqualsInput(), "the instance does not play at 48 kHz");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double refused[] = {0.0,         0.5,    1.0, 1.5, 2.0,  100.0,    999.0,
                              2.0e6 + 1.0, 1.0e12, nan, inf, -inf, -48000.0, 4.9e-324};
    for (const double rate : refused)
    {
        instance->prepareToPlay (rate, blockSize);
        for (const int n : {1, blockSize, 1, blockSize})
        {
            session.block (n, rate);
            if (! report.expect (session.outputEqualsInput(), "the audio of a block of " + juce::String (n) + " at " +
                                                                  juce::String (rate) +
                                                                  " Hz is not passed through untouched"))
                break;
        }
    }

    for (const double rate : {1000.0, 2.0e6})
    {
        instance->prepareToPlay (rate, blockSize);
        bool played = false;
        for (int b = 0; b < 8; ++b)
        {
            session.block (b % 2 == 0 ? 1 : blockSize, rate);
            report.expect (session.outputFinite(), "output at " + juce::String (rate) + " Hz not finite");
            played = played || ! session.outputEqualsInput();
        }
        report.expect (played, "the instance does not play at " + juce::String (rate) + " Hz");
    }

    // Prepared at 48 kHz again, it plays sample for sample as a fresh instance does.
    instance->prepareToPlay (48000.0, blockSize);
    fresh->prepareToPlay (48000.0, blockSize);
    Session reference (*fresh);
    session.ppq = reference.ppq = 5.5;
    session.blocks = reference.blocks = 0;
    bool same = true;
    bool played = false;
    for (int b = 0; b < 100 && same; ++b)
    {
        const int n = b % 4 == 1 ? 1 : blockSize;
        session.block (n, 48000.0);
        reference.block (n, 48000.0);
        played = played || ! session.outputEqualsInput();
        for (int c = 0; c < 2 && same; ++c)
            same = std::memcmp (session.output.getReadPointer (c), reference.output.getReadPointer (c),
                                sizeof (float) * static_cast<size_t> (n)) == 0;
        report.expect (same, "block " + juce::String (b) + " differs from a fresh instance's");
    }
    report.expect (played, "the instance does not play at 48 kHz after the refused rates");
    instance->releaseResources();
    fresh->releaseResources();
}

const CheckRegistration registration{"sample-rates",
                                     "unusable rates through the VST3 set-up pass the audio through, usable ones play",
                                     checkSampleRates};
} // namespace sampleRatesCheck
} // namespace vst3check
