#pragma once

#include "AboutOverlay.h"
#include "DiceButton.h"
#include "Knob.h"
#include "LanePanel.h"
#include "Strip.h"
#include "Texts.h"
#include "Wheel.h"
#include "ZorvProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The main panel's per-shape flash record; the wheel reads `flash`.
struct ViewState
{
    int lastHitCount[4]{};
    float flash[4]{};
};

// Paints one section panel: a filled, outlined rounded rectangle, with an optional heading row.
void drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle);

// The whole face of the editor: every control and display, bound to the processor's parameters.
// The children are public so that the editor's tests can reach them.
class ZorvContent : public juce::Component, public juce::Timer
{
public:
    explicit ZorvContent (ZorvProcessor& processor);
    ~ZorvContent() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    ZorvProcessor& processor;
    ViewState viewState;
    Wheel wheel{processor, &viewState};
    Strip strip{processor};
    std::unique_ptr<LanePanel> lanes[4];
    juce::ComboBox presetBox;
    juce::ComboBox rateBox;
    juce::TextButton prevButton;
    juce::TextButton nextButton;
    juce::TextButton linearButton;
    DiceButton diceButton{tr ("Slumpa ett helt nytt läge"), "ALLT"};
    Knob mixKnob, outKnob, grooveKnob, chaosKnob, macroKnob, dejavuKnob, pumpKnob;
    juce::ComboBox loopBox;
    juce::ComboBox phraseFillBox;
    juce::TextButton fillButton;
    juce::TextButton kickGuardButton;
    std::unique_ptr<ComboBoxAttachment> rateAttachment, loopAttachment, phraseFillAttachment;
    std::unique_ptr<ButtonAttachment> linearAttachment, fillAttachment, kickGuardAttachment;
    juce::TextButton sceneButtons[8];
    juce::TextButton saveButton;
    juce::Rectangle<int> scenesRect;
    std::unique_ptr<AboutOverlay> aboutOverlay;
    juce::TooltipWindow tooltipWindow{this, 600};
    juce::Rectangle<int> wheelRect, stripRect, globalsRect, titleRect;
    int shownScene = -2;
    unsigned int shownSlotsVersion = 0;

private:
    void fillPresetBox();
    void updateSceneButtons();
    void stepPreset (int direction);
    void rollEverything();
    void sceneClicked (int slot);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorvContent)
};
