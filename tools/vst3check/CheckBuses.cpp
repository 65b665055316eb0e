#include "HostCheck.h"

// The bus layouts a host may ask for: stereo and mono pairs are taken, anything else refused.
namespace vst3check
{
namespace busesCheck
{
void checkBuses (Context& context, Report& report)
{
    auto instance = context.createInstance();
    if (! report.expect (instance != nullptr, "instance"))
        return;

    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        Set in, out;
        bool accepted;
    };
    const Case cases[] = {
        {"stereo in, stereo out", Set::stereo(), Set::stereo(), true},
        {"mono in, mono out", Set::mono(), Set::mono(), true},
        {"mono in, stereo out", Set::mono(), Set::stereo(), false},
        {"stereo in, mono out", Set::stereo(), Set::mono(), false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        report.expectEqual (instance->checkBusesLayoutSupported (layout), c.accepted, c.name);
    }

    // A host that asks for mono gets it, and the instance processes one channel.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (Set::mono());
    mono.outputBuses.add (Set::mono());
    if (report.expect (instance->setBusesLayout (mono), "setting the mono layout"))
    {
        report.expectEqual (instance->getTotalNumInputChannels(), 1, "mono input channels");
        report.expectEqual (instance->getTotalNumOutputChannels(), 1, "mono output channels");
    }
}

const CheckRegistration registration{"buses", "stereo and mono accepted, mono in with stereo out refused", checkBuses};
} // namespace busesCheck
} // namespace vst3check
