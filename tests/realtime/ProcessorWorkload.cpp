/*
 * Drives a processor through a scripted host session for the realtime tests. runWorkload sets the
 * mono layout if asked, prepares the processor, installs a TestPlayHead and a ParameterSetter,
 * then renders the whole length in blocks whose sizes cycle through a fixed table.
 * applyBusySettings is applied at each 1.5 s phase boundary, and automate runs every quarter
 * second. MusicSource supplies deterministic input, and noteSchedule supplies a sorted list of
 * note events that is sliced into each block's MidiBuffer. After every block, non-finite output
 * and, for a ZorvProcessor, the chop engine's published state are folded into the WorkloadReport.
 */
#include "ProcessorWorkload.h"

#include "ZorvProcessor.h"

#include <algorithm>
#include <cmath>

namespace rt
{
juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    // Clearing hasPosition makes the host report nothing at all; hasBpm and hasPpq leave single
    // fields unset, so the processor sees just those as absent.
    if (! hasPosition)
        return {};
    PositionInfo info;
    if (hasBpm)
        info.setBpm(bpm);
    if (hasPpq)
        info.setPpqPosition(ppq);
    info.setIsPlaying(playing);
    return info;
}

ParameterSetter::ParameterSetter(juce::AudioProcessor& processor)
{
    // Only ranged parameters are indexed by ID; any other parameter is unreachable through set()
    // and counts as missing.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            byId[ranged->paramID] = ranged;
}

bool ParameterSetter::set(const juce::String& id, float plainValue)
{
    // An unknown ID is counted and reported with false instead of stopping the run, so missing()
    // can total every absent ID at the end.
    const auto it = byId.find(id);
    if (it == byId.end())
    {
        ++missingCount;
        return false;
    }
    it->second->setValueNotifyingHost(it->second->convertTo0to1(plainValue));
    return true;
}

juce::String WorkloadReport::describeBlock(int blockIndex) const
{
    // Indices outside the recorded blocks are described by their number alone.
    if (blockIndex < 0 || blockIndex >= (int) blockPhase.size())
        return "block " + juce::String(blockIndex);
    return "block " + juce::String(blockIndex) + " (phase " + juce::String(blockPhase[(size_t) blockIndex])
           + ", " + juce::String(blockLength[(size_t) blockIndex]) + " samples)";
}

void MusicSource::next(float& left, float& right)
{
    // The kick restarts every 0.5 s as a 55 Hz sine decaying with a 60 ms time constant.
    const double seconds = (double) t / sampleRate;
    const double sinceKick = std::fmod(seconds, 0.5);
    const float kick = (float) (0.9 * std::exp(-sinceKick / 0.06)
                                * std::sin(2.0 * juce::MathConstants<double>::pi * 55.0 * sinceKick));
    // The saw climbs 220/sampleRate per sample across a span of 2, so it cycles at 110 Hz; at 48
    // kHz one cycle is about 436 samples.
    saw += (float) (220.0 / sampleRate);
    if (saw >= 1.0f)
        saw -= 2.0f;
    // The same LCG the tests use; the top 24 bits scaled to 0..1 and centred give hiss within
    // ±0.05.
    noise = noise * 1664525u + 1013904223u;
    const float hiss = ((float) (noise >> 8) / 16777216.0f - 0.5f) * 0.1f;
    // The saw is in antiphase between the channels, so the mono fold (l + r) / 2 cancels it and
    // leaves the kick and 0.75 of the hiss.
    left = kick + saw * 0.2f + hiss;
    right = kick - saw * 0.2f + hiss * 0.5f;
    ++t;
}

