#include "CallWatchdog.h"
#include "ComponentState.h"
#include "HostCheck.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// A host that sends every parameter a value that is not a number, again and again as a broken
// modulator would, through both ways a VST3 host sets a value: the process call's parameter
// changes while the transport plays (the edit controller then only keeps the value), and the edit
// controller's normalised value while it is stopped (the controller then hands it on). The
// instance must play sample for sample like one that holds the values throughout, show the host
// the texts of those values, and write a state of finite values.
namespace vst3check
{
namespace notANumberCheck
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Player
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    TestPlayHead playHead;
    double ppq = 0.0;
    juce::int64 sample = 0;

    void prepare()
    {
        instance->setPlayHead (&playHead);
        instance->enableAllBuses();
        instance->prepareToPlay (rate, blockSize);
    }

    // One block of a tone with a thump on every beat; the output lands in `out`.
    void block (bool playing, juce::AudioBuffer<float>& out)
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature{});
        playHead.position = info;

        out.setSize (2, blockSize, false, false, true);
        for (int i = 0; i < blockSize; ++i, ++sample)
        {
            const double t = static_cast<double> (sample) / rate;
            const double sinceBeat = std::fmod (t, 0.5);
            const double thump =
                std::exp (-sinceBeat * 40.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * sinceBeat);
            const double tone = 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 330.0 * t);
            out.setSample (0, i, static_cast<float> (0.6 * thump + tone));
            out.setSample (1, i, static_cast<float> (0.6 * thump - tone));
        }
        juce::MidiBuffer midi;
        instance->processBlock (out, midi);
        if (playing)
            ppq += blockSize * 120.0 / 60.0 / rate;
    }

    void setAll (float normalised)
    {
        const auto& params = instance->getParameters();
        for (int i = 0; i < juce::jmin (49, params.size()); ++i)
            params[i]->setValueNotifyingHost (normalised);
    }
};

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * blockSize) != 0)
            return false;
    return true;
}

bool finite (const juce::AudioBuffer<float>& a)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite (a.getSample (c, i)))
                return false;
    return true;
}

void checkNotANumber (Context& context, Report& report)
{
    Player subject{context.createInstance (rate, blockSize)}, reference{context.createInstance (rate, blockSize)};
    if (! report.expect (subject.instance != nullptr && reference.instance != nullptr, "instances"))
        return;
    subject.prepare();
    reference.prepare();

    // The values both hold: off preset 0 and off what a NaN used to read as (first choice, off).
    const float held = 0.7f;
    subject.setAll (held);
    reference.setAll (held);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const juce::String what ("NaN as the normalised value of all 49 parameters");
    const juce::MemoryBlock input (what.toRawUTF8(), what.getNumBytesAsUTF8());
    CallWatchdog watchdog ("not-a-number", std::chrono::milliseconds (5000));
    juce::AudioBuffer<float> a, b;
    int differing = 0, notFinite = 0, blocks = 0;

    // transport playing: the process call's changes; stopped: the edit controller's value.
    const struct
    {
        const char* name;
        bool playing;
        bool sendNaN;
    } phases[] = {
        {"holding the values", true, false},         {"NaN through the process call, playing", true, true},
        {"the values again", true, false},           {"NaN through the edit controller, stopped", false, true},
        {"the values again, stopped", false, false},
    };

    for (const auto& phase : phases)
    {
        if (! phase.sendNaN)
        {
            subject.setAll (held);
            reference.setAll (held);
        }
        watchdog.run (input, phase.name,
                      [&]
                      {
                          for (int n = 0; n < 40; ++n, ++blocks)
                          {
                              if (phase.sendNaN && n % 4 == 0)
                                  subject.setAll (nan);
                              subject.block (phase.playing, a);
                              reference.block (phase.playing, b);
                              differing += sameSamples (a, b) ? 0 : 1;
                              notFinite += finite (a) ? 0 : 1;
                          }
                      });

        if (phase.sendNaN)
        {
            // The host keeps the NaN it sent and asks for the text of that: it reads the value that stands.
            const auto& sp = subject.instance->getParameters();
            const auto& rp = reference.instance->getParameters();
            for (int i = 0; i < juce::jmin (49, sp.size(), rp.size()); ++i)
                report.expectEqual (sp[i]->getText (nan, 128), rp[i]->getCurrentValueAsText(),
                                    juce::String (phase.name) + ", text of parameter " + juce::String (i + 1));

            // The state written meanwhile holds the values that stand, as finite numbers.
            const auto mine = split (componentStateOf (stateOf (*subject.instance)));
            const auto theirs = split (componentStateOf (stateOf (*reference.instance)));
            if (report.expect (mine.document != nullptr && theirs.document != nullptr, "component state documents"))
            {
                int params = 0;
                for (const auto* p : mine.document->getChildWithTagNameIterator ("PARAM"))
                {
                    ++params;
                    const auto* other = theirs.document->getChildByAttribute ("id", p->getStringAttribute ("id"));
                    report.expect (std::isfinite (p->getDoubleAttribute ("value", nan)),
                                   juce::String (phase.name) + ", state value of " + p->getStringAttribute ("id") +
                                       " is " + p->getStringAttribute ("value"));
                    report.expect (other != nullptr &&
                                       other->getStringAttribute ("value") == p->getStringAttribute ("value"),
                                   juce::String (phase.name) + ", state value of " + p->getStringAttribute ("id") +
                                       " differs from the instance that held it");
                }
                report.expectEqual (params, 49, juce::String (phase.name) + ", parameters in the state");
            }
        }
    }

    report.expectEqual (notFinite, 0, "blocks with non-finite output");
    report.expectEqual (differing, 0,
                        "blocks (of " + juce::String (blocks) + ") unlike the instance that held its values");
    subject.instance->setPlayHead (nullptr);
    reference.instance->setPlayHead (nullptr);
    subject.instance->releaseResources();
    reference.instance->releaseResources();
}

const CheckRegistration registration{
    "not-a-number", "NaN to every parameter through the process call and the edit controller", checkNotANumber};
} // namespace notANumberCheck
} // namespace vst3check
