#include "ZorvProcessor.h"

ZorvProcessor::ZorvProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

ZorvProcessor::~ZorvProcessor() = default;
