#pragma once

#include "ChopEngine.h"
#include "EngineSettings.h"
#include "FactoryPresets.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

// One stored parameter value of a scene slot: the parameter's plain value, not normalised.
struct SceneEntry
{
    juce::String parameterId;
    float value = 0.0f;
};

class ZorvProcessor : public juce::AudioProcessor, public juce::Timer
{
public:
    static constexpr int numSceneSlots = 8;
    static constexpr int noteCapacity = 1024;

    ZorvProcessor();
    ~ZorvProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.5; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void timerCallback() override;

    // The block's settings, read from the parameters' raw values; safe on the audio thread.
    EngineSettings readSettings() const;

    // Message thread: sets every preset-controlled parameter with a change gesture each.
    void applyFactoryPreset (int index);

    // Sets one parameter by id to a plain value as a host-visible user change; unknown ids do nothing.
    void setParameterPlain (const juce::String& parameterId, float plainValue);

    // Message thread: a scene holds every parameter's plain value. Recalling an empty slot does nothing.
    void saveScene (int slot);
    void recallScene (int slot);

    // Any thread but the audio thread: which slots hold a scene, and a copy of one slot's entries
    // (none for an empty slot or an index outside 0..7).
    std::array<bool, numSceneSlots> storedScenes() const;
    std::vector<SceneEntry> sceneEntries (int slot) const;

    std::atomic<int> currentScene{-1};
    // Counts every change of the slots (a save, a state read on any thread), so that the scene row
    // can tell, without their lock, that it shows slots that are no longer there.
    std::atomic<unsigned int> sceneSlotsVersion{0};
    juce::AudioProcessorValueTreeState parameterTree;
    ChopEngine chopEngine;
    std::atomic<int> currentPreset{-1};
    std::atomic<bool> transportPlaying{false};
    double freeRunPpq = 0.0;
    std::vector<float> monoScratch;
    std::vector<NoteEvent> noteEvents;
    // Shared by the message thread (scene saves, recalls, the scene row) and whatever thread a host
    // writes or reads the state on. The processor reads and writes them only under sceneLock, held
    // just to copy or swap entries, never while it sets a parameter or calls the host; the audio
    // thread never touches them. Tests may reach them directly while no other thread runs.
    std::array<std::vector<SceneEntry>, numSceneSlots> sceneSlots;

private:
    mutable std::mutex sceneLock;

    // The 49 raw values in the order readSettings takes them, looked up once.
    std::array<std::atomic<float>*, ParamIDs::numParameters> settingsSources{};

    // State reading: returns false, changing nothing, when the block holds no readable state.
    bool restoreState (const juce::XmlElement& xml);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZorvProcessor)
};
