#include "CallWatchdog.h"
#include "HostCheck.h"
#include "screen/Screen.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

// Editors of several instances open at once, each in a window of its own, while audio plays
// through every instance. JUCE's VST3 hosting hands every view the same run loop, as a host with
// one GUI loop does, so closing one editor or deleting its instance must leave the plug-in's other
// editors on that loop: they keep painting as the hand turns, tick after tick of their timer. Both
// orders, then a third editor opened and closed beside the one left.
namespace vst3check
{
namespace editorsCheck
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Windows stand side by side, one editor's width apart; what is read of each is its left part,
// where the wheel turns, which stays on the screen (1600 wide under tools/with-xvfb.sh).
constexpr int windowSpacing = 1120;
constexpr int watchedWidth = 480;
constexpr int watchedHeight = 600;

// A watch samples the screen every 20 ms for 200 ms.
constexpr int watchIntervals = 10;
constexpr int intervalMilliseconds = 20;
// An editor runs when its pixels changed and they did so again and again: its timer keeps firing,
// not just one late repaint. (Its 25 ms timer changes nearly every interval.)
constexpr int minimumChangingIntervals = 3;

// An editor's window on the host's desktop.
class EditorWindow : public juce::Component
{
public:
    EditorWindow (std::unique_ptr<juce::AudioProcessorEditor> e, int slot) : editor (std::move (e))
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        setBounds (slot * windowSpacing, 0, editor->getWidth(), editor->getHeight());
        addToDesktop (0);
        setVisible (true);
    }

    // The view goes first, while its window is still there, as when a host closes an editor.
    ~EditorWindow() override { editor = nullptr; }

    void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// One prepared instance on a track: an audio thread of its own plays blocks at about real time
// with the transport running, and its editor may be open.
class Track
{
public:
    Track (std::unique_ptr<juce::AudioPluginInstance> p, juce::String trackName)
        : name (std::move (trackName)), instance (std::move (p))
    {
        instance->setPlayHead (&playHead);
        audio = std::thread ([this] { play(); });
    }

    ~Track()
    {
        window = nullptr;
        stopping = true;
        audio.join();
        instance->setPlayHead (nullptr);
        instance->releaseResources();
    }

    bool openEditor (int editorSlot)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        if (editor == nullptr)
            return false;
        slot = editorSlot;
        window = std::make_unique<EditorWindow> (std::move (editor), slot);
        return true;
    }

    void closeEditor() { window = nullptr; }

    // The part of the screen where its wheel turns.
    juce::Rectangle<int> watched() const { return {slot * windowSpacing, 0, watchedWidth, watchedHeight}; }

    const juce::String name;

private:
    void play()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double ppq = 0.0;
        juce::int64 sample = 0;
        const auto blockTime = std::chrono::microseconds (static_cast<int> (1.0e6 * blockSize / rate));
        auto due = std::chrono::steady_clock::now();
        while (! stopping)
        {
            juce::AudioPlayHead::PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            info.setPpqPosition (ppq);
            info.setTimeInSamples (sample);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature{});
            playHead.position = info;
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = static_cast<float> (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 *
                                                                   static_cast<double> (sample + i) / rate));
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            midi.clear();
            instance->processBlock (buffer, midi);
            sample += blockSize;
            ppq += blockSize * 120.0 / 60.0 / rate;
            due += blockTime;
            std::this_thread::sleep_until (due);
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    TestPlayHead playHead;
    std::unique_ptr<EditorWindow> window;
    int slot = 0;
    std::atomic<bool> stopping{false};
    std::thread audio;
};

struct Painting
{
    int changedPixels = 0;     // between the first and the last sample
    int changingIntervals = 0; // intervals in which anything changed
    bool read = true;
};

