#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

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

// The host's state with the plug-in's preset index and scene list (a "SCENER" tree) replaced, as
// the editor's preset chooser and scene row leave them; empty when it holds no document of ours.
inline juce::MemoryBlock withPresetAndScenes (const juce::MemoryBlock& hostState, int preset,
                                              const juce::ValueTree& scenes)
{
    auto parts = split (componentStateOf (hostState));
    if (parts.document == nullptr || ! parts.document->hasTagName ("ZORV"))
        return {};
    parts.document->setAttribute ("preset", preset);
    if (auto* old = parts.document->getChildByName ("SCENER"))
        parts.document->removeChildElement (old, true);
    parts.document->addChildElement (scenes.createXml().release());
    return withComponentState (hostState, join (*parts.document, parts.trailer));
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
