#pragma once

#include "ChopEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

class ZorvProcessor : public juce::AudioProcessor, public juce::Timer
{
public:
    ZorvProcessor();
    ~ZorvProcessor() override;

    const juce::String getName() const override { return "ZÖRV DEMO"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.5; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return getName(); }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
    void timerCallback() override {}

    ChopEngine chopEngine;
};
