#pragma once

#include "ZorvProcessor.h"

#include <string>

// State blocks as a host hands them over: a processor's own, and the writer's wrapper around any text.
namespace stateblocks
{
inline juce::MemoryBlock stateOf (ZorvProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

inline juce::MemoryBlock blockOfText (const std::string& text)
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

inline void load (ZorvProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace stateblocks
