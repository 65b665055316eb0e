/*
 * Stresses state saving and loading on a host thread while an audio thread plays scene notes and
 * the main thread runs the message loop. problemWith judges every state read back, and Counts
 * holds the atomics and first problem the threads share. The order matters: the session blocks are
 * built and checked alone, a single scene recall is confirmed, then both threads start, the
 * message loop runs until each has set its done flag, and only then are they joined and the
 * results reported.
 */
#include "CallWatchdog.h"
#include "ComponentState.h"
#include "HostCheck.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

// The state written and read on a thread of the host's own, as hosts do for autosave, undo
// snapshots and loading a project in the background, while the host's message loop runs and an
// audio thread plays the scene notes 60..67 through the instance, so that the plug-in recalls
// scenes while the state changes under it. No crash or hang, and every state read back whole:
// the plug-in's document with all its parameters and every scene holding all of them.
namespace vst3check
{
namespace stateThreadCheck
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// The run stops only once both this time and the read count in minStateReads are reached, so a
// slow state call still gets 200 reads in.
constexpr int minMilliseconds = 3000;
constexpr int minStateReads = 200;
constexpr int watchdogSeconds = 60;

// Plays one cleared block with no MIDI and then reads the state, so each poll in recalled also
// gives the instance a block to process.
juce::MemoryBlock afterOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    return stateOf (instance);
}

// What is wrong with a host state; empty when the plug-in's document in it is whole.
juce::String problemWith (const juce::MemoryBlock& hostState, const juce::StringArray& ids)
{
    const auto parts = split (componentStateOf (hostState));
    if (parts.document == nullptr || ! parts.document->hasTagName ("ZORV"))
        return "no plug-in document in the state";
    const auto params = parametersOf (*parts.document);
    // The document must hold exactly one parameter per id, 49 in a complete state.
    if (params.size() != ids.size())
        return juce::String (params.size()) + " parameters";
    const auto* scenes = parts.document->getChildElement (parts.document->getNumChildElements() - 1);
    if (scenes == nullptr || ! scenes->hasTagName ("SCENER"))
        return "no scene list at the end";
    for (const auto* scene : scenes->getChildIterator())
    {
        const auto nr = scene->getStringAttribute ("nr");
        // A scene holds its nr attribute, read as attribute 0, plus one attribute per id; so 49
        // ids mean 50 attributes, and the loop below starts at 1.
        if (! scene->hasTagName ("SCEN") || scene->getNumAttributes() != ids.size() + 1)
            return "scene " + nr + " holds " + juce::String (scene->getNumAttributes() - 1) + " values";
        std::set<juce::String> seen;
        for (int a = 1; a < scene->getNumAttributes(); ++a)
        {
            const auto name = scene->getAttributeName (a);
            const auto value = scene->getAttributeValue (a);
            // Each name must be a known id, seen once in this scene, with a value of number
            // characters only that parses finite; "nan" fails on its letters, while "1e30" passes
            // both tests.
            if (! ids.contains (name) || ! seen.insert (name).second || ! value.containsOnly ("0123456789.-+e") ||
                ! std::isfinite (value.getDoubleValue()))
                return "scene " + nr + ": " + name + "=\"" + value + "\"";
        }
    }
    // An empty string means the state is whole.
    return {};
}

struct Counts
{
    // broken++ returns the old value, so only the first torn read records its text; stop is set
    // from the message loop, and each thread sets its own done flag on leaving its loop.
    std::atomic<int> reads{0}, writes{0}, broken{0}, sceneNotes{0}, blocks{0};
    std::atomic<bool> stop{false}, hostDone{false}, audioDone{false};
    // Guards firstProblem, which the host thread writes and the main thread reads after the join.
    std::mutex problemLock;
    juce::String firstProblem;
};

