#pragma once

#include <juce_graphics/juce_graphics.h>

// The one place where the editor meets the difference between JUCE 7 and JUCE 8.
// Every editor font is the default typeface at a height and a style; a horizontal scale,
// where one is needed, is applied with juce::Font::withHorizontalScale, which both versions have.
//
//     g.setFont (editorFont (13.0f, juce::Font::bold));
//     g.setFont (editorFont (46.0f, juce::Font::bold).withHorizontalScale (0.8f));
//
// JUCE 8 builds fonts from juce::FontOptions; JUCE 7 has no FontOptions and builds the same
// font (default typeface, height, style flags) with the Font constructor that JUCE 8 deprecates.
inline juce::Font editorFont (float height, int styleFlags = juce::Font::plain)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags));
#else
    return juce::Font (height, styleFlags);
#endif
}
