#pragma once

#include "ZorvProcessor.h"

// The value a parameter holds, as the engine reads it.
inline float raw (ZorvProcessor& p, const juce::String& id)
{
    return p.parameterTree.getRawParameterValue (id)->load();
}

// Text written in the source as UTF-8 (the parameters' Swedish names and texts).
inline juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