// Samples the watched areas while the host's message loop runs.
std::vector<Painting> watch (const Screen& screen, const std::vector<const Track*>& tracks)
{
    std::vector<Painting> paintings (tracks.size());
    std::vector<std::vector<std::uint32_t>> first (tracks.size()), previous (tracks.size());
    std::vector<std::uint32_t> now;
    const auto capture = [&] (size_t t, std::vector<std::uint32_t>& into)
    {
        const auto area = tracks[t]->watched();
        paintings[t].read =
            paintings[t].read && screen.capture (area.getX(), area.getY(), area.getWidth(), area.getHeight(), into);
    };
    for (size_t t = 0; t < tracks.size(); ++t)
    {
        capture (t, first[t]);
        previous[t] = first[t];
    }
    for (int interval = 0; interval < watchIntervals; ++interval)
    {
        const auto until = juce::Time::getMillisecondCounter() + intervalMilliseconds;
        runMessageLoopUntil ([until] { return juce::Time::getMillisecondCounter() >= until; });
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            capture (t, now);
            paintings[t].changingIntervals += now != previous[t] ? 1 : 0;
            previous[t].swap (now);
        }
    }
    for (size_t t = 0; t < tracks.size(); ++t)
        for (size_t i = 0; i < first[t].size() && i < previous[t].size(); ++i)
            paintings[t].changedPixels += first[t][i] != previous[t][i] ? 1 : 0;
    return paintings;
}

void expectRunning (const Screen& screen, Report& report, const juce::String& order, const juce::String& step,
                    const std::vector<const Track*>& tracks)
{
    const auto paintings = watch (screen, tracks);
    for (size_t t = 0; t < tracks.size(); ++t)
    {
        const auto& p = paintings[t];
        const auto what = order + ", " + step + ": editor " + tracks[t]->name;
        const auto seen = juce::String (p.changedPixels) + " pixels changed in " +
                          juce::String (watchIntervals * intervalMilliseconds) + " ms, in " +
                          juce::String (p.changingIntervals) + " of " + juce::String (watchIntervals) + " intervals";
        std::cout << "  editors: " << what << ": " << seen << std::endl;
        if (report.expect (p.read, what + ": its part of the screen could not be read"))
            report.expect (p.changedPixels > 0 && p.changingIntervals >= minimumChangingIntervals,
                           what + " stopped: " + seen);
    }
}

// Gives a newly opened editor time to come up and paint its first frames.
void settle()
{
    const auto until = juce::Time::getMillisecondCounter() + 300;
    runMessageLoopUntil ([until] { return juce::Time::getMillisecondCounter() >= until; });
}

void checkEditors (Context& context, Report& report)
{
    const Screen screen;
    if (! report.expect (screen.isOpen(), "no X display to read") ||
        ! report.expect (screen.width() >= windowSpacing + watchedWidth && screen.height() >= watchedHeight,
                         "the screen is too small for two editors side by side"))
        return;
    CallWatchdog watchdog ("editors", std::chrono::seconds (60));
    watchdog.start ("the editors and the message loop", nullptr);

    // Which of the two goes first: the editor opened first, or the one opened after it.
    for (const bool firstGoesFirst : {true, false})
    {
        const juce::String order (firstGoesFirst ? "the first editor closed first" : "the second editor closed first");
        std::array<std::unique_ptr<Track>, 2> tracks;
        for (int t = 0; t < 2; ++t)
        {
            auto instance = context.createPrepared (report, rate, blockSize);
            if (instance == nullptr)
                return;
            tracks[static_cast<size_t> (t)] = std::make_unique<Track> (std::move (instance), t == 0 ? "A" : "B");
            if (! report.expect (tracks[static_cast<size_t> (t)]->openEditor (t), "the plug-in has no editor"))
                return;
            settle();
        }
        expectRunning (screen, report, order, "both open", {tracks[0].get(), tracks[1].get()});

        auto& goes = tracks[firstGoesFirst ? 0 : 1];
        const auto& stays = *tracks[firstGoesFirst ? 1 : 0];
        const int freed = firstGoesFirst ? 0 : 1;
        goes->closeEditor();
        expectRunning (screen, report, order, "the other editor closed", {&stays});
        goes = nullptr;
        expectRunning (screen, report, order, "the other instance deleted", {&stays});

        auto instance = context.createPrepared (report, rate, blockSize);
        if (instance == nullptr)
            return;
        auto third = std::make_unique<Track> (std::move (instance), "C");
        if (! report.expect (third->openEditor (freed), "the plug-in has no editor"))
            return;
        settle();
        expectRunning (screen, report, order, "a third editor open", {third.get(), &stays});
        third->closeEditor();
        expectRunning (screen, report, order, "the third editor closed", {&stays});
        third = nullptr;
        expectRunning (screen, report, order, "the third instance deleted", {&stays});
    }
}

const CheckRegistration registration{
    "editors", "two editors under audio: closing or deleting one leaves the other running, both orders", checkEditors};
} // namespace editorsCheck
} // namespace vst3check
