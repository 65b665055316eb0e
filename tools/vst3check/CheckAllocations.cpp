/*
 * Drives the bundle's IAudioProcessor::process directly, passing host objects whose storage is
 * fixed arrays filled in before each call. checkAllocations first prepares an instance, loads
 * scenes and reaches the processor through the VST3 client extension. It then plays each entry of
 * cases through play(), which runs the blocks on a new thread and brackets each counted call with
 * allocations::begin() and end(). Ordinary cases must count zero. The control case must count at
 * least the host's own allocations, and a final getState into a pre-reserved StateStream must show
 * the bundle's calls reaching the counter. A CallWatchdog ends the whole run if a case hangs.
 */
#include "AllocationCount.h"
#include "CallWatchdog.h"
#include "ComponentState.h"
#include "HostCheck.h"

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <array>
#include <cmath>
#include <iostream>
#include <iterator>
#include <thread>

// The component's process call allocates nothing on the audio thread. The host calls the bundle's
// IAudioProcessor::process itself, from a thread of its own, with parameter changes, events and
// transport kept in storage set aside beforehand, and counts every operator new and delete and
// every call of the malloc family made between the call's start and its return, after a warm-up.
// Two controls keep the count honest: allocations the host makes on that thread inside the same
// bracket are counted, and so are the bundle's own calls where it does allocate (writing its state).
namespace vst3check
{
namespace allocationsCheck
{
namespace vst = Steinberg::Vst;

// 64 warm-up blocks of 512 samples are 32768 samples, about 0.68 s at 48 kHz; the 400 counted
// blocks are 204800 samples, about 4.27 s.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpBlocks = 64;
constexpr int countedBlocks = 400;

// The COM plumbing of a host object that lives as long as the calls it is handed to. (The SDK's
// interfaces have no virtual destructor: nothing deletes these through them.)
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor")
template <typename Interface> struct HostObject : Interface
{
    // Answers only its own interface and FUnknown; any other request gets a null object and
    // kNoInterface.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (wanted, Interface::iid) ||
            Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::FUnknown::iid))
        {
            *object = static_cast<Interface*> (this);
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // No reference count is kept: the owning HostBlock or local decides the lifetime, so the
    // plug-in's addRef and release change nothing.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    virtual ~HostObject() = default;
};
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

class ParameterQueue final : public HostObject<vst::IParamValueQueue>
{
public:
    // Reuses a slot: old points stay in the array but become invisible once used is 0.
    void reset (vst::ParamID newId)
    {
        id = newId;
        used = 0;
    }

    vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return used; }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset,
                                            vst::ParamValue& value) override
    {
        if (index < 0 || index >= used)
            return Steinberg::kResultFalse;
        offset = points[static_cast<size_t> (index)].offset;
        value = points[static_cast<size_t> (index)].value;
        return Steinberg::kResultOk;
    }

    // Holds at most 8 points; a ninth is refused with kResultFalse instead of growing storage.
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, vst::ParamValue value,
                                            Steinberg::int32& index) override
    {
        if (used == static_cast<Steinberg::int32> (points.size()))
            return Steinberg::kResultFalse;
        index = used;
        points[static_cast<size_t> (used++)] = {offset, value};
        return Steinberg::kResultOk;
    }

private:
    struct Point
    {
        Steinberg::int32 offset;
        vst::ParamValue value;
    };
    vst::ParamID id = 0;
    Steinberg::int32 used = 0;
    std::array<Point, 8> points{};
};

class ParameterChanges final : public HostObject<vst::IParameterChanges>
{
public:
    void clear() { used = 0; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }

    vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < used ? &queues[static_cast<size_t> (index)] : nullptr;
    }

    // Searches linearly, so a repeated ID returns the queue it already has. A 65th distinct ID
    // gets nullptr; the 49 parameters use 49 of the 64 slots.
    vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID& id, Steinberg::int32& index) override
    {
        for (index = 0; index < used; ++index)
            if (queues[static_cast<size_t> (index)].getParameterId() == id)
                return &queues[static_cast<size_t> (index)];
        if (used == static_cast<Steinberg::int32> (queues.size()))
            return nullptr;
        queues[static_cast<size_t> (used)].reset (id);
        return &queues[static_cast<size_t> (used++)];
    }

    // A change the host sends: the value at one offset of the block.
    void send (vst::ParamID id, int offset, double value)
    {
        // Reused as the point index that addPoint reports; a change is dropped without notice when
        // either store is full.
        Steinberg::int32 index = 0;
        if (auto* queue = addParameterData (id, index))
            queue->addPoint (offset, value, index);
    }

