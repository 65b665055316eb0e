// Three threads on one real processor, as a host and a user drive it at once:
// an audio thread runs processBlock (host transport, tempo, MIDI notes); the
// message thread opens and closes editors, paints the whole main panel into an
// image, applies presets, saves and recalls scenes, switches the language and
// writes and reads the state; a third thread automates parameters as a host
// does. Built under ThreadSanitizer, any data race, lock-order inversion or
// crash fails the run; a watchdog turns a deadlock into a failure too.

#include "ConcurrencyRig.h"
#include "ZorvEditor.h"
#include "ZorvProcessor.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;

using namespace concurrency;

struct Counts
{
    std::atomic<int> blocks { 0 }, notes { 0 }, automations { 0 };
    int editorsOpened = 0, paints = 0, presets = 0, sceneSaves = 0, sceneRecalls = 0, languageSwitches = 0,
        stateRoundTrips = 0;
};

// The audio thread: a sine with a kick every beat, blocks of 512 and 333 samples,
// the transport stopping now and then, and notes from the whole MIDI map.
void runAudio(ZorvProcessor& processor, const std::atomic<bool>& stop, Counts& counts)
{
    HostPlayHead playHead;
    processor.setPlayHead(&playHead);
    juce::AudioBuffer<float> buffer(2, maxBlock);
    juce::MidiBuffer midi;
    std::minstd_rand random(7);
    const int notes[] = { 36, 37, 38, 39, 40, 41, 48, 49, 50, 51, 60, 61, 62, 63, 64, 65, 66, 67 };
    int heldNote = -1;
    int64_t sample = 0;

    for (int block = 0; ! stop.load(); ++block)
    {
        const int n = (block % 3 == 2) ? 333 : maxBlock;
        for (int i = 0; i < n; ++i, ++sample)
        {
            const double t = static_cast<double>(sample) / sampleRate;
            const double sinceBeat = std::fmod(t, 0.5);
            const double kick = sinceBeat < 0.08 ? std::sin(2.0 * M_PI * 55.0 * sinceBeat) * (1.0 - sinceBeat / 0.08) : 0.0;
            const auto v = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 330.0 * t) + 0.6 * kick);
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, -v);
        }

        midi.clear();
        if (block % 9 == 0)
        {
            if (heldNote >= 0)
                midi.addEvent(juce::MidiMessage::noteOff(1, heldNote), 0);
            heldNote = notes[random() % std::size(notes)];
            midi.addEvent(juce::MidiMessage::noteOn(1, heldNote, 0.8f), static_cast<int>(random() % n));
            counts.notes.fetch_add(1);
        }

        // Mostly playing; every few seconds the transport stops for a while and the
        // processor runs on its own beat position.
        playHead.playing = (block / 200) % 4 != 3;
        processor.processBlock(buffer, midi);
        if (playHead.playing)
            playHead.ppq += n * playHead.bpm / 60.0 / sampleRate;
        if (block % 400 == 399)
            playHead.bpm = playHead.bpm == 120.0 ? 97.3 : 120.0;
        counts.blocks.fetch_add(1);
        // Some ten times faster than real time, leaving the other threads room.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    processor.setPlayHead(nullptr);
}

