#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A die showing one face 1..6, alone or on a plate with a text beside it. Owners decide what
// a click does; roll only changes the face shown.
class DiceButton : public juce::Button
{
public:
    // The tooltip comes already translated; the plate text is translated when drawn.
    DiceButton (const juce::String& tooltip, const juce::String& plateText);
    ~DiceButton() override;

    void roll();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    int face = 5;
    juce::String label;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DiceButton)
};
