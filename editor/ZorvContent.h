#pragma once

#include "ZorvProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main panel's per-shape flash record; the wheel reads `flash`.
struct ViewState
{
    int lastHitCount[4] {};
    float flash[4] {};
};

class ZorvContent : public juce::Component
{
public:
    explicit ZorvContent(ZorvProcessor& processor);
    ~ZorvContent() override;

    void paint(juce::Graphics& g) override;

private:
    ZorvProcessor& processor;
    ViewState viewState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZorvContent)
};