// The host's automation thread: one parameter after another moves in a gesture,
// and the host reads values back as it does to draw its lanes.
void runAutomation(ZorvProcessor& processor, const std::atomic<bool>& stop, Counts& counts)
{
    const auto& parameters = processor.getParameters();
    std::minstd_rand random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    while (! stop.load())
    {
        auto* parameter = parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(unit(random));
        parameter->endChangeGesture();
        (void) parameter->getValue();
        counts.automations.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// The message thread's part: one step every few milliseconds, driven by a timer
// so that the editors' own timers, async rebuilds and attachment updates run
// between. It runs for at least the given time and at least the given number of
// cycles of twelve steps, whichever takes longer (the sanitizer slows painting).
class MessageThreadScript : public juce::Timer
{
public:
    MessageThreadScript(ZorvProcessor& p, Counts& c) : processor(p), counts(c) {}

    ~MessageThreadScript() override { stopTimer(); }

    void start()
    {
        startedAt = juce::Time::getMillisecondCounter();
        blocksAtStart = counts.blocks.load();
        automationsAtStart = counts.automations.load();
        startTimer(4);
    }

    int blocksMeanwhile = 0, automationsMeanwhile = 0;

    void timerCallback() override
    {
        const int cycle = step / 12;
        const int phase = step % 12;
        if (phase == 0 && cycle >= minCycles
            && juce::Time::getMillisecondCounter() - startedAt >= static_cast<juce::uint32>(minMilliseconds))
        {
            stopTimer();
            editor.reset();
            blocksMeanwhile = counts.blocks.load() - blocksAtStart;
            automationsMeanwhile = counts.automations.load() - automationsAtStart;
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
        ++step;

        switch (phase)
        {
            case 0: openEditor(); break;
            case 2:
                processor.applyFactoryPreset(static_cast<int>(random() % 34));
                ++counts.presets;
                break;
            case 4:
                processor.saveScene(static_cast<int>(random() % 8));
                ++counts.sceneSaves;
                break;
            case 5:
                processor.recallScene(static_cast<int>(random() % 8));
                ++counts.sceneRecalls;
                break;
            case 6:
                if (auto* zorv = dynamic_cast<ZorvEditor*>(editor.get()))
                {
                    zorv->toggleLanguage();
                    ++counts.languageSwitches;
                }
                break;
            case 7:
                // Every other cycle the editor closes right after its language switch
                // was posted; the posted rebuild must then find it gone.
                if (cycle % 2 == 1)
                    editor.reset();
                break;
            case 9: roundTripState(); break;
            case 11:
                // Every third editor stays open into the next cycle and lives on through it.
                if (cycle % 3 != 2)
                    editor.reset();
                break;
            default: paint(); break;
        }
    }

private:
    static constexpr int minCycles = 12;
    static constexpr int minMilliseconds = 5000;

    void openEditor()
    {
        if (editor != nullptr)
            return;
        editor.reset(processor.createEditorIfNeeded());
        if (editor == nullptr)
            return;
        ++counts.editorsOpened;
        // Every other editor gets a window of its own, as in a host.
        if (counts.editorsOpened % 2 == 0)
            editor->addToDesktop(0);
        editor->setVisible(true);
    }

    void paint()
    {
        if (editor == nullptr)
            return;
        juce::Image image(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g(image);
        editor->paintEntireComponent(g, true);
        ++counts.paints;
    }

    void roundTripState()
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        ++counts.stateRoundTrips;
    }

    ZorvProcessor& processor;
    Counts& counts;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::minstd_rand random { 3 };
    juce::uint32 startedAt = 0;
    int blocksAtStart = 0, automationsAtStart = 0;
    int step = 0;
};
} // namespace

TEST(Concurrency, AudioMessageAndAutomationThreadsShareOneProcessor)
{
    Watchdog watchdog(std::chrono::seconds(120));
    juce::ScopedJuceInitialiser_GUI juceInit;
    installLenientXErrorHandler();
    Counts counts;
    int blocksMeanwhile = 0, automationsMeanwhile = 0;
    {
        ZorvProcessor processor;
        processor.setPlayConfigDetails(2, 2, sampleRate, maxBlock);
        processor.prepareToPlay(sampleRate, maxBlock);

        std::atomic<bool> stop { false };
        std::thread audio(runAudio, std::ref(processor), std::cref(stop), std::ref(counts));
        std::thread automation(runAutomation, std::ref(processor), std::cref(stop), std::ref(counts));

        MessageThreadScript script(processor, counts);
        script.start();
        juce::MessageManager::getInstance()->runDispatchLoop();
        blocksMeanwhile = script.blocksMeanwhile;
        automationsMeanwhile = script.automationsMeanwhile;

        stop.store(true);
        audio.join();
        automation.join();
        processor.releaseResources();
    }

    std::printf("audio blocks %d (%d while the message thread worked), notes %d, automation changes %d (%d); "
                "editors %d, paints %d, presets %d, scene saves %d, recalls %d, language switches %d, "
                "state round trips %d\n",
                counts.blocks.load(), blocksMeanwhile, counts.notes.load(), counts.automations.load(),
                automationsMeanwhile, counts.editorsOpened, counts.paints, counts.presets, counts.sceneSaves,
                counts.sceneRecalls, counts.languageSwitches, counts.stateRoundTrips);

    // The three threads really overlapped, and the message thread had editors to work on.
    EXPECT_GT(blocksMeanwhile, 200);
    EXPECT_GT(counts.notes.load(), 10);
    EXPECT_GT(automationsMeanwhile, 500);
    EXPECT_GE(counts.editorsOpened, 8);
    EXPECT_GE(counts.paints, 30);
    EXPECT_GE(counts.languageSwitches, 12);
}
