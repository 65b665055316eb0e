#include "NumberText.h"
#include "XmlTextCheck.h"
#include "ZorvProcessor.h"

#include <cmath>
#include <exception>

// The plug-in state: the parameter tree's document with the last factory preset and the eight
// scene slots added. A state block comes from outside; reading it validates every value before
// anything changes, and a block that cannot be read leaves the processor as it was.

namespace
{
const juce::Identifier presetProperty{"preset"};
const juce::Identifier scenesType{"SCENER"};
const juce::Identifier sceneType{"SCEN"};
const juce::Identifier sceneNumber{"nr"};
const juce::Identifier paramType{"PARAM"};
const juce::Identifier paramId{"id"};
const juce::Identifier paramValue{"value"};

constexpr juce::uint32 xmlBlockMagic = 0x21324356;

// Our documents are a few kilobytes. JUCE's reader keeps every distinct attribute name in a
// sorted pool, so a text of millions of names takes it seconds; no state comes near this.
constexpr size_t maximumTextLength = 1 << 20;

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    if (juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return {};
    const auto declared = static_cast<size_t> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    const auto length = juce::jmin (declared, static_cast<size_t> (sizeInBytes - 8));
    const auto* text = static_cast<const char*> (data) + 8;
    if (length > maximumTextLength || ! xmlTextIsSafeToParse (text, length))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

// The parameter tree keeps a value as its normalised setting reads back, a float round trip that
// can move a skewed value by a step. Of the settings next to the plain value's own, take the one
// that reads back as exactly that value, so a state is read back into the same bytes.
float normalisedFor (const juce::RangedAudioParameter& parameter, float plain)
{
    const auto readsBack = [&parameter] (float normalised)
    { return parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised))); };
    const float nearest = parameter.convertTo0to1 (plain);
    float below = nearest;
    float above = nearest;
    for (int step = 0; step < 64; ++step)
    {
        if (readsBack (below) == plain)
            return below;
        if (readsBack (above) == plain)
            return above;
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);
    }
    return nearest;
}

// Digits, a point and an exponent, as the writer writes numbers. JUCE's number reading accepts
// "nan" and "inf", and its exponent overflows an int on a long one, so the form is checked first.
bool isDecimalNumber (juce::CharPointer_UTF8 p)
{
    const auto digits = [&p]
    {
        int count = 0;
        while (p.isDigit())
        {
            ++p;
            ++count;
        }
        return count;
    };
    if (*p == '+' || *p == '-')
        ++p;
    int mantissa = digits();
    if (*p == '.')
    {
        ++p;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int zeros = 0;
        for (; *p == '0'; ++p)
            ++zeros;
        const int significant = digits();
        if (zeros + significant == 0 || significant > 4)
            return false;
    }
    return p.isEmpty();
}

// A number written by the state writer: the whole text is one finite decimal number.
bool parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    if (! isDecimalNumber (p))
        return false;
    const double v = juce::CharacterFunctions::readDoubleValue (p);
    if (! std::isfinite (v))
        return false;
    result = v;
    return true;
}

// JUCE turns a double property into text through the process's C++ locale, which may write a
// decimal comma that no reader takes. Every double of the document becomes the text JUCE writes in
// the "C" locale before the tree is turned into XML, so the bytes are the same in every locale.
void writeNumbersAsText (juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (const auto& value = tree.getProperty (name); value.isDouble())
            tree.setProperty (name, numbertext::forDocument (static_cast<double> (value)), nullptr);
    }
    for (auto child : tree)
        writeNumbersAsText (child);
}

bool parseInteger (const juce::String& text, int lo, int hi, int& result)
{
    double v = 0.0;
    if (! parseNumber (text, v) || v != std::floor (v) || v < lo || v > hi)
        return false;
    result = static_cast<int> (v);
    return true;
}
} // namespace

void ZorvProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Out of memory, the host gets no state at all: neither part of one nor an exception through
    // its call into the plug-in.
    try
    {
        auto state = parameterTree.copyState();
        state.setProperty (presetProperty, currentPreset.load(), nullptr);

        // A copy of the slots, taken under their lock; the document is built from it afterwards.
        std::array<std::vector<SceneEntry>, numSceneSlots> slots;
        {
            const std::lock_guard<std::mutex> lock (sceneLock);
            slots = sceneSlots;
        }

        juce::ValueTree scenes (scenesType);
        for (int i = 0; i < numSceneSlots; ++i)
        {
            const auto& slot = slots[static_cast<size_t> (i)];
            if (slot.empty())
                continue;
            juce::ValueTree scene (sceneType);
            scene.setProperty (sceneNumber, i, nullptr);
            for (const auto& entry : slot)
                scene.setProperty (juce::Identifier (entry.parameterId), static_cast<double> (entry.value), nullptr);
            scenes.appendChild (scene, nullptr);
        }

        state.removeChild (state.getChildWithName (scenesType), nullptr);
        state.appendChild (scenes, nullptr);
        writeNumbersAsText (state);

        destData.reset();
        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, destData);
    }
    catch (const std::exception&)
    {
        destData.reset();
    }
}

void ZorvProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Everything a block needs is had before anything changes, so a block that runs out of memory
    // is not read at all, like any other block that cannot be read.
    try
    {
        if (auto xml = parseStateBlock (data, sizeInBytes))
            restoreState (*xml);
    }
    catch (const std::exception&)
    {
    }
}

bool ZorvProcessor::restoreState (const juce::XmlElement& xml)
{
    // Exactly our root: JUCE's tag test ignores case.
    if (xml.getTagName() != parameterTree.state.getType().toString())
        return false;

    // Everything is read and checked first; only then does anything change.
    struct Value
    {
        juce::RangedAudioParameter* parameter;
        float plain;
    };
    std::vector<Value> values;

    const auto legalValue =
        [this] (const juce::String& id, const juce::String& text, juce::RangedAudioParameter*& parameter, float& plain)
    {
        parameter = parameterTree.getParameter (id);
        double v = 0.0;
        if (parameter == nullptr || ! parseNumber (text, v))
            return false;
        const auto& range = parameter->getNormalisableRange();
        plain = range.snapToLegalValue (static_cast<float> (juce::jlimit<double> (range.start, range.end, v)));
        return true;
    };

    for (const auto* child : xml.getChildWithTagNameIterator (paramType.toString()))
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float plain = 0.0f;
        if (legalValue (child->getStringAttribute (paramId.toString()),
                        child->getStringAttribute (paramValue.toString()), parameter, plain))
            values.push_back ({parameter, plain});
    }

    int preset = -1;
    if (! parseInteger (xml.getStringAttribute (presetProperty.toString()), -1, numFactoryPresets - 1, preset))
        preset = -1;

    std::array<std::vector<SceneEntry>, numSceneSlots> slots;
    if (const auto* scenes = xml.getChildByName (scenesType.toString()))
    {
        for (const auto* scene : scenes->getChildWithTagNameIterator (sceneType.toString()))
        {
            int nr = -1;
            if (! parseInteger (scene->getStringAttribute (sceneNumber.toString()), 0, numSceneSlots - 1, nr))
                continue;
            std::vector<SceneEntry> entries;
            // JUCE finds an attribute by its index by walking its list from the front, so the
            // attributes are taken off the front of a copy: one pass, however many there are.
            juce::XmlElement remaining (*scene);
            for (auto name = remaining.getAttributeName (0); name.isNotEmpty(); name = remaining.getAttributeName (0))
            {
                const auto text = remaining.getAttributeValue (0);
                remaining.removeAttribute (name);
                juce::RangedAudioParameter* parameter = nullptr;
                float plain = 0.0f;
                if (name == sceneNumber.toString() || ! legalValue (name, text, parameter, plain))
                    continue;
                // A repeated id keeps its first place and its last value, as the writer would write it.
                auto same = std::find_if (entries.begin(), entries.end(),
                                          [&name] (const SceneEntry& e) { return e.parameterId == name; });
                if (same != entries.end())
                    same->value = plain;
                else
                    entries.push_back ({parameter->paramID, plain});
            }
            slots[static_cast<size_t> (nr)] = std::move (entries);
        }
    }

    for (const auto& v : values)
        v.parameter->setValueNotifyingHost (normalisedFor (*v.parameter, v.plain));
    currentPreset.exchange (preset);
    {
        const std::lock_guard<std::mutex> lock (sceneLock);
        sceneSlots.swap (slots);
        currentScene = -1;
        ++sceneSlotsVersion;
    }
    return true; // the slots that were replaced are freed here, outside the lock
}

void ZorvProcessor::saveScene (int slot)
{
    if (slot < 0 || slot >= numSceneSlots)
        return;
    std::vector<SceneEntry> entries;
    entries.reserve (static_cast<size_t> (ParamIDs::numParameters));
    for (const auto& id : parameterIDs())
        entries.push_back ({id, parameterTree.getRawParameterValue (id)->load()});
    {
        const std::lock_guard<std::mutex> lock (sceneLock);
        sceneSlots[static_cast<size_t> (slot)].swap (entries);
        currentScene = slot;
        ++sceneSlotsVersion;
    }
}

void ZorvProcessor::recallScene (int slot)
{
    // The parameters are set from a copy, outside the lock: a host may call back into the
    // processor from a parameter change.
    const auto entries = sceneEntries (slot);
    if (entries.empty())
        return;
    for (const auto& entry : entries)
        setParameterPlain (entry.parameterId, entry.value);
    currentScene = slot;
    currentPreset.exchange (-1);
}

std::array<bool, ZorvProcessor::numSceneSlots> ZorvProcessor::storedScenes() const
{
    std::array<bool, numSceneSlots> stored{};
    const std::lock_guard<std::mutex> lock (sceneLock);
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = ! sceneSlots[i].empty();
    return stored;
}

std::vector<SceneEntry> ZorvProcessor::sceneEntries (int slot) const
{
    if (slot < 0 || slot >= numSceneSlots)
        return {};
    const std::lock_guard<std::mutex> lock (sceneLock);
    return sceneSlots[static_cast<size_t> (slot)];
}
