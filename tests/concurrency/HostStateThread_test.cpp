// A host that saves and loads the plug-in state on a thread of its own, as hosts do for autosave,
// undo snapshots and loading a project in the background, while the musician works the scene
// row: the message thread saves and recalls scenes, clicks the scene buttons of an open editor
// and paints the scene row, and the processor's timer carries out the scene notes (60..67) that
// the audio thread plays through processBlock. Every block the host reads must be a whole
// document whose every scene holds all 49 values. Built under ThreadSanitizer, any data race or
// crash fails the run; a watchdog turns a deadlock into a failure.

#include "ConcurrencyRig.h"
#include "StateBlocks.h"
#include "ZorvContent.h"
#include "ZorvEditor.h"
#include "ZorvProcessor.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace hostStateThread
{
using namespace concurrency;
using namespace stateblocks;

constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 512;

using Ranges = std::map<juce::String, juce::NormalisableRange<float>>;

Ranges rangesOf (ZorvProcessor& p)
{
    Ranges ranges;
    for (const auto& id : parameterIDs())
        ranges[id] = p.parameterTree.getParameter (id)->getNormalisableRange();
    return ranges;
}

// What is wrong with a block the host read; empty for a whole document: the root "ZORV" with 49
// parameters and, last, the scene list, in which every scene holds all 49 ids once, with a
// finite value in its parameter's range.
juce::String problemWith (const juce::MemoryBlock& block, const Ranges& ranges)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    if (xml == nullptr)
        return "not a readable document";
    if (xml->getTagName() != "ZORV")
        return "root " + xml->getTagName();
    int params = 0;
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        params += param != nullptr ? 1 : 0;
    if (params != ParamIDs::numParameters)
        return juce::String (params) + " parameters";
    const auto* scenes = xml->getChildElement (xml->getNumChildElements() - 1);
    if (scenes == nullptr || scenes->getTagName() != "SCENER")
        return "no scene list at the end";

    int previous = -1;
    for (const auto* scene : scenes->getChildIterator())
    {
        if (scene->getTagName() != "SCEN" || scene->getNumAttributes() < 1 || scene->getAttributeName (0) != "nr")
            return "a scene element without its number";
        const int nr = scene->getAttributeValue (0).getIntValue();
        if (nr <= previous || nr >= ZorvProcessor::numSceneSlots)
            return "scene number " + scene->getAttributeValue (0) + " after " + juce::String (previous);
        previous = nr;
        if (scene->getNumAttributes() != ParamIDs::numParameters + 1)
            return "scene " + juce::String (nr) + " holds " + juce::String (scene->getNumAttributes() - 1) + " values";
        std::set<juce::String> seen;
        for (int a = 1; a < scene->getNumAttributes(); ++a)
        {
            const auto name = scene->getAttributeName (a);
            const auto range = ranges.find (name);
            if (range == ranges.end() || ! seen.insert (name).second)
                return "scene " + juce::String (nr) + ": unknown or repeated id " + name;
            const auto text = scene->getAttributeValue (a).toStdString();
            char* end = nullptr;
            const double v = std::strtod (text.c_str(), &end);
            if (text.empty() || *end != 0 || ! std::isfinite (v) || v < range->second.start || v > range->second.end)
                return "scene " + juce::String (nr) + ": " + name + " = " + juce::String (text);
        }
    }
    return {};
}

// Blocks as a host stores them after a session: every slot holds a scene, each a different one.
std::vector<juce::MemoryBlock> blocksWithScenes()
{
    std::vector<juce::MemoryBlock> blocks;
    ZorvProcessor source;
    for (int k = 0; k < 4; ++k)
    {
        for (int slot = 0; slot < ZorvProcessor::numSceneSlots; ++slot)
        {
            source.applyFactoryPreset ((k * ZorvProcessor::numSceneSlots + slot) % numFactoryPresets);
            source.setParameterPlain ("mix", 0.1f * static_cast<float> (slot + 1));
            source.saveScene (slot);
        }
        source.applyFactoryPreset (k);
        blocks.push_back (stateOf (source));
    }
    return blocks;
}

std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

std::string replaced (std::string text, const std::string& from, const std::string& to, int times)
{
    for (size_t at = 0; times-- > 0 && (at = text.find (from, at)) != std::string::npos; at += to.size())
        text.replace (at, from.size(), to);
    return text;
}

// Blocks a host may hand over by mistake: all but the last are refused whole; the last is a
// readable document with bad parameter values, read value by value, its scenes whole.
std::vector<juce::MemoryBlock> hostileBlocks (const juce::MemoryBlock& good)
{
    std::vector<juce::MemoryBlock> blocks;
    for (const auto cut : {good.getSize() / 3, good.getSize() * 2 / 3, good.getSize() - 20})
        blocks.emplace_back (good.getData(), cut);
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[1] ^= 0x10;
    blocks.push_back (wrongMagic);
    blocks.push_back (
        blockOfText (replaced (replaced (textOf (good), "<ZORV ", "<ZORX ", 1), "</ZORV>", "</ZORX>", 1)));
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<ZORV>";
    blocks.push_back (blockOfText (deep));
    blocks.push_back (blockOfText (replaced (textOf (good), " value=\"", " value=\"nan", 6)));
    return blocks;
}

