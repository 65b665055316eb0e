#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The about card: a dark backdrop over the whole main panel with a centred card telling the
// maker's story. Any click on it hides it again.
class AboutOverlay : public juce::Component
{
public:
    AboutOverlay (const juce::String& title, const juce::String& subtitle);
    ~AboutOverlay() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    juce::String title;
    juce::String subtitle;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