private:
    Steinberg::int32 used = 0;
    std::array<ParameterQueue, 64> queues;
};

class EventList final : public HostObject<vst::IEventList>
{
public:
    void clear() { used = 0; }

    Steinberg::int32 PLUGIN_API getEventCount() override { return used; }

    Steinberg::tresult PLUGIN_API getEvent (Steinberg::int32 index, vst::Event& event) override
    {
        if (index < 0 || index >= used)
            return Steinberg::kResultFalse;
        event = events[static_cast<size_t> (index)];
        return Steinberg::kResultOk;
    }

    // At most 64 events per block; extra ones are refused.
    Steinberg::tresult PLUGIN_API addEvent (vst::Event& event) override
    {
        if (used == static_cast<Steinberg::int32> (events.size()))
            return Steinberg::kResultFalse;
        events[static_cast<size_t> (used++)] = event;
        return Steinberg::kResultOk;
    }

    // Pitch, velocity and a note ID of -1 go into whichever union member matches the event type.
    void note (bool on, int pitch, int offset, float velocity)
    {
        vst::Event event{};
        event.sampleOffset = offset;
        event.type = on ? vst::Event::kNoteOnEvent : vst::Event::kNoteOffEvent;
        if (on)
        {
            event.noteOn.pitch = static_cast<Steinberg::int16> (pitch);
            event.noteOn.velocity = velocity;
            event.noteOn.noteId = -1;
        }
        else
        {
            event.noteOff.pitch = static_cast<Steinberg::int16> (pitch);
            event.noteOff.velocity = velocity;
            event.noteOff.noteId = -1;
        }
        addEvent (event);
    }

private:
    Steinberg::int32 used = 0;
    std::array<vst::Event, 64> events{};
};

// Where the bundle writes its state, in memory set aside beforehand: all it allocates is its own.
class StateStream final : public HostObject<Steinberg::IBStream>
{
public:
    // One MiB is reserved here, before any counting starts.
    StateStream() { bytes.reserve (1 << 20); }

    // The stream only accepts writes, so reading and seeking are refused.
    Steinberg::tresult PLUGIN_API read (void*, Steinberg::int32, Steinberg::int32*) override
    {
        return Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API write (void* data, Steinberg::int32 size, Steinberg::int32* written) override
    {
        // Refuses any write past the reserved capacity, so insert never reallocates inside the
        // counted bracket and the counts stay the bundle's alone. A state larger than 1 MiB
        // therefore makes getState fail.
        if (size < 0 || bytes.size() + static_cast<size_t> (size) > bytes.capacity())
            return Steinberg::kResultFalse;
        bytes.insert (bytes.end(), static_cast<const char*> (data), static_cast<const char*> (data) + size);
        if (written != nullptr)
            *written = size;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64, Steinberg::int32, Steinberg::int64*) override
    {
        return Steinberg::kResultFalse;
    }

    // The position is the number of bytes written so far.
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* position) override
    {
        if (position != nullptr)
            *position = static_cast<Steinberg::int64> (bytes.size());
        return Steinberg::kResultOk;
    }

    std::vector<char> bytes;
};

// Everything one process call is handed, and the host's transport between the calls.
struct HostBlock
{
    std::vector<vst::ParamID> parameterIds;
    ParameterChanges parametersIn, parametersOut;
    EventList events;
    // Kept from block to block; transportAndTempo changes them and advance reads them.
    bool playing = true, tempoGiven = true, transportGiven = true;
    double bpm = 120.0;
    double ppq = 0.0;
    Steinberg::int64 samples = 0;

    vst::ProcessContext context{};
    std::array<std::array<float, blockSize>, 2> in{}, out{};
    // These point into this object's own arrays, so a HostBlock must stay at one address; play()
    // keeps it on the heap.
    std::array<float*, 2> inChannels{in[0].data(), in[1].data()}, outChannels{out[0].data(), out[1].data()};
    vst::AudioBusBuffers inBus{}, outBus{};
    vst::ProcessData data{};

    // Before the case's changes to the block.
    void clear()
    {
        parametersIn.clear();
        parametersOut.clear();
        events.clear();
    }

