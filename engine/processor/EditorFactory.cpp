#include "ZorvProcessor.h"

// Until the editor exists the processor offers none; hosts drive it through its parameters.
juce::AudioProcessorEditor* ZorvProcessor::createEditor()
{
    return nullptr;
}

bool ZorvProcessor::hasEditor() const
{
    return false;
}