ZorvContent* contentOf (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* content = dynamic_cast<ZorvContent*> (child))
            return content;
    return nullptr;
}

struct Counts
{
    std::atomic<int> blocks{0}, sceneNotes{0}, stateReads{0}, stateWrites{0}, hostileWrites{0}, brokenReads{0};
    int saves = 0, recalls = 0, clicks = 0, paints = 0, editorsOpened = 0, timerRecalls = 0;
    std::mutex problemLock;
    juce::String firstProblem;
};

// The audio thread: a sine in blocks of 512 and 333 samples, a scene note every fourth block,
// now and then another note of the map instead.
void runAudio (ZorvProcessor& processor, const std::atomic<bool>& stop, Counts& counts)
{
    HostPlayHead playHead;
    processor.setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    std::minstd_rand random (7);
    const int otherNotes[] = {36, 37, 38, 39, 40, 41, 48, 49, 50, 51};
    int heldNote = -1;
    double phase = 0.0;

    for (int block = 0; ! stop.load(); ++block)
    {
        const int n = (block % 3 == 2) ? 333 : maxBlock;
        for (int i = 0; i < n; ++i)
        {
            const auto v = static_cast<float> (0.4 * std::sin (phase));
            phase += 2.0 * M_PI * 220.0 / sampleRate;
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, -v);
        }

        midi.clear();
        if (block % 4 == 0)
        {
            if (heldNote >= 0)
                midi.addEvent (juce::MidiMessage::noteOff (1, heldNote), 0);
            const bool scene = block % 20 != 0;
            heldNote = scene ? 60 + static_cast<int> (random() % 8) : otherNotes[random() % std::size (otherNotes)];
            midi.addEvent (juce::MidiMessage::noteOn (1, heldNote, 0.8f), static_cast<int> (random() % n));
            if (scene)
                counts.sceneNotes.fetch_add (1);
        }

        processor.processBlock (buffer, midi);
        playHead.ppq += n * playHead.bpm / 60.0 / sampleRate;
        counts.blocks.fetch_add (1);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    processor.setPlayHead (nullptr);
}

// The host's own thread: reads the state, checks it, and loads a state back: the one it just
// read, one of a session's blocks with all eight scenes, or now and then a hostile one.
void runHost (ZorvProcessor& processor, const std::atomic<bool>& stop, const std::vector<juce::MemoryBlock>& session,
              const std::vector<juce::MemoryBlock>& hostile, const Ranges& ranges, Counts& counts)
{
    juce::MemoryBlock block;
    for (int i = 0; ! stop.load(); ++i)
    {
        processor.getStateInformation (block);
        counts.stateReads.fetch_add (1);
        const auto problem = problemWith (block, ranges);
        if (problem.isNotEmpty() && counts.brokenReads.fetch_add (1) == 0)
        {
            const std::lock_guard<std::mutex> lock (counts.problemLock);
            counts.firstProblem = problem;
            juce::File::getCurrentWorkingDirectory()
                .getChildFile ("torn-state-block.bin")
                .replaceWithData (block.getData(), block.getSize());
        }

        if (i % 8 == 7)
        {
            load (processor, hostile[static_cast<size_t> (i / 8) % hostile.size()]);
            counts.hostileWrites.fetch_add (1);
        }
        else
        {
            load (processor, i % 3 == 0 ? block : session[static_cast<size_t> (i) % session.size()]);
        }
        counts.stateWrites.fetch_add (1);
    }
}

// The message thread's part, one step every 2 ms between the editor's and the processor's own
// timers: scenes saved and recalled directly and by clicks on the scene row, the scene row
// painted, a knob turned, and now and then the editor closed and opened again.
class SceneRowScript : public juce::Timer
{
public:
    SceneRowScript (ZorvProcessor& p, Counts& c) : processor (p), counts (c) {}

    ~SceneRowScript() override { stopTimer(); }

    void start()
    {
        startedAt = juce::Time::getMillisecondCounter();
        blocksAtStart = counts.blocks.load();
        openEditor();
        startTimer (2);
    }

    int blocksMeanwhile = 0, stateReadsMeanwhile = 0;