namespace
{
juce::String shapeId(int j, const char* suffix)
{
    return "l" + juce::String(j + 1) + "_" + suffix;
}

struct NoteAt
{
    int64_t sample;
    int note;
    bool on;
    float velocity;
};

std::vector<NoteAt> noteSchedule(double sampleRate, int64_t totalSamples)
{
    // 24 notes: 36..51, then 60..67.
    std::vector<int> notes;
    for (int n = 36; n <= 51; ++n)
        notes.push_back(n);
    for (int n = 60; n <= 67; ++n)
        notes.push_back(n);

    std::vector<NoteAt> events;
    // One note on every 0.1 s, starting a third of a step in; at 48 kHz that is 4800 samples
    // apart, starting at 1600.
    const auto step = (int64_t) (sampleRate * 0.1);
    size_t next = 0;
    for (int64_t t = step / 3; t < totalSamples; t += step)
    {
        const int note = notes[next++ % notes.size()];
        double hold = 0.03;
        if (note == 36 || note == 38 || note == 40)
            hold = 0.35;
        else if (note == 37 || note == 39 || note == 41)
            hold = 0.6;
        // next has already been incremented, so the first note gets velocity 37/127.
        const float velocity = (float) ((next * 37) % 128) / 127.0f;
        events.push_back({ t, note, true, velocity });
        events.push_back({ t + (int64_t) (sampleRate * hold), note, false, 0.0f });
    }
    // The offs of long notes land after later ons, so the list must be sorted for runWorkload's
    // forward walk; stable order keeps push order at equal samples.
    std::stable_sort(events.begin(), events.end(), [](const NoteAt& a, const NoteAt& b) { return a.sample < b.sample; });
    return events;
}

} // namespace

void applyBusySettings(ParameterSetter& params, int phase)
{
    static const int sides[] = { 16, 13, 11, 9, 12, 15, 7, 10 };
    static const float lengths[] = { 0.02f, 0.3f, 0.7f, 1.0f };
    for (int j = 0; j < 4; ++j)
    {
        params.set(shapeId(j, "on"), 1.0f);
        params.set(shapeId(j, "fx"), (float) ((phase + 2 * j) % 9));
        params.set(shapeId(j, "sides"), (float) sides[(phase + j) % 8]);
        params.set(shapeId(j, "rot"), (float) j * 0.1f);
        params.set(shapeId(j, "spin"), (j % 2) == 0 ? 1.0f : -0.5f);
        params.set(shapeId(j, "amt"), 0.9f);
        params.set(shapeId(j, "tone"), (float) ((phase * 3 + j) % 5) * 0.25f);
        // Shape 4 walks through every condition; shape 2 listens to shape 1 in odd phases.
        const int condition = j == 3 ? phase % 10 : (j == 1 && phase % 2 == 1) ? 9 : 0;
        params.set(shapeId(j, "cond"), (float) condition);
        params.set(shapeId(j, "len"), lengths[(phase + j) % 4]);
    }
    // Phase 5 gives 3; phases with phase % 3 == 1 (1, 4, 7, ...) give 1; all others give 0.
    params.set("takt", phase == 5 ? 3.0f : phase % 3 == 1 ? 1.0f : 0.0f);
    params.set("svang", 0.3f);
    params.set("kaos", 0.35f);
    params.set("makro", (phase % 2) == 0 ? 0.9f : 0.3f);
    params.set("linjar", (float) (phase % 2));
    params.set("loop", (float) (1 + phase % 5));
    params.set("dejavu", 0.8f);
    params.set("fyll", (phase % 3) == 0 ? 1.0f : 0.0f);
    params.set("zorvfyll", (float) (phase % 5));
    params.set("kspar", (phase % 3) != 2 ? 1.0f : 0.0f);
    params.set("pump", 0.7f);
    params.set("mix", 1.0f);
    params.set("ut", 0.0f);
}

namespace
{
// Automation inside a phase: a few continuous parameters move every quarter second.
void automate(ParameterSetter& params, int step)
{
    params.set("mix", 0.5f + 0.5f * (float) (step % 3) / 2.0f);
    params.set("ut", -6.0f + 3.0f * (float) (step % 5));
    params.set("svang", (float) (step % 4) * 0.25f);
    params.set(shapeId(step % 4, "tone"), (float) (step % 7) / 6.0f);
}

bool setMono(juce::AudioProcessor& processor)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::mono());
    return processor.setBusesLayout(layout);
}
} // namespace

