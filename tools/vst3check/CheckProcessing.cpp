#include "HostCheck.h"

#include <cmath>

// Several seconds of audio through the instance with a host play head (playing, stopped, none,
// tempo out of range) and MIDI notes, in stereo and in mono: the audio that comes back is finite
// and not silent.
namespace vst3check
{
namespace processingCheck
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Session
{
    juce::AudioPluginInstance& instance;
    Report& report;
    TestPlayHead playHead;
    double phase = 0.0;
    double sumSquares = 0.0;
    juce::int64 samples = 0;
    juce::int64 blocks = 0;

    // One block of a 220 Hz sine with the given MIDI; false once the output is not finite.
    bool block (int channels, int n, const juce::MidiBuffer& notes)
    {
        juce::AudioBuffer<float> buffer (channels, n);
        for (int i = 0; i < n; ++i)
        {
            const auto v = static_cast<float> (0.5 * std::sin (phase));
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / rate;
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, v);
        }
        juce::MidiBuffer midi (notes);
        instance.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float v = buffer.getSample (c, i);
                if (! std::isfinite (v))
                {
                    report.fail ("output not finite in block " + juce::String (blocks) + ", channel " +
                                 juce::String (c));
                    return false;
                }
                sumSquares += static_cast<double> (v) * v;
            }
        samples += n * channels;
        ++blocks;
        return true;
    }

    void setPosition (juce::Optional<double> bpm, bool playing, juce::Optional<double> ppq)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{});
        playHead.position = info;
    }

    // Plays for a number of seconds, the host position advancing when playing.
    bool run (double seconds, juce::Optional<double> bpm, bool playing, double startPpq, int channels = 2)
    {
        const int count = static_cast<int> (seconds * rate / blockSize);
        double ppq = startPpq;
        for (int b = 0; b < count; ++b)
        {
            setPosition (bpm, playing, ppq);
            juce::MidiBuffer midi;
            // Every MIDI note the engine answers, pressed and released across the blocks.
            const int note = 36 + static_cast<int> (b % 32);
            if (b % 6 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), b % blockSize);
            if (b % 6 == 4)
                midi.addEvent (juce::MidiMessage::noteOff (1, note - 4 >= 36 ? note - 4 : note), 17);
            if (! block (channels, blockSize, midi))
                return false;
            if (playing && bpm.hasValue() && std::isfinite (*bpm))
                ppq += blockSize * *bpm / 60.0 / rate;
        }
        return true;
    }

    double rms() const { return samples > 0 ? std::sqrt (sumSquares / static_cast<double> (samples)) : 0.0; }
};

void checkProcessing (Context& context, Report& report)
{
    auto instance = context.createInstance (rate, blockSize);
    if (! report.expect (instance != nullptr, "instance"))
        return;

    Session session{*instance, report};
    instance->setPlayHead (&session.playHead);
    instance->enableAllBuses();
    instance->prepareToPlay (rate, blockSize);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    bool ok = session.run (3.0, 128.0, true, -1.0)    // playing, from before the first bar
              && session.run (1.0, 128.0, false, 0.0) // stopped: the wheel runs on by itself
              && session.run (0.5, 1000.0, true, 6.0) // tempo far above the range
              && session.run (0.5, 5.0, true, 8.0)    // and far below
              && session.run (0.5, nan, true, nan)    // a host that sends nonsense
              && session.run (0.5, juce::nullopt, false, 0.0);
    instance->setPlayHead (nullptr);
    ok = ok && session.run (1.0, juce::nullopt, false, 0.0) // no play head at all
         && session.block (2, 0, {}) && session.block (2, 1, {}) && session.block (2, 37, {});
    report.expect (ok, "stereo processing stopped early");
    report.expect (session.rms() > 0.01, "stereo output is silent (rms " + juce::String (session.rms()) + ")");

    instance->releaseResources();
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    if (! report.expect (instance->setBusesLayout (mono), "setting the mono layout"))
        return;
    instance->prepareToPlay (rate, blockSize);
    Session monoSession{*instance, report};
    instance->setPlayHead (&monoSession.playHead);
    report.expect (monoSession.run (1.5, 90.0, true, 0.0, 1), "mono processing stopped early");
    report.expect (monoSession.rms() > 0.01, "mono output is silent (rms " + juce::String (monoSession.rms()) + ")");
    instance->releaseResources();
}

const CheckRegistration registration{"processing", "seconds of audio with play head and MIDI, stereo and mono",
                                     checkProcessing};
} // namespace processingCheck
} // namespace vst3check
