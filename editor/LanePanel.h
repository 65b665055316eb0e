#pragma once

#include "Attachments.h"
#include "DiceButton.h"
#include "Knob.h"
#include "ZorvProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The colour of each shape, shared by the shape panels, the strip and the wheel.
// Indexes below 0 give shape 1's colour, above 3 shape 4's.
juce::Colour laneColour (int index);

// Everything that belongs to one shape alone: its toggle, effect and condition, die and six knobs.
// The children are public so that the editor's tests can reach them.
class LanePanel : public juce::Component
{
public:
    LanePanel (ZorvProcessor& processor, int index);
    ~LanePanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    ZorvProcessor& processor;
    const int index;
    juce::TextButton onButton;
    juce::ComboBox effectBox;
    juce::ComboBox conditionBox;
    DiceButton dice;
    Knob knobs[6];
    std::unique_ptr<ButtonAttachment> onAttachment;
    std::unique_ptr<ComboBoxAttachment> effectAttachment;
    std::unique_ptr<ComboBoxAttachment> conditionAttachment;
    juce::Rectangle<int> descriptionArea;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanePanel)
};