    void timerCallback() override
    {
        // A current scene this script did not set came from a scene note through the processor's timer.
        const int scene = processor.currentScene;
        if (scene != lastSeenScene && scene >= 0)
            ++counts.timerRecalls;
        lastSeenScene = scene;

        if (step % 8 == 0 && juce::Time::getMillisecondCounter() - startedAt >= minMilliseconds &&
            counts.stateReads.load() >= minStateReads && counts.saves >= minSaves)
        {
            stopTimer();
            editor.reset();
            blocksMeanwhile = counts.blocks.load() - blocksAtStart;
            stateReadsMeanwhile = counts.stateReads.load();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        const int slot = static_cast<int> (random() % ZorvProcessor::numSceneSlots);
        switch (step++ % 8)
        {
        case 0:
            processor.saveScene (slot);
            ++counts.saves;
            break;
        case 1:
            processor.recallScene (slot);
            ++counts.recalls;
            break;
        case 2:
        case 4:
            // A click on a scene button, with SPARA armed every other time.
            if (auto* content = contentOf (*editor))
            {
                const bool armed = step % 16 < 8;
                content->saveButton.setToggleState (armed, juce::dontSendNotification);
                content->sceneButtons[slot].onClick();
                ++counts.clicks;
                ++(armed ? counts.saves : counts.recalls);
            }
            break;
        case 5:
            processor.setParameterPlain (parameterIDs()[static_cast<int> (random() % ParamIDs::numParameters)],
                                         static_cast<float> (random() % 1000) / 1000.0f);
            break;
        case 7:
            if (step % 400 == 0)
            {
                editor.reset();
                openEditor();
                break;
            }
            [[fallthrough]];
        default:
            paintSceneRow();
            break;
        }
        lastSeenScene = processor.currentScene;
    }

private:
    static constexpr juce::uint32 minMilliseconds = 5000;
    static constexpr int minStateReads = 50;
    static constexpr int minSaves = 100;

    void openEditor()
    {
        editor.reset (processor.createEditorIfNeeded());
        ++counts.editorsOpened;
    }

    void paintSceneRow()
    {
        if (auto* content = contentOf (*editor))
        {
            auto image = content->createComponentSnapshot (content->scenesRect, false);
            counts.paints += image.isValid() ? 1 : 0;
        }
    }

    ZorvProcessor& processor;
    Counts& counts;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::minstd_rand random{3};
    juce::uint32 startedAt = 0;
    int blocksAtStart = 0;
    int step = 0;
    int lastSeenScene = -2;
};

TEST (Concurrency, HostThreadSavesAndLoadsStateWhileScenesAreSavedAndRecalled)
{
    Watchdog watchdog (std::chrono::seconds (120));
    juce::ScopedJuceInitialiser_GUI juceInit;
    installLenientXErrorHandler();

    const auto session = blocksWithScenes();
    const auto hostile = hostileBlocks (session[0]);
    Counts counts;
    int blocksMeanwhile = 0, stateReadsMeanwhile = 0;
    {
        ZorvProcessor processor;
        const auto ranges = rangesOf (processor);
        for (const auto& block : session)
            ASSERT_EQ (problemWith (block, ranges), juce::String());

        // What the hostile blocks do to a state, one thread alone: the reader's own behaviour.
        for (size_t h = 0; h < hostile.size(); ++h)
        {
            load (processor, session[0]);
            load (processor, hostile[h]);
            if (h + 1 < hostile.size())
                EXPECT_EQ (stateOf (processor), session[0]) << "hostile block " << h;
            else
                EXPECT_EQ (problemWith (stateOf (processor), ranges), juce::String());
        }

        processor.setPlayConfigDetails (2, 2, sampleRate, maxBlock);
        processor.prepareToPlay (sampleRate, maxBlock);

        std::atomic<bool> stop{false};
        std::thread audio (runAudio, std::ref (processor), std::cref (stop), std::ref (counts));
        std::thread host (runHost, std::ref (processor), std::cref (stop), std::cref (session), std::cref (hostile),
                          std::cref (ranges), std::ref (counts));

        SceneRowScript script (processor, counts);
        script.start();
        juce::MessageManager::getInstance()->runDispatchLoop();
        blocksMeanwhile = script.blocksMeanwhile;
        stateReadsMeanwhile = script.stateReadsMeanwhile;

        stop.store (true);
        host.join();
        audio.join();
        processor.releaseResources();

        const auto last = stateOf (processor);
        EXPECT_EQ (problemWith (last, ranges), juce::String());
        ZorvProcessor echo;
        load (echo, last);
        EXPECT_EQ (stateOf (echo), last);
    }

    std::printf ("audio blocks %d, scene notes %d; host state reads %d, writes %d (%d hostile); "
                 "scene saves %d, recalls %d (%d of them clicks on the scene row), recalls by scene notes seen %d, "
                 "scene row paints %d, editors %d\n",
                 counts.blocks.load(), counts.sceneNotes.load(), counts.stateReads.load(), counts.stateWrites.load(),
                 counts.hostileWrites.load(), counts.saves, counts.recalls, counts.clicks, counts.timerRecalls,
                 counts.paints, counts.editorsOpened);

    EXPECT_EQ (counts.brokenReads.load(), 0) << counts.firstProblem << " (block saved as torn-state-block.bin)";
    // The threads really overlapped and every path was taken.
    EXPECT_GT (blocksMeanwhile, 500);
    EXPECT_GE (stateReadsMeanwhile, 50);
    EXPECT_GT (counts.hostileWrites.load(), 5);
    EXPECT_GT (counts.sceneNotes.load(), 50);
    EXPECT_GT (counts.timerRecalls, 5);
    EXPECT_GT (counts.clicks, 50);
    EXPECT_GT (counts.paints, 50);
}
} // namespace hostStateThread
