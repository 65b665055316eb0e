#include "ZorvProcessor.h"

// The JUCE clients, standalone and VST3, obtain their processor here and own it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZorvProcessor();
}
