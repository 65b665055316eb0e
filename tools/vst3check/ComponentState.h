#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The plug-in state as a VST3 host keeps it: the host's block, the component state inside it, and
// the plug-in's own document inside that.
namespace vst3check
{
inline juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

inline void load (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    instance.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

inline void processOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

// The host's state is JUCE's XML with the component state in base64; these take it apart and
// put it back together around another component state.
inline juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (auto* element = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (element->getAllSubText());
    return component;
}

inline juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    juce::MemoryBlock result;
    if (xml == nullptr)
        return result;
    if (auto* element = xml->getChildByName ("IComponent"))
    {
        element->deleteAllChildElements();
        element->addTextElement (component.toBase64Encoding());
    }
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

// The plug-in's own block inside the component state: the XML wrapper, then JUCE's private data.
struct SplitComponent
{
    std::unique_ptr<juce::XmlElement> document;
    juce::MemoryBlock trailer;
};

inline SplitComponent split (const juce::MemoryBlock& component)
{
    SplitComponent parts;
    if (component.getSize() < 9)
        return parts;
    const auto length = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4));
    const auto ownSize = static_cast<size_t> (length) + 9;
    if (ownSize > component.getSize())
        return parts;
    parts.document = juce::AudioProcessor::getXmlFromBinary (component.getData(), static_cast<int> (ownSize));
    parts.trailer =
        juce::MemoryBlock (juce::addBytesToPointer (component.getData(), ownSize), component.getSize() - ownSize);
    return parts;
}

inline juce::MemoryBlock join (const juce::XmlElement& document, const juce::MemoryBlock& trailer)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);
    block.append (trailer.getData(), trailer.getSize());
    return block;
}

// The host's state with the plug-in's scene list replaced by `scenes` (a "SCENER" element) and, where
// one is given, its preset index, as the editor's scene row and preset chooser leave them; empty
// when the state holds no document of ours.
inline juce::MemoryBlock withSceneList (const juce::MemoryBlock& hostState, const juce::XmlElement& scenes,
                                        std::optional<int> preset = std::nullopt)
{
    auto parts = split (componentStateOf (hostState));
    if (parts.document == nullptr || ! parts.document->hasTagName ("ZORV"))
        return {};
    if (preset.has_value())
        parts.document->setAttribute ("preset", *preset);
    if (auto* old = parts.document->getChildByName ("SCENER"))
        parts.document->removeChildElement (old, true);
    parts.document->addChildElement (new juce::XmlElement (scenes));
    return withComponentState (hostState, join (*parts.document, parts.trailer));
}

// Every parameter's id and value text, as the plug-in's document holds them.
inline juce::StringPairArray parametersOf (const juce::XmlElement& document)
{
    juce::StringPairArray values;
    for (const auto* param : document.getChildWithTagNameIterator ("PARAM"))
        values.set (param->getStringAttribute ("id"), param->getStringAttribute ("value"));
    return values;
}

// A host state around the plug-in's document with its scene list replaced: slot s holds the
// parameter values of scenes[(s + shift) % 8].
inline juce::MemoryBlock withScenes (const juce::MemoryBlock& hostState,
                                     const std::vector<juce::StringPairArray>& scenes, int shift)
{
    juce::XmlElement list ("SCENER");
    for (int s = 0; s < 8; ++s)
    {
        auto* scene = list.createNewChildElement ("SCEN");
        scene->setAttribute ("nr", s);
        const auto& values = scenes[static_cast<size_t> ((s + shift) % 8)];
        for (const auto& id : values.getAllKeys())
            scene->setAttribute (id, values[id]);
    }
    return withSceneList (hostState, list);
}

// Eight scenes, each every parameter's value as the plug-in wrote it after a host moved them (the
// plug-in's 49, not the bypass and program parameters JUCE's client adds after them); none when
// the state holds no plug-in document.
inline std::vector<juce::StringPairArray> scenesMovedByHost (juce::AudioPluginInstance& instance)
{
    auto& params = instance.getParameters();
    std::vector<juce::StringPairArray> scenes;
    for (int k = 0; k < 8; ++k)
    {
        for (int i = 0; i < juce::jmin (49, params.size()); ++i)
            params[i]->setValueNotifyingHost (static_cast<float> ((i * 37 + k * 53 + 11) % 100) / 99.0f);
        processOneBlock (instance);
        const auto parts = split (componentStateOf (stateOf (instance)));
        if (parts.document == nullptr)
            return {};
        scenes.push_back (parametersOf (*parts.document));
    }
    return scenes;
}

inline juce::MemoryBlock wrapText (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}
} // namespace vst3check