void checkStateThread (Context& context, Report& report)
{
    // A deadlock must fail, not hang the host check.
    CallWatchdog watchdog ("state-thread", std::chrono::seconds (watchdogSeconds));
    // Started before the instance is created, so a hang anywhere in the check, creation included,
    // trips the 60 s watchdog.
    watchdog.start ("the state calls, the message loop or the audio thread", nullptr);
    auto instance = context.createPrepared (report, rate, blockSize);
    if (instance == nullptr)
        return;

    const auto scenes = scenesMovedByHost (*instance);
    if (! report.expect (scenes.size() == 8, "no plug-in document in the state"))
        return;
    // Scene 0's keys serve as the id list for every later check.
    const auto ids = scenes[0].getAllKeys();
    report.expectEqual (ids.size(), 49, "parameters in the document");

    const auto base = stateOf (*instance);
    std::vector<juce::MemoryBlock> session;
    // Three session blocks with shifts 0, 1 and 2, each checked here, so a broken read later comes
    // from the concurrent calls and not from the blocks.
    for (int shift = 0; shift < 3; ++shift)
        session.push_back (withScenes (base, scenes, shift));
    for (const auto& block : session)
        if (! report.expectEqual (problemWith (block, ids), juce::String(), "a session block"))
            return;
    const auto component = componentStateOf (session[0]);
    // A state whose component bytes stop halfway through session[0]'s, loaded by the host thread
    // on every eighth write.
    const auto cut = withComponentState (base, juce::MemoryBlock (component.getData(), component.getSize() / 2));

    // First, alone: scene note 62 recalls scene 3, carried out by the plug-in's own timer.
    load (*instance, session[0]);
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 62, 0.8f), 0);
        instance->processBlock (buffer, midi);
    }
    // Scene notes start at 60, so note 62 selects index 2, the third scene.
    const auto wanted = scenes[2];
    const auto recalled = [&]
    {
        const auto parts = split (componentStateOf (afterOneBlock (*instance)));
        if (parts.document == nullptr)
            return false;
        const auto now = parametersOf (*parts.document);
        // The tolerance scales with the value: wanted 200 allows 0.02, wanted 0.5 allows 1e-4.
        for (const auto& id : ids)
            if (std::abs (now[id].getDoubleValue() - wanted[id].getDoubleValue()) >
                1e-4 * juce::jmax (1.0, std::abs (wanted[id].getDoubleValue())))
                return false;
        return true;
    };
    const auto askedAt = juce::Time::getMillisecondCounter();
    bool sceneCame = false;
    // Runs the message loop for about 20 ms between polls, for up to 5000 ms in all.
    while (! (sceneCame = recalled()) && juce::Time::getMillisecondCounter() - askedAt < 5000)
        runMessageLoopUntil ([at = juce::Time::getMillisecondCounter()]
                             { return juce::Time::getMillisecondCounter() - at >= 20; });
    report.expect (sceneCame, "scene note 62 did not recall scene 3 within 5 s");

    // Then at once: the host's state thread, the audio thread and the message loop.
    Counts counts;
    std::thread host (
        [&]
        {
            juce::MemoryBlock block;
            for (int i = 0; ! counts.stop.load(); ++i)
            {
                instance->getStateInformation (block);
                ++counts.reads;
                const auto problem = problemWith (block, ids);
                if (problem.isNotEmpty() && counts.broken++ == 0)
                {
                    const std::lock_guard<std::mutex> lock (counts.problemLock);
                    counts.firstProblem = problem;
                }
                // Writes alternate: i = 7 loads the cut state, i = 3 the block just read, i = 4
                // and 5 session[1] and session[2]; session[0] is only loaded before the threads
                // start.
                load (*instance, i % 8 == 7 ? cut : i % 3 == 0 ? block : session[static_cast<size_t> (i) % 3]);
                ++counts.writes;
            }
            counts.hostDone = true;
        });
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            // The note still sounding, released before the next one is pressed; -1 before the
            // first.
            int held = -1;
            for (int b = 0; ! counts.stop.load(); ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float v = 0.3f * std::sin (0.05f * static_cast<float> (b * blockSize + i));
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }
                midi.clear();
                if (b % 4 == 0)
                {
                    if (held >= 0)
                        midi.addEvent (juce::MidiMessage::noteOff (1, held), 0);
                    // Groups of four blocks step the note by 5 modulo 8, giving 60, 65, 62, 67,
                    // 64, 61, 66, 63 and so reaching all eight scene notes before repeating.
                    held = 60 + (b / 4 * 5) % 8;
                    // The press lands at varying offsets within the block, for example block 4 at
                    // sample 388.
                    midi.addEvent (juce::MidiMessage::noteOn (1, held, 0.8f), (b * 97) % blockSize);
                    ++counts.sceneNotes;
                }
                instance->processBlock (buffer, midi);
                ++counts.blocks;
                // Paces the audio thread so it shares time with the state calls instead of
                // spinning.
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            counts.audioDone = true;
        });

    const auto startedAt = juce::Time::getMillisecondCounter();
    runMessageLoopUntil (
        [&]
        {
            if (juce::Time::getMillisecondCounter() - startedAt >= minMilliseconds && counts.reads >= minStateReads)
                counts.stop = true;
            // The loop runs until the state thread is out of its last call, which waits for it.
            return counts.hostDone && counts.audioDone;
        });
    // Both done flags are set by now, so the joins return without stalling the message thread.
    host.join();
    audio.join();
    const auto seconds = (juce::Time::getMillisecondCounter() - startedAt) / 1000.0;

    std::cout << "  state-thread: " << counts.reads << " state reads, " << counts.writes << " writes, "
              << counts.sceneNotes << " scene notes, " << counts.blocks << " audio blocks in "
              << juce::String (seconds, 1) << " s" << std::endl;
    report.expect (counts.broken == 0,
                   juce::String (counts.broken.load()) + " state(s) read back torn, the first: " + counts.firstProblem);
    // The state read once the threads have stopped must be whole as well.
    report.expectEqual (problemWith (stateOf (*instance), ids), juce::String(), "the state after the run");
    // One scene note is played every fourth block, so this also needs more than 400 audio blocks.
    report.expect (counts.sceneNotes > 100, "too few scene notes played");
    instance->releaseResources();
}

const CheckRegistration registration{"state-thread", "state written and read on a host thread while scene notes play",
                                     checkStateThread};
} // namespace stateThreadCheck
} // namespace vst3check
