#include "ExpectedParameters.h"
#include "HostCheck.h"

// The 49 parameters in host order with their names and value texts, and a fresh instance on
// factory preset 0.
namespace vst3check
{
namespace parametersCheck
{
void checkParameters (Context& context, Report& report)
{
    auto instance = context.createInstance();
    if (! report.expect (instance != nullptr, "instance"))
        return;

    // Ours come first, then the host bypass that JUCE's client adds.
    const auto& params = instance->getParameters();
    report.expectEqual (params.size(), 50, "parameter count (49 and the bypass)");
    if (params.size() >= 50)
        report.expect (params[49] == instance->getBypassParameter(), "the 50th parameter is not the bypass");

    for (int i = 0; i < juce::jmin (49, params.size()); ++i)
    {
        const auto& expected = expectedParameters[i];
        auto* p = params[i];
        const auto where = "parameter " + juce::String (i + 1) + " (" + expected.name + ")";
        report.expectEqual (p->getName (128), juce::String (expected.name), where + " name");
        report.expectEqual (p->getText (p->getDefaultValue(), 128),
                            juce::String (juce::CharPointer_UTF8 (expected.defaultText)), where + " default text");
        report.expectEqual (p->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 (expected.preset0Text)),
                            where + " text of a fresh instance");
        report.expect (p->isAutomatable(), where + " is not automatable");
    }
}

const CheckRegistration registration{"parameters", "49 parameters in order, names, default texts, preset 0 at start",
                                     checkParameters};
} // namespace parametersCheck
} // namespace vst3check
