#include "ComponentState.h"
#include "ExpectedParameters.h"
#include "HostCheck.h"

#include <cmath>
#include <random>

// The plug-in state through the VST3 component state, as a host saves and restores a project:
// a new instance given a state restores every parameter and writes back the very block it was
// given, preset index and scene slots included; garbage given as a state changes nothing.
namespace vst3check
{
namespace stateCheck
{
void expectSameParameters (juce::AudioPluginInstance& actual, juce::AudioPluginInstance& expected, Report& report,
                           const juce::String& context)
{
    const auto& a = actual.getParameters();
    const auto& e = expected.getParameters();
    for (int i = 0; i < juce::jmin (49, a.size(), e.size()); ++i)
    {
        const auto where = context + ", " + expectedParameters[i].name;
        report.expectEqual (a[i]->getCurrentValueAsText(), e[i]->getCurrentValueAsText(), where + " text");
        // A state holds plain values; the host's normalised view of a continuous one may differ by
        // a rounding step, and a stepped one reads back on its legal step.
        if (expectedParameters[i].continuous)
            report.expect (std::abs (a[i]->getValue() - e[i]->getValue()) < 1e-6f,
                           where + " value " + juce::String (a[i]->getValue(), 9) + " vs " +
                               juce::String (e[i]->getValue(), 9));
    }
}

void checkState (Context& context, Report& report)
{
    auto original = context.createInstance();
    auto restored = context.createInstance();
    if (! report.expect (original != nullptr && restored != nullptr, "instances"))
        return;
    original->prepareToPlay (48000.0, 512);
    restored->prepareToPlay (48000.0, 512);

    // Move every parameter away from preset 0, as automation in a project would.
    const auto& params = original->getParameters();
    for (int i = 0; i < juce::jmin (49, params.size()); ++i)
        params[i]->setValueNotifyingHost (static_cast<float> ((i * 37 + 11) % 100) / 99.0f);
    processOneBlock (*original);
    const auto saved = stateOf (*original);
    report.expect (saved.getSize() > 100, "state block is too small: " + juce::String (saved.getSize()));

    load (*restored, saved);
    processOneBlock (*restored);
    expectSameParameters (*restored, *original, report, "restored");
    report.expect (stateOf (*restored) == saved, "a restored instance writes back a different state block");

    // A state with a preset index and two scene slots, as the editor's scene row makes them.
    juce::ValueTree scenes ("SCENER");
    for (int nr : {2, 7})
    {
        juce::ValueTree scene ("SCEN");
        scene.setProperty ("nr", nr, nullptr);
        scene.setProperty ("mix", nr == 2 ? 0.25 : 0.75, nullptr);
        scene.setProperty ("l1_sides", nr == 2 ? 9.0 : 3.0, nullptr);
        scene.setProperty ("ut", -6.5, nullptr);
        scenes.appendChild (scene, nullptr);
    }
    const auto withScenes = withSceneList (saved, *scenes.createXml(), 17);
    if (! report.expect (withScenes.getSize() > 0, "component state does not hold the plug-in's document"))
        return;

    auto third = context.createInstance();
    if (! report.expect (third != nullptr, "third instance"))
        return;
    load (*third, withScenes);
    expectSameParameters (*third, *original, report, "with scenes");
    report.expect (stateOf (*third) == withScenes, "preset index or scene slots did not survive a restore");

    // Garbage in every form a host could hand over: nothing changes and the instance plays on.
    std::mt19937 random (2024);
    const auto noise = [&random] (size_t n)
    {
        juce::MemoryBlock block (n);
        for (size_t i = 0; i < n; ++i)
            static_cast<juce::uint8*> (block.getData())[i] = static_cast<juce::uint8> (random());
        return block;
    };
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<ZORV>";
    const auto component = componentStateOf (saved);
    auto magicThenNoise = noise (3000);
    std::memcpy (magicThenNoise.getData(), component.getData(), 8);

    struct Garbage
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Garbage garbage[] = {
        {"random bytes", noise (4096)},
        {"empty", {}},
        {"component of random bytes", withComponentState (saved, noise (2048))},
        {"component with our header and noise", withComponentState (saved, magicThenNoise)},
        {"component cut in half",
         withComponentState (saved, juce::MemoryBlock (component.getData(), component.getSize() / 2))},
        {"component nested without end", withComponentState (saved, wrapText (deep))},
        {"component with another root", withComponentState (saved, wrapText ("<ZORX preset=\"3\"/>"))},
        {"empty component", withComponentState (saved, {})},
    };
    for (const auto& g : garbage)
    {
        load (*restored, g.block);
        processOneBlock (*restored);
        report.expect (stateOf (*restored) == saved, juce::String ("garbage changed the state: ") + g.name);
    }

    // A readable document full of bad values: read value by value, every parameter stays finite.
    load (*restored,
          withComponentState (saved, wrapText ("<ZORV preset=\"99\"><PARAM id=\"mix\" value=\"nan\"/>"
                                               "<PARAM id=\"ut\" value=\"1e30\"/><PARAM id=\"zz\" value=\"1\"/>"
                                               "<SCENER><SCEN nr=\"12\" mix=\"0.5\"/></SCENER></ZORV>")));
    processOneBlock (*restored);
    report.expectEqual (restored->getParameters()[48]->getCurrentValueAsText(), juce::String ("12.0 dB"),
                        "out-of-range gain is clamped");
    report.expectEqual (restored->getParameters()[47]->getCurrentValueAsText(),
                        original->getParameters()[47]->getCurrentValueAsText(), "a NaN mix is ignored");
}

const CheckRegistration registration{"state", "state round trip through the component state, garbage survived",
                                     checkState};
} // namespace stateCheck
} // namespace vst3check
