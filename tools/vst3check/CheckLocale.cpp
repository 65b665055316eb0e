#include "ComponentState.h"
#include "ExpectedParameters.h"
#include "HostCheck.h"

#include <clocale>
#include <cmath>
#include <locale>
#include <stdexcept>

// A host whose C and C++ locales write numbers with a decimal comma, as a GUI toolkit set to the
// user's Swedish locale does, or another plug-in in the same process. The component state must be
// the very bytes written under "C" and restore every value in a fresh instance, and every text the
// host shows must read back, through the edit controller, to within one step of itself.
namespace vst3check
{
namespace localeCheck
{
constexpr const char* commaLocale = "sv_SE.UTF-8";

// The host's locales for the life of the object, then the ones before.
class HostLocale
{
public:
    HostLocale() : cBefore (std::setlocale (LC_ALL, nullptr)), cppBefore (std::locale()) {}

    bool set (const char* name)
    {
        try
        {
            const std::locale cpp (name);
            if (std::setlocale (LC_ALL, name) == nullptr)
                return false;
            std::locale::global (cpp);
            return true;
        }
        catch (const std::runtime_error&)
        {
            return false;
        }
    }

    ~HostLocale()
    {
        std::locale::global (cppBefore);
        std::setlocale (LC_ALL, cBefore.c_str());
    }

private:
    const std::string cBefore;
    const std::locale cppBefore;
};

constexpr int gridSteps = 20;

juce::StringArray textsOfTheGrid (juce::AudioPluginInstance& instance)
{
    juce::StringArray texts;
    const auto& params = instance.getParameters();
    for (int i = 0; i < juce::jmin (49, params.size()); ++i)
        for (int g = 0; g <= gridSteps; ++g)
            texts.add (params[i]->getText (static_cast<float> (g) / gridSteps, 128));
    return texts;
}

// The number a value text shows ("-6.5 dB", "+40", "40%"), and the step of its last digit.
double shownNumber (const juce::String& text)
{
    return text.retainCharacters ("0123456789.-").getDoubleValue();
}

double stepOf (const juce::String& text)
{
    return text.containsChar ('.') ? 0.1 : 1.0;
}

void checkLocale (Context& context, Report& report)
{
    auto original = context.createPrepared (report, 48000.0, 512);
    if (original == nullptr)
        return;

    // Under "C": fractional values everywhere, a preset index and two scene slots, as a project holds them.
    const auto& params = original->getParameters();
    for (int i = 0; i < juce::jmin (49, params.size()); ++i)
        params[i]->setValueNotifyingHost (std::fmod (0.137f + 0.618034f * static_cast<float> (i), 1.0f));
    processOneBlock (*original);
    juce::ValueTree scenes ("SCENER");
    for (int nr : {1, 6})
    {
        juce::ValueTree scene ("SCEN");
        scene.setProperty ("nr", nr, nullptr);
        scene.setProperty ("mix", nr == 1 ? 0.3125 : 0.7, nullptr);
        scene.setProperty ("ut", -1.7, nullptr);
        scene.setProperty ("l2_len", 0.0437, nullptr);
        scenes.appendChild (scene, nullptr);
    }
    const auto withScenes = withSceneList (stateOf (*original), *scenes.createXml(), 5);
    if (! report.expect (withScenes.getSize() > 0, "component state does not hold the plug-in's document"))
        return;
    load (*original, withScenes);
    processOneBlock (*original);
    const auto underC = componentStateOf (stateOf (*original));
    const auto textsUnderC = textsOfTheGrid (*original);

    HostLocale locale;
    if (! report.expect (locale.set (commaLocale),
                         juce::String ("the locale ") + commaLocale + " is not installed (locale-gen)"))
        return;
    report.expectEqual (juce::String (0.5, 1), juce::String ("0,5"), "the host's own numbers under the locale");

    const auto saved = stateOf (*original);
    report.expect (componentStateOf (saved) == underC, "the component state differs from the one written under C");

    auto restored = context.createPrepared (report, 48000.0, 512);
    if (restored == nullptr)
        return;
    load (*restored, saved);
    processOneBlock (*restored);
    const auto& restoredParams = restored->getParameters();
    for (int i = 0; i < juce::jmin (49, params.size(), restoredParams.size()); ++i)
    {
        const auto where = juce::String ("restored under the locale, ") + expectedParameters[i].name;
        report.expectEqual (restoredParams[i]->getCurrentValueAsText(), params[i]->getCurrentValueAsText(),
                            where + " text");
        report.expect (std::abs (restoredParams[i]->getValue() - params[i]->getValue()) < 1e-6f, where + " value");
    }
    report.expect (componentStateOf (stateOf (*restored)) == underC,
                   "the restored instance writes a state other than the one written under C");

    const auto texts = textsOfTheGrid (*restored);
    report.expect (texts == textsUnderC, "the texts differ from the ones shown under C");

    // Every text, typed back into the host's field: the edit controller reads it to within a step.
    for (int i = 0; i < juce::jmin (49, restoredParams.size()); ++i)
    {
        auto* p = restoredParams[i];
        for (int g = 0; g <= gridSteps; ++g)
        {
            const auto shown = p->getText (static_cast<float> (g) / gridSteps, 128);
            const auto read = p->getValueForText (shown);
            const auto again = p->getText (read, 128);
            const auto where = juce::String (expectedParameters[i].name) + " \"" + shown + "\" reads back as \"" +
                               again + "\"";
            if (! std::isfinite (read))
                report.fail (where + ", not a number");
            else if (expectedParameters[i].continuous)
                report.expect (std::abs (shownNumber (again) - shownNumber (shown)) <= stepOf (shown) + 1e-9, where);
            else
                report.expectEqual (again, shown, where);
        }
    }
}

const CheckRegistration registration{"locale",
                                     "a host under a decimal-comma locale: the same state bytes and texts, typed "
                                     "texts read back",
                                     checkLocale};
} // namespace localeCheck
} // namespace vst3check
