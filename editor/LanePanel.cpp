#include "LanePanel.h"

juce::Colour laneColour(int index)
{
    static const juce::Colour colours[4] = { juce::Colour(0xffff8a1f), juce::Colour(0xff4fd1e0),
                                             juce::Colour(0xffe0c14f), juce::Colour(0xffb58cf0) };
    return colours[juce::jlimit(0, 3, index)];
}
