#pragma once

#include "Attachments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A rotary control bound to one parameter, with a caption and the parameter's value text
// under it. Double-click or Alt-click returns the parameter to its default.
class Knob : public juce::Component
{
public:
    Knob();
    ~Knob() override;

    // Binds the slider to the parameter (releasing any earlier binding first) and sets the
    // caption, which is translated when it is drawn.
    void attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                 const juce::String& captionText);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Slider slider; // owners set its tooltip and its rotary fill colour
    juce::String caption;
    std::unique_ptr<SliderAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
