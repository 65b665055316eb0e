#include "ZorvProcessor.h"

#include <cmath>

// The plug-in state: the parameter tree's document with the last factory preset and the eight
// scene slots added. A state block comes from outside; reading it validates every value before
// anything changes, and a block that cannot be read leaves the processor as it was.

namespace
{
const juce::Identifier presetProperty { "preset" };
const juce::Identifier scenesType { "SCENER" };
const juce::Identifier sceneType { "SCEN" };
const juce::Identifier sceneNumber { "nr" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier paramId { "id" };
const juce::Identifier paramValue { "value" };

constexpr juce::uint32 xmlBlockMagic = 0x21324356;

// Our documents are three levels deep. A DTD can define entities that expand without end, and
// unbounded nesting recurses the parser off the stack, so the text is checked before it is parsed.
constexpr int maximumDepth = 8;

bool textIsSafeToParse(const char* text, size_t length)
{
    int depth = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] != '<')
            continue;
        if (i + 1 >= length)
            return false;
        const char next = text[i + 1];
        if (next == '!')
            return false;
        if (next == '?')
        {
            while (i + 1 < length && ! (text[i] == '?' && text[i + 1] == '>'))
                ++i;
            continue;
        }
        const bool closing = next == '/';
        char quote = 0;
        char previous = 0;
        for (++i; i < length; ++i)
        {
            const char c = text[i];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
            previous = c;
        }
        if (closing)
            --depth;
        else if (previous != '/' && ++depth > maximumDepth)
            return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseStateBlock(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    if (juce::ByteOrder::littleEndianInt(data) != xmlBlockMagic)
        return {};
    const auto declared = static_cast<size_t>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    const auto length = juce::jmin(declared, static_cast<size_t>(sizeInBytes - 8));
    const auto* text = static_cast<const char*>(data) + 8;
    if (! textIsSafeToParse(text, length))
        return {};
    return juce::AudioProcessor::getXmlFromBinary(data, sizeInBytes);
}

// A number written by the state writer: the whole text is one finite decimal number.
bool parseNumber(const juce::String& text, double& result)
{
    auto p = text.trim().getCharPointer();
    if (p.isEmpty())
        return false;
    const auto start = p;
    const double v = juce::CharacterFunctions::readDoubleValue(p);
    if (p == start || ! p.isEmpty() || ! std::isfinite(v))
        return false;
    result = v;
    return true;
}

bool parseInteger(const juce::String& text, int lo, int hi, int& result)
{
    double v = 0.0;
    if (! parseNumber(text, v) || v != std::floor(v) || v < lo || v > hi)
        return false;
    result = static_cast<int>(v);
    return true;
}
} // namespace

void ZorvProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = parameterTree.copyState();
    state.setProperty(presetProperty, currentPreset.load(), nullptr);

    juce::ValueTree scenes(scenesType);
    for (int i = 0; i < numSceneSlots; ++i)
    {
        const auto& slot = sceneSlots[static_cast<size_t>(i)];
        if (slot.empty())
            continue;
        juce::ValueTree scene(sceneType);
        scene.setProperty(sceneNumber, i, nullptr);
        for (const auto& entry : slot)
            scene.setProperty(juce::Identifier(entry.parameterId), static_cast<double>(entry.value), nullptr);
        scenes.appendChild(scene, nullptr);
    }

    state.removeChild(state.getChildWithName(scenesType), nullptr);
    state.appendChild(scenes, nullptr);

    destData.reset();
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void ZorvProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto xml = parseStateBlock(data, sizeInBytes))
        restoreState(*xml);
}

bool ZorvProcessor::restoreState(const juce::XmlElement& xml)
{
    if (! xml.hasTagName(parameterTree.state.getType().toString()))
        return false;

    // Everything is read and checked first; only then does anything change.
    struct Value
    {
        juce::RangedAudioParameter* parameter;
        float plain;
    };
    std::vector<Value> values;

    const auto legalValue = [this](const juce::String& id, const juce::String& text,
                                   juce::RangedAudioParameter*& parameter, float& plain) {
        parameter = parameterTree.getParameter(id);
        double v = 0.0;
        if (parameter == nullptr || ! parseNumber(text, v))
            return false;
        const auto& range = parameter->getNormalisableRange();
        plain = range.snapToLegalValue(static_cast<float>(juce::jlimit<double>(range.start, range.end, v)));
        return true;
    };

    for (const auto* child : xml.getChildWithTagNameIterator(paramType.toString()))
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float plain = 0.0f;
        if (legalValue(child->getStringAttribute(paramId.toString()), child->getStringAttribute(paramValue.toString()),
                       parameter, plain))
            values.push_back({ parameter, plain });
    }

    int preset = -1;
    if (! parseInteger(xml.getStringAttribute(presetProperty.toString()), -1, numFactoryPresets - 1, preset))
        preset = -1;

    std::array<std::vector<SceneEntry>, numSceneSlots> slots;
    if (const auto* scenes = xml.getChildByName(scenesType.toString()))
    {
        for (const auto* scene : scenes->getChildWithTagNameIterator(sceneType.toString()))
        {
            int nr = -1;
            if (! parseInteger(scene->getStringAttribute(sceneNumber.toString()), 0, numSceneSlots - 1, nr))
                continue;
            std::vector<SceneEntry> entries;
            for (int a = 0; a < scene->getNumAttributes(); ++a)
            {
                const auto name = scene->getAttributeName(a);
                juce::RangedAudioParameter* parameter = nullptr;
                float plain = 0.0f;
                if (name == sceneNumber.toString()
                    || ! legalValue(name, scene->getAttributeValue(a), parameter, plain))
                    continue;
                // A repeated id keeps its first place and its last value, as the writer would write it.
                auto same = std::find_if(entries.begin(), entries.end(),
                                         [&name](const SceneEntry& e) { return e.parameterId == name; });
                if (same != entries.end())
                    same->value = plain;
                else
                    entries.push_back({ parameter->paramID, plain });
            }
            slots[static_cast<size_t>(nr)] = std::move(entries);
        }
    }

    for (const auto& v : values)
        v.parameter->setValueNotifyingHost(v.parameter->convertTo0to1(v.plain));
    currentPreset.exchange(preset);
    sceneSlots = std::move(slots);
    currentScene = -1;
    return true;
}

void ZorvProcessor::saveScene(int slot)
{
    if (slot < 0 || slot >= numSceneSlots)
        return;
    std::vector<SceneEntry> entries;
    entries.reserve(static_cast<size_t>(ParamIDs::numParameters));
    for (const auto& id : parameterIDs())
        entries.push_back({ id, parameterTree.getRawParameterValue(id)->load() });
    sceneSlots[static_cast<size_t>(slot)] = std::move(entries);
    currentScene = slot;
}

void ZorvProcessor::recallScene(int slot)
{
    if (slot < 0 || slot >= numSceneSlots || sceneSlots[static_cast<size_t>(slot)].empty())
        return;
    for (const auto& entry : sceneSlots[static_cast<size_t>(slot)])
        setParameterPlain(entry.parameterId, entry.value);
    currentScene = slot;
    currentPreset.exchange(-1);
}
