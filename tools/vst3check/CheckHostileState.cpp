#include "CallWatchdog.h"
#include "ComponentState.h"
#include "HostCheck.h"

#include <chrono>

// Hostile text in the plug-in's own block, given through the VST3 component state as a damaged
// project would give it: malformed UTF-8 with and without a stray '&', references JUCE would look
// up in a document type, document types with entities that refer to themselves, comments, CDATA
// sections and processing instructions, each in a value, between elements, in the declaration and
// last before the block's end. Every call must answer within a second and change nothing.
namespace vst3check
{
namespace hostileStateCheck
{
const char* const fragments[] = {
    // The found classes: JUCE's reader loops on the first, recurses without end on the second.
    "&\xbb\xa1", "<!DOCTYPE ZORV [P P <!ENTITY a \"&a;&a;\">]>",
    // malformed UTF-8
    "\x80", "\xa6", "\xa6\xbb\xa1", "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
    "\xf4\x90\x80\x80", "\xff",
    // stray '&' and references that are not allowed
    "&", "&x", "&a;", "&AMP;", "&#;", "&#0;", "&#xD800;", "&#x110000;", "&#00000065;",
    // document types, comments, CDATA sections, processing instructions
    "<!DOCTYPE ZORV [<!ENTITY a \"&xa;\">]>", "<!DOCTYPE ZORV [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>",
    "<!DOCTYPE ZORV [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;\">]>",
    "<!DOCTYPE ZORV SYSTEM \"/etc/passwd\">", "<!-- x -->", "<!-- unterminated", "<![CDATA[x]]>", "<?x?>",
    "<?xml version=\"1.0\"?>", "<?"};

enum class Place
{
    inValue,
    beforeClosingQuote,
    betweenElements,
    inDeclaration,
    beforeEnd
};

// The document's text with the fragment at the place; a document type also gets its entity used.
std::string placed (std::string text, const std::string& fragment, Place place)
{
    const auto value = text.find ("value=\"") + 7;
    switch (place)
    {
    case Place::inValue:
        text.insert (value, fragment);
        break;
    case Place::beforeClosingQuote:
        text.insert (text.find ('"', value), fragment);
        break;
    case Place::betweenElements:
        text.insert (text.find ('>', value) + 1, fragment);
        break;
    case Place::inDeclaration:
        text.insert (text.find ("encoding"), fragment);
        break;
    case Place::beforeEnd:
        text = text.substr (0, value + 1) + fragment;
        break;
    }
    if (fragment.rfind ("<!DOCTYPE", 0) == 0)
        text.insert (text.find ("value=\"") + 7, "&a;");
    return text;
}

const std::pair<Place, const char*> places[] = {{Place::inValue, "in a value"},
                                                {Place::beforeClosingQuote, "before a closing quote"},
                                                {Place::betweenElements, "between elements"},
                                                {Place::inDeclaration, "in the declaration"},
                                                {Place::beforeEnd, "before the block's end"}};

juce::String printable (const std::string& fragment)
{
    juce::String name;
    for (const unsigned char c : fragment)
        name += c >= 0x20 && c < 0x7f ? juce::String::charToString (static_cast<juce::juce_wchar> (c))
                                      : "\\x" + juce::String::toHexString (c).paddedLeft ('0', 2);
    return name;
}

void checkHostileState (Context& context, Report& report)
{
    auto instance = context.createInstance();
    if (! report.expect (instance != nullptr, "instance"))
        return;
    instance->prepareToPlay (48000.0, 512);
    const auto& params = instance->getParameters();
    for (int i = 0; i < juce::jmin (49, params.size()); ++i)
        params[i]->setValueNotifyingHost (static_cast<float> ((i * 53 + 7) % 100) / 99.0f);
    processOneBlock (*instance);

    // What a host sees after restoring a project: stepped parameters sit on their steps.
    const auto saved = stateOf (*instance);
    load (*instance, saved);
    std::vector<float> values;
    for (auto* p : params)
        values.push_back (p->getValue());

    // The blocks are made from another state, so one that got read shows in the parameters.
    auto other = context.createInstance();
    if (! report.expect (other != nullptr, "second instance"))
        return;
    for (int i = 0; i < juce::jmin (49, other->getParameters().size()); ++i)
        other->getParameters()[i]->setValueNotifyingHost (static_cast<float> ((i * 29 + 61) % 100) / 99.0f);
    const auto parts = split (componentStateOf (stateOf (*other)));
    if (! report.expect (parts.document != nullptr, "component state does not hold the plug-in's document"))
        return;
    const auto block = join (*parts.document, {});
    const std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);

    CallWatchdog watchdog ("hostile-state", std::chrono::milliseconds (1000));
    for (const char* fragment : fragments)
    {
        for (const auto& [place, where] : places)
        {
            // With JUCE's private data after the block, as JUCE's client writes it, and without.
            for (const bool trailer : {true, false})
            {
                auto component = wrapText (placed (text, fragment, place));
                if (trailer)
                    component.append (parts.trailer.getData(), parts.trailer.getSize());
                const auto hostState = withComponentState (saved, component);
                const auto name = printable (fragment) + " " + where + (trailer ? "" : ", no private data");
                watchdog.run (hostState, name, [&] { load (*instance, hostState); });

                bool unchanged = stateOf (*instance) == saved;

                for (int i = 0; i < params.size(); ++i)
                    unchanged = unchanged && params[i]->getValue() == values[static_cast<size_t> (i)];
                if (! report.expect (unchanged, "a hostile block changed the plug-in: " + name))
                {
                    load (*instance, saved);
                    break;
                }
            }
        }
    }
    processOneBlock (*instance);
}

const CheckRegistration registration{"hostile-state",
                                     "hostile text in the component state answered within a second, nothing changed",
                                     checkHostileState};
} // namespace hostileStateCheck
} // namespace vst3check