WorkloadReport runWorkload(juce::AudioProcessor& processor, const WorkloadOptions& options, AudioThreadHooks& hooks)
{
    WorkloadReport report;
    auto* zorv = dynamic_cast<ZorvProcessor*>(&processor);

    // A refused mono layout ends the run at once, unprepared, and is reported as non-finite
    // output.
    if (options.mono && ! setMono(processor))
    {
        report.outputFinite = false;
        return report;
    }

    const double sr = options.sampleRate;
    const int maxBlock = options.blockSize;
    const int numChannels = options.mono ? 1 : 2;
    processor.setRateAndBufferSizeDetails(sr, maxBlock);
    processor.prepareToPlay(sr, maxBlock);

    TestPlayHead playHead;
    processor.setPlayHead(&playHead);
    ParameterSetter params(processor);

    // Each phase lasts 1.5 s, and the total length is that times options.phases.
    const auto phaseSamples = (int64_t) (sr * 1.5);
    const int64_t total = phaseSamples * options.phases;
    const auto notes = noteSchedule(sr, total);
    size_t nextNote = 0;

    juce::AudioBuffer<float> storage(numChannels, maxBlock);
    juce::MidiBuffer midi;
    // Reserves room in the MIDI buffer once, before the block loop starts.
    midi.ensureSize(4096);
    MusicSource source { sr };

    const auto automationStep = (int64_t) (sr * 0.25);
    int64_t nextAutomation = automationStep;
    int lastPhase = -1;
    int automationCount = 0;
    static const int sizeSteps[] = { 1, 17, 3, 64, 500, 2, 333, 8192, 128, 7, 4096, 1000 };

    for (int64_t t = 0; t < total;)
    {
        int n = maxBlock;
        if (options.varyBlockSize)
            n = std::min(maxBlock, sizeSteps[(size_t) report.blocks % std::size(sizeSteps)]);
        n = (int) std::min<int64_t>(n, total - t);

        const int phase = (int) (t / phaseSamples);
        const double phaseTime = (double) (t - phaseSamples * phase) / sr;
        if (phase != lastPhase)
        {
            applyBusySettings(params, phase);
            lastPhase = phase;
        }
        if (t >= nextAutomation)
        {
            automate(params, automationCount++);
            nextAutomation += automationStep;
        }

        // The host transport of this phase.
        playHead.hasPosition = ! (phase % 9 == 2 && phaseTime < 0.2);
        playHead.playing = phase % 9 != 4;
        playHead.bpm = phase % 9 == 3 ? 174.0 : phase % 9 == 5 ? 87.0 : 120.0;
        if (phase % 9 == 6)
            playHead.bpm = 60.0 + (double) ((report.blocks * 37) % 300);
        // In phase 7, the position steps back two beats on a block that starts fewer than n
        // samples after a quarter-second boundary.
        if (phase % 9 == 7 && t % automationStep < n)
            playHead.ppq -= 2.0;

        for (int c = 0; c < numChannels; ++c)
            storage.clear(c, 0, n);
        for (int i = 0; i < n; ++i)
        {
            float l, r;
            source.next(l, r);
            if (numChannels == 1)
                storage.setSample(0, i, (l + r) * 0.5f);
            else
            {
                storage.setSample(0, i, l);
                storage.setSample(1, i, r);
            }
        }

        midi.clear();
        // Every event before the block's end goes into this block; its offset is clamped at 0.
        while (nextNote < notes.size() && notes[nextNote].sample < t + n)
        {
            const auto& e = notes[nextNote++];
            const int pos = (int) std::max<int64_t>(0, e.sample - t);
            midi.addEvent(e.on ? juce::MidiMessage::noteOn(1, e.note, e.velocity)
                               : juce::MidiMessage::noteOff(1, e.note),
                          pos);
        }

        juce::AudioBuffer<float> block(storage.getArrayOfWritePointers(), numChannels, n);
        report.blockPhase.push_back(phase);
        report.blockLength.push_back(n);

        // The hooks bracket processBlock alone, so anything they watch covers only the audio
        // callback.
        hooks.enter(report.blocks);
        processor.processBlock(block, midi);
        hooks.exit();

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite(block.getSample(c, i)))
                    report.outputFinite = false;

        if (zorv != nullptr)
        {
            report.sawRepeatNote |= zorv->chopEngine.currentRepeatNote.load() >= 0;
            for (auto& v : zorv->chopEngine.publishedKickRow)
                report.sawKick |= v.load() > 0.0f;
        }

        if (playHead.playing)
            playHead.ppq += (double) n * playHead.bpm / 60.0 / sr;
        t += n;
        report.samples += n;
        ++report.blocks;
    }

    // Hit counts are cumulative in the engine, so they are read once after the last block.
    if (zorv != nullptr)
        for (int j = 0; j < 4; ++j)
            report.hits[j] = zorv->chopEngine.hitCount[j].load();
    report.missingParameters = params.missing();
    processor.setPlayHead(nullptr);
    processor.releaseResources();
    return report;
}
} // namespace rt