    // The call's data from the transport: a tone with a thump on every beat.
    void prepare()
    {
        for (size_t i = 0; i < blockSize; ++i)
        {
            // At t = 0 with samples at 0, sinceBeat is 0 and the sample is 0 + 0.5 = 0.5; the
            // thump decays by exp(-30) over each beat, and peaks reach at most 0.8.
            const auto t = static_cast<double> (samples + static_cast<Steinberg::int64> (i)) / rate;
            const auto sinceBeat = std::fmod (t * bpm / 60.0, 1.0);
            in[0][i] = static_cast<float> (0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t) +
                                           0.5 * std::exp (-30.0 * sinceBeat));
            in[1][i] = in[0][i];
        }

        // Reset so that no field from the previous block carries over.
        context = {};
        context.sampleRate = rate;
        context.projectTimeSamples = samples;
        context.continousTimeSamples = samples;
        context.tempo = bpm;
        context.projectTimeMusic = ppq;
        // Start of the current 4/4 bar: ppq 9.5 gives 8.
        context.barPositionMusic = std::floor (ppq / 4.0) * 4.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        // Tempo and playing are flagged only when the case leaves them on; the other fields are
        // always marked valid.
        context.state = vst::ProcessContext::kProjectTimeMusicValid | vst::ProcessContext::kBarPositionValid |
                        vst::ProcessContext::kTimeSigValid | vst::ProcessContext::kContTimeValid |
                        (tempoGiven ? static_cast<Steinberg::uint32> (vst::ProcessContext::kTempoValid) : 0u) |
                        (playing ? static_cast<Steinberg::uint32> (vst::ProcessContext::kPlaying) : 0u);

        inBus.numChannels = 2;
        inBus.channelBuffers32 = inChannels.data();
        outBus.numChannels = 2;
        outBus.channelBuffers32 = outChannels.data();
        data.processMode = vst::kRealtime;
        data.symbolicSampleSize = vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &parametersIn;
        data.outputParameterChanges = &parametersOut;
        data.inputEvents = &events;
        data.outputEvents = nullptr;
        // The plug-in sees no transport at all on blocks where transportGiven is false.
        data.processContext = transportGiven ? &context : nullptr;
    }

    void advance()
    {
        // Samples always advance, but beats only while playing: at 120 BPM that is 512 × 120 / 60
        // / 48000 ≈ 0.0213 beats per block.
        samples += blockSize;
        if (playing)
            ppq += blockSize * bpm / 60.0 / rate;
    }
};

using BlockChanges = void (*) (HostBlock&, int block);

struct Case
{
    const char* name;
    BlockChanges changes;
    bool hostAllocates; // the control: the host allocates inside the counted bracket
};

// Changes nothing, so the block carries audio and transport only.
void steadyPlay (HostBlock&, int) {}

void everyParameter (HostBlock& host, int block)
{
    for (size_t i = 0; i < host.parameterIds.size(); ++i)
    {
        // For block 64 and parameter 0, base is 8.768 mod 1 = 0.768, giving 0.768 at offset 0 and
        // 0.232 at offset 256. Blocks divisible by 17 or 19 pin the ends at 0 or 1 instead.
        const auto base = std::fmod (0.137 * block + 0.071 * static_cast<double> (i), 1.0);
        host.parametersIn.send (host.parameterIds[i], 0, block % 17 == 0 ? 0.0 : base);
        host.parametersIn.send (host.parameterIds[i], blockSize / 2, block % 19 == 0 ? 1.0 : 1.0 - base);
    }
}

// Every note the plug-in answers: beat repeats and speed notes (36..41), shape triggers (48..51)
// and scene recalls (60..67), pressed and released across and inside the blocks.
void notesAndScenes (HostBlock& host, int block)
{
    static constexpr int notes[] = {36, 60, 37, 48, 61, 38, 49, 62, 39, 50, 63, 40, 51, 64, 41, 65, 66, 67};
    constexpr int count = static_cast<int> (std::size (notes));
    // Releases the previous block's note at offset 0, then presses this block's. At block 100,
    // note 50 is released and 63 is pressed at offset 9700 mod 512 = 484 with velocity 0.3 + 0.05
    // × 2 = 0.4.
    host.events.note (false, notes[(block + count - 1) % count], 0, 0.0f);
    host.events.note (true, notes[block % count], (block * 97) % blockSize,
                      0.3f + 0.05f * static_cast<float> (block % 14));
    // Every third block presses and releases a scene note within its last samples: block 99
    // recalls 60 + 33 mod 8 = 61, on at 462 and off at 511.
    if (block % 3 == 0)
    {
        const int scene = 60 + (block / 3) % 8;
        host.events.note (true, scene, blockSize - 1 - block % 50, 1.0f);
        host.events.note (false, scene, blockSize - 1, 0.0f);
    }
}

