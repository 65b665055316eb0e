#pragma once

#include <juce_graphics/juce_graphics.h>

// The colour of each shape, shared by the shape panels, the strip and the wheel.
// Indexes below 0 give shape 1's colour, above 3 shape 4's.
juce::Colour laneColour(int index);
