#pragma once

#include "ZorvProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The timeline under the wheel: the current turn laid out flat, one row of 32 cells
// per shape with the chops it plays (filled), the ones chaos, conditions or kick
// guard silence (outlined), the learned kick row and the play line. Computed afresh
// at every paint from the settings and the engine's published values.
class Strip : public juce::Component
{
public:
    explicit Strip (ZorvProcessor& processor);
    ~Strip() override;

    void paint (juce::Graphics& g) override;

private:
    ZorvProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Strip)
};
