#pragma once

#include "ArmLnF.h"
#include "ZorvProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class ZorvContent;

namespace sprak
{
// The small "SV | EN" button in the header: the language in use is lit, the other dim.
class Knapp : public juce::Button
{
public:
    Knapp();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Colour activeColour{0xffff8a1fu};
    juce::Colour inactiveColour{0xff8b8e91u};
    juce::Colour outlineColour{0xff34383bu};
};
} // namespace sprak

// Where the language choice is kept for the user (key "sprak": "en" or "sv").
juce::PropertiesFile::Options makeSettingsOptions();

// The plug-in's fixed-size window: the main panel and the language button above it.
class ZorvEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZorvEditor (ZorvProcessor& processor);
    ~ZorvEditor() override;

    void resized() override;

    // Throws the main panel away and builds a new one, translated for the language in force.
    void rebuildContent();

    // Switches the language, stores the choice and rebuilds the panel once the click is over.
    void toggleLanguage();

private:
    ZorvProcessor& processorRef;
    ArmLnF lnf;
    std::unique_ptr<ZorvContent> content;
    sprak::Knapp languageButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorvEditor)
};