void transportAndTempo (HostBlock& host, int block)
{
    // Block 0 stops play, sets 120 BPM, puts ppq at 0 and gives neither tempo nor transport. Block
    // 65 sets tempos[13 mod 8] = 90 and jumps ppq ahead by 7.25.
    static constexpr double tempos[] = {120.0, 60.0, 174.0, 300.0, 31.5, 90.0, 999.0, 1.0};
    if (block % 8 == 0)
        host.playing = ! host.playing;
    if (block % 5 == 0)
        host.bpm = tempos[static_cast<size_t> (block / 5) % std::size (tempos)];
    if (block % 13 == 0)
        host.ppq = block % 26 == 0 ? 0.0 : host.ppq + 7.25; // a loop back to the start, a jump ahead
    // Set on every block, unlike playing, bpm and ppq, which stay until changed.
    host.tempoGiven = block % 11 != 0;
    host.transportGiven = block % 29 != 0; // now and then a host gives no transport at all
}

// The control reuses steadyPlay, so its only difference from the first case is the host's own
// allocations.
const Case cases[] = {
    {"steady play", steadyPlay, false},
    {"all 49 parameters changed every block", everyParameter, false},
    {"MIDI notes with scene recalls", notesAndScenes, false},
    {"transport and tempo changes", transportAndTempo, false},
    {"control: the host allocates in the bracket", steadyPlay, true},
};

struct Result
{
    allocations::Counts counts;
    // Counts only process calls in counted blocks that returned something other than kResultOk.
    int failedCalls = 0;
};

// Plays the case on a thread of its own, as a host's audio thread does, from a fresh transport.
Result play (vst::IAudioProcessor& processor, const std::vector<vst::ParamID>& parameterIds, const Case& c)
{
    // Built here on the calling thread, which is not counting, and before the start reading, so
    // this allocation never shows up in the result.
    const auto storage = std::make_unique<HostBlock>();
    auto& host = *storage;
    host.parameterIds = parameterIds;
    Result result;
    const auto start = allocations::counted();
    std::thread audio (
        [&]
        {
            for (int block = 0; block < warmUpBlocks + countedBlocks; ++block)
            {
                // Blocks 64 to 463 are counted.
                const bool counted = block >= warmUpBlocks;
                // The order matters: changes fill lists just emptied, and prepare reads the
                // transport flags that changes may have set.
                host.clear();
                c.changes (host, block);
                host.prepare();
                // The bracket holds only the process call and, for the control, the host's
                // allocations below.
                if (counted)
                    allocations::begin();
                const auto status = processor.process (host.data);
                if (counted && c.hostAllocates)
                {
                    // volatile: the compiler may not drop an allocation whose result goes unused.
                    void* volatile object = ::operator new (64);
                    ::operator delete (object);
                    void* volatile bytes = std::malloc (64);
                    std::free (bytes);
                }
                // Called on warm-up blocks too, where it just leaves the flag cleared.
                allocations::end();
                // Warm-up failures are ignored.
                if (counted && status != Steinberg::kResultOk)
                    ++result.failedCalls;
                host.advance();
            }
        });
    // Joined before the second reading so that every increment from the audio thread is complete.
    audio.join();
    result.counts = allocations::counted() - start; // only this thread counted meanwhile
    return result;
}

juce::String describe (const allocations::Counts& c)
{
    return juce::String (c.news) + " new, " + juce::String (c.deletes) + " delete, " + juce::String (c.mallocs) +
           " malloc family, " + juce::String (c.frees) + " free";
}

juce::StringPairArray parametersNow (juce::AudioPluginInstance& instance)
{
    // An empty set is returned when split finds no document, so a broken state compares unequal to
    // any real one.
    const auto parts = split (componentStateOf (stateOf (instance)));
    return parts.document != nullptr ? parametersOf (*parts.document) : juce::StringPairArray{};
}

