/*
 * Named colours for the editor, declared as inline constants so that every file including this
 * header shares one object for each.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's named colours. Transparent variants are made where they are drawn, with withAlpha.
namespace Palette
{
// Written as 0xAARRGGBB; every entry has alpha ff, so all are opaque, and the u suffix keeps each
// literal unsigned.
inline const juce::Colour background{0xff121314u};
inline const juce::Colour panel{0xff232527u};
inline const juce::Colour outline{0xff34383bu};
inline const juce::Colour text{0xffd9d6cfu};
inline const juce::Colour dim{0xff8b8e91u};
inline const juce::Colour accent{0xffff8a1fu};
inline const juce::Colour panelFill{0xff1a1c1eu};
inline const juce::Colour track{0xff2c2f32u};
inline const juce::Colour pointer{0xfff2efe8u};
inline const juce::Colour purple{0xffb58cf0u};
inline const juce::Colour cyan{0xff4fd1e0u};
inline const juce::Colour yellow{0xffe0c14fu};
inline const juce::Colour sand{0xffb9b6aeu};
inline const juce::Colour red{0xffe56b5cu};
inline const juce::Colour dieOrange{0xffc96a16u};
inline const juce::Colour white{0xffffffffu};
} // namespace Palette
