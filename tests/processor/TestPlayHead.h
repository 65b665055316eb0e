#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A host's transport whose answer the test sets between blocks; none at all when `position` is empty.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }

    void set (juce::Optional<double> bpm, bool playing, juce::Optional<double> ppq)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        position = info;
    }
};