void checkAllocations (Context& context, Report& report)
{
    // Returns without a result when no prepared instance can be made.
    auto instance = context.createPrepared (report, rate, blockSize);
    if (instance == nullptr)
        return;

    // Scenes in every slot, so that the scene notes recall something.
    const auto scenes = scenesMovedByHost (*instance);
    // Eight scenes are required, one per slot, so that each scene note recalls something.
    if (! report.expect (scenes.size() == 8, "no plug-in document in the state"))
        return;
    load (*instance, withScenes (stateOf (*instance), scenes, 0));

    struct Visitor : juce::ExtensionsVisitor
    {
        // component stays null unless the instance is a VST3 client.
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    vst::IAudioProcessor* processor = nullptr;
    if (visitor.component != nullptr)
        visitor.component->queryInterface (vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    if (! report.expect (processor != nullptr, "the component offers no audio processor"))
        return;

    std::vector<vst::ParamID> parameterIds;
    // Skips the bypass parameter and any parameter that is not hosted, and reads each VST3 ID from
    // the parameter's ID string as an integer.
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                parameterIds.push_back (static_cast<vst::ParamID> (hosted->getParameterID().getLargeIntValue()));
    report.expectEqual (static_cast<int> (parameterIds.size()), 49, "parameters besides the bypass");

    // Each case gets 30 seconds. With null input, a hang only prints the failure and ends the
    // process.
    CallWatchdog watchdog ("allocations", std::chrono::seconds (30));
    for (const auto& c : cases)
    {
        // Read before the case so the notes case can tell whether a scene recall moved the
        // parameters.
        const auto before = parametersNow (*instance);
        watchdog.start (c.name, nullptr);
        const auto result = play (*processor, parameterIds, c);
        watchdog.finish();
        std::cout << "  allocations: " << c.name << ": " << describe (result.counts) << " in " << countedBlocks
                  << " process calls" << std::endl;
        report.expectEqual (result.failedCalls, 0, juce::String (c.name) + ", process calls that failed");
        // The control must show at least one of each kind per counted call, 400 each; continue
        // skips the zero check, which it is meant to fail.
        if (c.hostAllocates)
        {
            // At least the host's own: one of each in every counted call.
            const auto& n = result.counts;
            report.expect (n.news >= countedBlocks && n.deletes >= countedBlocks && n.mallocs >= countedBlocks &&
                               n.frees >= countedBlocks,
                           juce::String (c.name) + ": the host's allocations went uncounted (" + describe (n) + ")");
            continue;
        }
        report.expect (result.counts.total() == 0, juce::String (c.name) +
                                                       ": the process call allocated: " + describe (result.counts) +
                                                       " in " + juce::String (countedBlocks) + " calls");

        // The notes reached the plug-in: its timer recalls the scenes, which moves the parameters.
        if (c.changes == notesAndScenes)
        {
            const auto startedAt = juce::Time::getMillisecondCounter();
            runMessageLoopUntil (
                [&] {
                    // Waits for a change or 5000 ms, whichever comes first; the check afterwards
                    // decides which one it was.
                    return parametersNow (*instance) != before ||
                           juce::Time::getMillisecondCounter() - startedAt > 5000;
                });
            report.expect (parametersNow (*instance) != before, "the scene notes recalled no scene");
        }
    }

    // The bundle's own calls reach the counting allocator: writing its state allocates, all in the bundle.
    StateStream stream;
    // The flag is set on this thread before the first reading, and the stream's storage was
    // reserved earlier, so only getState's own calls fall in between.
    allocations::begin();
    const auto before = allocations::counted();
    const auto written = visitor.component->getState (&stream);
    const auto bundle = allocations::counted() - before;
    allocations::end();
    std::cout << "  allocations: the bundle writing its state: " << describe (bundle) << std::endl;
    report.expect (written == Steinberg::kResultOk && ! stream.bytes.empty(), "the bundle wrote no state");
    // All four kinds must be non-zero, showing that new, delete, malloc and free in the bundle all
    // reach the counting replacements.
    report.expect (bundle.news > 0 && bundle.deletes > 0 && bundle.mallocs > 0 && bundle.frees > 0,
                   "the bundle's allocations do not all reach the counting allocator (" + describe (bundle) + ")");

    // Gives back the reference queryInterface added.
    processor->release();
    instance->releaseResources();
}

// Registers the check under the name "allocations" with a one-line description.
const CheckRegistration registration{"allocations", "no allocation inside the component's process call",
                                     checkAllocations};
} // namespace allocationsCheck
} // namespace vst3check
