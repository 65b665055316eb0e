#pragma once

#include "ZorvProcessor.h"

// What the dice draw. Every value is set through its parameter as a host-visible change with
// its own gesture, the way a factory preset is applied, and at least one shape stays on.

// A whole new state: the four shapes and every global a preset sets. Fill, mix and output
// gain are the player's and stay as they are.
void rollWholeState (ZorvProcessor& processor, juce::Random& random);

// New values for one shape's nine parameters; the other shapes and the globals stay.
void rollShape (ZorvProcessor& processor, int shapeIndex, juce::Random& random);
